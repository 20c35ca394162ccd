// set_option: ranges, sub-grammars and their messages; print_usage.
#include "core/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_fixture.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

// The base class puts a scripted interface on a fresh synthesizer, so a test begins with built-in
// settings and an empty call record. What an option tells the user is read back from that record.
class OptionsTest : public SettingsTest<test::ScriptCtl> {
 protected:
  // Returns the text of the newest recorded "message" call, or an empty string when there is none,
  // so a test can expect "" to say that the option was silent. If an option sends two messages,
  // only the second is judged.
  std::string last_message() const {
    auto m = ctl.calls_named("message");
    return m.empty() ? std::string() : m.back().text;
  }
};

// One call of set_option and what it must leave behind. The state is checked after refusals as
// well as successes, because a refusal does not always leave the settings untouched: "m4zW"
// returns 1, yet its W has been applied.
struct OptionCase {
  int letter;
  // Null stands for an option given without a value, as in the rows for 'd', '?' and 'z'.
  const char* argument;
  // 0 means accepted and 1 refused. The row "qWz" expects 2, which sets an illegal -E mode letter
  // apart from an illegal value such as "m4".
  int result;
  // Takes the settings as const, so a check cannot alter what it inspects.
  std::function<bool(const Settings&)> holds;
  const char* message;  // last message, "" for none
};

