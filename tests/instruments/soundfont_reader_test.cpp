// The SoundFont structure reader: messages and results for odd structure.

#include <cstring>

#include "instruments/sf2_reader.h"
#include "instruments/soundfont_fixture.h"
#include "support/gus_patch_writer.h"
#include "support/script_ctl.h"

namespace ondalyre::test {
namespace {

// Builds one RIFF chunk: four id characters, the body size as a 32-bit little-endian number, then
// the body. No pad byte is added, so bodies here keep an even length.
std::vector<uint8_t> chunk(const char* id, std::vector<uint8_t> body) {
  std::vector<uint8_t> out(id, id + 4);
  uint32_t n = static_cast<uint32_t>(body.size());
  // Low byte first: a body of 6 bytes gives 06 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class SoundFontReaderTest : public SoundFontTest {
 protected:
  // Reads the bytes; the messages land in ctl_.
  int read(const std::vector<uint8_t>& bytes, SoundFontDescription& sf) {
    std::string path = (dir_ / "read.sf2").string();
    EXPECT_TRUE(write_bytes_file(path, bytes));
    OpenedFilePtr file = open_file(path.c_str(), true, 2);
    EXPECT_NE(file, nullptr);
    // A file that fails to open gives the same -1 as a refused bank; the expectation above tells
    // the two apart.
    return file ? read_soundfont(sf, file.get(), path.c_str()) : -1;
  }
  // Matches any part of a message recorded since the last clear_calls().
  bool said(const std::string& part) { return !ctl_.messages_containing(part).empty(); }

  void SetUp() override {
    SoundFontTest::SetUp();
    ctl_.install();
    ctl_.verbosity = 3;
  }
  ScriptCtl ctl_;
};

TEST_F(SoundFontReaderTest, OddStructureGetsItsMessageAndTheRestIsRead) {
  struct Case {
    const char* what;
    void (*change)(Sf2Spec&);
    const char* message;
  };
  const Case cases[] = {
      {"extra top-level chunk",
       [](Sf2Spec& s) {
         s.trailing_bytes = chunk("JUNK", {1, 2, 3, 4});
       },
       "*** illegal id in level 0: JUNK"},
      {"list of an unknown type",
       [](Sf2Spec& s) {
         // The first four body bytes are the list's type, and the message names that type, not
         // LIST.
         s.trailing_bytes = chunk("LIST", {'a', 'b', 'c', 'd', 0, 0});
       },
       "*** illegal id in level 1: abcd"},
      {"names in a version 2 file",
       [](Sf2Spec& s) {
         s.extra_sdta_chunks.push_back({"snam", std::vector<uint8_t>(20, 'x')});
       },
       "*** version 2 has obsolete format??"},
      {"names of another count in a version 1 file",
       [](Sf2Spec& s) {
         s.version = 1;
         // Names take 20 bytes each, so 60 bytes hold 3 names against the bank's single sample,
         // hence "3 : 1".
         s.extra_sdta_chunks.push_back({"snam", std::vector<uint8_t>(60, 'x')});
       },
       "*** different # of samples ?? (3 : 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a message left by an earlier case could satisfy the check of this one.
    ctl_.clear_calls();
    Sf2Spec spec = single_layer_bank(Sf2Zone());
    c.change(spec);
    SoundFontDescription sf;
    ASSERT_EQ(read(write_sf2(spec), sf), 0);
    EXPECT_TRUE(said(c.message));
    // One real preset plus the terminal record, which stays in the list.
    ASSERT_EQ(sf.presets.size(), 2u);
    EXPECT_EQ(sf.presets[0].layer_count, 1);
    EXPECT_EQ(sf.instruments[0].layer_count, 1);
    ASSERT_FALSE(sf.sample_headers.empty());
    EXPECT_EQ(sf.sample_headers[0].end - sf.sample_headers[0].start, 1000u);
  }
}

TEST_F(SoundFontReaderTest, LongInformationTextIsCutAt96Bytes) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.extra_info_chunks.push_back({"ICMT", std::vector<uint8_t>(200, 'c')});
  SoundFontDescription sf;
  ASSERT_EQ(read(write_sf2(spec), sf), 0);
  // The two leading spaces and the dots pin both ends of the run, so a cut at 95 or 97 bytes would
  // not match.
  EXPECT_TRUE(said("  " + std::string(96, 'c') + "..."));
  EXPECT_EQ(sf.name, "Test bank");
  EXPECT_EQ(sf.version, 2);
}

TEST_F(SoundFontReaderTest, PresetBeforeASmallerBagIndexHasNoLayers) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.presets.push_back({"second", 1, 0, {Sf2Zone().instrument(0)}});
  std::vector<uint8_t> bytes = write_sf2(spec);
  // The second preset's bag index (1) becomes 0: the first preset now ends
  // before it starts.
  size_t phdr = 0;
  while (std::memcmp(&bytes[phdr], "phdr", 4) != 0) ++phdr;
  // Skips the 8-byte chunk header and the first 38-byte record; the bag index sits at byte 24 of a
  // record, low byte first.
  bytes[phdr + 8 + 38 + 24] = 0;
  // The first preset now runs from bag 1 to bag 0, which gives the count of -1 in the message.
  bytes[phdr + 8 + 24] = 1;
  SoundFontDescription sf;
  ASSERT_EQ(read(bytes, sf), 0);
  EXPECT_TRUE(said("illegal layer numbers -1"));
  EXPECT_TRUE(sf.presets[0].layers.empty());
}

// Presets whose bag ranges overlap would copy the same bags over and over
// (thousands of headers times all bags); a bag is copied only as often as a
// sound file can use it.
TEST_F(SoundFontReaderTest, OverlappingBagRangesAreNotCopiedAgain) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  for (int p = 1; p < 4; ++p)
    spec.presets.push_back(
        {"p" + std::to_string(p), static_cast<uint16_t>(p), 0, {Sf2Zone().instrument(0)}});
  std::vector<uint8_t> bytes = write_sf2(spec);
  size_t phdr = 0;
  while (std::memcmp(&bytes[phdr], "phdr", 4) != 0) ++phdr;
  // Bag indices 0, 4, 0, 4, terminal 4: presets 0 and 2 both claim bags 0..3.
  const uint8_t index[] = {0, 4, 0, 4, 4};
  // Five records: four presets and the terminal one, whose index ends the range of preset 3.
  for (int p = 0; p < 5; ++p) {
    bytes[phdr + 8 + 38 * p + 24] = index[p];
    bytes[phdr + 8 + 38 * p + 25] = 0;
  }
  SoundFontDescription sf;
  ASSERT_EQ(read(bytes, sf), 0);
  ASSERT_EQ(sf.presets.size(), 5u);
  EXPECT_EQ(sf.presets[0].layers.size(), 4u);
  // Preset 0 has already taken these bags, so preset 2 is left empty although its range is valid
  // by itself.
  EXPECT_TRUE(sf.presets[2].layers.empty());
  // The second number is the end index, one past the last bag.
  EXPECT_TRUE(said("uses bags 0..4 again"));
}

TEST_F(SoundFontReaderTest, NotASoundFontIsRefused) {
  SoundFontDescription sf;
  EXPECT_EQ(read(chunk("RIFX", {'s', 'f', 'b', 'k'}), sf), -1);
  EXPECT_TRUE(said("*** not a RIFF file"));
  // The RIFF id passes here, so the refusal comes from the form type that follows the size.
  EXPECT_EQ(read(chunk("RIFF", {'W', 'A', 'V', 'E'}), sf), -1);
  EXPECT_TRUE(said("*** not a SoundFont file"));
}

}  // namespace
}  // namespace ondalyre::test
