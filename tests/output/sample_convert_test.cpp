// Conversions of mix values: limits of the 16-bit and 8-bit forms, byte order,
// noise shaping per side, and the G.711 tables.
#include "output/sample_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

constexpr int32_t k2p28 = 1 << 28;

std::vector<int16_t> as_s16(std::vector<int32_t> values, void (*convert)(int32_t*, int32_t)) {
  convert(values.data(), static_cast<int32_t>(values.size()));
  std::vector<int16_t> out(values.size());
  std::memcpy(out.data(), values.data(), out.size() * 2);
  return out;
}

TEST(SampleConvert, SixteenBitLimitsAndForms) {
  struct {
    int32_t x;
    int16_t s16;
  } cases[] = {
      {k2p28, 32767},
      {k2p28 - 1, 32767},
      {INT32_MAX, 32767},
      {-k2p28, -32768},
      {-k2p28 - 1, -32768},
      {INT32_MIN, -32768},
      {8192, 1},
      {8191, 0},
      {-1, -1},
      {-8192, -1},
      {-8193, -2},
      {0, 0},
  };
  // Leading zeros move each case through the eight-value steps and the
  // values left over after them.
  for (size_t lead = 0; lead < 8; ++lead) {
    std::vector<int32_t> in(lead, 0);
    for (const auto& c : cases) in.push_back(c.x);
    std::vector<int16_t> s16 = as_s16(in, to_s16);
    std::vector<int16_t> u16 = as_s16(in, to_u16);
    std::vector<int16_t> s16x = as_s16(in, to_s16_swapped);
    std::vector<int16_t> u16x = as_s16(in, to_u16_swapped);
    for (size_t k = 0; k < std::size(cases); ++k) {
      const size_t i = lead + k;
      SCOPED_TRACE(testing::Message() << in[i] << " at " << i);
      uint16_t s = static_cast<uint16_t>(cases[k].s16);
      uint16_t u = s ^ 0x8000;
      auto swap = [](uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); };
      EXPECT_EQ(s16[i], cases[k].s16);
      EXPECT_EQ(static_cast<uint16_t>(u16[i]), u);
      EXPECT_EQ(static_cast<uint16_t>(s16x[i]), swap(s));
      EXPECT_EQ(static_cast<uint16_t>(u16x[i]), swap(u));
    }
  }
}

std::vector<uint8_t> as_bytes(std::vector<int32_t> values, int channels,
                              void (*convert)(int32_t*, int32_t, int)) {
  convert(values.data(), static_cast<int32_t>(values.size()), channels);
  std::vector<uint8_t> out(values.size());
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

TEST(SampleConvert, EightBitLimits) {
  test::FreshSynth fresh;
  std::vector<int32_t> in = {k2p28, -k2p28, -k2p28 - 1, INT32_MAX, 1 << 21, (1 << 21) - 1, -1, 0};
  std::vector<uint8_t> s8 = as_bytes(in, 2, to_s8);
  std::vector<uint8_t> u8 = as_bytes(in, 2, to_u8);
  const int expected[] = {127, -128, -128, 127, 1, 0, -1, 0};
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(static_cast<int8_t>(s8[i]), expected[i]) << in[i];
    EXPECT_EQ(u8[i], static_cast<uint8_t>(expected[i]) ^ 0x80) << in[i];
  }
}

TEST(SampleConvert, NoiseShapingType1CarriesTheErrorOfTheSameSide) {
  test::FreshSynth fresh;
  settings().noise_shap_type = 1;
  settings().ns_tap = {1, 0, 0, 0};
  // Half an 8-bit step on the left, silence on the right: the left error
  // alternates between half a step and none; the right side stays 0.
  const int32_t half = 1 << 20;
  std::vector<int32_t> in = {half, 0, half, 0, half, 0, half, 0};
  EXPECT_EQ(as_bytes(in, 2, to_s8), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 0}));
  // Mono uses one error history for every value.
  reset_noise_shaping();
  EXPECT_EQ(as_bytes({half, half, half, half}, 1, to_u8),
            (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81}));
  // Errors from clipped values do not overflow.
  reset_noise_shaping();
  settings().noise_shap_type = 4;
  settings().ns_tap = {-4, 6, -4, 1};
  std::vector<uint8_t> clipped =
      as_bytes({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, 1, to_s8);
  EXPECT_EQ(clipped.size(), 6u);
}

