// The console tracer on its text-screen model, and the ANSI presenter that
// shows such a model on a terminal, redrawing only what changed.

#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/text_code.h"
#include "wrd/ansi_screen_presenter.h"
#include "wrd/console_wrd_tracer.h"
#include "wrd_fixture.h"

namespace ondalyre::test {
namespace {

std::string row(const TextScreen& s, int y) {
  std::string out;
  for (int x = 1; x <= s.columns(); ++x) out += static_cast<char>(s.cell(x, y).byte);
  // On a blank row the search finds nothing and returns npos; adding 1 wraps to 0, which gives an
  // empty string.
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

class ConsoleTracerTest : public WrdTest {
 protected:
  void SetUp() override {
    WrdTest::SetUp();
    ctl.verbosity = LEVEL_VERBOSE;
    tracer.open("");
    ctl.clear_calls();
  }
  void TearDown() override { tracer.close(); }
  int text(const std::string& t) {
    MidiEvent e;
    store_text(ME_WRD, t, &e, false);
    return event_argument(e);
  }
  void apply(const std::vector<std::pair<int, int>>& events) {
    for (const auto& [command, argument] : events) tracer.apply(command, argument);
  }
  const TextScreen& screen() const { return tracer.screen(); }

  ConsoleWrdTracer tracer;
};

TEST_F(ConsoleTracerTest, TextGoesThroughTheEscapeInterpreter) {
  EXPECT_FALSE(screen().cursor_visible());  // hidden from open on
  // The sequence moves to row 2, column 5 before C. The newline then goes to the start of row 3,
  // where D lands.
  apply({{WRD_TEXT, text("AB\033[2;5HC")}, {WRD_NEWLINE, WRD_NOARG}, {WRD_TEXT, text("D")}});
  EXPECT_EQ(row(screen(), 1), "AB");
  EXPECT_EQ(row(screen(), 2), "    C");
  EXPECT_EQ(row(screen(), 3), "D");
}

TEST_F(ConsoleTracerTest, ColourCodesAndSgrAgree) {
  // WRD_ESC text is written without its leading ESC and "[", so "31mb" sets red and then shows b.
  // The low four bits of an attribute are the foreground and the next four the background, hence
  // 0x0C for red and 0xC0 for red reversed.
  apply({{WRD_COLOR, 17},
         {WRD_TEXT, text("a")},
         {WRD_ESC, text("31mb")},
         {WRD_ESC, text("41m")},
         {WRD_TEXT, text("c")},
         {WRD_COLOR, 0},
         {WRD_TEXT, text("d")}});
  EXPECT_EQ(row(screen(), 1), "abcd");
  EXPECT_EQ(screen().cell(1, 1).attribute, 0x0C);  // red
  EXPECT_EQ(screen().cell(2, 1).attribute, 0x0C);
  EXPECT_EQ(screen().cell(3, 1).attribute, 0xC0);  // red, reversed
  EXPECT_EQ(screen().cell(4, 1).attribute, 0x07);
}

TEST_F(ConsoleTracerTest, LocateTextClearAndStartup) {
  apply({{WRD_ARGUMENT, 0}, {WRD_LOCATE, -3}, {WRD_TEXT, text("x")}});
  EXPECT_EQ(row(screen(), 1), "x");  // values below 1 count as 1
  // A text clear clamped to the window, in its colour, leaving the cursor.
  apply({{WRD_ARGUMENT, 79},
         {WRD_ARGUMENT, 24},
         {WRD_ARGUMENT, 500},
         {WRD_ARGUMENT, 900},
         {WRD_ARGUMENT, 18},
         {WRD_TCLS, '#'},
         {WRD_TEXT, text("y")}});
  // The clear starts at column 79, row 24; 500 and 900 are cut to column 79 and row 25, so one "#"
  // is left in each of the two rows.
  EXPECT_EQ(row(screen(), 24), std::string(78, ' ') + "#");
  EXPECT_EQ(row(screen(), 25), std::string(78, ' ') + "#");
  EXPECT_EQ(screen().cell(79, 25).attribute, 0x09);
  // The y follows the x at column 2 in 0x07, which shows that the clear's colour 18 applied to the
  // cleared cells and did not become the writing colour.
  EXPECT_EQ(row(screen(), 1), "xy");
  EXPECT_EQ(screen().cell(2, 1).attribute, 0x07);
  apply({{WRD_STARTUP, 427}});
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(screen(), y), "") << y;
  // The list is compared whole, so this also checks that the locate and the text clear reported
  // nothing.
  EXPECT_EQ(ctl.messages, std::vector<std::string>{"@STARTUP(427)"});
}

TEST_F(ConsoleTracerTest, EscapeTextIsLimitedAndGraphicsAreReported) {
  // ESC [ and at most 198 characters: a 200-digit count is cut to 198
  // digits, which is no sequence, so it shows as text.
  apply({{WRD_ESC, text(std::string(200, '1') + "C")}});
  EXPECT_EQ(screen().cell(1, 1).byte, 0x1B);
  EXPECT_EQ(screen().cursor_y(), 3);  // 200 cells written after the ESC and "["
  // The waiting argument 1 and the command's own 2 make up the reported pair. WRD_EXCOPY adds no
  // message here.
  apply({{WRD_ARGUMENT, 1}, {WRD_GSCREEN, 2}, {WRD_EXCOPY, 1}});
  EXPECT_EQ(ctl.messages, std::vector<std::string>{"@GSCREEN(1,2)"});
}

TEST_F(ConsoleTracerTest, EndRestoresTheAttributeAndCursor) {
  apply({{WRD_COLOR, 40}, {WRD_INKEY, WRD_NOARG}});
  EXPECT_TRUE(tracer.inkey_active());
  // Open hid the cursor and the colour command changed the attribute; end undoes both and also
  // stops the key wait.
  tracer.end();
  EXPECT_FALSE(tracer.inkey_active());
  EXPECT_EQ(screen().attribute(), 0x07);
  EXPECT_TRUE(screen().cursor_visible());
}

TEST_F(ConsoleTracerTest, ASongWithoutAScriptDrawsNothing) {
  std::string out;
  tracer.set_presenter(
      std::make_unique<AnsiScreenPresenter>([&](std::string_view s) { out += s; }, 80, 25, "UTF8"));
  tracer.end();
  EXPECT_EQ(out, "");
  tracer.apply(WRD_TEXT, text("A"));  // the end showed the cursor again
  EXPECT_EQ(out, "\033[0m\033[H\033[2J\033[1;1HA\033[1;2H\033[?25h");
  out.clear();
  tracer.apply(WRD_ESC, text(">5h"));
  EXPECT_EQ(out, "\033[?25l");
  out.clear();
  tracer.end();
  EXPECT_EQ(out, "\033[?25h");
  // The presenter writes into `out`: it goes before `out` does.
  tracer.close();
}

// A reposition replays the script from the start: the screen is rebuilt
// from a blank one, drawn once at the end, and the replay's messages are
// not given again.
TEST_F(ConsoleTracerTest, ReplayRebuildsTheScreenAndDrawsItOnce) {
  std::string out;
  int draws = 0;
  tracer.set_presenter(std::make_unique<AnsiScreenPresenter>(
      [&](std::string_view s) {
        out += s;
        ++draws;
      },
      80, 25, "UTF8"));
  apply({{WRD_TEXT, text("old")}, {WRD_ARGUMENT, 1}, {WRD_GSCREEN, 2}});
  ASSERT_EQ(ctl.messages.size(), 1u);
  draws = 0;
  out.clear();
  tracer.begin_replay();
  apply({{WRD_STARTUP, 427},
         {WRD_TEXT, text("A")},
         {WRD_NEWLINE, WRD_NOARG},
         {WRD_TEXT, text("B")},
         {WRD_ARGUMENT, 1},
         {WRD_GSCREEN, 2}});
  EXPECT_EQ(draws, 0) << "drawn during the replay";
  tracer.end_replay();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(row(screen(), 1), "A");
  EXPECT_EQ(row(screen(), 2), "B");
  EXPECT_EQ(ctl.messages.size(), 1u) << "the replay gave messages again";
  EXPECT_EQ(out, "\033[1;1HA  \033[2;1HB\033[2;2H");
  tracer.close();
}

// A run with the console tracer but no script leaves the terminal's cursor
// where it is at exit.
TEST_F(ConsoleTracerTest, ARunWithoutAScriptLeavesTheCursorAlone) {
  std::string out;
  tracer.set_presenter(
      std::make_unique<AnsiScreenPresenter>([&](std::string_view s) { out += s; }, 80, 25, "UTF8"));
  tracer.end();
  tracer.close();
  EXPECT_EQ(out, "");
}

TEST(AnsiScreenPresenter, DrawsEverythingOnceThenOnlyChanges) {
  std::string out;
  AnsiScreenPresenter presenter([&](std::string_view s) { out += s; }, 80, 25, "UTF8");
  TextScreen screen(3, 2, 0x07);
  screen.write("AB");
  presenter.present(screen);
  EXPECT_EQ(out, "\033[0m\033[H\033[2J\033[1;1HAB\033[1;3H\033[?25h");
  out.clear();
  screen.set_cursor(1, 2);
  screen.set_attribute(0x0C);
  screen.write("C");
  presenter.present(screen);
  // Row 1 is not sent again. The new attribute is set just before the cell that needs it, and the
  // cursor position comes last.
  EXPECT_EQ(out, "\033[2;1H\033[0;91mC\033[2;2H");
  out.clear();
  presenter.present(screen);
  EXPECT_EQ(out, "");
  screen.set_cursor_visible(false);
  screen.bell();
  presenter.present(screen);
  // The bell comes first, and the cursor position is sent again although it hasn't moved.
  EXPECT_EQ(out, "\a\033[2;2H\033[?25l");
}

TEST(AnsiScreenPresenter, TwoByteCharactersAndClipping) {
  std::string out;
  AnsiScreenPresenter presenter([&](std::string_view s) { out += s; }, 2, 1, "UTF8");
  // The pair fills columns 1 and 2 and x falls in column 3, outside the terminal. The model's
  // cursor at column 4 is held to column 2.
  TextScreen screen(4, 2, 0x07);
  screen.write("\x82\xa0x");
  presenter.present(screen);
  // Only the terminal's two columns and one row are drawn; the pair whole.
  EXPECT_EQ(out, "\033[0m\033[H\033[2J\033[1;1H\xe3\x81\x82\033[1;2H\033[?25h");
}

TEST(AnsiScreenPresenter, SgrOfAttributes) {
  // Colours are in PC order, where 1 is blue and 4 is red, while SGR has them the other way round:
  // 0x04 gives 31 and 0x19 gives 94;44. Plain 0x07 sends no colour, and bits above the low byte
  // become underline and blink.
  const std::pair<uint16_t, const char*> cases[] = {
      {0x07, "0"},        {0x0C, "0;91"},    {0x04, "0;31"}, {0x19, "0;94;44"},
      {0xC0, "0;30;101"}, {0x0507, "0;4;5"}, {0x0F, "0;97"},
  };
  for (const auto& [attribute, sgr] : cases)
    EXPECT_EQ(sgr_of_attribute(attribute), sgr) << attribute;
}

}  // namespace
}  // namespace ondalyre::test
