// Japanese text codes: detection, decoding of Shift_JIS / EUC-JP /
// ISO-2022-JP into characters, and encoding into the output code.
#include "core/text_code.h"

#include <iconv.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/synth.h"

namespace ondalyre {
namespace {

// One decoded character.
struct Glyph {
  // RAW holds a byte the decoder could not place: an eight-bit byte that forms no character, or an
  // escape that starts no known sequence. Writer puts it out unchanged, and decoded_whole looks
  // for such bytes.
  enum Kind : unsigned char { ASCII, KANJI, KANA, RAW } kind;
  unsigned char a;  // ASCII/RAW byte; JIS X 0208 row; JIS X 0201 kana (0x21..0x5F)
  unsigned char b;  // JIS X 0208 column
};

// JISK differs from JIS in keeping half-width kana, under an escape of their own. UTF8 has no
// Writer form: convert_to writes EUC and passes it through iconv.
enum class Encoder { EUC, SJIS, JIS, JISK, UTF8 };
// How bytes from 0x80 up are read. Escape sequences and shift bytes are seven-bit and are read
// alike under both.
enum class EightBit { EUC, SJIS };

bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

bool names_utf8(const char* code) {
  return contains(code, "UTF8") || contains(code, "utf8") || contains(code, "UTF-8") ||
         contains(code, "utf-8");
}

// The order of the tests matters because they match substrings: "ujis" and "sjis" both contain
// "jis", and "JISK" contains "JIS", so the longer names must be tried before plain JIS. A name
// that matches nothing gives EUC.
Encoder encoder_for(const char* code) {
  if (names_utf8(code)) return Encoder::UTF8;
  if (contains(code, "EUC") || contains(code, "euc") || contains(code, "ujis")) return Encoder::EUC;
  if (contains(code, "SJIS") || contains(code, "sjis")) return Encoder::SJIS;
  if (contains(code, "JISK") || contains(code, "jisk")) return Encoder::JISK;
  if (contains(code, "JIS") || contains(code, "jis")) return Encoder::JIS;
  return Encoder::EUC;
}

// Control bytes count as not printable, so a text with an escape (JIS) or a line break does not
// take convert_text's short way out.
bool all_printable(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 32 || *p > 126) return false;
  return true;
}

// The terminator is counted in size: "abcdef" with size 4 gives "abc". The move must allow overlap
// because text and out are the same buffer when converting in place. With size 0 nothing is
// written.
char* copy_limited(const char* text, char* out, size_t size) {
  if (size == 0) return out;
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memmove(out, text, length);
  out[length] = '\0';
  return out;
}

// JIS X 0201 katakana 0x21..0x5F (bytes 0xA1..0xDF) as JIS X 0208.
constexpr unsigned short kFullWidthKana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

constexpr unsigned char kVoicedMark = 0x5E;      // half-width (daku-on)
constexpr unsigned char kSemiVoicedMark = 0x5F;  // half-width (handaku-on)

// The full-width kana of a half-width kana and a following mark; `used_mark`
// tells whether the mark was combined.
unsigned short fold_kana(unsigned char kana, int next_kana, bool* used_mark) {
  // kana must lie in 0x21..0x5F or the index leaves the 63-entry table; decode makes KANA glyphs
  // only in that range.
  const unsigned short full = kFullWidthKana[kana - 0x21];
  *used_mark = false;
  const unsigned char byte = static_cast<unsigned char>(kana + 0x80);
  if (next_kana == kVoicedMark) {
    // These are the kana that have a voiced form, and JIS X 0208 places it right after the plain
    // one: 0x36 (byte 0xB6) maps to 0x252B, and with the mark to 0x252C.
    if ((byte >= 0xB6 && byte <= 0xC4) || (byte >= 0xCA && byte <= 0xCE)) {
      *used_mark = true;
      return static_cast<unsigned short>(full + 1);
    }
    // The voiced form of this kana (0x2526) does not follow it in the table's code, so it is given
    // outright.
    if (byte == 0xB3) {
      *used_mark = true;
      return 0x2574;
    }
  } else if (next_kana == kSemiVoicedMark && byte >= 0xCA && byte <= 0xCE) {
    *used_mark = true;
    // In this group plain, voiced and semi-voiced forms stand in a row, hence the step of two:
    // 0x4A maps to 0x254F, and with the mark to 0x2551.
    return static_cast<unsigned short>(full + 2);
  }
  return full;
}

bool is_jis_byte(unsigned c) { return c >= 0x21 && c <= 0x7E; }

// Walks the text once, keeping the escape mode and the shift as state. Each turn takes an escape
// or shift, or emits one glyph, and moves on by at least one byte. Looking ahead cannot pass the
// terminator: a zero fails every test on the second byte, so the third is not read.
std::vector<Glyph> decode(const unsigned char* p, EightBit eight_bit) {
  enum class Mode { ASCII, KANJI, KANA } mode = Mode::ASCII;
  bool shifted = false;
  std::vector<Glyph> glyphs;
  // Every glyph takes at least one input byte, so the byte count is an upper bound.
  glyphs.reserve(std::strlen(reinterpret_cast<const char*>(p)));
  while (*p) {
    const unsigned c = *p;
    if (c == 0x1B) {
      if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) {
        mode = Mode::KANJI;
        p += 3;
        continue;
      }
      if (p[1] == '(' && (p[2] == 'B' || p[2] == 'J' || p[2] == 'H')) {
        mode = Mode::ASCII;
        p += 3;
        continue;
      }
      if (p[1] == '(' && p[2] == 'I') {
        mode = Mode::KANA;
        p += 3;
        continue;
      }
      // An unknown escape keeps only its first byte as RAW; the bytes after it are then read in
      // the current mode.
      glyphs.push_back({Glyph::RAW, 0x1B, 0});
      ++p;
      continue;
    }
    // 0x0E turns the shift on and 0x0F turns it off. Neither gives a glyph, and the escape mode
    // stays as it was.
    if (c == 0x0E || c == 0x0F) {
      shifted = c == 0x0E;
      ++p;
      continue;
    }
    if (c < 0x80) {
      if ((shifted || mode == Mode::KANA) && c >= 0x21 && c <= 0x5F) {
        glyphs.push_back({Glyph::KANA, static_cast<unsigned char>(c), 0});
        ++p;
      } else if (mode == Mode::KANJI && is_jis_byte(c) && is_jis_byte(p[1])) {
        // A pair needs both bytes in 0x21..0x7E. A space or line break inside a kanji run
        // therefore falls through to ASCII without ending the mode.
        glyphs.push_back({Glyph::KANJI, static_cast<unsigned char>(c), p[1]});
        p += 2;
      } else {
        glyphs.push_back({Glyph::ASCII, static_cast<unsigned char>(c), 0});
        ++p;
      }
      continue;
    }
    const unsigned d = p[1];
    if (eight_bit == EightBit::EUC) {
      // 0x8E announces one half-width kana in EUC. It must be tested apart from the kanji pairs,
      // whose lead starts at 0xA1.
      if (c == 0x8E && d >= 0xA1 && d <= 0xDF) {
        glyphs.push_back({Glyph::KANA, static_cast<unsigned char>(d - 0x80), 0});
        p += 2;
      } else if (c >= 0xA1 && c <= 0xFE && d >= 0xA1 && d <= 0xFE) {
        glyphs.push_back({Glyph::KANJI, static_cast<unsigned char>(c - 0x80),
                          static_cast<unsigned char>(d - 0x80)});
        p += 2;
      } else {
        glyphs.push_back({Glyph::RAW, static_cast<unsigned char>(c), 0});
        ++p;
      }
      continue;
    }
    // In Shift_JIS these single bytes are kana and lie between the two lead ranges, so they are
    // taken before any pair is tried.
    if (c >= 0xA1 && c <= 0xDF) {
      glyphs.push_back({Glyph::KANA, static_cast<unsigned char>(c - 0x80), 0});
      ++p;
      continue;
    }
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    const bool trail = (d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFC);
    if (lead && trail) {
      // Each lead byte covers two rows, and the trail byte tells which: from 0x9F up it is the
      // second. For 0x82 0xA0, base is 1, the row 0x24 and the column 0x22. Leads from 0xE0 are
      // moved down by 0x40 to close the gap left by the kana bytes.
      const unsigned base = (c >= 0xE0 ? c - 0x40 : c) - 0x81;
      unsigned row;
      unsigned column;
      if (d >= 0x9F) {
        row = base * 2 + 0x22;
        column = d - 0x7E;
      } else {
        row = base * 2 + 0x21;
        // Trail bytes skip 0x7F, so those from 0x80 up take one more off: 0x7E gives column 0x5F
        // and 0x80 gives 0x60.
        column = d - (d >= 0x80 ? 0x20 : 0x1F);
      }
      // Leads from 0xF0 up give rows beyond 0x7E, which JIS X 0208 cannot hold; such a lead byte
      // becomes RAW and its trail is read anew.
      if (is_jis_byte(row) && is_jis_byte(column)) {
        glyphs.push_back(
            {Glyph::KANJI, static_cast<unsigned char>(row), static_cast<unsigned char>(column)});
        p += 2;
        continue;
      }
    }
    glyphs.push_back({Glyph::RAW, static_cast<unsigned char>(c), 0});
    ++p;
  }
  return glyphs;
}

