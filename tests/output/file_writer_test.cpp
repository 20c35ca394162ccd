// The file output modes: exact header bytes, lengths patched at close,
// encodings corrected at open, standard output, and failures to create or
// write the file. Written files are also read back by sox when it is there.
#include "output/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/options.h"
#include "core/settings.h"
#include "output/play_mode.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so the size checks of the callers report it.
Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
uint32_t le32(const Bytes& b, size_t o) { return load_le32(b.data() + o); }
uint32_t le16(const Bytes& b, size_t o) { return load_le16(b.data() + o); }
uint32_t be32(const Bytes& b, size_t o) { return load_be32(b.data() + o); }
uint32_t be16(const Bytes& b, size_t o) { return load_be16(b.data() + o); }
// The offset is not checked against the size, so callers assert the size first.
std::string tag(const Bytes& b, size_t o) { return std::string(b.begin() + o, b.begin() + o + 4); }

// Gives each test its own directory, named after the process and the test, so that runs side by
// side do not overwrite each other's files. A test selects a mode, names its output, opens it,
// writes blocks, closes it and then reads the bytes back from disk. The header goes out at open
// and the lengths are patched at close, so rate and encoding must be set before open and the file
// read after close.
class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before any mode is opened, so that messages about failed opens are recorded too.
    ctl.install();
    dir = std::filesystem::path(::testing::TempDir()) /
          ("ondalyre_writer_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Selects the mode with its modifiers, names the file and opens it.
  PlayMode* open_mode(const char* mode_text, const std::string& name) {
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_EQ(select_play_mode(mode_text), 0);
    PlayMode* m = selected_play_mode();
    m->output_name = name;
    EXPECT_EQ(m->open(), 0);
    return m;
  }
  // `frames` frames of a ramp of mix values, in blocks of at most 1000.
  static void write_frames(PlayMode* m, int frames, int32_t value = 100 << 13) {
    while (frames > 0) {
      int n = std::min(frames, 1000);
      // Built anew for each block, since output_data converts in place. Every sample has the same
      // value; 1234 frames go out as blocks of 1000 and 234.
      std::vector<int32_t> block(static_cast<size_t>(n * m->channels()), value);
      m->output_data(block.data(), n);
      frames -= n;
    }
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::string last_message() const {
    auto m = ctl.calls_named("message");
    return m.empty() ? std::string() : m.back().text;
  }

  test::FreshSynth synth_;
  std::filesystem::path dir;
  test::ScriptCtl ctl;
};

TEST_F(FileWriterTest, OneSecondOfStereoWave) {
  PlayMode* m = open_mode("w", path("one.wav"));
  m->rate = 22050;
  // The header was written at open with the rate of that moment; reopen.
  m->close();
  // Opening the same name again replaces the first file, so only one header precedes the data.
  ASSERT_EQ(m->open(), 0);
  write_frames(m, 22050);
  m->close();
  EXPECT_EQ(m->file_handle, -1);

  Bytes b = read_all(path("one.wav"));
  // 22050 frames of 2 channels and 2 bytes make 88200 data bytes. The RIFF length leaves out its
  // own first 8 bytes: 44 + 88200 - 8 = 88236.
  ASSERT_EQ(b.size(), 44u + 88200u);
  EXPECT_EQ(tag(b, 0), "RIFF");
  EXPECT_EQ(le32(b, 4), 88236u);
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1u);
  EXPECT_EQ(le16(b, 22), 2u);
  EXPECT_EQ(le32(b, 24), 22050u);
  EXPECT_EQ(le32(b, 28), 88200u);
  EXPECT_EQ(le16(b, 32), 4u);
  EXPECT_EQ(le16(b, 34), 16u);
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(le32(b, 40), 88200u);
  EXPECT_EQ(le16(b, 44), 100u);  // 100 << 13 as little-endian 16-bit
}

struct HeaderCase {
  const char* mode;
  int frames;
  int encoding_after_open;
  std::vector<std::pair<size_t, uint32_t>> fields;  // offset, value
  // Zero skips the size check. The Sun audio cases use it because their header grows with the
  // annotation, which is taken from the file name.
  size_t total_size;
  std::vector<uint8_t> first_data;  // the first data bytes
};

