// The explode and LZH decompressors on data from the test compressors, the
// same data checked by installed tools where there are any, and what the
// decompressors do with cut and corrupt data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/archive_test_util.h"
#include "streams/explode_decoder.h"
#include "streams/lzh_decoder.h"

namespace ondalyre {
namespace {

using test::Bytes;

// An input callback over bytes, handing out at most `chunk` a call.
struct ByteInput {
  // The initializers in this file give the bytes alone, which leaves the position at 0 and the
  // chunk at 5.
  Bytes bytes;
  size_t at = 0;
  int chunk = 5;
  // The smallest of the request, the chunk and the rest decides. With 12 bytes and requests of 8,
  // the calls return 5, 5, 2 and then 0, which is how a decoder learns that its input has ended.
  // Such short pieces make it refill in the middle of its codes.
  int operator()(unsigned char* buffer, int n) {
    const size_t take =
        std::min({static_cast<size_t>(n), static_cast<size_t>(chunk), bytes.size() - at});
    std::copy_n(bytes.begin() + static_cast<long>(at), take, buffer);
    at += take;
    return static_cast<int>(take);
  }
};

// Reads a decoder to its end in blocks of `block`; "<error>" appended when it
// reports corrupt data.
template <class Decoder>
std::string drain(Decoder& decoder, int block) {
  std::string out;
  std::vector<unsigned char> buffer(static_cast<size_t>(block));
  // The bound turns a decoder that never ends into a failed comparison instead of a hanging test.
  // It allows about 4 million calls, enough for the 200 KB input read one byte at a time.
  for (int guard = 0; guard < 1 << 22; ++guard) {
    const int got = decoder.read(buffer.data(), block);
    // What was decoded before the error is kept in front of the mark, so a caller can check both
    // the text and how it ended.
    if (got < 0) return out + "<error>";
    if (got == 0) return out;
    out.append(buffer.begin(), buffer.begin() + got);
  }
  return out + "<no end>";
}

const std::vector<std::pair<const char*, Bytes>>& inputs() {
  // Built on the first call and kept, so the tests that loop over it share the same data and the
  // returned reference stays valid.
  static const std::vector<std::pair<const char*, Bytes>> all = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"one value repeated", Bytes(70000, 0x90)},
      {"text", test::bytes_of_text("tone bank 0\n0 piano.pat amp=120\n1 piano.pat\n2 strings.pat "
                                   "note=60\ntone bank 0\n0 piano.pat amp=120\n")},
      {"mixed 40 KB", test::sample_data(40000, 1)},
      {"mixed 200 KB", test::sample_data(200000, 7)},
  };
  return all;
}

struct ImplodeVariant {
  const char* label;
  bool literal_tree;
  bool window_8k;
  int variant;
};

// The two flags steer the compressor and the constant steers the decoder. They must describe the
// same variant, because the decoder is told which trees and window to expect through its argument.
constexpr ImplodeVariant kVariants[] = {
    {"literal tree, 8 KB", true, true, IMPLODE_LIT_8K},
    {"literal tree, 4 KB", true, false, IMPLODE_LIT_4K},
    {"no literal tree, 8 KB", false, true, IMPLODE_NOLIT_8K},
    {"no literal tree, 4 KB", false, false, IMPLODE_NOLIT_4K},
};

TEST(ExplodeDecoderTest, RestoresEveryVariant) {
  for (const ImplodeVariant& v : kVariants) {
    for (const auto& [label, data] : inputs()) {
      SCOPED_TRACE(std::string(v.label) + ", " + label);
      // With blocks of 1 and 777 bytes a copied run can be split between two reads, so the decoder
      // has to carry its state over; 65536 takes the smaller inputs in one go.
      for (int block : {1, 777, 65536}) {
        auto decoder = ExplodeDecoder::create(
            ByteInput{test::implode_bytes(data, v.literal_tree, v.window_8k)}, v.variant,
            static_cast<long>(data.size()));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(drain(*decoder, block), test::text_of(data));
      }
    }
  }
}

TEST(ExplodeDecoderTest, CutOrCorruptDataEndsWithAnError) {
  const Bytes data = test::sample_data(20000, 3);
  for (const ImplodeVariant& v : kVariants) {
    SCOPED_TRACE(v.label);
    const Bytes packed = test::implode_bytes(data, v.literal_tree, v.window_8k);
    // Cut in the trees and in the data.
    for (size_t keep : {size_t{0}, size_t{1}, size_t{20}, packed.size() / 2}) {
      Bytes cut(packed.begin(), packed.begin() + static_cast<long>(keep));
      auto decoder =
          ExplodeDecoder::create(ByteInput{cut}, v.variant, static_cast<long>(data.size()));
      const std::string out = drain(*decoder, 4096);
      EXPECT_NE(out.find("<error>"), std::string::npos) << keep;
      // The mark "<error>" is 7 characters long and is part of out. For 20000 bytes the limit is
      // 20007, which means at most 19999 bytes were decoded.
      EXPECT_LT(out.size(), data.size() + 7);
    }
    // A tree whose lengths cover more codes than there are.
    Bytes bad = packed;
    // The first byte counts the length bytes of the first tree, less one. In 0xF0 the high half
    // means 16 codes and the low half a length of one bit, but one bit has room for just two
    // codes.
    bad[0] = 0xFF;
    bad[1] = 0xF0;
    auto decoder = ExplodeDecoder::create(ByteInput{bad}, v.variant, 1000);
    EXPECT_EQ(drain(*decoder, 100), "<error>");
  }
}

