// The WRD script reader: scripts written here become the expected ME_WRD
// events at the expected ticks (argument continuation, text indices, the
// clock, fades, INKEY, unknown words and the error limit), and bad scripts
// are reported by line and skipped.

#include <string>
#include <vector>

#include "wrd_fixture.h"

namespace ondalyre::test {
namespace {

// Has the fixture read small WRD scripts and compares the resulting events as one joined string,
// so that an event which is missing, extra, out of order or at a wrong tick fails its case. Two
// tables cover the accepted commands and the bad input, and separate tests look at what such a
// string does not show, such as the stored text or the place of a script event among the song's
// own. Messages are counted through the shared ctl, which has to be emptied between the cases of a
// table.
class WrdReaderTest : public WrdTest {};

// Builds the long runs in scripts and expected strings, such as the 14 zero colours of a palette.
// A count of 0 or less gives an empty string.
std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST_F(WrdReaderTest, ScriptsBecomeEvents) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  const std::string v = "@STARTUP(427);\n";  // a known version, no time taken
  // An expected event reads tick:code=argument, or tick:code'text' for text. Code 56 carries the
  // arguments ahead of the last one, which comes with the command's own code, so LOCATE(3,4) is
  // 56=3 and then 20=4. A measure is 1920 ticks here and measures count from 1: WAIT(2,0) lands at
  // 1920, and WAIT(1,24) at 24/48 of a 480-tick beat, which is 240. A line without a closing ';'
  // also moves the clock on by a measure unless WMODE has changed the step.
  const Case cases[] = {
      {"a first command gets the start-up at its line end", "@COLOR(2)\n@COLOR(3)\n",
       "0:6=2 0:35=0 1920:6=3"},
      {"seven arguments: six continuations and the command",
       "@STARTUP(427)\n@GLINE(1,2,3,4,5,6,7)\n",
       "0:35=427 1920:56=1 1920:56=2 1920:56=3 1920:56=4 1920:56=5 1920:56=6 1920:14=7"},
      {"text lines: ';' keeps the line and takes no time", "@STARTUP(1);\nabc;\nxyz\n@COLOR(1)\n",
       "0:35=1 0:3'abc' 0:3'xyz' 0:59=32767 1920:6=1"},
      {"WAIT in a script before version 427 ends its line",
       "@STARTUP(1);\n@WAIT(2,0);\n@COLOR(1);\n", "0:35=1 3840:6=1"},
      {"WAIT from version 427 on does not", v + "@WAIT(2,0);\n@COLOR(1);\n", "0:35=427 1920:6=1"},
      {"WAIT steps are 48ths of a beat", v + "@WAIT(1,24)@COLOR(1);", "0:35=427 240:6=1"},
      {"the measure offset moves WAIT targets", v + "@OFFSET(2)@WAIT(1,0)@COLOR(1);",
       "0:35=427 3840:6=1"},
      {"fade steps land their twelfths after the fade", v + "@FADE(0,15,10)@WAIT(2,0);",
       "0:35=427 0:56=0 0:56=15 0:10=10 18:57=1 36:57=2 54:57=3 73:57=4 91:57=5 109:57=6 "
       "128:57=7 146:57=8 164:57=9 183:57=10 201:57=11 220:57=12"},
      {"a fade of length 0 schedules nothing", v + "@FADE(1,2,0)@WAIT(2,0);",
       "0:35=427 0:56=1 0:56=2 0:10=0"},
      {"LOCATE with ';' sends its values reversed", v + "@LOCATE(3,4)@LOCATE(3;4);",
       "0:35=427 0:56=3 0:20=4 0:56=4 0:20=3"},
      {"unknown words, wrong groups and counts are ignored",
       v + "@ZAP(1)^COLOR(1)@FONTM(1)@GLINE(1,2)@LOOP(1)@SCREEN(1)@COLOR(5);", "0:35=427 0:6=5"},
      {"extended numbers: '$' hex, empty is 7FFF",
       v + "^FONTP(1,$10,,3)^PAL(1,2)^SCROLL(1,2);\n^VSRES;\n",
       "0:35=427 0:56=1 0:56=16 0:56=32767 0:42=3 0:56=1 0:46=2 0:56=1 0:48=2 0:54=32767"},
      {"MAG: name as text, empty fields 7FFF, zoom 0 as 1; no name, no command",
       v + "@MAG(pic.mag,,5,0,2)@MAG(,1,2,3,4);",
       "0:35=427 0:56=1 0:56=32767 0:56=5 0:56=1 0:22=2"},
      {"PAL with its number and hexadecimal colours",
       v + "@PAL(#3,FFF,0,0,0,0,0,0,0,0,0,0,0,0,0,0,A)@PAL(1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,10);"
           "@PAL(1,2);",
       "0:35=427 0:56=3 0:56=4095" + repeated(" 0:56=0", 14) +
           " 0:25=10 0:56=0 0:56=1 0:56=2 0:56=3 0:56=4 0:56=5 0:56=6 0:56=7 0:56=8 0:56=9 "
           "0:56=10 0:56=11 0:56=12 0:56=13 0:56=14 0:56=15 0:25=16"},
      {"TCLS fills in its defaults", v + "@TCLS(2,3)@TCLS(,,,,4);",
       "0:35=427 0:56=2 0:56=3 0:56=80 0:56=25 0:56=0 0:37=32 0:56=1 0:56=1 0:56=80 0:56=25 "
       "0:56=4 0:37=32"},
      {"INKEY: ignored before its measure, else begin now and end later",
       v + "@INKEY(1);\n@WAIT(2,0)@INKEY(1)@WAIT(3,0);", "0:35=427 1920:19=32767 1920:58=32767"},
      {"text commands carry their text", v + "@REM(a b)@PATH(dir)@ESC(2J);\n@REM tail;\n@COLOR(1);",
       "0:35=427 0:30'a b' 0:28'dir' 0:8'2J' 0:30' tail' 0:6=1"},
      {"a command without parentheses takes the rest of the line", v + "@REM tail\n@COLOR(1);",
       "0:35=427 0:30' tail' 1920:6=1"},
      {"'/' ends a line silently; two-byte blanks are blanks",
       v + "@COLOR(1)\x81\x40@COLOR(2) / comment\n@COLOR(3);", "0:35=427 0:6=1 0:6=2 0:6=3"},
      {"line step: mode 1 is 4/48 of a beat", "@STARTUP(427)\n@WMODE(1)\nab\n@COLOR(1);",
       "0:35=427 1960:3'ab' 1960:59=32767 2000:6=1"},
      {"character mode: one character per step",
       v + "@WMODE(1,1);\nab\\|_c;\n|xy|\n\x82\xa0"
           "d\n@COLOR(1);",
       "0:35=427 0:3'a' 40:3'b' 80:3'|' 160:3'c' 200:3'xy' 200:59=32767 240:3'\x82\xa0' "
       "280:3'd' 320:59=32767 360:6=1"},
      {"measure skip", v + "@REST(2)@COLOR(1);", "0:35=427 3840:6=1"},
      {"the script ends the song", v + "@REST(1)@STOP()@COLOR(1);", "0:35=427 1920:EOT 1920:6=1"},
      {"0x1A ends the script", v + "@COLOR(1);\x1a@COLOR(2);\n", "0:35=427 0:6=1"},
      {"CR LF line ends", "@STARTUP(427)\r\nab\r\n@COLOR(1)\r\n",
       "0:35=427 1920:3'ab' 1920:59=32767 3840:6=1"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the later cases run after a mismatch, and the case name tells which script
    // failed.
    EXPECT_EQ(joined(script_lines(c.script)), c.expected) << c.name;
  }
}

TEST_F(WrdReaderTest, TextArgumentsAreStoredWithTheirType) {
  const auto events = read_script("@STARTUP(427);\n@MAG(pic.mag,1,2,3,4);\nHello\n");
  std::vector<int> indices;
  // MAG sends its first four arguments as WRD_ARGUMENT, so the list holds the index of the name,
  // the plain numbers 1, 2 and 3, and last the index of the text line. Only the first and last
  // entries may be looked up as text.
  for (const MidiEvent& e : events)
    if (e.type == ME_WRD && (e.channel == WRD_TEXT || e.channel == WRD_ARGUMENT))
      indices.push_back(event_argument(e));
  // Calling front() or back() on an empty vector is undefined, so the test has to stop here if the
  // events are absent.
  ASSERT_GE(indices.size(), 2u);
  // The stored string has one byte ahead of the words. The hexadecimal escape ends at 'p' because
  // that is no hexadecimal digit; a name starting with a to f would be drawn into the escape and
  // would need a split literal.
  EXPECT_EQ(std::string(get_song_text(indices.front())), "\x2dpic.mag");
  EXPECT_EQ(std::string(get_song_text(indices.back())), "\x2dHello");
}

TEST_F(WrdReaderTest, WaitForTheSongEndAndTimeFromTheSongStart) {
  MidiEvent note;
  // Tick 5000 lies between the measure starts 3840 and 5760, so an @END that merely stepped on by
  // measures could not give the expected time.
  note.time = 5000;
  note.type = ME_NOTEON;
  note.a = 60;
  note.b = 100;
  const auto events =
      read_script("@STARTUP(427);\n@REST(2)@COLOR(1)@END()@COLOR(2)@STOP();", 480, {note});
  EXPECT_EQ(joined(lines(events)), "0:35=427 3840:6=1 5000:6=2 5000:EOT");
  // The song's own event stays before the script's events of its tick.
  size_t note_at = 0, colour_at = 0;
  // If the second colour is not found, colour_at stays 0 and the comparison below fails, since
  // note_at cannot be less than 0.
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].type == ME_NOTEON) note_at = i;
    if (events[i].type == ME_WRD && events[i].a == 2) colour_at = i;
  }
  EXPECT_LT(note_at, colour_at);
}