// The rows pin both ends of the ranges and the way arguments are read. -s takes small numbers as
// kilohertz, so 44.1 and 44100 both store 44100. -S multiplies by 1024 per step, so 1.5k is 1536
// and 2m is 2097152, while a value too large for the field is held at INT32_MAX instead of being
// refused. Channels are counted from 1 by the user and from 0 in the settings.
TEST_F(OptionsTest, AppliesEachOptionWithItsRangeAndMessage) {
  // The table keeps only a pointer into this string, so the string must outlive the loop over the
  // rows. Its 300 characters exceed the 255 that -P keeps, which shows that a long name is cut and
  // still accepted.
  static const std::string kLongPatch(300, 'p');
  // 33 and -33 break the same limit from either side, so their rows share one text.
  const char* kDrumMsg = "Drum channel must be between 1 and 32, or between -1 and -32, or 0";
  // Within one -E argument the letters are applied from left to right, and a number belongs to the
  // letter before it. In "c64C" the chorus control first becomes 64 and then 0; in "m7fR" the hex
  // digits 7f end at R, which is read as the next mode. "B200" stores 72, which is 200 - 128.
  const OptionCase cases[] = {
      {'s', "44.1", 0, [](const Settings& s) { return s.output_rate == 44100; }, ""},
      {'s', "44100", 0, [](const Settings& s) { return s.output_rate == 44100; }, ""},
      {'s', "22.05", 0, [](const Settings& s) { return s.output_rate == 22050; }, ""},
      {'s', "99", 1, [](const Settings& s) { return s.output_rate == 0; },
       "Resampling frequency must be between 4000 and 65000"},
      {'s', "100", 1, [](const Settings& s) { return s.output_rate == 0; },
       "Resampling frequency must be between 4000 and 65000"},
      {'S', "2m", 0, [](const Settings& s) { return s.allocate_cache_size == 2097152; }, ""},
      {'S', "1.5k", 0, [](const Settings& s) { return s.allocate_cache_size == 1536; }, ""},
      {'S', "100", 0, [](const Settings& s) { return s.allocate_cache_size == 100; }, ""},
      {'S', "1e30m", 0, [](const Settings& s) { return s.allocate_cache_size == INT32_MAX; }, ""},
      {'D', "0", 0,
       [](const Settings& s) { return s.drumchannels == 0 && s.drumchannel_mask == 0; }, ""},
      {'D', "-10", 0,
       [](const Settings& s) {
         // -10 means channel 10, index 9. The minus takes the channel out of the drum set but
         // still sets its mask bit, so a channel that was explicitly made melodic can be told from
         // one that no option touched.
         return !channel_in(s.drumchannels, 9) && s.drumchannel_mask == channel_bit(9);
       },
       ""},
      {'D', "33", 1, [](const Settings& s) { return s.drumchannel_mask == 0; }, kDrumMsg},
      {'D', "-33", 1, [](const Settings& s) { return channel_in(s.drumchannels, 9); }, kDrumMsg},
      {'Q', "32", 0, [](const Settings& s) { return s.quietchannels == channel_bit(31); }, ""},
      {'R', "3", 0, [](const Settings& s) { return s.modify_release == 4; }, ""},
      {'R', "4", 1, [](const Settings& s) { return s.modify_release == 0; },
       "Modify Release must be between 0 and 3"},
      {'A', "800", 0, [](const Settings& s) { return s.amplification == 800; }, ""},
      {'A', "900", 1, [](const Settings& s) { return s.amplification == 70; },
       "Amplification must be between 0 and 800"},
      {'A', "99999999999999999999", 1, [](const Settings& s) { return s.amplification == 70; },
       "Amplification must be between 0 and 800"},
      {'p', "0", 1, [](const Settings& s) { return s.voices == 32; },
       "Polyphony must be between 1 and 256"},
      {'p', "256", 0, [](const Settings& s) { return s.voices == 256; }, ""},
      {'C', "0", 1, [](const Settings& s) { return s.control_ratio == 0; },
       "Control ratio must be between 1 and 255"},
      {'B', "1001", 1, [](const Settings& s) { return s.buffer_fragments == -1; },
       "Buffer fragments must be between 0 and 1000"},
      {'E', "mxg", 0, [](const Settings& s) { return s.opt_default_mid == 0x43; }, ""},
      {'E', "mGSW", 0,
       [](const Settings& s) { return s.opt_default_mid == 0x41 && s.opt_modulation_wheel == 0; },
       ""},
      {'E', "m7fR", 0,
       [](const Settings& s) { return s.opt_default_mid == 0x7F && s.opt_reverb_control == 0; },
       ""},
      {'E', "m4", 1, [](const Settings& s) { return s.opt_default_mid == 0; },
       "-Em: Illegal value"},
      {'E', "m4zW", 1,
       [](const Settings& s) { return s.opt_default_mid == 0 && s.opt_modulation_wheel == 0; },
       "-Em: Illegal value"},
      {'E', "c64", 0, [](const Settings& s) { return s.opt_chorus_control == 64; }, ""},
      {'E', "c", 0, [](const Settings& s) { return s.opt_chorus_control == 1; }, ""},
      {'E', "c64C", 0, [](const Settings& s) { return s.opt_chorus_control == 0; }, ""},
      {'E', "B", 0, [](const Settings& s) { return s.special_tonebank == -1; }, ""},
      {'E', "B200", 0, [](const Settings& s) { return s.special_tonebank == 72; }, ""},
      {'E', "b5b", 0, [](const Settings& s) { return s.default_tonebank == 0; }, ""},
      {'E', "WPVrsto", 0,
       [](const Settings& s) {
         // Capitals switch a mode off and small letters switch it on: W, P and V clear their
         // flags, then r, s, t and o set theirs, all from a single argument.
         return !s.opt_modulation_wheel && !s.opt_portamento && !s.opt_nrpn_vibrato &&
                s.opt_reverb_control && s.opt_channel_pressure && s.opt_trace_text_meta_event &&
                s.opt_overlap_voice_allow;
       },
       ""},
      {'E', "qWz", 2, [](const Settings& s) { return s.opt_modulation_wheel == 0; },
       "-E: Illegal mode `z'"},
      {'E', "x", 0, [](const Settings&) { return true; }, "Warning: -Ex is obsoleted!!"},
      {'I', "5/0", 1, [](const Settings& s) { return s.default_program[0] == 0; },
       "Default program channel must be between 1 and 32"},
      {'I', "5/33", 1, [](const Settings& s) { return s.default_program[31] == 0; },
       "Default program channel must be between 1 and 32"},
      {'I', "128", 1, [](const Settings& s) { return s.default_program[0] == 0; },
       "Default program must be between 0 and 127"},
      {'I', "5/3", 0,
       [](const Settings& s) { return s.default_program[2] == 5 && s.default_program[1] == 0; },
       ""},
      {'I', "7", 0,
       [](const Settings& s) { return s.default_program[0] == 7 && s.default_program[31] == 7; },
       ""},
      {'b', "c12.5", 0,
       [](const Settings& s) { return s.presence_balance == -1 && s.presence_delay_msec == 12.5; },
       ""},
      {'b', "r", 0,
       [](const Settings& s) { return s.presence_balance == 0 && s.presence_delay_msec == 25.0; },
       ""},
      {'b', "x", 1, [](const Settings& s) { return s.presence_balance == -1; },
       "-b argument must be l, r, c, or b."},
      {'b', "l-3", 1,
       [](const Settings& s) { return s.presence_balance == 1 && s.presence_delay_msec == -3; },
       "Invalid -b parameter."},
      {'b', "rxyz", 1,
       [](const Settings& s) { return s.presence_balance == 0 && s.presence_delay_msec == 0; },
       "Invalid -b parameter."},
      {'b', "bnan", 1, [](const Settings& s) { return s.presence_delay_msec == 25.0; },
       "Invalid -b parameter."},
      {'n', "3", 0,
       [](const Settings& s) {
         // The sizes 3, 3, 1 are the binomial row 1 3 3 1 without its leading 1. The fourth tap
         // must be 0, since this type uses only three.
         return s.noise_shap_type == 3 && s.ns_tap == std::array<int, 4>{3, -3, 1, 0};
       },
       ""},
      {'n', "4", 0,
       [](const Settings& s) {
         // Type 4 fills all four taps, with sizes from the binomial row 1 4 6 4 1 without its
         // leading 1. The signs are part of the expected result.
         return s.ns_tap == std::array<int, 4>{-4, 6, -4, 1};
       },
       ""},
      {'n', "5", 1, [](const Settings& s) { return s.noise_shap_type == 0; },
       "-n argument range is 0 to 4"},
      {'w', "rR", 0, [](const Settings& s) { return s.opt_rcpcv_dll == 0; }, ""},
      {'w', "zr", 1, [](const Settings& s) { return s.opt_rcpcv_dll == 1; },
       "-w: Illegal mode `z'"},
      {'x', "a\\tb\\\\c\\qd\\", 0,
       [](const Settings& s) { return s.config_strings.back() == "a\tb\\cqd"; }, ""},
      {'P', kLongPatch.c_str(), 0,
       [](const Settings& s) { return s.default_patch_name.size() == 255; }, ""},
      {'d', nullptr, 1, [](const Settings&) { return true; }, "-d option is not supported"},
      {'g', "1", 1, [](const Settings&) { return true; }, "-g option is not supported"},
      {'?', nullptr, 1, [](const Settings&) { return true; }, ""},
      {'z', nullptr, 1, [](const Settings&) { return true; }, ""},
      {'W', "q", 1, [](const Settings& s) { return s.wrdt_id == '-'; },
       "WRD Tracer `q' is not compiled in."},
      {'W', "-opts", 0,
       [](const Settings& s) { return s.wrdt_id == '-' && s.wrdt_open_opts == "opts"; }, ""},
  };
  // Each row starts over, so a value left by an earlier row can neither satisfy nor spoil a later
  // one.
  for (const auto& c : cases) {
    test::FreshSynth fresh;
    // This must follow the new synthesizer, because the interface is installed in whichever one is
    // bound now. It also clears the recorded calls, so the message read below belongs to this row.
    use_ctl();
    // Names the option and argument in any failure of this row. The null check is needed because a
    // std::string cannot be built from a null pointer.
    SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + " " +
                 (c.argument ? c.argument : "(none)"));
    EXPECT_EQ(set_option(c.letter, c.argument), c.result);
    EXPECT_TRUE(c.holds(settings()));
    // The left side is a std::string, so this compares characters and not addresses, and ""
    // matches when no message was sent.
    EXPECT_EQ(last_message(), c.message);
  }
}