// Half-width kana become full-width kanji glyphs, marks combined.
void fold_half_width(std::vector<Glyph>& glyphs) {
  std::vector<Glyph> folded;
  folded.reserve(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].kind != Glyph::KANA) {
      folded.push_back(glyphs[i]);
      continue;
    }
    // -1 equals neither mark, so a kana at the end or before another kind of glyph is folded
    // alone.
    const int next =
        i + 1 < glyphs.size() && glyphs[i + 1].kind == Glyph::KANA ? glyphs[i + 1].a : -1;
    bool used_mark;
    const unsigned short full = fold_kana(glyphs[i].a, next, &used_mark);
    folded.push_back({Glyph::KANJI, static_cast<unsigned char>(full >> 8),
                      static_cast<unsigned char>(full & 0xFF)});
    // The mark is now part of the kana and must not appear again. A mark that did not combine
    // stays and is folded as a character of its own.
    if (used_mark) ++i;
  }
  glyphs.swap(folded);
}

// Appends one glyph's bytes in the encoding; JIS modes track their state.
class Writer {
 public:
  explicit Writer(Encoder encoder) : encoder_(encoder) {}

  // The result includes any escape needed first, and the call moves mode_ along. The bytes must
  // therefore be written in call order, or the Writer dropped together with them.
  std::string bytes_of(const Glyph& g) {
    std::string bytes;
    switch (g.kind) {
      case Glyph::ASCII:
      case Glyph::RAW:
        switch_mode(bytes, Mode::ASCII);
        bytes += static_cast<char>(g.a);
        break;
      case Glyph::KANA:
        if (encoder_ == Encoder::JISK) {
          switch_mode(bytes, Mode::KANA);
          bytes += static_cast<char>(g.a);
        } else if (encoder_ == Encoder::SJIS) {
          bytes += static_cast<char>(g.a + 0x80);
        } else {
          bytes += static_cast<char>(0x8E);
          bytes += static_cast<char>(g.a + 0x80);
        }
        break;
      case Glyph::KANJI:
        if (encoder_ == Encoder::SJIS) {
          const unsigned row = g.a, column = g.b;
          // The reverse of decode's arithmetic: two rows share a lead byte. Row 0x24, column 0x22
          // gives 0x12 + 0x70 = 0x82 and 0x22 + 0x7E = 0xA0. Rows above 0x5E jump over the kana
          // bytes to leads from 0xE0.
          bytes += static_cast<char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
          bytes += static_cast<char>(column + ((row & 1) ? (column >= 0x60 ? 0x20 : 0x1F) : 0x7E));
        } else if (encoder_ == Encoder::JIS || encoder_ == Encoder::JISK) {
          switch_mode(bytes, Mode::KANJI);
          bytes += static_cast<char>(g.a);
          bytes += static_cast<char>(g.b);
        } else {
          bytes += static_cast<char>(g.a | 0x80);
          bytes += static_cast<char>(g.b | 0x80);
        }
        break;
    }
    return bytes;
  }

