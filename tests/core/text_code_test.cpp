// Text code detection and conversion on real Shift_JIS, EUC-JP and
// ISO-2022-JP bytes.
#include "core/text_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

// 日本語 in each code, and the ASCII-mixed title "Aの曲".
const std::string kSjis = "\x93\xFA\x96\x7B\x8C\xEA";
// The same three characters as in kSjis. Each byte is the one between the escapes of kJis with its
// high bit set: F is 0x46 and becomes 0xC6.
const std::string kEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";
// ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so six bytes of text take
// twelve.
const std::string kJis = "\x1B$BF|K\\8l\x1B(B";
const std::string kUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kTitleSjis = "A\x82\xCC\x8B\xC8";
const std::string kTitleEuc = "A\xA4\xCE\xB6\xCA";
// Half-width ｶﾞｷﾟﾊﾟ and the full-width ガキ゜パ it folds into.
const std::string kHalfSjis = "\xB6\xDE\xB7\xDF\xCA\xDF";
// Six half-width bytes become four characters. The sound marks merge into KA and HA, but KI has no
// form with the half-voiced mark, so that mark stays a character of its own.
const std::string kFullEuc = "\xA5\xAC\xA5\xAD\xA1\xAC\xA5\xD1";
const std::string kFullSjis = "\x83\x4B\x83\x4C\x81\x4B\x83\x70";

class TextCodeTest : public ::testing::Test {
 protected:
  // The tests change output_text_code, so each gets settings of its own.
  test::FreshSynth synth_;
};

// The short rows sit where the codes overlap. B1 B2 is one EUC character or two half-width kana,
// so it stays undetermined. A lone B1 has no second byte for EUC, and 0x40 cannot be a second byte
// there, so both of those are Shift_JIS.
TEST_F(TextCodeTest, DetectsCodes) {
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {"Plain title", TEXT_CODE_ASCII},
      {kJis, TEXT_CODE_JIS},
      {kTitleSjis, TEXT_CODE_SJIS},
      {kEuc, TEXT_CODE_EUC},
      {kTitleEuc + "\xB6\xE1", TEXT_CODE_EUC},
      {"\xB1\xB2", TEXT_CODE_UNDETERMINED},
      {"x\xB1", TEXT_CODE_SJIS},
      {"\xE0\x40", TEXT_CODE_SJIS},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_text_code(c.text.c_str()), c.code) << c.text;
}

// Half-width kana between letters: every kana needs two escapes in JIS, the
// output more than four times as long as the input.
std::string repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}
// The literal is split because a hex escape takes every hex digit that follows, and the letter a
// would be read as part of it.
const std::string kKanaLetters = repeat(
    "\xB6"
    "a",
    20);
// Each two-byte pair becomes nine: two escapes of three bytes, the full-width kana in two, and the
// letter. That makes 180 bytes from 40.
const std::string kKanaLettersJis = repeat("\x1B$B%+\x1B(Ba", 20);

TEST_F(TextCodeTest, ConvertsBetweenCodes) {
  struct Case {
    const char* label;
    std::string text;
    const char* input;
    const char* output;
    std::string expected;
  } cases[] = {
      {"sjis to euc", kSjis, "SJIS", "EUC", kEuc},
      {"euc to sjis", kEuc, "EUC", "SJIS", kSjis},
      {"sjis to jis", kSjis, "SJIS", "JIS", kJis},
      {"jis to sjis", kJis, nullptr, "SJIS", kSjis},
      {"jis to euc", kJis, nullptr, "EUC", kEuc},
      {"detected sjis title", kTitleSjis, nullptr, "EUC", kTitleEuc},
      {"sjis to utf8", kSjis, "SJIS", "UTF8", kUtf8},
      {"euc title to utf8", kTitleEuc, "EUC", "utf-8", "A\xE3\x81\xAE\xE6\x9B\xB2"},
      {"kana folded for euc", kHalfSjis, "SJIS", "EUC", kFullEuc},
      {"kana folded for sjis", kHalfSjis, "SJIS", "SJIS", kFullSjis},
      {"kana kept for jisk", "\xB6\xDE", "SJIS", "JISK", "\x1B(I6^\x1B(B"},
      {"ascii reduction", kTitleSjis + " x", nullptr, "ascii", "A.... x"},
      {"nocnv copies", kTitleSjis, nullptr, "NOCNV", kTitleSjis},
      {"plain ascii untouched", "Title 1", nullptr, "EUC", "Title 1"},
      {"unknown escape passes", "\x1B[1m\x93\xFA", "SJIS", "EUC", "\x1B[1m\xC6\xFC"},
      {"lead byte at end passes", "A\x93", "SJIS", "EUC", "A\x93"},
      {"kana between letters to jis", kKanaLetters, "SJIS", "JIS", kKanaLettersJis},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert_text(c.text, c.input, c.output), c.expected) << c.label;
}