TEST_F(FileWriterTest, HeadersPerModeAndEncoding) {
  // Offsets of WAVE fields are little-endian 16/32 by position; Sun audio and
  // AIFF fields big-endian.
  const HeaderCase cases[] = {
      {"wU",
       10,
       PE_ULAW,
       {{20, 7}, {22, 2}, {28, 88200}, {32, 2}, {34, 8}, {40, 20}},
       44 + 20,
       {0xEF}},
      {"wUM", 10, PE_ULAW | PE_MONO, {{20, 7}, {22, 1}, {32, 1}, {40, 10}}, 54, {0xEF}},
      {"wA", 10, PE_ALAW, {{20, 6}, {34, 8}}, 64, {}},
      {"w8s", 10, 0, {{20, 1}, {32, 2}, {34, 8}, {40, 20}}, 64, {0x80}},
      {"wx", 10, PE_SIGNED | PE_16BIT, {{20, 1}, {34, 16}}, 84, {0x80, 0}},
      {"a",
       100,
       PE_SIGNED | PE_16BIT,
       {{4, 446}, {20, 2}, {22, 100}, {26, 16}, {42, 408}},
       454,
       {0, 0x80}},
      {"ax", 100, PE_SIGNED | PE_16BIT, {{22, 100}}, 454, {0, 0x80}},
      {"aM8u",
       100,
       PE_SIGNED | PE_MONO,
       {{4, 146}, {20, 1}, {22, 100}, {26, 8}, {42, 108}},
       154,
       {0}},
      {"uS1", 10, PE_SIGNED | PE_16BIT, {{12, 3}, {16, 44100}, {20, 2}, {8, 40}}, 0, {}},
      {"u", 10, PE_ULAW | PE_SIGNED | PE_MONO, {{12, 1}, {20, 1}, {8, 10}}, 0, {}},
      {"uA", 10, PE_ALAW | PE_SIGNED | PE_MONO, {{12, 27}}, 0, {}},
      {"ul", 10, PE_SIGNED | PE_MONO, {{12, 2}, {8, 10}}, 0, {}},
  };
  // The lengths follow from the frames: "a" writes 100 stereo frames of 16 bits, 400 bytes. Its
  // sound chunk counts 8 more, 408, and the outer length is 54 + 400 - 8 = 446. For "aM8u" the
  // data is 100 bytes, which gives 108 and 146.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Clears what the case before set, so that each mode string starts from the defaults.
    reset_play_modes();
    std::string file = path("h.out");
    EXPECT_EQ(select_play_mode(c.mode), 0);
    PlayMode* m = selected_play_mode();
    m->output_name = file;
    m->rate = 44100;
    ASSERT_EQ(m->open(), 0);
    EXPECT_EQ(m->encoding, c.encoding_after_open);
    write_frames(m, c.frames, 128 << 13);
    m->close();
    Bytes b = read_all(file);
    bool wave = c.mode[0] == 'w';
    for (auto [offset, value] : c.fields) {
      // Only these offsets hold 16-bit fields. The AIFF frame count at 22 has 32 bits although it
      // follows the 16-bit channel count at 20, and the Sun audio fields checked here all have 32
      // bits.
      bool narrow = wave ? (offset == 20 || offset == 22 || offset == 32 || offset == 34)
                         : (c.mode[0] == 'a' && (offset == 20 || offset == 26));
      uint32_t got = wave ? (narrow ? le16(b, offset) : le32(b, offset))
                          : (narrow ? be16(b, offset) : be32(b, offset));
      EXPECT_EQ(got, value) << "offset " << offset;
    }
    if (c.total_size) {
      EXPECT_EQ(b.size(), c.total_size);
    }
    // WAVE and AIFF headers have a fixed length here; Sun audio stores the start of its data at
    // offset 4.
    size_t data = wave ? 44 : c.mode[0] == 'a' ? 54 : be32(b, 4);
    // The values written are 16-bit 128 (0x0080): u-law 0xEF, 8-bit 0.
    const std::vector<uint8_t>& expected = c.first_data;
    // Must stop the test when the file is too short, because the range built next would run past
    // its end.
    ASSERT_GE(b.size(), data + expected.size());
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(data),
                    b.begin() + static_cast<long>(data + expected.size())),
              expected);
  }
}

TEST_F(FileWriterTest, EachModeCorrectsWhatItCannotWrite) {
  constexpr int S = PE_SIGNED, W = PE_16BIT, U = PE_ULAW, A = PE_ALAW, X = PE_BYTESWAP, M = PE_MONO;
  // WAVE keeps 16-bit data signed and 8-bit data unsigned, and u-law wins when both laws are set.
  // Raw output keeps the byte swap only with plain 16-bit data. Sun audio is signed in each case,
  // even with a law set. AIFF drops the laws and keeps the width: A-law with 16-bit becomes signed
  // 16-bit.
  struct {
    int mode;
    int before;
    int after;
  } cases[] = {
      {'w', W | S | X, W | S}, {'w', W, W | S},
      {'w', U | W | S, U},     {'w', S, 0},
      {'w', U | A, U},         {'r', U | W | X, U},
      {'r', S | X, S},         {'r', W | X, W | X},
      {'r', A | W | M, A | M}, {'u', W | X, W | S},
      {'u', A | W, A | S},     {'u', 0, S},
      {'a', U | X, S},         {'a', A | W | M, W | S | M},
  };
  for (const auto& c : cases) {
    PlayMode* m = find_play_mode(c.mode);
    ASSERT_NE(m, nullptr);
    m->encoding = c.before;
    // Called directly, without open, so no file is needed and only the flags are compared.
    m->normalize_encoding();
    EXPECT_EQ(m->encoding, c.after) << static_cast<char>(c.mode) << " from " << c.before;
  }
}