TEST_F(WrdReaderTest, ThirtyOneErrorsEndTheScript) {
  std::string script;
  // Each line holds a good command followed by a stray character. The command still becomes an
  // event before the error is counted, which is why the colours can be used to count the lines
  // read. Forty lines are more than the limit allows, so the reader has to stop by itself and not
  // for want of input.
  for (int i = 0; i < 40; ++i) script += "@COLOR(1)x\n";
  const auto events = read_script(script);
  int colours = 0;
  for (const MidiEvent& e : events) colours += e.type == ME_WRD && e.channel == WRD_COLOR;
  EXPECT_EQ(colours, WRD_ERROR_LIMIT);
  // This text stops before the line number and so counts the errors of all lines together. The
  // next two checks pin the last reported line to 31.
  EXPECT_EQ(messages_with("WRD: Invalid format at line "), 31u);
  EXPECT_EQ(messages_with("WRD: Invalid format at line 31"), 1u);
  EXPECT_EQ(messages_with("WRD: Invalid format at line 32"), 0u);
  EXPECT_EQ(messages_with("WRD: Sorry too many errors"), 1u);
}

TEST_F(WrdReaderTest, BadInputIsReportedByLineAndSkipped) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
    const char* message;  // expected once, or null
  };
  const std::string v = "@STARTUP(427);\n";
  const Case cases[] = {
      {"an overlong line is cut", v + std::string(300, 'a') + "\n@COLOR(1);",
       "0:35=427 0:3'" + std::string(WRD_LINE_MAX, 'a') + "' 0:59=32767 1920:6=1",
       "WRD: Too long line at line 2 (cut)"},
      {"an unterminated argument list ends at the line end", v + "@REM(abc\n@COLOR(1);",
       "0:35=427 0:30'abc' 1920:6=1", nullptr},
      {"a WAIT far beyond the song end stops the script",
       v + "@COLOR(1);\n@WAIT(99999999999,0)@COLOR(2);\n@COLOR(3);", "0:35=427 0:6=1",
       "WRD: Too far beyond the song end at line 3 (the rest is ignored)"},
      {"so does a huge measure skip", v + "@REST(2000000000)@COLOR(2);", "0:35=427",
       "WRD: Too far beyond the song end at line 2 (the rest is ignored)"},
      {"a WAIT into the past is ignored", v + "@REST(2)@WAIT(1,0)@COLOR(1);", "0:35=427 3840:6=1",
       "WRD: Invalid WAIT: 0 (Ignored)"},
      {"negative and huge values are clamped; negative skips take no time",
       v + "@COLOR(-5)@REST(-3)@LOCATE(70000,2)@WMODE(-9);\nab\n@COLOR(1);",
       "0:35=427 0:6=0 0:56=65535 0:20=2 0:3'ab' 0:59=32767 0:6=1", nullptr},
      {"wrong argument counts are ignored", v + "@GSCREEN(1)^VCOPY(1,2)@PAL(1)@INKEY(0,1);",
       "0:35=427", nullptr},
      {"binary bytes are an invalid format; NUL bytes are dropped",
       v + "@\x01\x02\n@COL" + std::string(1, '\0') + "OR(1);\n\xff\xfe\n",
       "0:35=427 0:6=1 0:3'\xff\xfe' 0:59=32767", "WRD: Invalid format at line 2"},
      {"more than 1024 commands at one tick are skipped",
       v + repeated("@COLOR(1);\n", 3000) + "@WAIT(2,0)@COLOR(2);",
       "0:35=427" + repeated(" 0:6=1", WRD_COMMANDS_PER_TICK - 1) + " 1920:6=2",
       "WRD: Too many commands at line 1025 (skipped)"},
      {"a text line skipped for want of room still takes its time",
       v + repeated("@COLOR(1);\n", 1023) + "skipped\nshown\n",
       "0:35=427" + repeated(" 0:6=1", WRD_COMMANDS_PER_TICK - 1) + " 1920:3'shown' 1920:59=32767",
       "WRD: Too many commands at line 1025 (skipped)"},
  };
  for (const Case& c : cases) {
    // Without this, messages of earlier cases would be counted again; several cases expect the
    // same "Too far beyond" or "Too many commands" wording.
    ctl.clear_calls();
    EXPECT_EQ(joined(script_lines(c.script)), c.expected) << c.name;
    // A null message leaves the messages of that case unchecked; it does not claim that there were
    // none.
    if (c.message != nullptr) {
      EXPECT_EQ(messages_with(c.message), 1u) << c.name;
    }
  }
}

TEST_F(WrdReaderTest, EveryEventIsAtTheClockAndTheClockStaysInRange) {
  // Fades scheduled far ahead and a script that ends before they are due.
  const auto events = read_script("@STARTUP(427);\n@FADE(0,0,30000)\n@COLOR(1)\n", 96);
  // At 96 ticks a beat a measure is 384 ticks, and the two lines without ';' take the clock to 768
  // at most. The fade's steps would fall due long after that, so they must neither appear nor
  // carry the clock past the script's end.
  for (const MidiEvent& e : events) EXPECT_LE(e.time, 2 * 4 * 96) << int{e.channel};
  EXPECT_EQ(joined(lines(events)), "0:35=427 0:56=0 0:56=0 0:10=30000 384:6=1");
}

}  // namespace
}  // namespace ondalyre::test