// A value that is not a number is refused by name instead of being read as 0
// (or as its leading digits); the variable keeps its value.
TEST_F(OptionsTest, ValuesThatAreNotNumbersAreRefused) {
  // The rows cover the ways a number can go wrong: no digits at all, digits followed by letters
  // ("12x"), a bad half on either side of the slash ("5/x", "x/3"), a size suffix with nothing
  // before it ("k") or an unknown one ("2x"), and a suffix on -s, which takes none. "nan" is
  // listed because the C library's number parsing accepts that word.
  const struct {
    int letter;
    const char* argument;
  } refused[] = {{'A', "abc"}, {'A', ""},     {'A', "12x"},  {'p', "6four"}, {'C', "x"},
                 {'B', "-"},   {'D', "ten"},  {'Q', "1a"},   {'R', "r"},     {'I', "a"},
                 {'I', "5/x"}, {'I', "x/3"},  {'s', "fast"}, {'s', "nan"},   {'S', "2x"},
                 {'S', "k"},   {'s', "44.1k"}};
  for (const auto& c : refused) {
    test::FreshSynth fresh;
    use_ctl();
    SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + " " + c.argument);
    // This has to be a copy taken before the call. A reference would follow the change, and the
    // comparisons below would then always agree.
    const Settings before = settings();
    EXPECT_EQ(set_option(c.letter, c.argument), 1);
    // The message quotes the whole argument, not just the bad part: 'I' with "5/x" gives -I: `5/x'
    // is not a number.
    EXPECT_EQ(last_message(), std::string("-") + static_cast<char>(c.letter) + ": `" + c.argument +
                                  "' is not a number");
    // These fields are compared for every row, whichever option it used, so a refused option must
    // not disturb its neighbours either.
    EXPECT_EQ(settings().amplification, before.amplification);
    EXPECT_EQ(settings().voices, before.voices);
    EXPECT_EQ(settings().drumchannels, before.drumchannels);
    EXPECT_EQ(settings().output_rate, before.output_rate);
    EXPECT_EQ(settings().allocate_cache_size, before.allocate_cache_size);
    EXPECT_EQ(settings().default_program, before.default_program);
  }
  // Blanks around a number and a sign are still numbers.
  EXPECT_EQ(set_option('A', " 120 "), 0);
  EXPECT_EQ(settings().amplification, 120);
  EXPECT_EQ(set_option('D', "+1"), 0);
  // +1 is channel 1, stored at index 0. A plus sign adds the channel just as a bare number would.
  EXPECT_TRUE(channel_in(settings().drumchannels, 0));
}

