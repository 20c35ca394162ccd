// The dumb and TTY tracers: for a table of WRD event sequences, the exact
// bytes each writes to its output and the messages it gives. Also the
// registry of the programs.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "wrd/dumb_wrd_tracer.h"
#include "wrd/tty_wrd_tracer.h"
#include "wrd/wrd_tracers.h"
#include "wrd_fixture.h"

namespace ondalyre::test {
namespace {

using Events = std::vector<std::pair<int, int>>;

// Feeds WRD events straight into a tracer that writes to a memory stream, then compares the exact
// bytes and the list of messages with a table. Each case gets a new tracer, so collected
// arguments, the current colour and an open INKEY cannot pass from one case to the next. The texts
// are stored once per test before any case runs, and events refer to them by index. The registry
// test stands apart and checks only which tracers the programs offer and in what order.
struct TracerCase {
  const char* name;
  Events events;
  std::string out;                    // the bytes on the tracer's output
  std::vector<std::string> messages;  // in order
};

// The text indices the cases use.
enum {
  kHello = 1,
  kEscape,
  kPicture,
  kKana,
  kRemark,
  kTitle,
  kLineEndingInEsc,
  kRetitle,
  kEsc,
  kBracket,
  kC1Title
};

class WrdTracerTest : public WrdTest {
 protected:
  void SetUp() override {
    WrdTest::SetUp();
    ctl.verbosity = LEVEL_VERBOSE;
    MidiEvent e;
    for (const char* text : {"Hello", "2J", "pic.mag", "\x82\xa0", "note", "\033]0;x\a!",
                             "line\033", "]2;TITLE\a", "\033", "]",
                             "\x9d"
                             "2;T\a"})
      store_text(ME_WRD, text, &e, false);
  }

  // Runs the events through a fresh tracer made by `make(out)`; the output
  // bytes and the messages.
  template <typename Tracer>
  std::pair<std::string, std::vector<std::string>> run(const Events& events, bool end = false) {
    // open_memstream allocates the buffer and may move it as it grows. The pointer and size are
    // dependable only after a flush or close, and the caller has to free the buffer.
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
      // The inner block destroys the tracer while its stream is still open, so nothing it does on
      // the way out can touch a closed FILE.
      Tracer tracer(out);
      tracer.open("");
      // Messages given by open() are dropped here, but bytes it writes stay in the output and
      // would show up in the comparison.
      ctl.clear_calls();
      for (const auto& [command, argument] : events) tracer.apply(command, argument);
      if (end) tracer.end();
      tracer.close();
    }
    std::fclose(out);
    // The size is passed along so that a NUL byte in the output would not cut the string short.
    std::string bytes(buffer, size);
    std::free(buffer);
    return {bytes, ctl.messages};
  }

