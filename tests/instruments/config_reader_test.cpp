// The configuration grammar: assignments, options, comments, extension lines,
// source nesting, maps, alternate assignments and the error limit.

#include "instruments/config_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "core/options.h"
#include "core/settings.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "streams/file_open.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre::test {
namespace {

// Feeds small configuration texts to the parser and checks its result, the recorded messages, and
// the banks, maps and settings the lines leave behind. The result is 0 without errors, 1 after
// errors and 2 when a file sources itself too deeply. Text goes in through parse(); slots are then
// read with tone() and drum(), and messages with errors(). The recorder keeps its calls until they
// are cleared, so a test that parses repeatedly clears them before counting. Files to be sourced
// are written to a scratch directory of the test's own.
class ConfigReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_config_file_reader(&read_config_option_file);
    ctl_.verbosity = 4;
    ctl_.install();
    // The process id and the test name keep tests that run in parallel out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("ondalyre-cfg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code argument remove_all reports failure there instead of throwing out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The 1 makes the argument the configuration text itself, which messages call "(configuration)";
  // tests that pass a path use 0.
  int parse(const std::string& text) { return parse_config_file(text.c_str(), 1); }
  std::string write_file(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  // Keeps the order of the calls, so back() is the last error reported. Warnings and other kinds
  // of message are left out.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const CtlCall& call : ctl_.calls) {
      if (call.op == "message" && call.a == MSG_ERROR) out.push_back(call.text);
    }
    return out;
  }
  // Takes table indexes, not the numbers written in the configuration: after progbase 1, program 1
  // is index 0. The bank must already exist, because the result of find_bank is dereferenced
  // unchecked.
  const BankSlot& tone(int bank, int program) { return find_bank(false, bank)->tone[program]; }
  const BankSlot& drum(int set, int note) { return find_bank(true, set)->tone[note]; }

  FreshSynth synth_;
  ScriptCtl ctl_;
  std::filesystem::path dir_;
};

TEST_F(ConfigReaderTest, ProgramLineWithOptions) {
  EXPECT_EQ(parse("bank 0\n0 acpiano amp=120 pan=left keep=env strip=tail\n"), 0);
  const BankSlot& slot = tone(0, 0);
  EXPECT_EQ(slot.name, "acpiano");
  // Without a comm= option the comment is a copy of the patch name.
  EXPECT_EQ(slot.comment, "acpiano");
  EXPECT_EQ(slot.amp, 120);
  EXPECT_EQ(slot.pan, 0);
  // keep=env stores 0 and strip=tail stores 1. The loop and note fields were not mentioned and
  // hold -1, which marks a value left unset.
  EXPECT_EQ(slot.strip_envelope, 0);
  EXPECT_EQ(slot.strip_loop, -1);
  EXPECT_EQ(slot.strip_tail, 1);
  EXPECT_EQ(slot.note, -1);
}

// The numeric cases fit (value + 100) * 127 / 200, rounded down: 50 gives 95.25 and so 95, and 0
// gives 63.5 and so 63. The word center is a case of its own and gives 64, so it is not the same
// as pan=0.
TEST_F(ConfigReaderTest, PanValues) {
  struct Case {
    const char* value;
    int pan;  // -2: error
  } cases[] = {{"0", 63},   {"-100", 0}, {"100", 127}, {"center", 64}, {"right", 127}, {"left", 0},
               {"abc", -2}, {"101", -2}, {"-300", -2}, {"50", 95},     {"+50", 95}};
  for (const Case& c : cases) {
    // Every case writes program 1 of bank 0, so the tables are emptied to keep an earlier pan from
    // satisfying a later check.
    reset_instrument_tables();
    ctl_.clear_calls();
    int result = parse(std::string("bank 0\n1 p pan=") + c.value + "\n");
    if (c.pan == -2) {
      EXPECT_EQ(result, 1) << c.value;
      ASSERT_EQ(errors().size(), 1u) << c.value;
      EXPECT_EQ(errors()[0],
                "(configuration): line 2: panning must be left, right, center, "
                "or between -100 and 100");
    } else {
      EXPECT_EQ(result, 0) << c.value;
      EXPECT_EQ(tone(0, 1).pan, c.pan) << c.value;
    }
  }
}