  // Bytes that return a JIS text to ASCII at its end.
  std::string finish() {
    std::string bytes;
    switch_mode(bytes, Mode::ASCII);
    return bytes;
  }

  // Lets the caller reserve room for the closing escape, which is three bytes long, before it
  // accepts a glyph. The mode leaves ASCII only for JIS and JISK.
  size_t finish_length() const { return mode_ == Mode::ASCII ? 0 : 3; }

 private:
  enum class Mode { ASCII, KANJI, KANA };

  void switch_mode(std::string& bytes, Mode mode) {
    if (encoder_ != Encoder::JIS && encoder_ != Encoder::JISK) return;
    if (mode == mode_) return;
    // Indexed by Mode, so the order must match the enum: ASCII, KANJI, KANA.
    static const char* const kEscapes[] = {"\x1B(B", "\x1B$B", "\x1B(I"};
    bytes += kEscapes[static_cast<int>(mode)];
    mode_ = mode;
  }

  Encoder encoder_;
  Mode mode_ = Mode::ASCII;
};

// EUC-JP to UTF-8 through iconv; bytes iconv cannot take become '?'.
std::string euc_to_utf8(const std::string& euc) {
  std::string result;
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  // iconv_open reports failure with (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    for (char c : euc) result += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return result;
  }
  std::vector<char> out(euc.size() * 3 + 16);
  char* in = const_cast<char*>(euc.data());
  size_t in_left = euc.size();
  while (in_left > 0) {
    char* to = out.data();
    size_t out_left = out.size();
    const size_t status = iconv(cd, &in, &in_left, &to, &out_left);
    result.append(out.data(), static_cast<size_t>(to - out.data()));
    if (status == static_cast<size_t>(-1)) {
      // A full buffer is no error: its content has been appended and iconv has moved the input on,
      // so the next turn goes on with an empty buffer.
      if (errno == E2BIG) continue;
      result += '?';  // an invalid or cut sequence: skip one byte
      ++in;
      --in_left;
      // Puts the converter back in its initial state after the skipped byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return result;
}

// Cuts a UTF-8 text to at most `limit` bytes at a character boundary.
void cut_utf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  // The byte at the cut is the first one dropped. If it is a continuation byte, the cut moves back
  // to the start of its character: with limit 4 and two three-byte characters, the result is 3
  // bytes.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// Whether the decoder took every eight-bit byte into a character.
bool decoded_whole(const std::vector<Glyph>& glyphs) {
  // A RAW escape is seven-bit and does not count against the text.
  for (const Glyph& g : glyphs)
    if (g.kind == Glyph::RAW && g.a >= 0x80) return false;
  return true;
}

// A Latin-1 text's look: its eight-bit bytes are letters and signs
// (0xA0..0xFF) that stand alone between ASCII characters. A Japanese text
// has two-byte characters whose lead is 0x81..0x9F, both bytes eight-bit, or
// runs of half-width kana. A text of seven-bit bytes (JIS) is not Latin-1.
bool looks_like_latin1(const unsigned char* p) {
  bool any = false;
  bool after_eight_bit = false;
  for (; *p; ++p) {
    if (*p < 0x80) {
      after_eight_bit = false;
      continue;
    }
    if (*p < 0xA0 || after_eight_bit) return false;
    after_eight_bit = true;
    any = true;
  }
  return any;
}

bool has_eight_bit(const unsigned char* p) {
  for (; *p; ++p)
    if (*p >= 0x80) return true;
  return false;
}

bool is_utf8(const unsigned char* p) {
  while (*p) {
    const unsigned c = *p;
    int more;
    unsigned low = 0x80;  // the second byte's range, narrower after some leads
    unsigned high = 0xBF;
    if (c < 0x80) {
      ++p;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
      // The terminator is below low, so a sequence cut off by the end of the text fails here and
      // is not read past.
      if (*p < low || *p > high) return false;
      low = 0x80;
      high = 0xBF;
    }
  }
  return true;
}

// ISO-8859-1 to UTF-8; the C1 controls 0x80..0x9F become '?' as other bytes
// that cannot be shown do.
std::string latin1_to_utf8(const unsigned char* p) {
  std::string result;
  for (; *p; ++p) {
    if (*p < 0x80) {
      result += static_cast<char>(*p);
    } else if (*p < 0xA0) {
      result += '?';
    } else {
      // Two bytes hold the value: 0xE9 becomes 0xC3 0xA9.
      result += static_cast<char>(0xC0 | (*p >> 6));
      result += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return result;
}

char* convert_to(char* text, char* out, size_t size, const char* input_code,
                 const char* output_code) {
  if (size == 0) return out ? out : text;
  char* target = out ? out : text;
  const Encoder encoder = encoder_for(output_code);

  EightBit eight_bit;
  // SJIS is tested first because "SJIS" also contains "JIS".
  if (input_code && (contains(input_code, "SJIS") || contains(input_code, "sjis"))) {
    eight_bit = EightBit::SJIS;
  } else if (input_code && (contains(input_code, "EUC") || contains(input_code, "euc") ||
                            contains(input_code, "ujis") || contains(input_code, "JIS") ||
                            contains(input_code, "jis"))) {
    eight_bit = EightBit::EUC;
  } else {
    const int detected = detect_text_code(text);
    // An undetermined text is read as Shift_JIS. One with escapes still decodes, since decode
    // obeys them under either reading.
    eight_bit =
        detected == TEXT_CODE_EUC || detected == TEXT_CODE_JIS ? EightBit::EUC : EightBit::SJIS;
  }

  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // The glyphs are copies and the result is built apart, so the target may be the input buffer
  // itself.
  std::vector<Glyph> glyphs = decode(bytes, eight_bit);
  const size_t limit = size - 1;
  std::string result;

  // For UTF-8 output a detected text that is valid UTF-8 with eight-bit
  // bytes is taken as it is (a UTF-8 title, Japanese or accented, also
  // decodes as Shift_JIS, while a Shift_JIS or EUC text of any length is
  // almost never valid UTF-8); one that does not read as Japanese is taken
  // as Latin-1.
  const bool utf8 = encoder == Encoder::UTF8 && !input_code && is_utf8(bytes);
  // Plain JIS is valid UTF-8 too, hence the demand for eight-bit bytes. The Latin-1 look is needed
  // beside decoded_whole: 0xE9 0x74, an accented letter and a "t", is also a Shift_JIS pair and
  // decodes without a RAW byte.
  if (encoder == Encoder::UTF8 && !input_code &&
      ((utf8 && has_eight_bit(bytes)) || !decoded_whole(glyphs) || looks_like_latin1(bytes))) {
    result = utf8 ? std::string(text) : latin1_to_utf8(bytes);
    cut_utf8(result, limit);
    std::memcpy(target, result.data(), result.size());
    target[result.size()] = '\0';
    return target;
  }

  // Only JISK output keeps half-width kana; for the others they become full-width here, before the
  // Writer sees them.
  if (encoder != Encoder::JISK) fold_half_width(glyphs);
  Writer writer(encoder == Encoder::UTF8 ? Encoder::EUC : encoder);
  for (const Glyph& g : glyphs) {
    Writer next = writer;  // a glyph that does not fit leaves the state alone
    std::string bytes = next.bytes_of(g);
    // Room for the closing escape is held back, so a cut JIS text still ends in ASCII mode: a
    // single kanji needs 3 + 2 + 3 bytes. Output stops at the first glyph that does not fit. UTF-8
    // is not checked here, as EUC lengths say nothing of the final size; cut_utf8 does it below.
    if (encoder != Encoder::UTF8 && result.size() + bytes.size() + next.finish_length() > limit)
      break;
    writer = next;
    result += bytes;
  }
  result += writer.finish();
  if (encoder == Encoder::UTF8) {
    result = euc_to_utf8(result);
    cut_utf8(result, limit);
  }
  if (result.size() > limit) result.resize(limit);
  std::memcpy(target, result.data(), result.size());
  target[result.size()] = '\0';
  return target;
}

// The code the user's locale asks for with "auto".
const char* locale_code() {
  const char* locale = nullptr;
  // The first variable that is set and not empty decides, even if it names no known code; later
  // ones are then not looked at.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale) return "SJIS";
  if (strcasestr(locale, "utf-8") || strcasestr(locale, "utf8")) return "UTF8";
  if (strcasestr(locale, "euc") || strcasestr(locale, "ujis")) return "EUC";
  // A Japanese locale named without its code set uses EUC-JP.
  for (const char* japanese : {"ja", "ja_JP", "japanese"})
    if (std::strcmp(locale, japanese) == 0) return "EUC";
  return "SJIS";
}

// "auto" is first replaced by the locale's code, which then passes through the same tests. Each
// result is a string literal, so the pointer can be kept after the setting changes. An unknown
// name means no conversion.
const char* decide_output_code(const std::string& setting) {
  const char* code = setting.c_str();
  if (setting.empty()) code = "SJIS";
  if (contains(code, "AUTO") || contains(code, "auto")) code = locale_code();
  if (names_utf8(code)) return "UTF8";
  if (contains(code, "ASCII") || contains(code, "ascii")) return "ASCII";
  if (contains(code, "NOCNV") || contains(code, "nocnv")) return "NOCNV";
  if (contains(code, "EUC") || contains(code, "euc") || contains(code, "ujis")) return "EUC";
  if (std::strcmp(code, "japanese") == 0) return "EUC";
  if (contains(code, "SJIS") || contains(code, "sjis")) return "SJIS";
  if (contains(code, "JISk") || contains(code, "jisk")) return "JISK";
  if (contains(code, "JIS") || contains(code, "jis")) return "JIS";
  if (std::strcmp(code, "ja") == 0) return "EUC";
  return "NOCNV";
}

struct TextCodeState {
  // Null until the first request decides it. A later change of the setting has no effect until
  // reset_text_code_state clears this.
  const char* effective = nullptr;
};

TextCodeState& text_code_state() { return synth_state<TextCodeState>(); }

}  // namespace

const char* effective_output_text_code() {
  TextCodeState& state = text_code_state();
  if (!state.effective) state.effective = decide_output_code(settings().output_text_code);
  return state.effective;
}

void reset_text_code_state() { text_code_state().effective = nullptr; }

char* to_printable_ascii(char* text, char* out, size_t count) {
  char* target = out ? out : text;
  if (count == 0) return target;
  size_t i = 0;
  // count includes the terminator, so at most count - 1 characters are written. Every byte is
  // judged alone: a two-byte character outside the range gives two dots.
  for (; i + 1 < count && text[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    target[i] = c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
  }
  target[i] = '\0';
  return target;
}

char* convert_text(char* text, char* out, size_t out_size, const char* input_code,
                   const char* output_code) {
  char* target = out ? out : text;
  // Printable ASCII is copied as it is whatever the codes, and without deciding the effective
  // code.
  if (all_printable(text)) return copy_limited(text, target, out_size);
  const char* code = output_code ? output_code : effective_output_text_code();
  // NOCNV and ASCII must be handled before convert_to, where encoder_for would take both names for
  // EUC.
  if (strcasecmp(code, "nocnv") == 0) return copy_limited(text, target, out_size);
  if (strcasecmp(code, "ascii") == 0) return to_printable_ascii(text, out, out_size);
  return convert_to(text, out, out_size, input_code, code);
}

std::string convert_text(const std::string& text, const char* input_code, const char* output_code) {
  // Room for the longest output: a JIS escape and a two-byte kanji for each
  // half-width kana byte.
  const size_t size = text.size() * 5 + 16;
  // The char* form needs a terminated buffer. A zero byte inside the text therefore ends it, and
  // what follows is not converted.
  std::vector<char> input(text.begin(), text.end());
  input.push_back('\0');
  std::vector<char> output(size);
  convert_text(input.data(), output.data(), size, input_code, output_code);
  return std::string(output.data());
}

int detect_text_code(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p >= 0x20 && *p <= 0x7E) ++p;
  if (*p == 0) return TEXT_CODE_ASCII;
  // Only an escape that comes before any other non-printable byte marks the text as JIS. After a
  // line break, say, a seven-bit text ends as undetermined.
  if (*p == 0x1B) return TEXT_CODE_JIS;
  for (;;) {
    while (*p >= 0x01 && *p <= 0x7F) ++p;
    if (*p == 0) return TEXT_CODE_UNDETERMINED;
    const unsigned a = p[0];
    const unsigned b = p[1];
    // A last byte without a partner can only be a half-width kana; outside that range it tells
    // nothing.
    if (b == 0) return a >= 0xA0 && a <= 0xDF ? TEXT_CODE_SJIS : TEXT_CODE_UNDETERMINED;
    if (a >= 0xA0 && a <= 0xDF) {
      // EUC has no second byte below 0xA0, so such a pair must be Shift_JIS.
      if (a == 0xA0 || b < 0xA0) return TEXT_CODE_SJIS;
      if (b >= 0xE0) return TEXT_CODE_EUC;
      // Both bytes in the kana range fit either code: 0xA4 0xA2 is one EUC character or two
      // half-width kana. The search goes on, and a text of nothing else ends as undetermined.
      p += 2;
      continue;
    }
    if (((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xFC)) &&
        ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC))) {
      // The pair fits Shift_JIS; if it fits EUC as well it decides nothing. 0x82 0xA0 has a lead
      // too low for EUC, so it settles on Shift_JIS.
      if (a >= 0xA1 && a <= 0xF4 && b >= 0xA0) {
        p += 2;
        continue;
      }
      return TEXT_CODE_SJIS;
    }
    // Reached with a second byte beyond 0xFC, which Shift_JIS does not use as a trail.
    if (a >= 0xA1 && a <= 0xF4 && b >= 0xA0) return TEXT_CODE_EUC;
    ++p;
  }
}

}  // namespace ondalyre