  // Makes a full palette command: 16 collected arguments and the final one on WRD_PAL itself, 17
  // values in all. The first is the palette number 3, followed by the colours FFF, 0 to 13 and A.
  Events pal_events() const {
    Events e{{WRD_ARGUMENT, 3}, {WRD_ARGUMENT, 0xFFF}};
    for (int i = 0; i < 14; ++i) e.push_back({WRD_ARGUMENT, i});
    e.push_back({WRD_PAL, 0xA});
    return e;
  }
};

// The list of arguments must be emptied by each command: LOCATE(9) after a seven-argument GLINE
// prints (9,0), with the lacking value as 0 and nothing left over. Ordinary commands are filled up
// to their fixed count in this way, while extended ones print just what they were given. The stars
// go to the output and not into the messages, one for each command between the start and the end
// of an INKEY.
TEST_F(WrdTracerTest, DumbTracerReportsEveryCommand) {
  const TracerCase cases[] = {
      {"text", {{WRD_TEXT, kHello}, {WRD_NEWLINE, WRD_NOARG}}, "", {"Hello"}},
      {"arguments are collected until the command",
       {{WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 2},
        {WRD_ARGUMENT, 3},
        {WRD_ARGUMENT, 4},
        {WRD_ARGUMENT, 5},
        {WRD_ARGUMENT, 6},
        {WRD_GLINE, 7},
        {WRD_LOCATE, 9}},
       "",
       {"@GLINE(1,2,3,4,5,6,7)", "@LOCATE(9,0)"}},
      {"while an INKEY is on, commands are starred",
       {{WRD_INKEY, WRD_NOARG}, {WRD_COLOR, 2}, {WRD_INKEY_END, WRD_NOARG}, {WRD_COLOR, 3}},
       "* * ",
       {"@INKEY - begin", "@COLOR(2)", "@INKEY - end", "@COLOR(3)"}},
      {"the start-up ends an INKEY",
       {{WRD_INKEY, WRD_NOARG}, {WRD_STARTUP, 427}, {WRD_COLOR, 1}},
       "* ",
       {"@INKEY - begin", "@STARTUP(427)", "@COLOR(1)"}},
      {"extended commands print their count of arguments, 7FFF as '*'",
       {{WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, WRD_NOARG},
        {WRD_ARGUMENT, 3},
        {WRD_EFONTP, 4},
        {WRD_EVSRES, WRD_NOARG},
        {WRD_EGSC, 5}},
       "",
       {"^FONTP(1,*,3,4)", "^VSRES(*)", "^GSC(5)"}},
      {"picture, palette, text clear and fade",
       {{WRD_ARGUMENT, kPicture},
        {WRD_ARGUMENT, WRD_NOARG},
        {WRD_ARGUMENT, 5},
        {WRD_ARGUMENT, 1},
        {WRD_MAG, 2},
        {WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 80},
        {WRD_ARGUMENT, 25},
        {WRD_ARGUMENT, 0},
        {WRD_TCLS, 32},
        {WRD_FADESTEP, 5},
        {WRD_ESC, kEscape},
        {WRD_REM, kRemark}},
       "",
       {"@MAG(pic.mag,*,5,1,2)", "@TCLS(1,1,80,25,0,32,0)", "@FADESTEP(5/12)", "@ESC(2J)",
        "@REM note"}},
      {"a picture preload empties the list and does nothing else",
       {{WRD_ARGUMENT, 7}, {WRD_PRELOAD_MAG, kPicture}, {WRD_GCLS, 2}},
       "",
       {"@GCLS(2)"}},
  };
  for (const TracerCase& c : cases) {
    const auto [out, messages] = run<DumbWrdTracer>(c.events);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
  }
  // The palette is printed as three-digit hexadecimal, so 0xFFF appears as fff and 13 as 00d.
  const auto [out, messages] = run<DumbWrdTracer>(pal_events());
  EXPECT_EQ(messages,
            std::vector<std::string>{"@PAL(003,fff,000,001,002,003,004,005,006,007,008,009,"
                                     "00a,00b,00c,00d,00a)"});
}

TEST_F(WrdTracerTest, TtyTracerWritesEscapeSequences) {
  const TracerCase cases[] = {
      {"text and new lines", {{WRD_TEXT, kHello}, {WRD_NEWLINE, WRD_NOARG}}, "Hello\n", {}},
      {"colour codes 17..29 are SGR 31..43; 16 and 30 stay",
       {{WRD_COLOR, 17}, {WRD_COLOR, 16}, {WRD_COLOR, 30}, {WRD_COLOR, 29}},
       "\033[31m\033[16m\033[30m\033[43m",
       {}},
      {"escape and locate (row first)",
       {{WRD_ESC, kEscape}, {WRD_ARGUMENT, 3}, {WRD_LOCATE, 4}},
       "\033[2J\033[4;3H",
       {}},
      {"start-up: message, reset, home, clear",
       {{WRD_STARTUP, 427}},
       "\033[0m\033[H\033[J",
       {"@STARTUP(427)"}},
      {"text clear: saved cursor, colour, rows of fill, restored colour",
       {{WRD_COLOR, 18},
        {WRD_ARGUMENT, 2},
        {WRD_ARGUMENT, 3},
        {WRD_ARGUMENT, 5},
        {WRD_ARGUMENT, 4},
        {WRD_ARGUMENT, 17},
        {WRD_TCLS, '*'}},
       "\033[32m\0337\033[31m\033[3;2H***\033[4;2H***\0338\033[32m",
       {}},
      {"a text clear whose right edge is not right of its left writes no fill",
       {{WRD_ARGUMENT, 5},
        {WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 5},
        {WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 0},
        {WRD_TCLS, ' '}},
       "\0337\033[0m\033[1;5H\0338\033[0m",
       {}},
      {"a text clear beyond the 25 rows stops at the last one",
       {{WRD_ARGUMENT, 1},
        {WRD_ARGUMENT, 24},
        {WRD_ARGUMENT, 2},
        {WRD_ARGUMENT, 60000},
        {WRD_ARGUMENT, 0},
        {WRD_TCLS, 0}},
       "\0337\033[0m\033[24;1H \033[25;1H \0338\033[0m",
       {}},
      {"Shift_JIS text goes out as JIS", {{WRD_TEXT, kKana}}, "\033$B$\"\033(B", {}},
      {"a string sequence in script text loses its ESC", {{WRD_TEXT, kTitle}}, "]0;x\a!", {}},
      {"an ESC ending one text line does not start a sequence in the next",
       {{WRD_TEXT, kLineEndingInEsc}, {WRD_TEXT, kRetitle}},
       "line]2;TITLE\a",
       {}},
      {"nor one character of a line in character mode before the next",
       {{WRD_TEXT, kEsc}, {WRD_TEXT, kBracket}, {WRD_TEXT, kRetitle}},
       "]]2;TITLE\a",
       {}},
      {"a C1 string introducer is dropped", {{WRD_TEXT, kC1Title}}, "2;T\a", {}},
      {"an escape command cannot open a string sequence",
       {{WRD_ESC, kEscape}, {WRD_TEXT, kEsc}, {WRD_ESC, kBracket}},
       "\033[2J",
       {}},
      {"graphics are reported, extended commands ignored",
       {{WRD_ARGUMENT, 1}, {WRD_GSCREEN, 2}, {WRD_EFONTM, 1}, {WRD_FADESTEP, 12}},
       "",
       {"@GSCREEN(1,2)", "@FADESTEP(12/12)"}},
  };
  for (const TracerCase& c : cases) {
    const auto [out, messages] = run<TtyWrdTracer>(c.events);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
  }
  EXPECT_EQ(run<TtyWrdTracer>({{WRD_TEXT, kHello}}, true).first, "Hello\033[0m\n");
}

// A reposition replays the script: the TTY tracer draws the screen it
// builds once (cleared, then its cells) instead of writing the history
// again; the dumb tracer gives no messages for it.
TEST_F(WrdTracerTest, ReplayWritesTheResultOnceAndNoMessages) {
  const Events history = {{WRD_STARTUP, 427}, {WRD_TEXT, kHello}, {WRD_NEWLINE, WRD_NOARG},
                          {WRD_COLOR, 17},    {WRD_TEXT, kEsc},   {WRD_TEXT, kRetitle}};
  const auto replayed = [&](auto tag) {
    using Tracer = decltype(tag);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
      Tracer tracer(out);
      tracer.open("");
      ctl.clear_calls();
      tracer.begin_replay();
      for (const auto& [command, argument] : history) tracer.apply(command, argument);
      tracer.end_replay();
      tracer.close();
    }
    std::fclose(out);
    std::string bytes(buffer, size);
    std::free(buffer);
    return std::make_pair(bytes, ctl.messages);
  };
  const auto [tty, tty_messages] = replayed(TtyWrdTracer(nullptr));
  // The model shows the script's ESC as a character and rings its BEL.
  EXPECT_EQ(tty,
            "\033[0m\033[H\033[2J\033[1;1HHello\033[2;1H\033[0;91m?]2;TITLE\a\033[2;10H"
            "\033[0m\033[31m");
  EXPECT_TRUE(tty_messages.empty());
  const auto [dumb, dumb_messages] = replayed(DumbWrdTracer(nullptr));
  EXPECT_EQ(dumb, "");
  EXPECT_TRUE(dumb_messages.empty());
}

TEST(WrdTracerRegistry, TheProgramsTracersInOrder) {
  std::string ids, names;
  for (const WrdTracer* t : standard_wrd_tracers()) {
    ids += static_cast<char>(t->id);
    names += t->name + ";";
  }
  // The identifiers and names are gathered in the same loop, so a tracer that is added, dropped or
  // moved changes both strings.
  EXPECT_EQ(ids, "wtd-");
  EXPECT_EQ(names, "Console WRD tracer;TTY WRD tracer;dumb WRD tracer;No WRD trace;");
}

}  // namespace
}  // namespace ondalyre::test