TEST_F(ConfigReaderTest, PatchOptionErrors) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"1 p amp=801", "amplification must be between 0 and 800"},
      {"1 p amp=-1", "amplification must be between 0 and 800"},
      {"1 p note=128", "note must be between 0 and 127"},
      {"1 p keep=tail", "keep must be env or loop"},
      {"1 p strip=all", "strip must be env, loop, or tail"},
      {"1 p loud", "bad patch option loud"},
      {"1 p volume=3", "bad patch option volume"},
  };
  for (const Case& c : cases) {
    ctl_.clear_calls();
    EXPECT_EQ(parse(std::string("bank 0\n") + c.line + "\n"), 1) << c.line;
    ASSERT_EQ(errors().size(), 1u) << c.line;
    EXPECT_EQ(errors()[0], std::string("(configuration): line 2: ") + c.message);
  }
  // Options before the failing one stay applied; the comment still gets the name.
  parse("bank 0\n2 q note=40 amp=900 pan=right\n");
  EXPECT_EQ(tone(0, 2).note, 40);
  // pan=right stands after the rejected amp=900 and is not reached, so pan is still unset.
  EXPECT_EQ(tone(0, 2).pan, -1);
  EXPECT_EQ(tone(0, 2).comment, "q");
}

TEST_F(ConfigReaderTest, ProgbaseShiftsProgramsNotDrumsOrBanks) {
  // Program 1 lands at index 0 and drumset 1 becomes set 0, while the drum note 35 and the bank
  // number are used as written.
  EXPECT_EQ(parse("progbase 1\nbank 0\n1 piano\ndrumset 1\n35 kick note=36\n"), 0);
  EXPECT_EQ(tone(0, 0).name, "piano");
  EXPECT_EQ(drum(0, 35).name, "kick");
  EXPECT_EQ(drum(0, 35).note, 36);
  ctl_.clear_calls();
  // Program 0 lies below the base and is refused, but reading goes on. The two lines after it
  // select a bank or set and assign a slot in one go: program 128 of bank 5 is index 127, and drum
  // note 40 stays 40.
  EXPECT_EQ(parse("progbase 1\nbank 0\n0 piano\nbank 5 128 organ\ndrumset 1 40 snare\n"), 1);
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "(configuration): line 3: Program must be between 1 and 128");
  EXPECT_EQ(tone(5, 127).name, "organ");
  EXPECT_EQ(drum(0, 40).name, "snare");
}

TEST_F(ConfigReaderTest, CommandErrorsAndMessages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 piano\n", "Must specify tone bank or drum set before assignment"},
      {"foo\n", "syntax error"},
      {"bank 128\n", "Tone bank must be between 0 and 127"},
      {"bank\n", "No bank number given"},
      {"bank 0 x piano\n", "syntax error"},
      {"bank 0 1\n", "syntax error"},
      {"drumset 200\n", "Drum set must be between 0 and 127"},
      {"drumset 0 128 x\n", "Drum number must be between 0 and 127"},
      {"drumset 0\n130 x\n", "Drum number must be between 0 and 127"},
      {"comm 5 x\n", "Must specify tone bank or drum set before assignment"},
      {"bank 0\ncomm 5\n", "syntax error"},
      {"bank 0\ntimeout 128 3\n", "extension timeout must be between 0 and 127"},
      {"bank 0\nundef\n", "No undef number given"},
      {"copybank 3\n", "Must specify tone bank or drum set before assignment"},
      {"bank 0\ncopydrumset 300\n", "extension copydrumset must be between 0 and 127"},
      {"HTTPproxy\n", "No proxy name given"},
      {"mailaddr\n", "No mail address given"},
      {"altassign 1\n", "Must specify tone bank or drum set before altassign"},
      {"drumset 0\naltassign\n", "No alternate assignment"},
      {"progbase x\n", "syntax error"},
      // Numbers saturate: progbase + 127 in the message must not overflow.
      {"progbase 2147483647\nbank 0\n0 p\n", "Program must be between 1000000000 and 1000000127"},
      {"map xg 0 0 0\n", "syntax error"},
      {"map gs 0 0 0 1\n", "Invalid map name: gs"},
      {"map xg 0 0 0 128\n", "Invalid parameter"},
      {"dir\n", "No directory given"},
      {"source\n", "No file name given"},
      {"default a b\n", "Must specify exactly one patch name"},
      {"soundfont\n", "No soundfont file given"},
      {"soundfont a.sf2 order=x\n", "order must be a digit"},
      {"soundfont a.sf2 cutoff=-1\n", "cutoff must be a digit"},
      {"soundfont a.sf2 amp=50 reso=r\n", "reso must be a digit"},
      {"soundfont a.sf2 loud\n", "bad patch option loud"},
      {"font\n", "no font command"},
      {"font exclude\n", "No bank/preset/key is given"},
      {"font order 1\n", "No order/bank is given"},
      {"font exclude 0 0\n", "No soundfont is given"},
      {"opt\n", "Syntax error"},
      {"opt -p 1 2\n", "Syntax error"},
      {"opt -p999\n", "Invalid command line option"},
      {"opt -K\n", "Invalid command line option"},
  };
  for (const Case& c : cases) {
    reset_instrument_tables();
    // Soundfont lines may leave entries behind even when a later option fails, so both tables
    // start empty for each case.
    reset_soundfonts();
    ctl_.clear_calls();
    EXPECT_EQ(parse(c.text), 1) << c.text;
    std::vector<std::string> e = errors();
    ASSERT_FALSE(e.empty()) << c.text;
    // Only the last error has to contain the expected text, so a case may report others before it.
    EXPECT_NE(e.back().find(c.message), std::string::npos) << c.text << " gave " << e.back();
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(e.back().rfind("(configuration): line ", 0), 0u) << e.back();
  }
}

