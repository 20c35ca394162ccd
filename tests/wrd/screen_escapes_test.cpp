// The escape interpreter on the text-screen model: the cells, attributes and
// cursor after each sequence, scrolling at the window's edges, two-byte
// characters kept whole, and sequences it does not know shown as text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wrd/screen_escapes.h"
#include "wrd/text_screen.h"

namespace ondalyre::test {
namespace {

// Row y of the screen as its bytes, without trailing blanks.
std::string row(const TextScreen& s, int y) {
  std::string out;
  for (int x = 1; x <= s.columns(); ++x) out += static_cast<char>(s.cell(x, y).byte);
  // A blank row finds no character, and npos + 1 wraps to 0, so the result is empty. Cases rely on
  // this for rows they expect to be blank.
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

// Keeps the attributes beside the screen, so a test can call write() several times and go on from
// where the last call stopped.
struct Screen {
  TextScreen screen{80, 25, 0x07};
  TextAttribute attribute;
  TextAttribute default_attribute;
  void write(const std::string& text) {
    write_escaped_text(screen, attribute, default_attribute, text);
  }
};

// Each case starts on a fresh screen and compares all 25 rows, so a stray write far from the
// expected text also fails.
TEST(ScreenEscapes, CellsAndCursorAfterEachSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;  // rows 1.. (the rest blank)
    int x, y;                       // the cursor after it
  };
  // The cursor columns follow from the cells written. An unknown sequence is shown with its ESC:
  // "ESC [ 5 z X" fills five cells and leaves the cursor at column 6. In the tab case B lands in
  // column 9, the backspace lets C replace it, and the carriage return lets D replace A. In the
  // last case the pair doesn't fit in column 80, so both bytes move to row 2 and the cursor ends
  // at column 3.
  const Case cases[] = {
      {"text, then row 2 column 5", "AB\033[2;5HC", {"AB", "    C"}, 6, 2},
      {"'f' is 'H'; missing values are 1", "AB\033[;2fX\033[HY", {"YX"}, 2, 1},
      {"positions clamp to the window", "\033[99;99H", {}, 80, 25},
      {"left, then overwrite", "ABC\033[2DX", {"AXC"}, 3, 1},
      {"up, down, right clamp; missing or 0 counts as 1",
       "\033[3;3H\033[10A\033[0B\033[200C",
       {},
       80,
       2},
      {"erase to the line end", "ABCDEF\033[1;3H\033[K", {"AB"}, 3, 1},
      {"erase from the line start", "ABCDEF\033[1;3H\033[1K", {"   DEF"}, 3, 1},
      {"erase the line", "ABCDEF\033[1;3H\033[2K", {}, 3, 1},
      {"erase to the window end", "AAA\nBBB\nCCC\033[2;2H\033[J", {"AAA", "B"}, 2, 2},
      {"erase from the window start", "AAA\nBBB\nCCC\033[2;2H\033[1J", {"", "  B", "CCC"}, 2, 2},
      {"erase the window: cursor home", "AAA\nBBB\033[2J", {}, 1, 1},
      {"delete a line", "AAA\nBBB\nCCC\033[2;2H\033[M", {"AAA", "CCC"}, 1, 2},
      {"insert two lines", "AAA\nBBB\033[2;3H\033[2L", {"AAA", "", "", "BBB"}, 1, 2},
      {"delete more lines than there are", "AAA\nBBB\033[1;1H\033[99M", {}, 1, 1},
      {"ESC E: next line start; ESC D: line down", "AB\033EC\033DD", {"AB", "C", " D"}, 3, 3},
      {"ESC M at the top scrolls down", "X\033[1;1H\033MY", {"Y", "X"}, 2, 1},
      {"ESC * clears", "AB\033*C", {"C"}, 2, 1},
      {"save and restore are ignored", "A\033[sB\033[uC", {"ABC"}, 4, 1},
      {"unknown final", "\033[5zX", {"\033[5zX"}, 6, 1},
      {"unknown ESC letter", "\033QX", {"\033QX"}, 4, 1},
      {"more than 11 digits", "\033[123456789012HX", {"\033[123456789012HX"}, 17, 1},
      {"cut short", "A\033[12", {"A\033[12"}, 6, 1},
      {"J with a mode it does not know", "A\033[3J", {"A\033[3J"}, 6, 1},
      {"private modes other than 1, 3, 5", "\033[>7hA\033[>1hB", {"\033[>7hAB"}, 8, 1},
      {"tab, backspace, carriage return; other controls dropped",
       "A\tB\bC\rD\x01",
       {"D       C"},
       2,
       1},
      {"a two-byte character does not split at the edge",
       "\033[1;80H\x82\xa0",
       {"", "\x82\xa0"},
       3,
       2},
  };
  for (const Case& c : cases) {
    Screen s;
    s.write(c.text);
    for (int y = 1; y <= 25; ++y) {
      // Rows count from 1 but the vector from 0. Rows past its end must be blank.
      const std::string want = static_cast<size_t>(y) <= c.rows.size() ? c.rows[y - 1] : "";
      EXPECT_EQ(row(s.screen, y), want) << c.name << ", row " << y;
    }
    EXPECT_EQ(s.screen.cursor_x(), c.x) << c.name;
    EXPECT_EQ(s.screen.cursor_y(), c.y) << c.name;
  }
}

TEST(ScreenEscapes, ScrollsAtTheBottom) {
  Screen s;
  std::string text;
  // The last line gets no line feed, as that would scroll a second time and put L3 at the top.
  for (int i = 1; i <= 26; ++i) text += "L" + std::to_string(i) + (i < 26 ? "\n" : "");
  s.write(text);
  EXPECT_EQ(row(s.screen, 1), "L2");
  EXPECT_EQ(row(s.screen, 25), "L26");
  // A full bottom line wraps and scrolls once more.
  s.write("\033[25;1H" + std::string(80, 'x'));
  // The wrap comes as soon as column 80 is filled, without waiting for another character. The full
  // line has therefore already moved up to row 24 and the cursor stands on an empty row 25.
  EXPECT_EQ(row(s.screen, 24), std::string(80, 'x'));
  EXPECT_EQ(row(s.screen, 25), "");
  EXPECT_EQ(s.screen.cursor_x(), 1);
  EXPECT_EQ(s.screen.cursor_y(), 25);
  s.write("\033[25;1H\033D");
  // ESC D on the bottom row scrolls as well, which moves the line from row 24 to row 23.
  EXPECT_EQ(row(s.screen, 23), std::string(80, 'x'));
}

TEST(ScreenEscapes, AttributesOfTheCells) {
  struct Case {
    const char* text;
    uint16_t attribute;  // of the last cell written
  };
  // A background code gives a reversed cell, so 41 yields 0xC0, and in "44;37" the later code
  // replaces the earlier one. An explicit 0 returns to 0x07, but an empty "m" leaves the colour as
  // it was: W stays 0x09. The unknown code 99 changes nothing.
  const Case cases[] = {
      {"\033[31mR", 0x0C},    {"\033[41mS", 0xC0},  {"\033[31;0mT", 0x07},
      {"\033[4;5mU", 0x0507}, {"\033[2mV", 0x0807}, {"\033[34m\033[mW", 0x09},
      {"\033[44;37mX", 0x0F}, {"\033[99mY", 0x07},  {"\033[47mZ", 0xF0},
  };
  for (const Case& c : cases) {
    Screen s;
    s.write(c.text);
    // The sequences take no cells, so the one letter of each case stands at column 1.
    EXPECT_EQ(s.screen.cell(1, 1).attribute, c.attribute) << c.text;
  }
}

TEST(ScreenEscapes, CursorShapeAndBells) {
  Screen s;
  s.write("\033[>5h");
  EXPECT_FALSE(s.screen.cursor_visible());
  s.write("\033[>5l\a\a");
  EXPECT_TRUE(s.screen.cursor_visible());
  EXPECT_EQ(s.screen.take_bells(), 2);
  // Taking the bells resets the count, so a second call finds none.
  EXPECT_EQ(s.screen.take_bells(), 0);
}

TEST(TextScreen, TwoByteCharactersStayWhole) {
  Screen s;
  s.write("\x82\xa0\x82\xa2");
  EXPECT_EQ(s.screen.cell(1, 1).kind, TextCell::LEAD);
  EXPECT_EQ(s.screen.cell(2, 1).kind, TextCell::TRAIL);
  // Writing over the trail of the first blanks its lead.
  s.write("\033[1;2HZ");
  // Z replaces the second byte of the first character. The first byte would be half a character,
  // so it becomes a blank, while the pair in columns 3 and 4 is untouched.
  EXPECT_EQ(row(s.screen, 1), " Z\x82\xa2");
  // Erasing the lead of the second blanks its trail.
  s.write("\033[1;3H\033[1K");
  EXPECT_EQ(row(s.screen, 1), "");
  // The bytes alone can't show this: a blank cell still marked as half of a pair would pass the
  // row check above.
  for (int x = 1; x <= 4; ++x) EXPECT_EQ(s.screen.cell(x, 1).kind, TextCell::SINGLE) << x;
}

TEST(TextScreen, WindowAndChangedRows) {
  TextScreen screen(20, 6, 0x07);
  // The four numbers are left, top, right and bottom: columns 3 to 8 of rows 2 to 4. Writing
  // begins at the window's top left corner.
  screen.set_window({3, 2, 8, 4});
  screen.write("abcdefgh");  // six columns: wraps after "abcdef"
  EXPECT_EQ(row(screen, 2), "  abcdef");
  EXPECT_EQ(row(screen, 3), "  gh");
  screen.set_cursor(7, 1);  // outside the window: ignored
  // Cursor positions count from the window's corner, so 3 is the column after "gh", which is
  // column 5 of the screen. Column 7 doesn't exist in a window six wide.
  EXPECT_EQ(screen.cursor_x(), 3);
  // Forgets the rows marked by the earlier writing; otherwise rows 2 and 3 would still count as
  // changed.
  screen.clear_changes();
  screen.set_cursor(1, 3);
  screen.write("z");
  // Window row 3 is screen row 4, because the window starts at row 2. Changed rows are counted on
  // the whole screen, not within the window.
  for (int y = 1; y <= 6; ++y) EXPECT_EQ(screen.row_changed(y), y == 4) << y;
}

}  // namespace
}  // namespace ondalyre::test
