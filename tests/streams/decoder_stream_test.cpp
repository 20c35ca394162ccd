// The decoder streams on real encodings, and what they do with cut or
// corrupt data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "streams/stream_test_util.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

using test::getc_all;
using test::read_all;

// Runs the base64, quoted-printable, uuencode and BinHex decoders over text held in memory streams
// and compares what they deliver, then feeds them and the inflate stream random bytes. The table
// cases keep ownership of the source, so they can also check how far a decoder read into it. The
// other tests give the source to the decoder, which is then the only stream to close.
StreamPtr over_text(const std::string& text) {
  return open_memory_stream(std::vector<unsigned char>(text.begin(), text.end()));
}

using Opener = StreamPtr (*)(UrlStream*, bool);

struct DecodeCase {
  const char* label;
  Opener open;
  std::string encoded;
  std::string decoded;
  std::string left_in_source;  // what the decoder must not have read
};

// The string starts with a zero byte, so the uuencode cases also cover data that a C string would
// cut short.
std::string bytes_0_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// A full line: 'M' is 77, and 77 - 32 gives a count of 45 bytes, carried by the 60 characters that
// follow. They include '<' and '&', which uu_as_html has to escape.
const std::string kUuClean = "M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)SP^)CP\\\n";
// The same line as it would stand in a web page. Each entity must count as one character when
// decoded, or the groups of four after it would shift.
std::string uu_as_html() {
  std::string html;
  for (char c : kUuClean) {
    if (c == '<')
      html += "&lt;";
    else if (c == '>')
      html += "&gt;";
    else if (c == '&')
      html += "&amp;";
    else
      html += c;
  }
  return html;
}
// The 45 bytes of that line: 0 to 39 and then five characters.
const std::string kUuDecoded = bytes_0_to(40) + "<>&<<";

// Base64 stops at the first '=' that completes the data: with two pads left over, one consumed,
// "=tail" remains. Uudecode reads through the line with count zero and leaves "end". In "#86)C"
// the '#' gives 3 bytes, and the four values 24, 22, 9 and 35 pack into "abc".
std::vector<DecodeCase> cases() {
  return {
      {"base64 two pads", open_base64_stream, "SGVsbG8s\r\nIHdvcmxk\nIQ==tail", "Hello, world!",
       "=tail"},
      {"base64 one pad", open_base64_stream, "SGVsbG8sIHdvcmxkISE=tail", "Hello, world!!", "tail"},
      {"base64 no pad", open_base64_stream, "SGVs\nbG8s", "Hello,", ""},
      {"qp escapes and soft breaks", open_qp_stream, "caf=C3=A9 =\nlong=\r\nline=3d=\r=41\n",
       "caf\xC3\xA9 longline\x30"
       "A\n",
       ""},
      {"qp cr before other byte", open_qp_stream, "a=\rb", "ab", ""},
      {"qp cut escape", open_qp_stream, "ok=4", "ok", ""},
      {"uudecode clean", open_uudecode_stream, kUuClean + "`\nend\n", kUuDecoded, "end\n"},
      {"uudecode html entities", open_uudecode_stream, uu_as_html() + " \nend\n", kUuDecoded,
       "end\n"},
      {"uudecode short last group", open_uudecode_stream, "#86)C\n`\n", "abc", ""},
  };
}

TEST(DecoderStreamTest, DecodesRealEncodings) {
  for (const DecodeCase& c : cases()) {
    SCOPED_TRACE(c.label);
    for (bool by_byte : {false, true}) {
      StreamPtr source = over_text(c.encoded);
      StreamPtr decoder = c.open(source.get(), false);
      ASSERT_TRUE(decoder);
      // The two passes cover byte-wise reading and blocks of 3, which do not line up with the
      // four-character groups.
      EXPECT_EQ(by_byte ? getc_all(decoder.get()) : read_all(decoder.get(), 3), c.decoded);
      EXPECT_EQ(stream_tell(decoder.get()), static_cast<long>(c.decoded.size()));
      EXPECT_EQ(stream_read(decoder.get(), nullptr, 0), 0);
      // The decoder goes first, since it was opened without ownership; the source stays open and
      // shows what was left unread.
      decoder.reset();
      EXPECT_EQ(read_all(source.get()), c.left_in_source);
    }
  }
}

TEST(DecoderStreamTest, LongBase64CrossesBuffers) {
  // 1200 bytes: more than four refills of the 255-byte buffer.
  std::string data;
  for (int i = 0; i < 1200; ++i) data += static_cast<char>(i * 31 % 256);
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // 1200 is a multiple of 3, so i + 2 stays inside the data and no padding is needed.
  for (size_t i = 0; i < data.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(data[i]) << 16 |
                       static_cast<unsigned char>(data[i + 1]) << 8 |
                       static_cast<unsigned char>(data[i + 2]);
    for (int k = 3; k >= 0; --k) encoded += kAlphabet[v >> (6 * k) & 63];
    // Breaks the line after 57 input bytes, that is after 19 groups or 76 characters: the group
    // starting at i = 54 is the last of the first line.
    if (i % 57 == 54) encoded += "\r\n";
  }
  StreamPtr decoder = open_base64_stream(over_text(encoded).release(), true);
  EXPECT_EQ(read_all(decoder.get(), 100), data);
}