TEST_F(FileWriterTest, RawDataInEachEncoding) {
  // The last of two conflicting modifiers wins: "rU1" gives 16-bit samples, "r1U" one u-law byte
  // each. Unsigned output flips the top bit, so 0x0102 becomes 0x8102, and swapped it is stored as
  // 0x81, 0x02.
  struct {
    const char* mode;
    std::vector<uint8_t> bytes;  // of one stereo frame of 16-bit value 0x0102
  } cases[] = {
      {"r", {0x02, 0x01, 0x02, 0x01}},
      {"rx", {0x01, 0x02, 0x01, 0x02}},
      {"rux", {0x81, 0x02, 0x81, 0x02}},
      {"rU1", {0x02, 0x01, 0x02, 0x01}},
      {"r1U", {0xE7, 0xE7}},
      {"r8x", {0x01, 0x01}},  // 8-bit drops the swap
      {"r8u", {0x81, 0x81}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    reset_play_modes();
    PlayMode* m = open_mode(c.mode, path("r.raw"));
    int32_t frame[2] = {0x0102 << 13, 0x0102 << 13};
    m->output_data(frame, 1);
    m->close();
    EXPECT_EQ(read_all(path("r.raw")), c.bytes);
  }
}

TEST_F(FileWriterTest, SunAudioAnnotationIsTheFileName) {
  auto old = std::filesystem::current_path();
  // Working inside the directory keeps the name at the four bytes "a.au", so the header is 24 + 4
  // = 28 bytes long.
  std::filesystem::current_path(dir);
  PlayMode* m = open_mode("u", "a.au");
  write_frames(m, 3);
  m->close();
  // Restored before the first ASSERT, so a failing check cannot leave the process in a directory
  // that the teardown deletes.
  std::filesystem::current_path(old);
  Bytes b = read_all(path("a.au"));
  ASSERT_EQ(b.size(), 28u + 3u);
  EXPECT_EQ(tag(b, 0), ".snd");
  EXPECT_EQ(be32(b, 4), 28u);
  EXPECT_EQ(be32(b, 8), 3u);
  // The default rate of this mode; its default format is one mono byte per frame, hence 3 data
  // bytes for 3 frames.
  EXPECT_EQ(be32(b, 16), 8000u);
  EXPECT_EQ(tag(b, 24), "a.au");
}

// The first two bytes hold the sign and an exponent biased by 16383, the rest a mantissa with its
// leading one stored. 44100 lies between 2^15 and 2^16, so the exponent is 16383 + 15 = 0x400E and
// the mantissa starts with 0xAC44. 22050 is half of that: same mantissa, exponent one less. Zero
// is all zero bytes, and -2 sets the top bit.
TEST(Extended80, RatesAsAiffWritesThem) {
  struct {
    double rate;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {8000, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-2, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(10);
    put_extended80(out.data(), c.rate);
    EXPECT_EQ(out, c.bytes) << c.rate;
  }
}

// Runs `body` with standard output going to `file`.
template <typename Body>
void with_stdout_to(const std::string& file, Body body) {
  // Text still buffered for standard output must leave before the descriptor is replaced, or it
  // would end up in `file`.
  std::fflush(stdout);
  // This copy keeps the real standard output open while descriptor 1 points to `file`.
  int saved = ::dup(1);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 1);
  ::close(fd);
  body();
  ::dup2(saved, 1);
  ::close(saved);
}

TEST_F(FileWriterTest, StandardOutputKeepsThePlaceholders) {
  for (const char* mode : {"w", "u", "a"}) {
    SCOPED_TRACE(mode);
    reset_play_modes();
    std::string file = path("stdout.bin");
    // The name "-" selects descriptor 1. The target here is a regular file that could be patched,
    // yet the length fields must keep the all-ones value written at open.
    with_stdout_to(file, [&] {
      PlayMode* m = open_mode(mode, "-");
      EXPECT_EQ(m->file_handle, 1);
      write_frames(m, 5);
      m->close();
      EXPECT_EQ(m->file_handle, -1);
      EXPECT_NE(::fcntl(1, F_GETFD), -1);  // standard output stays open
    });
    Bytes b = read_all(file);
    ASSERT_GE(b.size(), 24u);
    if (mode[0] == 'w') {
      EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
      EXPECT_EQ(le32(b, 40), 0xFFFFFFFFu);
    } else if (mode[0] == 'u') {
      EXPECT_EQ(be32(b, 4), 24u);  // no annotation
      EXPECT_EQ(be32(b, 8), 0xFFFFFFFFu);
    } else {
      // AIFF has three such fields: the outer length, the frame count and the length of the sound
      // chunk.
      EXPECT_EQ(be32(b, 4), 0xFFFFFFFFu);
      EXPECT_EQ(be32(b, 22), 0xFFFFFFFFu);
      EXPECT_EQ(be32(b, 42), 0xFFFFFFFFu);
    }
  }
}

TEST_F(FileWriterTest, OutputThatCannotBeCreated) {
  // "missing-dir" is never created, so creating the file fails with the system's "no such file"
  // error.
  std::string file = path("missing-dir/x.wav");
  EXPECT_EQ(select_play_mode("w"), 0);
  selected_play_mode()->output_name = file;
  EXPECT_EQ(selected_play_mode()->open(), -1);
  EXPECT_EQ(selected_play_mode()->file_handle, -1);
  EXPECT_EQ(last_message(), file + ": No such file or directory");
}

TEST_F(FileWriterTest, FullDiskEndsTheSongWithAMessage) {
  // Opening this device works but every write to it fails with "no space left", which acts as a
  // full disk.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // A header that cannot be written fails the open.
  EXPECT_EQ(select_play_mode("w"), 0);
  selected_play_mode()->output_name = "/dev/full";
  EXPECT_EQ(selected_play_mode()->open(), -1);
  EXPECT_EQ(last_message(), "/dev/full: No space left on device");

  // Raw output has no header, so open succeeds and the failure shows only once data is written.
  PlayMode* m = open_mode("r", "/dev/full");
  EXPECT_FALSE(m->output_failed());
  // Goes out as three blocks, but only the first failure may give a message. With the one from the
  // failed WAVE open that makes two.
  write_frames(m, 3000);
  EXPECT_TRUE(m->output_failed());
  EXPECT_EQ(ctl.messages_containing("No space left").size(), 2u);  // one per failing open/song
  m->close();
  EXPECT_EQ(m->open(), 0);
  EXPECT_FALSE(m->output_failed());  // a new song tries again
  m->close();
}

TEST_F(FileWriterTest, ClosedPipeEndsTheSongWithAMessage) {
  // The read end is closed before anything is written, so the first write fails with a broken
  // pipe. SIGPIPE has to be ignored by then, since its default action ends the process.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // Flushed first so that buffered test output does not go into the pipe.
  std::fflush(stdout);
  int saved = ::dup(1);
  ::dup2(fds[1], 1);
  ::close(fds[1]);
  PlayMode* m = open_mode("r", "-");
  write_frames(m, 100);
  EXPECT_TRUE(m->output_failed());
  m->close();
  ::dup2(saved, 1);
  ::close(saved);
  // Compared after standard output is restored, so that a mismatch can be printed. The message
  // names the output "(stdout)" instead of "-".
  EXPECT_EQ(last_message(), "(stdout): Broken pipe");
}

// Returns what sox prints for one header field, without trailing newlines and spaces. If sox
// fails, its error text is discarded and the result is empty, so the comparison in the caller
// fails. The quotes allow spaces in the path.
std::string run_sox_info(const std::string& flag, const std::string& file) {
  std::string cmd = "sox --i " + flag + " '" + file + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(FileWriterTest, SoxReadsWhatWasWritten) {
  // sox is optional: without it the test is skipped, not failed.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  struct {
    const char* mode;
    const char* name;
    int rate;
    const char* channels;
    const char* bits;
  } cases[] = {
      {"w", "s.wav", 22050, "2", "16"},  {"wUM", "u.wav", 8000, "1", "8"},
      {"a", "s.aiff", 44100, "2", "16"}, {"u", "s.au", 8000, "1", "8"},
      {"u1S", "l.au", 11025, "2", "16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_play_modes();
    EXPECT_EQ(select_play_mode(c.mode), 0);
    PlayMode* m = selected_play_mode();
    m->output_name = path(c.name);
    // Set before open, because the header takes the rate at that moment.
    m->rate = c.rate;
    ASSERT_EQ(m->open(), 0);
    write_frames(m, 1234);
    m->close();
    EXPECT_EQ(run_sox_info("-r", path(c.name)), std::to_string(c.rate));
    EXPECT_EQ(run_sox_info("-c", path(c.name)), c.channels);
    EXPECT_EQ(run_sox_info("-b", path(c.name)), c.bits);
    // sox counts samples per channel, so mono and stereo files alike give 1234, provided the
    // lengths patched at close are right.
    EXPECT_EQ(run_sox_info("-s", path(c.name)), "1234");
  }
}

}  // namespace
}  // namespace ondalyre