// These options take no value and reverse the current state. The first -r turns reverb on only
// because the built-in setting is off.
TEST_F(OptionsTest, TogglesFlipEachTime) {
  EXPECT_EQ(set_option('r', nullptr), 0);
  EXPECT_EQ(settings().do_reverb_flag, 1);
  EXPECT_EQ(set_option('r', nullptr), 0);
  EXPECT_EQ(settings().do_reverb_flag, 0);
  set_option('F', nullptr);
  set_option('f', nullptr);
  set_option('j', nullptr);
  // With flags that hold 0 or 1, the sum is 3 only if all three options were turned on.
  EXPECT_EQ(settings().adjust_panning_immediately + settings().fast_decay +
                settings().opt_realtime_playing,
            3);
}

// -c hands its file to the reader the program installed; the file counts as
// read only when the reader says so.
int fake_reader_calls = 0;
// Succeeds for "good.cfg" alone, with 0 as success like set_option itself. A plain function cannot
// capture a test's locals, so it counts its calls in a global.
int fake_reader(const char* name) {
  ++fake_reader_calls;
  return std::string(name) == "good.cfg" ? 0 : 1;
}

// Goes through three states in order: no reader, a reader that fails, and a reader that succeeds.
// The flag config_file_read has to stay false through the first two, or the last check would prove
// nothing.
TEST_F(OptionsTest, ConfigFileGoesToTheInstalledReader) {
  // Without a reader, -c is answered like an option the program does not have.
  set_config_file_reader(nullptr);
  EXPECT_EQ(set_option('c', "good.cfg"), 1);
  EXPECT_EQ(last_message(), "-c option is not supported");
  EXPECT_FALSE(settings().config_file_read);

  set_config_file_reader(&fake_reader);
  // The counter outlives the test, so it is cleared here in case the test runs more than once in a
  // process.
  fake_reader_calls = 0;
  EXPECT_EQ(set_option('c', "bad.cfg"), 1);
  EXPECT_FALSE(settings().config_file_read);
  EXPECT_EQ(set_option('c', "good.cfg"), 0);
  EXPECT_TRUE(settings().config_file_read);
  // One call for each file name, the refused one included.
  EXPECT_EQ(fake_reader_calls, 2);
  // Takes the fake out again, so no later test can reach it through -c.
  set_config_file_reader(nullptr);
}