// A BinHex 4.0 text of a file with this data fork, taken as it is (run
// coding included) with a fork length of `length` (-1: the data's).
std::string binhex(const std::string& name, const std::string& data, const std::string& resource,
                   long length = -1) {
  // Everything before the data fork takes the name's length plus 22 bytes: the length byte, a
  // zero, 8 for type and creator, 2 for flags, 8 for the two fork lengths and 2 for the CRC.
  std::string raw;
  raw += static_cast<char>(name.size());
  raw += name;
  raw += '\0';
  raw += "TEXTttxt";
  raw += std::string(2, '\0');
  auto be32 = [&](size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) raw += static_cast<char>(v >> shift & 0xFF);
  };
  // The length counts decoded bytes. The "runs" case has 9 coded bytes but passes 8: five A's, one
  // 0x90, B and C.
  be32(length >= 0 ? static_cast<size_t>(length) : data.size());
  be32(resource.size());
  raw += "\x12\x34";  // header CRC (not checked)
  raw += data + "\x56\x78" + resource + "\x9A\xBC";
  static const char kAlphabet[] =
      "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  std::string text;
  for (size_t i = 0; i < raw.size(); i += 3) {
    const size_t n = std::min<size_t>(3, raw.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(raw[i + k]) : 0u);
    // n bytes need n + 1 characters, so a last group of one byte is written as two.
    for (size_t k = 0; k < n + 1; ++k) text += kAlphabet[v >> (18 - 6 * k) & 63];
    if (text.size() % 65 == 64) text += "\n";
  }
  return text + ":";
}

TEST(DecoderStreamTest, BinhexDeliversTheDataFork) {
  std::string long_fork;
  for (int i = 0; i < 1000; ++i) long_fork += static_cast<char>('a' + i % 26);
  // Cut after 400 characters: the data fork bytes those characters hold.
  const std::string cut = binhex("s", long_fork, "").substr(0, 400);
  // Of the 400 characters 6 are newlines, leaving 394 values: 98 full groups give 294 bytes and
  // the 2 left over give one more, 295. Less the 23 header bytes, 272 bytes of the fork remain.
  const size_t values = cut.size() - static_cast<size_t>(std::count(cut.begin(), cut.end(), '\n'));
  const size_t cut_bytes = values / 4 * 3 + (values % 4 >= 2 ? values % 4 - 1 : 0);
  const size_t header = 1 + 22;  // a one-character name
  struct Case {
    const char* label;
    std::string encoded;
    std::string fork;
  } binhex_cases[] = {
      {"short", binhex("song.mid", "MThd data", "resource fork"), "MThd data"},
      {"long", binhex("x", long_fork, "r"), long_fork},
      {"empty data fork", binhex("empty.mid", "", "only resource"), ""},
      {"header cut short", binhex("song.mid", "MThd", "").substr(0, 20), ""},
      // A run of five "A", the marker byte itself, and a run of one.
      {"runs",
       binhex("r.mid",
              std::string("A\x90\x05\x90\0B\x90\x01"
                          "C",
                          9),
              "", 8),
       "AAAAA\x90"
       "BC"},
      {"data cut short", cut, long_fork.substr(0, cut_bytes - header)},
  };
  for (const Case& c : binhex_cases) {
    SCOPED_TRACE(c.label);
    StreamPtr decoder = open_binhex_stream(over_text(c.encoded).release(), true);
    EXPECT_EQ(read_all(decoder.get(), 64), c.fork);
    EXPECT_EQ(stream_tell(decoder.get()), static_cast<long>(c.fork.size()));
    // Once the data fork is delivered the stream stays at its end; the resource fork must not
    // follow.
    EXPECT_EQ(stream_getc(decoder.get()), -1);
  }
}

TEST(DecoderStreamTest, CountZeroLineEndsUudecode) {
  // Backquote and space both stand for a count of zero, and the valid line after them must not be
  // decoded.
  for (const char* closing : {"`\n", " \n"}) {
    StreamPtr decoder = open_uudecode_stream(
        over_text(std::string("#86)C\n") + closing + "#86)C\n").release(), true);
    EXPECT_EQ(read_all(decoder.get()), "abc");
  }
}

// Random bytes through every decoder: each ends, nothing is read outside a
// buffer (the sanitizer build checks), and a decoder never delivers more than
// its encoding can hold.
TEST(DecoderStreamTest, GarbageEndsCleanly) {
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(seed >> 16);
  };
  const Opener openers[] = {open_uudecode_stream, open_base64_stream, open_qp_stream,
                            open_binhex_stream};
  for (int round = 0; round < 200; ++round) {
    // Lengths grow by 7 from 0 to 1393, so the first round tests empty input.
    std::string garbage(static_cast<size_t>(round * 7 % 1500), '\0');
    for (char& c : garbage) c = next();
    if (round % 3 == 0)
      for (char& c : garbage) c = static_cast<char>(c | 0x40);  // mostly in the alphabets
    for (Opener open : openers) {
      StreamPtr decoder = open(over_text(garbage).release(), true);
      EXPECT_LE(read_all(decoder.get(), 1 + round % 50).size(), garbage.size() * 2 + 128);
    }
    StreamPtr inflated = open_inflate_stream(over_text(garbage).release(), -1, true);
    // In deflate a match of 258 bytes can take as little as 2 bits, which makes 1032 output bytes
    // for one input byte the upper limit.
    EXPECT_LE(read_all(inflated.get(), 4096).size(), garbage.size() * 1032 + 64);
  }
}

}  // namespace
}  // namespace ondalyre