TEST_F(ConfigReaderTest, CommentAndExtensionRules) {
  // A # starts a comment when a blank stands before or after it, or when it opens the line. Inside
  // a word it stays, as in piano#1, which is what lets archive#member names through. Lines that
  // begin with #extension are still run as commands, but an unknown one such as foo is passed over
  // without the error that a plain foo line gives.
  EXPECT_EQ(parse("bank 0\n1 piano#1\n2 piano #1\n3 piano# 1\n# 4 hidden\n"
                  "#extension comm 5 Grand,Piano\n#extension foo\n"
                  "#extension timeout 6 -3\n"),
            0);
  EXPECT_EQ(tone(0, 1).name, "piano#1");
  EXPECT_EQ(tone(0, 2).name, "piano");
  EXPECT_EQ(tone(0, 3).name, "piano");
  EXPECT_TRUE(tone(0, 4).name.empty());
  // Commas in a comment become blanks, since a blank would end the word.
  EXPECT_EQ(tone(0, 5).comment, "Grand Piano");
  EXPECT_EQ(tone(0, 6).timeout, -3);
}

TEST_F(ConfigReaderTest, UndefCopybankAndComment) {
  // copybank copies from the bank it names into the current one, here from 0 to 4. The undef comes
  // first, so slot 2 is copied empty. Copying from drum set 99, which no line has defined, is not
  // an error.
  EXPECT_EQ(parse("bank 0\n1 a amp=50 comm=First,One\n2 b\nundef 2\nbank 4\ncopybank 0\n"
                  "drumset 3\ncopydrumset 99\n"),
            0);
  EXPECT_EQ(tone(0, 1).comment, "First One");
  EXPECT_TRUE(tone(0, 2).name.empty());
  EXPECT_TRUE(tone(0, 2).comment.empty());
  EXPECT_EQ(tone(4, 1).name, "a");
  EXPECT_EQ(tone(4, 1).amp, 50);
  EXPECT_EQ(tone(4, 1).comment, "First One");
  EXPECT_TRUE(tone(4, 2).name.empty());
}