// An unknown mode letter leaves the selection alone, but an unknown modifier comes too late for
// that: the mode is already selected and the earlier modifiers are applied.
TEST_F(OptionsTest, OutputModeSelectionAndModifiers) {
  PlayMode* before = selected_play_mode();
  EXPECT_EQ(set_option('O', "z"), 1);
  EXPECT_EQ(last_message(), "Playmode `z' is not compiled in.");
  EXPECT_EQ(selected_play_mode(), before);

  // Modifiers act from left to right and the encodings exclude each other. U clears the 16-bit
  // flag and 1 clears U-Law, so "rU1" ends as 16-bit and "r1U" as U-Law. In "rUl" the l removes
  // U-Law without bringing 16-bit back, which leaves only PE_SIGNED. In "aMux", M adds mono, u
  // clears the signed flag and x adds the byte swap.
  struct {
    const char* text;
    int result;
    int encoding;
  } cases[] = {
      {"w8", 0, PE_SIGNED},
      {"wU", 0, PE_SIGNED | PE_ULAW},
      {"wA1", 0, PE_SIGNED | PE_16BIT},
      {"rU1", 0, PE_SIGNED | PE_16BIT},
      {"r1U", 0, PE_SIGNED | PE_ULAW},
      {"rUl", 0, PE_SIGNED},
      {"aMux", 0, PE_16BIT | PE_MONO | PE_BYTESWAP},
      {"uS1", 0, PE_SIGNED | PE_16BIT},
      {"wMq8", 1, PE_SIGNED | PE_16BIT | PE_MONO},  // modifiers before the bad one stay
  };
  for (const auto& c : cases) {
    // A mode keeps its encoding between selections, so without the reset "wA1" would begin from
    // what "wU" left.
    reset_play_modes();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(select_play_mode(c.text), c.result);
    // Holds for the failing row as well, since the mode letter is handled before its modifiers.
    EXPECT_EQ(selected_play_mode()->id_character, c.text[0]);
    EXPECT_EQ(selected_play_mode()->encoding, c.encoding);
  }
  // Depends on "wMq8" being the last row. Reading stops at q: the 8 after it has no effect, which
  // is why that row still expects PE_16BIT.
  EXPECT_EQ(last_message(), "Unknown format modifier `q'");
}

// The first letter picks the interface and the rest modify it, so every accepted argument here
// begins with d, the only id in the list.
TEST_F(OptionsTest, InterfaceModifiers) {
  EXPECT_EQ(set_option('i', "dvvq"), 0);
  // Two steps up and one down leave 1.
  EXPECT_EQ(ctl.verbosity, 1);
  // -1 is the built-in value. It is checked before tracing is requested, so that the 3 seen below
  // can only come from the t modifier.
  EXPECT_EQ(settings().buffer_fragments, -1);
  EXPECT_EQ(set_option('i', "dt"), 0);
  EXPECT_EQ(ctl.trace_playing, 1);
  EXPECT_EQ(settings().buffer_fragments, 3);  // tracing asks for a short queue
  EXPECT_EQ(set_option('i', "dx"), 1);
  EXPECT_EQ(last_message(), "Unknown interface option `x'");
  EXPECT_EQ(set_option('i', "w"), 1);
  EXPECT_EQ(last_message(), "Interface `w' is not compiled in.");
}

// The option ends the process, so it runs in a child process and this one goes on. The empty
// pattern accepts whatever the child writes to stderr; the usage text itself is checked in the
// next test.
TEST_F(OptionsTest, HelpPrintsUsageAndExitsZero) {
  EXPECT_EXIT(set_option('h', nullptr), ::testing::ExitedWithCode(0), "");
}

