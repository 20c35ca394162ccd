// Module loading: recognition by name, the format ids, samples as special
// patches, titles and sample names, and bad files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/note_freq.h"
#include "mod_fixture.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"

namespace ondalyre::test {
namespace {

// Builds module images with ModBuilder, loads them and checks the result code, events, song info,
// messages and special patches. Tests about ticks and result codes use load_ticks, which runs
// load_module alone; those about titles, messages and bad files use read_samples, which also
// covers what happens when the bytes are no module. Special patches are global and numbered by
// sample from 1, so a test that loads several modules must clear them where an old patch could
// pass for a new one.
class ModReaderTest : public ModTest {};

// A name counts by a .mod ending, in the three spellings tried and also before .gz, or by a last
// path part that begins with mod. or MOD. (Mod.intro fails). After a # the archive member decides,
// and a bare .mod or mod is not enough.
TEST_F(ModReaderTest, NamesSayWhatIsAModule) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {
      {"song.mod", 701},
      {"SONG.MOD", 701},
      {"song.Mod.gz", 701},
      {"dir/mod.intro", 701},
      {"MOD.intro", 701},
      {"songs.lzh#mod.intro", 701},
      {"a.zip#dir/mod.x", 701},
      {"song.mid", 0},
      {".mod", 0},
      {"mod", 0},
      {"model.mid", 0},
      {"Mod.intro", 0},
      {"mod.dir/song.mid", 0},
      {"song.mod.zip", 0},
      {"mods.tar#song.mid", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mod_type_of(c.name), c.type) << c.name;
}

TEST_F(ModReaderTest, TheFormatIdGivesTheChannelCount) {
  struct Case {
    const char* id;
    int channels;  // 0: not a module
  };
  const Case cases[] = {{"M.K.", 4},  {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}, {"4CHN", 4},
                        {"6CHN", 6},  {"8CHN", 8}, {"CD81", 8}, {"OKTA", 8}, {"16CN", 16},
                        {"32CN", 32}, {"    ", 4}, {"M.K!", 0}, {"2CHN", 0}, {"MThd", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A rejected id still needs a channel count to build a file, so it gets 4.
    ModBuilder mod(c.channels > 0 ? c.channels : 4, c.id);
    mod.sample(1, mod_sine(64, 4));
    const int last = mod.channels() - 1;
    // The note goes in the last channel: with a wrong count the row width would be off and the
    // note would turn up elsewhere.
    mod.cell(0, 0, last, {1, kC2});
    int result = -1;
    const std::vector<MidiEvent> events = load_ticks(mod, &result);
    if (c.channels == 0) {
      EXPECT_EQ(result, 1);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(of_type(events, ME_PAN).size(), static_cast<size_t>(c.channels));
    const std::vector<MidiEvent> on = of_type(events, ME_NOTEON);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].channel, last);
    EXPECT_EQ(current_song_info()->file_type, FILE_TYPE_MOD);
    EXPECT_EQ(current_song_info()->divisions, 24);
  }
}

// Loop points are cut to the data. A loop from 32 of length 64 would end at 96 and is cut to 64;
// one from 80 has both ends at 64, so nothing is left to repeat. Length 2 keeps its points, 16 and
// 18, but leaves the looping flag off.
TEST_F(ModReaderTest, SamplesBecomeSpecialPatches) {
  struct Case {
    const char* what;
    size_t bytes;
    uint32_t loop_start;
    uint32_t loop_length;
    bool installed;
    int64_t loop_start_at;  // sample index
    int64_t loop_end_at;
    bool looping;
  };
  const Case cases[] = {
      {"no loop", 64, 0, 0, true, 0, 0, false},
      {"a loop in the middle", 64, 16, 32, true, 16, 48, true},
      {"a loop of two bytes does not loop", 64, 16, 2, true, 16, 18, false},
      {"a loop beyond the data ends with the data", 64, 32, 64, true, 32, 64, true},
      {"a loop starting beyond the data does not loop", 64, 80, 20, true, 64, 64, false},
      {"no data: no patch", 0, 0, 0, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case expects no patch 3, so one left from the round before must not be found.
    free_special_patches();
    ModBuilder mod(4);
    std::vector<int8_t> data(c.bytes, 0);
    // The extremes of an 8-bit sample show the scaling to 16 bits: -128 becomes -32768 and 127
    // becomes 32512. The size check keeps the empty case from writing past its data.
    if (c.bytes > 1) data[0] = -128, data[1] = 127;
    ModSampleSpec& s = mod.sample(3, data);
    s.loop_start = c.loop_start;
    s.loop_length = c.loop_length;
    int result = -1;
    load_ticks(mod, &result);
    ASSERT_EQ(result, 0);
    const SpecialPatch* patch = find_special_patch(3);
    EXPECT_EQ(find_special_patch(2), nullptr);
    if (!c.installed) {
      EXPECT_EQ(patch, nullptr);
      continue;
    }
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->type, 2);
    ASSERT_EQ(patch->samples.size(), 1u);
    const Sample& smp = patch->samples[0];
    // Positions carry 12 fraction bits, so 64 samples are stored as 262144.
    EXPECT_EQ(smp.data_end, int64_t(c.bytes) << 12);
    EXPECT_EQ(smp.loop_start, c.loop_start_at << 12);
    EXPECT_EQ(smp.loop_end, c.loop_end_at << 12);
    EXPECT_EQ((smp.mode_flags & MODES_LOOPING) != 0, c.looping);
    EXPECT_EQ(smp.mode_flags & ~MODES_LOOPING, 0);
    ASSERT_EQ(smp.data_length, c.bytes);
    EXPECT_EQ(smp.data[0], -32768);
    EXPECT_EQ(smp.data[1], 127 * 256);
    EXPECT_EQ(smp.sample_rate, 133814);
    EXPECT_EQ(smp.root_frequency, note_to_frequency(108));
    EXPECT_EQ(smp.low_frequency, 0);
    EXPECT_EQ(smp.high_frequency, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(smp.volume, 1.0);
    EXPECT_EQ(smp.pan, 64);
  }
}

// Messages number samples from 0 and patches from 1, so MOD Sample 1 is patch 2. In the message le
// is the loop length (50), not the loop end (150). Sample 3 has no data and gets neither message
// nor patch.
TEST_F(ModReaderTest, TitleAndSampleNamesAreShown) {
  ModBuilder mod(4);
  mod.title = "Fjord Tune";
  mod.sample(1, mod_sine(64, 4)).name = "bass drum";
  ModSampleSpec& lead = mod.sample(2, mod_sine(200, 4));
  // Both unprintable bytes become dots, in the message and in the patch name.
  lead.name = "lead\x01\xE9";
  lead.finetune = -3;
  lead.volume = 40;
  lead.loop_start = 100;
  lead.loop_length = 50;
  mod.sample(3).name = "no data";
  const std::vector<MidiEvent> events = read_samples(mod.build(), nullptr, "fjord.mod");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(get_song_title(current_song_info()), "Fjord Tune");
  EXPECT_EQ(ctl.messages_containing("MOD Sample"),
            (std::vector<std::string>{
                "MOD Sample 0 (bass drum):len=64 ls=0 le=0 tune=0 v=64",
                "MOD Sample 1 (lead..):len=200 ls=100 le=50 tune=-3 v=40",
            }));
  ASSERT_NE(find_special_patch(1), nullptr);
  EXPECT_EQ(find_special_patch(1)->name, "bass drum");
  ASSERT_NE(find_special_patch(2), nullptr);
  EXPECT_EQ(find_special_patch(2)->name, "lead..");
  EXPECT_EQ(find_special_patch(3), nullptr);

  // A title already known (from the play list) stays.
  reset_song_infos();
  // The title has to be there before the file is read, for the reader fills in its own only where
  // none is set.
  get_song_info("fjord.mod", true)->sequence_title = "Known";
  read_samples(mod.build(), nullptr, "fjord.mod");
  EXPECT_EQ(get_song_title(current_song_info()), "Known");
}

TEST_F(ModReaderTest, TheTitleScanReadsTheModuleTitle) {
  ModBuilder mod(4);
  mod.title = "Scanned";
  // The name has no .mod ending, so the scan must recognise the module by its mod. prefix. The
  // process id keeps parallel runs apart.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mod.scan" + std::to_string(::getpid()))).string();
  ASSERT_TRUE(mod.write(path));
  EXPECT_EQ(scan_song_title(path.c_str()), "Scanned");
  std::filesystem::remove(path);
}

TEST_F(ModReaderTest, AMacBinaryHeaderIsSkipped) {
  Bytes bytes(128, 0);
  const Bytes module = with_sample().build();
  bytes.insert(bytes.end(), module.begin(), module.end());
  int result = -1;
  load_ticks(bytes, &result);
  EXPECT_EQ(result, 0);
  // Without the skip the id is looked up at byte 1080 of the whole, which is byte 952 of the
  // module, where the order table begins.
  bytes[0] = 1;  // no longer a MacBinary header
  load_ticks(bytes, &result);
  EXPECT_EQ(result, 1);
}

// The order table is at 952, the id at 1080 and the patterns begin at 1084; a pattern of 4
// channels takes 64 * 4 * 4 = 1024 bytes. A bad header ends in the general message, cut patterns
// in one from the module loader.
TEST_F(ModReaderTest, BadModulesGiveAMessageAndNoSong) {
  const Bytes good = with_sample().build();
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  Bytes unknown_id = good;
  unknown_id[1080] = 'X';
  Bytes high_orders = good;
  high_orders[952 + 127] = 255;  // past the song length, yet it counts: 256 patterns
  Bytes lost_pattern = good;
  lost_pattern.resize(1084 + 1024 - 1);
  const Case cases[] = {
      {"empty", {}, "Not a MIDI file!"},
      {"a header cut short", Bytes(good.begin(), good.begin() + 1083), "Not a MIDI file!"},
      {"an unknown id", unknown_id, "Not a MIDI file!"},
      {"pattern data cut short", lost_pattern, "MOD pattern data is cut short (1 patterns)"},
      {"order entries beyond the patterns", high_orders,
       "MOD pattern data is cut short (256 patterns)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctl.clear_calls();
    int32_t total = -1;
    const std::vector<MidiEvent> events = read_samples(c.bytes, &total, "bad.mod");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(total, 0);
    EXPECT_EQ(messages_with(c.message), 1u) << ::testing::PrintToString(ctl.messages);
    EXPECT_EQ(find_special_patch(1), nullptr);
  }
}

// Content wins over the name: without a module id the bytes are left to the MIDI reader.
TEST_F(ModReaderTest, AMidiFileNamedLikeAModuleIsReadAsMidi) {
  SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, 64, 100).note_off(96, 0, 64);
  const std::vector<MidiEvent> events = read_samples(smf.build(), nullptr, "fake.mod");
  ASSERT_EQ(of_type(events, ME_NOTEON).size(), 1u);
  EXPECT_EQ(of_type(events, ME_NOTEON)[0].a, 64);
  EXPECT_EQ(current_song_info()->file_type, FILE_TYPE_SMF);
}

TEST_F(ModReaderTest, OddHeadersStillGiveASong) {
  struct Case {
    const char* what;
    int song_length;
    std::vector<uint8_t> order;
    // One position lasts 64 rows of 6 ticks, 384 ticks, so 128 positions end at tick 49152.
    int32_t end;  // tick
  };
  std::vector<uint8_t> all(128, 0);
  const Case cases[] = {
      {"no positions", 0, {0}, 0},
      {"a song length above 128 plays 128 positions", 200, all, 128 * 384},
      {"order entries past the song length are not played", 1, {0, 1, 1, 1}, 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModBuilder mod = with_sample();
    mod.song_length = c.song_length;
    mod.order = c.order;
    mod.cell(0, 0, 0, {1, kC2});
    // Pattern 1 plays a different note, so a pass through it would show up as something other than
    // 60.
    mod.cell(1, 0, 0, {1, kCs2});
    int result = -1;
    const std::vector<MidiEvent> events = load_ticks(mod, &result);
    ASSERT_EQ(result, 0);
    const std::vector<MidiEvent> ends = of_type(events, ME_ALL_NOTES_OFF);
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[0].time, c.end);
    for (const MidiEvent& e : of_type(events, ME_NOTEON)) EXPECT_EQ(e.a, 60);
  }
}

// Sample data ends the file, so dropping 40 bytes leaves 60 of sample 2, and its loop of 0 to 100
// is cut to 60 too. A sample with nothing left gets no patch and its notes are dropped. The
// messages count samples from 0.
TEST_F(ModReaderTest, SamplesCutShortByTheFileKeepWhatIsThere) {
  ModBuilder mod = with_sample();
  mod.sample(2, mod_sine(100, 2)).loop_length = 100;
  mod.sample(3).length_words = 1000;  // no data at all
  mod.cell(0, 0, 0, {3, kC2});        // an empty sample: no note
  mod.cell(0, 1, 0, {2, kC2});
  Bytes bytes = mod.build();
  bytes.resize(bytes.size() - 40);  // sample 2 loses its last 40 bytes
  int32_t total = 0;
  const std::vector<MidiEvent> events = read_samples(bytes, &total, "short.mod");
  ASSERT_FALSE(events.empty());
  ASSERT_NE(find_special_patch(1), nullptr);
  const SpecialPatch* two = find_special_patch(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->samples[0].data_length, 60u);
  EXPECT_EQ(two->samples[0].data_end, int64_t{60} << 12);
  EXPECT_EQ(two->samples[0].loop_end, int64_t{60} << 12);
  EXPECT_EQ(find_special_patch(3), nullptr);
  EXPECT_EQ(messages_with("MOD Sample 1 is cut short (60 of 100 bytes)"), 1u);
  EXPECT_EQ(messages_with("MOD Sample 2 is cut short (0 of 2000 bytes)"), 1u);
  const std::vector<MidiEvent> on = of_type(events, ME_NOTEON);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].time, 0);  // row 1, the first note, starts the song
}

TEST_F(ModReaderTest, EveryCutOfAModuleIsReadSafely) {
  ModBuilder mod(8);
  mod.sample(1, mod_sine(64, 4));
  mod.sample(2, mod_sine(128, 4)).loop_length = 64;
  mod.order = {0, 1, 0};
  for (int row = 0; row < 64; row += 3) {
    // Going up by 3, row % 16 reaches all sixteen effect numbers, and row * 4 stays within a byte
    // (252 at most).
    mod.cell(0, row, row % 8, {1 + row % 2, kModPeriods[row % 60], row % 16, row * 4});
    mod.cell(1, row, (row + 1) % 8, {2, kModPeriods[(row * 7) % 60], 0xA, 0x12});
  }
  const Bytes full = mod.build();
  for (size_t n = 0; n <= full.size(); n += 37) {
    SCOPED_TRACE(n);
    int result = -1;
    load_ticks(Bytes(full.begin(), full.begin() + static_cast<long>(n)), &result);
    // Two patterns of 64 * 8 * 4 = 2048 bytes follow the header, up to 5180. Below 1084 it is no
    // module (1), below 5180 the patterns are incomplete (2), and from there on only sample data
    // is missing, which still gives a song. The step lands on 5180 exactly, where no sample byte
    // is left.
    EXPECT_EQ(result, n < 1084 ? 1 : n < 1084 + 2 * 2048 ? 2 : 0);
  }
}

}  // namespace
}  // namespace ondalyre::test