TEST_F(ConfigReaderTest, OptLinesSetOptions) {
  struct Case {
    const char* line;
    int voices;
  } cases[] = {{"opt -p64\n", 64}, {"opt p 64\n", 64}, {"opt -p 100\n", 100}, {"opt p12\n", 12}};
  for (const Case& c : cases) {
    // The first two cases both expect 64, so without the reset the second would pass even if its
    // line did nothing.
    reset_settings();
    EXPECT_EQ(parse(c.line), 0) << c.line;
    EXPECT_EQ(settings().voices, c.voices) << c.line;
  }
  EXPECT_EQ(parse("opt -a\nopt f\n"), 0);
  EXPECT_EQ(settings().antialiasing_allowed, 1);
  EXPECT_EQ(settings().fast_decay, 1);
  // opt -h ends the process with status 0, so the parse runs in a child process and the test
  // itself carries on.
  EXPECT_EXIT(parse("opt -h\n"), ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigReaderTest, MapAltassignDefaultAndDir) {
  EXPECT_EQ(parse("map xg 0 0 0 1\nprogbase 1\nmap sc88drum 1 2 9 3\n"
                  "drumset 1\naltassign 35-38 -5 60-\ndefault acpiano\nbank 0\naltassign 5\n"),
            0);
  int bank = 0, program = 0;
  // map_program returns 1 when it finds an entry and rewrites bank and program in place.
  EXPECT_EQ(map_program(XG_NORMAL_MAP, &bank, &program), 1);
  EXPECT_EQ(program, 1);
  bank = 0, program = 2;
  EXPECT_EQ(map_program(SC_88_DRUM_MAP, &bank, &program), 1);
  EXPECT_EQ(bank, 8);
  EXPECT_EQ(program, 3);
  const AlternateAssign* set = find_bank(true, 0)->alternate_assign.get();
  ASSERT_NE(set, nullptr);
  // An open range runs to the end of the notes: -5 covers 0 to 5 and 60- covers 60 to 127. All the
  // ranges of one line go into a single record.
  EXPECT_TRUE(set->contains(0) && set->contains(5) && set->contains(36) && set->contains(127));
  EXPECT_FALSE(set->contains(6) || set->contains(40) || set->contains(59));
  // altassign in a tone bank gives only a warning, which is why the parse above still returns 0.
  EXPECT_FALSE(ctl_.messages_containing("Warning: Not a drumset altassign (ignored)").empty());
  EXPECT_EQ(settings().default_patch_name, "acpiano");
  // progbase 1 from the first text is still in force, so drumset 1 means set 0 again.
  EXPECT_EQ(parse("drumset 1\naltassign clear\n"), 0);
  EXPECT_EQ(find_bank(true, 0)->alternate_assign, nullptr);
}

TEST_F(ConfigReaderTest, SourceLoopEndsAtDepthLimit) {
  std::string path = (dir_ / "self.cfg").string();
  write_file("self.cfg", "drumset 0\naltassign 1\nsource " + path + "\n");
  EXPECT_EQ(parse_config_file(path.c_str(), 0), 2);
  // The depth has to unwind fully, or later files would start nearer to the limit.
  EXPECT_EQ(config_source_depth(), 0);
  int reads = 0;
  // Each pass through the file adds one altassign record, so the length of the list counts how
  // often the file was read.
  for (const AlternateAssign* a = find_bank(true, 0)->alternate_assign.get(); a;
       a = a->next.get()) {
    ++reads;
  }
  EXPECT_EQ(reads, 51);  // depths 0..50
  EXPECT_EQ(ctl_.messages_containing("Probable source loop in configuration files").size(), 1u);
}

TEST_F(ConfigReaderTest, OptionReadingItsOwnFileEndsAtDepthLimit) {
  std::string path = (dir_ / "opt.cfg").string();
  write_file("opt.cfg", "opt -c " + path + "\n");
  // Here the loop runs through the option code, and the outer file ends with 1, an ordinary error,
  // where a source loop gives 2.
  EXPECT_EQ(parse_config_file(path.c_str(), 0), 1);
  EXPECT_EQ(config_source_depth(), 0);
  EXPECT_EQ(ctl_.messages_containing("Probable source loop in configuration files").size(), 1u);
}

TEST_F(ConfigReaderTest, SourcedFileErrorCountsOnceInParent) {
  std::string bad = write_file("bad.cfg", "foo\nbar\n");
  std::string good = write_file("good.cfg", "bank 0\n7 organ\n");
  // The second file on the source line is read although the first one failed. The parent adds no
  // message of its own, but its result becomes 1.
  EXPECT_EQ(parse("source " + bad + " " + good + "\n"), 1);
  EXPECT_EQ(tone(0, 7).name, "organ");
  EXPECT_EQ(errors().size(), 2u);  // the nested file's own two
  // Errors are counted anew for each parse, so the earlier failure does not show here.
  EXPECT_EQ(parse("source " + good + "\n"), 0);
}

TEST_F(ConfigReaderTest, TenErrorsStopTheFile) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "nonsense\n";
  text += "bank 0\n0 piano\n";
  EXPECT_EQ(parse(text), 1);
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[9], "(configuration): line 10: syntax error");
  EXPECT_EQ(e[10], "Too many errors... Give up read (configuration)");
  EXPECT_TRUE(tone(0, 0).name.empty());
}

TEST_F(ConfigReaderTest, LongLinesAreReadInPieces) {
  // 2500 bytes: pieces of 1023, 1023 and 454 bytes, each a line of its own.
  EXPECT_EQ(parse("bank 0\n0 " + std::string(2498, 'y') + "\n1 organ\n"), 1);
  // The first piece holds 1023 bytes, two of them the program number and the blank, which leaves
  // 1021 for the name.
  EXPECT_EQ(tone(0, 0).name, std::string(1021, 'y'));
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "(configuration): line 3: syntax error");
  EXPECT_EQ(e[1], "(configuration): line 4: syntax error");
  EXPECT_EQ(tone(0, 1).name, "organ");
}