// Splits at newlines and drops them. A blank line stays as an empty string, so an index is the
// zero-based line number; a newline at the very end adds no extra element.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(OptionsTest, UsageTextHasItsLinesAndRegistries) {
  settings().program_name = "ondalyre";
  ::testing::internal::CaptureStdout();
  print_usage();
  std::vector<std::string> lines = split_lines(::testing::internal::GetCapturedStdout());

  ASSERT_GE(lines.size(), 72u);
  // 71 usage lines, then a blank line before the first registry list.
  EXPECT_EQ(lines[71], "");
  EXPECT_EQ(lines[72], "Available WRD interfaces (-W option):");
  // Looks for a fragment only, so the line may change with the version.
  EXPECT_NE(lines[0].find("0."), std::string::npos);  // the version text
  // Samples at fixed, zero-based positions. A line added to or removed from the usage text shifts
  // all the samples after it, and their indexes must move along.
  const std::pair<int, const char*> exact[] = {
      {5, "Usage:"},
      {6, "  ondalyre [options] filename [...]"},
      {7, ""},
      {8, ""},
      {9, "Options:"},
      {10, "  -o file Output to another file (Use \"-\" for stdout)"},
      {43, "  -x \"configuration-string\""},
      {47, "              code=auto  : Auto conversion by `LANG' environment variable"},
      {67, "              default: -E wpvRCSTo"},
      {68, "  -w mode Platform extensional modes:"},
      {70, "  -W mode Select WRD interface (see below for list)"},
  };
  for (const auto& [index, text] : exact)
    EXPECT_EQ(lines[static_cast<size_t>(index)], text) << index;

  // Joins everything from the first registry heading on, so that order, spacing and blank lines
  // are all compared at once.
  std::string rest;
  for (size_t i = 72; i < lines.size(); ++i) rest += lines[i] + "\n";
  // The descriptions of the first output mode and of the interface are taken from the live
  // objects, so the test does not depend on their wording. All other text is literal, and adding a
  // mode, modifier or long option means changing it here too.
  EXPECT_EQ(rest,
            "Available WRD interfaces (-W option):\n"
            "  -W-     No WRD trace\n"
            "\n"
            "Available output modes (-O option):\n"
            "  -Od     " +
                play_mode_list()[0]->description +
                "\n"
                "  -Ow     RIFF WAVE file\n"
                "  -Or     raw waveform data\n"
                "  -Ou     Sun audio file\n"
                "  -Oa     AIFF file\n"
                "\n"
                "Output format options (append to -O? option):\n"
                "   `8'    8-bit sample width\n"
                "   `1'    16-bit sample width\n"
                "   `U'    U-Law encoding\n"
                "   `A'    A-Law encoding\n"
                "   `l'    linear encoding\n"
                "   `M'    monophonic\n"
                "   `S'    stereo\n"
                "   `s'    signed output\n"
                "   `u'    unsigned output\n"
                "   `x'    byte-swapped output\n"
                "\n"
                "Available interfaces (-i option):\n"
                "  -id     " +
                ctl.description +
                "\n"
                "\n"
                "Interface options (append to -i? option):\n"
                "   `v'    more verbose (cumulative)\n"
                "   `q'    quieter (cumulative)\n"
                "   `t'    trace playing\n"
                "\n"
                "Long options:\n"
                "  --help      Display this help message\n"
                "  --version   Display the version\n"
                "  --jobs n    Render n songs at once (1 to 256)\n"
                "  --out-dir dir  Write each song to a file of its own in dir\n"
                "  --list file    Read song names from file, one a line (- for stdin)\n"
                "  --manifest file  With --out-dir: a JSON line per song\n"
                "  --resume       With --manifest: pass by the songs already done\n"
                "  --shard k/n    With --out-dir: only the k-th of n parts of the songs\n"
                "  --stems channel|program  With --out-dir: a file per channel or program too\n"
                "  --output file, --output-mode mode, --rate f, --voices n,\n"
                "  --amplification n, --config file\n"
                "              The same as -o, -O, -s, -p, -A and -c (--name=value also)\n"
                "  --          No options after this word; bank names may still follow\n");
}

}  // namespace
}  // namespace ondalyre