TEST(ExplodeDecoderTest, ADeclaredSizeBeyondTheDataStopsAtTheData) {
  const Bytes data = test::sample_data(5000, 9);
  const Bytes packed = test::implode_bytes(data, true, true);
  // The declared size is about 2 GB for 5000 bytes of data, so the end must be noticed from the
  // input and not from the count.
  auto decoder = ExplodeDecoder::create(ByteInput{packed}, IMPLODE_LIT_8K, 0x7FFFFFFF);
  const std::string out = drain(*decoder, 4096);
  // Padding bits may decode into a few more bytes; then the input is cut.
  EXPECT_EQ(out.substr(0, data.size()), test::text_of(data));
  EXPECT_NE(out.find("<error>"), std::string::npos);
}

// These have a compressor among the test helpers and a decoder. The stored methods -lh0- and -lz4-
// are absent, since LzhDecoder refuses them.
constexpr const char* kLzhMethods[] = {"-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lzs-", "-lz5-"};

int lzh_method(const std::string& id) {
  for (int i = 0; i < 12; ++i)
    if (id == LZH_METHOD_IDS[i]) return i;
  // An unknown id gives -1, which LzhDecoder::create answers with null, so a misspelled method
  // fails at the null check rather than being decoded as something else.
  return -1;
}

TEST(LzhDecoderTest, RestoresEveryMethod) {
  for (const char* method : kLzhMethods) {
    for (const auto& [label, data] : inputs()) {
      SCOPED_TRACE(std::string(method) + ", " + label);
      for (int block : {1, 4096}) {
        auto decoder = LzhDecoder::create(ByteInput{test::lzh_compress(data, method)},
                                          lzh_method(method), static_cast<long>(data.size()));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(drain(*decoder, block), test::text_of(data));
      }
    }
  }
}

TEST(LzhDecoderTest, ReadsOnlyTheMethodsItKnows) {
  // The values -1 and 12 lie just outside the 12 method ids, 0 to 11, and must be refused like the
  // known ids that have no decoder.
  for (int method : {LZH_LH0, LZH_LZ4, LZH_LHD, LZH_LH2, LZH_LH3, LZH_LH7, -1, 12})
    EXPECT_EQ(LzhDecoder::create(ByteInput{}, method, 10), nullptr) << method;
}

TEST(LzhDecoderTest, CutOrCorruptDataEndsWithAnError) {
  const Bytes data = test::sample_data(30000, 5);
  for (const char* method : kLzhMethods) {
    SCOPED_TRACE(method);
    const Bytes packed = test::lzh_compress(data, method);
    for (size_t keep : {size_t{0}, size_t{3}, packed.size() / 3}) {
      Bytes cut(packed.begin(), packed.begin() + static_cast<long>(keep));
      auto decoder =
          LzhDecoder::create(ByteInput{cut}, lzh_method(method), static_cast<long>(data.size()));
      const std::string out = drain(*decoder, 4096);
      EXPECT_NE(out.find("<error>"), std::string::npos) << keep;
      // The 7 characters of the mark count here too: out stays below 30000, so at least 8 bytes of
      // the data are lacking.
      EXPECT_LT(out.size(), data.size());
    }
  }
  // Block headers that describe no code: a count of lengths beyond the
  // table, and lengths that over-fill the code.
  for (const Bytes& bad :
       {Bytes{0x00, 0x10, 0xFF, 0xFF, 0xFF}, Bytes{0x00, 0x10, 0x28, 0x00, 0x00, 0x00}}) {
    // Both headers must fail before the first byte comes out, as the bare mark shows. In the first
    // one, 0x00 0x10 announces 16 codes and the next five bits, all set, a count of 31 lengths.
    auto decoder = LzhDecoder::create(ByteInput{bad}, LZH_LH5, 100);
    EXPECT_EQ(drain(*decoder, 100), "<error>");
  }
}

// ---- the compressors of the tests, checked by installed tools

class ToolCheck : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(ToolCheck, UnzipRestoresImplodedMembers) {
  // A missing tool skips the test instead of failing it, so the suite also passes on machines
  // without unzip.
  if (!test::have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const Bytes data = test::sample_data(60000, 11);
  for (const ImplodeVariant& v : kVariants) {
    SCOPED_TRACE(v.label);
    // The flags go into the member, so that the archive header names the same variant as the
    // packed data; unzip picks its trees and window from that header.
    test::ZipMember m{"song.mid", data, test::ZIP_IMPLODE, v.literal_tree, v.window_8k};
    const std::string path = dir.file("implode.zip", test::text_of(test::zip_archive({m})));
    EXPECT_EQ(test::run_output("unzip -p '" + path + "' song.mid 2>/dev/null"),
              test::text_of(data));
  }
}

TEST_F(ToolCheck, LhaRestoresEveryMethodAndLevel) {
  if (!test::have_tool("lha")) GTEST_SKIP() << "lha is not installed";
  const Bytes data = test::sample_data(60000, 13);
  // Stored methods are included here, unlike in the decoder tests, because this also checks the
  // headers written around the data, at three levels for eight methods.
  for (const char* method :
       {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lzs-", "-lz5-", "-lz4-"}) {
    for (int level : {0, 1, 2}) {
      SCOPED_TRACE(std::string(method) + " level " + std::to_string(level));
      test::LzhMember m;
      m.name = "song.mid";
      m.data = data;
      m.method = method;
      m.level = level;
      const std::string path = dir.file("songs.lzh", test::text_of(test::lzh_archive({m})));
      EXPECT_EQ(test::run_output("lha pq '" + path + "' song.mid 2>/dev/null"),
                test::text_of(data));
    }
  }
}

}  // namespace
}  // namespace ondalyre