// For UTF-8 output a detected text that is valid UTF-8 stays as it is; else
// it reads as Japanese when the decoder takes it whole and it has not the
// look of Latin-1 (lone letters 0xA0..0xFF among ASCII); else it is Latin-1.
TEST_F(TextCodeTest, DetectedTextsForUtf8Output) {
  // "Sp\xE4r 1" shows why the look of the text matters: E4 followed by r is also a valid Shift_JIS
  // kanji. Detection gives the accented letter, while the last row, which names SJIS as input,
  // gets the kanji.
  struct Case {
    const char* label;
    std::string text;
    const char* input;
    const char* output;
    std::string expected;
  } cases[] = {
      {"ascii", "Title 1", nullptr, "UTF8", "Title 1"},
      {"ascii with a tab", "a\tb", nullptr, "UTF8", "a\tb"},
      {"jis", kJis, nullptr, "UTF8", kUtf8},
      {"utf8", kUtf8, nullptr, "UTF8", kUtf8},
      {"utf8 with ascii", "A " + kUtf8 + " 2", nullptr, "UTF8", "A " + kUtf8 + " 2"},
      // Also valid Shift_JIS (half-width kana): UTF-8 wins.
      {"utf8 accented", "Sp\xC3\xA4r 1", nullptr, "UTF8", "Sp\xC3\xA4r 1"},
      {"sjis", kSjis, nullptr, "UTF8", kUtf8},
      {"sjis title", kTitleSjis, nullptr, "UTF8", "A\xE3\x81\xAE\xE6\x9B\xB2"},
      {"sjis half-width kana run", kHalfSjis, nullptr, "UTF8",
       "\xE3\x82\xAC\xE3\x82\xAD\xE3\x82\x9C\xE3\x83\x91"},
      {"euc", kEuc, nullptr, "UTF8", kUtf8},
      {"latin1 letter sjis could lead", "Sp\xE4r 1", nullptr, "UTF8", "Sp\xC3\xA4r 1"},
      {"latin1 letter sjis reads as kana",
       "Stra\xDF"
       "e",
       nullptr, "UTF8",
       "Stra\xC3\x9F"
       "e"},
      {"latin1 letter at the end", "Caf\xE9", nullptr, "UTF8", "Caf\xC3\xA9"},
      {"latin1 letters", "\xC0 la carte, na\xEFve", nullptr, "utf-8",
       "\xC3\x80 la carte, na\xC3\xAFve"},
      {"latin1 sign",
       "x\xB1"
       "1",
       nullptr, "UTF8",
       "x\xC2\xB1"
       "1"},
      {"latin1 no japanese lead", "\xFF\xFE", nullptr, "UTF8", "\xC3\xBF\xC3\xBE"},
      {"cut sjis character", "A\x93", nullptr, "UTF8", "A?"},
      // Latin-1 only where the output is UTF-8, and not with an input code.
      {"latin1 to sjis as before", "Sp\xE4r 1", nullptr, "SJIS", "Sp\xE4r 1"},
      {"latin1 given as sjis", "Sp\xE4r 1", "SJIS", "UTF8", "Sp\xE8\x88\x90 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert_text(c.text, c.input, c.output), c.expected) << c.label;
}

TEST_F(TextCodeTest, AutoOnAUtf8LocaleShowsLatin1) {
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, because setenv may overwrite the storage that getenv points to. The pointer
  // itself serves later only to tell whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  // LC_ALL overrides the other locale variables, so the outcome does not depend on how the machine
  // is set up.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  settings().output_text_code = "auto";
  EXPECT_EQ(convert_text("Sp\xE4r 1"), "Sp\xC3\xA4r 1");
  EXPECT_EQ(convert_text(kSjis), kUtf8);
  // An unset variable is removed again, not left empty, so the tests that follow see the
  // environment they started with.
  if (saved)
    setenv("LC_ALL", saved_value.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The size counts the closing zero byte, and a character that does not fit whole is left out
// together with all that follows.
TEST_F(TextCodeTest, OutputIsLimitedAtCharacterBoundaries) {
  std::string text = kSjis;
  char out[6];
  convert_text(text.data(), out, sizeof out, "SJIS", "EUC");
  // Six bytes leave five for text: two characters take four, and the third would need two more.
  EXPECT_EQ(std::string(out), kEuc.substr(0, 4));
  convert_text(text.data(), out, sizeof out, "SJIS", "JIS");
  EXPECT_EQ(std::string(out), "");  // ESC $ B + one kanji + ESC ( B needs 8
  char big[32];
  // Nine is the smallest size for one kanji in JIS: 3 + 2 + 3 bytes and the zero. Room for the
  // closing escape is kept, so the text never ends in two-byte mode.
  convert_text(text.data(), big, 9, "SJIS", "JIS");
  EXPECT_EQ(std::string(big), "\x1B$BF|\x1B(B");
  convert_text(text.data(), big, 8, "SJIS", "UTF8");
  // Seven usable bytes hold two characters of three bytes each.
  EXPECT_EQ(std::string(big), kUtf8.substr(0, 6));
  std::string latin1 = "\xE4-\xE4";
  convert_text(latin1.data(), big, 5, nullptr, "UTF8");
  // The second letter would bring the text to five bytes, one more than fits beside the zero.
  EXPECT_EQ(std::string(big), "\xC3\xA4-");

  // In place, within the caller's buffer.
  char in_place[2 * 6 + 7] = "\x93\xFA\x96\x7B\x8C\xEA";
  // A null output writes the result over the input. The size passed is that of the whole array, 19
  // bytes, because the JIS text with its 12 bytes and the zero is longer than what it replaces.
  convert_text(in_place, nullptr, sizeof in_place, "SJIS", "JIS");
  EXPECT_EQ(std::string(in_place), kJis);
}

// Only "auto" and the empty setting, in the rows here, look to the locale. It gives UTF8 or SJIS
// when it names them, EUC for Japanese without a code set, and SJIS for "C". Letter case does not
// matter.
TEST_F(TextCodeTest, EffectiveCodeFromSetting) {
  struct Case {
    const char* setting;
    const char* locale;
    const char* code;
  } cases[] = {
      {"japanese", "C", "EUC"},
      {"ja", "C", "EUC"},
      {"AUTO", "C", "SJIS"},
      {"", "C", "SJIS"},
      {"ujis", "C", "EUC"},
      {"jisk", "C", "JISK"},
      {"JIS", "C", "JIS"},
      {"sjis", "C", "SJIS"},
      {"latin1", "C", "NOCNV"},
      {"ascii", "C", "ASCII"},
      {"utf8", "C", "UTF8"},
      {"auto", "ja_JP.UTF-8", "UTF8"},
      {"AUTO", "ja_JP.eucJP", "EUC"},
      {"auto", "en_US.utf8", "UTF8"},
      {"AUTO", "ja_JP", "EUC"},
      {"auto", "ja", "EUC"},
      {"AUTO", "ja_JP.SJIS", "SJIS"},
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string saved_value = saved ? saved : "";
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    // The code is remembered once decided, so without this every row would get the EUC of the
    // first.
    reset_text_code_state();
    settings().output_text_code = c.setting;
    EXPECT_STREQ(effective_output_text_code(), c.code) << c.setting << " " << c.locale;
  }
  if (saved)
    setenv("LC_ALL", saved_value.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The first conversion that needs the setting fixes the code, and a later change goes unnoticed.
// An output code passed in the call bypasses the remembered one.
TEST_F(TextCodeTest, EffectiveCodeIsDecidedOnce) {
  settings().output_text_code = "ascii";
  EXPECT_EQ(convert_text(kTitleSjis), "A....");
  settings().output_text_code = "EUC";
  EXPECT_EQ(convert_text(kTitleSjis), "A....");
  EXPECT_EQ(convert_text(kTitleSjis, nullptr, "EUC"), kTitleEuc);
}

// Tabs and bytes outside ASCII become dots. Four bytes hold three characters and the zero; with a
// null output the text is rewritten in place, where it keeps its length.
TEST_F(TextCodeTest, PrintableAsciiLimit) {
  char text[] = "a\tb\xFFz";
  char out[4];
  EXPECT_STREQ(to_printable_ascii(text, out, sizeof out), "a.b");
  EXPECT_STREQ(to_printable_ascii(text, nullptr, 10), "a.b.z");
}

// Random bytes in every code: the output stays within its size.
TEST_F(TextCodeTest, GarbageStaysWithinTheOutputSize) {
  // A fixed seed makes every run use the same bytes, so a failure can be repeated.
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    std::string text(static_cast<size_t>(1 + round % 40), ' ');
    for (char& c : text) {
      seed = seed * 1103515245u + 12345u;
      // Uses the upper bits, since the low bits of such a generator repeat quickly. The result
      // lies in 1 to 255, because a zero would end the text early.
      c = static_cast<char>((seed >> 16) % 255 + 1);
    }
    for (const char* code : {"EUC", "SJIS", "JIS", "JISK", "UTF8"}) {
      // For some inputs this is less than the full JIS result needs, so the limit is really put to
      // use.
      const size_t size = text.size() * 2 + 7;
      // The eight bytes past the size are a guard that must come through unchanged.
      std::string out(size + 8, '\x7F');
      convert_text(text.data(), out.data(), size, round % 2 ? "SJIS" : nullptr, code);
      // The buffer starts without a zero inside, so this also fails if the conversion does not end
      // its text.
      EXPECT_LT(std::strlen(out.c_str()), size);
      EXPECT_EQ(out.substr(size), std::string(8, '\x7F'));
    }
  }
}

}  // namespace
}  // namespace ondalyre