// Independent G.711 decoders.
int ulaw_decode(uint8_t code) {
  int u = ~code & 0xFF;
  int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}
int alaw_decode(uint8_t code) {
  int a = code ^ 0x55;
  int seg = (a & 0x70) >> 4;
  int t = (a & 0x0F) << 4;
  if (seg == 0)
    t += 8;
  else
    t = (t + 0x108) << (seg - 1);
  return (a & 0x80) ? t : -t;
}

// Every code decodes to within half its own quantisation interval (plus the
// input's own step) of the value, and codes rise with the value.
void check_companding(const std::array<uint8_t, 16384>& table, int (*decode)(uint8_t),
                      int (*half_interval)(uint8_t)) {
  int previous = -1 << 20;
  for (int k = 8192; k < 8192 + 16384; ++k) {  // ascending values -32768..32764
    int index = k % 16384;
    int v = (index < 8192 ? index : index - 16384) * 4;
    uint8_t code = table[static_cast<size_t>(index)];
    int got = decode(code);
    if (std::abs(v) <= 32124) {  // u-law's largest level; above it both clip
      ASSERT_LE(std::abs(got - v), half_interval(code) + 8) << "value " << v;
    }
    ASSERT_GE(got, previous) << "value " << v;
    previous = got;
  }
}

int ulaw_half_interval(uint8_t code) { return 4 << ((~code & 0x70) >> 4); }
int alaw_half_interval(uint8_t code) {
  int seg = ((code ^ 0x55) & 0x70) >> 4;
  return seg < 2 ? 8 : 8 << (seg - 1);
}

TEST(SampleConvert, UlawTableIsG711) {
  const auto& t = ulaw_table();
  struct {
    int v;
    uint8_t code;
  } points[] = {{0, 0xFF}, {-4, 0x7E}, {32764, 0x80}, {-32768, 0x00}, {128, 0xEF}};
  for (const auto& p : points) EXPECT_EQ(t[static_cast<size_t>((p.v >> 2) & 16383)], p.code) << p.v;
  check_companding(t, ulaw_decode, ulaw_half_interval);
}

TEST(SampleConvert, AlawTableIsG711AndSymmetric) {
  const auto& t = alaw_table();
  // -32 is encoded from the magnitude 32 >> 3 = 4, like +32.
  struct {
    int v;
    uint8_t code;
  } points[] = {{0, 0xD5}, {32, 0xD7}, {-32, 0x57}, {32764, 0xAA}, {-32768, 0x2A}};
  for (const auto& p : points) EXPECT_EQ(t[static_cast<size_t>((p.v >> 2) & 16383)], p.code) << p.v;
  for (int k = 1; k < 8192; ++k)
    ASSERT_EQ(t[static_cast<size_t>(k)] ^ 0x80, t[static_cast<size_t>(16384 - k)])
        << "value " << k * 4;
  check_companding(t, alaw_decode, alaw_half_interval);
}

TEST(SampleConvert, CompandedBytesUseTheClippedSixteenBitValue) {
  std::vector<int32_t> in = {k2p28 * 2, -k2p28 * 2, 0, 128 << 13};
  std::vector<int32_t> copy = in;
  to_ulaw(in.data(), 4);
  to_alaw(copy.data(), 4);
  const uint8_t* u = reinterpret_cast<const uint8_t*>(in.data());
  const uint8_t* a = reinterpret_cast<const uint8_t*>(copy.data());
  EXPECT_EQ((std::vector<uint8_t>(u, u + 4)), (std::vector<uint8_t>{0x80, 0x00, 0xFF, 0xEF}));
  EXPECT_EQ((std::vector<uint8_t>(a, a + 4)),
            (std::vector<uint8_t>{0xAA, 0x2A, 0xD5, alaw_table()[32]}));
}

}  // namespace
}  // namespace ondalyre