TEST_F(ConfigReaderTest, HostileLinesNeverCrash) {
  std::string words = "drumset 0\naltassign";
  for (int i = 0; i < 128; ++i) words += " 0";
  words += " 1 2\n";  // the 131st word is ignored
  EXPECT_EQ(parse(words), 0);
  const AlternateAssign* set = find_bank(true, 0)->alternate_assign.get();
  ASSERT_NE(set, nullptr);
  // altassign and the 128 zeros make 129 words, so the 1 is word 130 and is still used.
  EXPECT_TRUE(set->contains(1));
  EXPECT_FALSE(set->contains(2));

  // The byte 0xA0 counts as a blank, so the name is just q. The huge amp is rejected as out of
  // range, but the name has been stored by then.
  EXPECT_EQ(parse(std::string("bank 0\n2 \xA0q\xA0 amp=99999999999999999999\n")), 1);
  EXPECT_EQ(tone(0, 2).name, "q");
  EXPECT_EQ(parse("map xg -99999999999 0 0 0\nbank 99999999999999\n"
                  "opt -\nopt -:\n3\n" +
                  std::string("\0\0bank", 6) + "\n"),
            1);
  // A file that cannot be opened gives 1, the same result as a file with errors.
  EXPECT_EQ(parse_config_file((dir_ / "absent.cfg").c_str(), 0), 1);
}

TEST_F(ConfigReaderTest, RandomLinesNeverCrash) {
  const char* const vocabulary[] = {"comm",
                                    "timeout",
                                    "copydrumset",
                                    "copybank",
                                    "mailaddr",
                                    "undef",
                                    "altassign",
                                    "soundfont",
                                    "font",
                                    "exclude",
                                    "order",
                                    "progbase",
                                    "map",
                                    "xg",
                                    "sc88drum",
                                    "source",
                                    "default",
                                    "drumset",
                                    "bank",
                                    "0",
                                    "127",
                                    "128",
                                    "-1",
                                    "35-",
                                    "-7",
                                    "9-3",
                                    "clear",
                                    "amp=",
                                    "pan=",
                                    "note=",
                                    "keep=env",
                                    "strip=tail",
                                    "comm=a,b",
                                    "remove",
                                    "#",
                                    "#x",
                                    "99999999999999999999",
                                    "=",
                                    "order=",
                                    "cutoff=1",
                                    "#extension"};
  // The fixed seed makes a failing line repeatable. The generator's sequence is set by the C++
  // standard, and plain remainders are used because the library's distributions may differ between
  // platforms.
  std::mt19937 random(1234);
  for (int line = 0; line < 400; ++line) {
    std::string text;
    int words = static_cast<int>(random() % 8);
    for (int w = 0; w < words; ++w) {
      if (random() % 4 == 0) {
        // Counts down to 0 inclusive, so it adds one to six characters.
        for (int c = static_cast<int>(random() % 6); c >= 0; --c) {
          // The range is 1 to 255; a zero byte would end the text early, since it is passed as a C
          // string. A newline can occur, so one text may span several lines.
          text += static_cast<char>(1 + random() % 255);
        }
      } else {
        text += vocabulary[random() % std::size(vocabulary)];
        // Glues a number from -100 to 199 to the word, which gives options such as amp= a value
        // and turns commands into unknown words.
        if (random() % 3 == 0) text += std::to_string(static_cast<int>(random() % 300) - 100);
      }
      text += random() % 5 == 0 ? "\t" : " ";
    }
    // An opt line could end the process, as opt -h does, and a source line would open files with
    // random names.
    if (text.rfind("opt", 0) == 0 || text.find("source") != std::string::npos) continue;
    // The same words run once with a drum set selected and once with a tone bank, as several
    // commands act differently in each.
    std::string cfg = "drumset 0\n" + text + "\nbank 0\n" + text + "\n";
    // Errors are expected here, so 0 and 1 both pass; 2 would mean a source loop, which these
    // lines cannot form.
    EXPECT_LE(parse(cfg), 1) << text;
  }
  EXPECT_EQ(config_source_depth(), 0);
}

}  // namespace
}  // namespace ondalyre::test
