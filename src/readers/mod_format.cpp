// Decoding the MOD header and pattern cells, and periods to notes.

#include "readers/mod_format.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"

namespace ondalyre {

namespace {

// Decodes the fixed-size header of a module, its four-byte pattern cells and the periods in them.
// The format id is checked first, because it gives the channel count on which the size of a
// pattern depends; an unknown id leaves the rest of the module unfilled. Cell decoding and period
// lookup keep no state and can be called in any order.
struct FormatId {
  char id[5];
  int channels;
};

constexpr FormatId kFormatIds[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8},  {"4CHN", 4},  {"6CHN", 6},
    {"8CHN", 8}, {"CD81", 8}, {"OKTA", 8}, {"16CN", 16}, {"32CN", 32}, {"    ", 4},
};

constexpr size_t kTitleSize = 20;
constexpr size_t kSampleHeaderSize = 30;
constexpr size_t kSampleNameSize = 22;
constexpr size_t kSongLengthAt = 950;
constexpr size_t kOrderAt = 952;
constexpr size_t kIdAt = 1080;

// Fields that fill their whole width have no NUL, so the search stops at the field's end.
std::string text_of(const uint8_t* p, size_t n) {
  const auto* end = std::find(p, p + n, uint8_t{0});
  return std::string(p, end);
}

}  // namespace

const std::array<int, MOD_PERIOD_COUNT> kModPeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56,
};

int mod_channels_for_id(const uint8_t id[4]) {
  for (const FormatId& f : kFormatIds) {
    if (std::memcmp(f.id, id, 4) == 0) return f.channels;
  }
  return 0;
}

bool parse_mod_header(const uint8_t (&header)[MOD_HEADER_SIZE], ModModule* module) {
  module->channels = mod_channels_for_id(header + kIdAt);
  if (module->channels == 0) return false;
  module->title = text_of(header, kTitleSize);
  for (int i = 0; i < MOD_SAMPLES; ++i) {
    const uint8_t* h = header + kTitleSize + i * kSampleHeaderSize;
    ModSampleHeader& s = module->samples[i];
    s.name = text_of(h, kSampleNameSize);
    s.length = load_be16(h + 22) * 2;
    const int tune = h[24] & 0x0F;
    // The nibble is a signed 4-bit number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    s.finetune = tune >= 8 ? tune - 16 : tune;
    s.volume = std::min<int>(h[25], 64);
    s.loop_start = load_be16(h + 26) * 2;
    s.loop_length = load_be16(h + 28) * 2;
  }
  // The byte can hold up to 255; the limit keeps positions inside the order table.
  module->song_length = std::min<int>(header[kSongLengthAt], MOD_ORDER_SIZE);
  std::memcpy(module->order.data(), header + kOrderAt, MOD_ORDER_SIZE);
  module->pattern_count = *std::max_element(module->order.begin(), module->order.end()) + 1;
  return true;
}

ModCell decode_mod_cell(const uint8_t* b) {
  ModCell c;
  // The sample number is split over two bytes: 11 AC 2C 20 is sample 0x12, period 0x1AC (428),
  // effect 0xC, parameter 0x20.
  c.sample = (b[0] & 0xF0) | (b[2] >> 4);
  c.period = ((b[0] & 0x0F) << 8) | b[1];
  c.effect = b[2] & 0x0F;
  c.parameter = b[3];
  return c;
}

ModPitch mod_period_pitch(int period) {
  ModPitch p;
  if (period < kModPeriods.back() || period > kModPeriods.front()) return p;
  // The last entry not below the period; the next one is below it.
  int i = 0;
  while (i + 1 < MOD_PERIOD_COUNT && kModPeriods[i + 1] >= period) ++i;
  p.note = MOD_FIRST_NOTE + i;
  const int entry = kModPeriods[i];
  // Period 440 lies between 453 and 428: 13 * 256 / 25 gives fraction 133 above note 59. The range
  // check above ensures that a next entry exists whenever the period is not an exact match.
  if (entry != period) p.fraction = (entry - period) * 256 / (entry - kModPeriods[i + 1]);
  return p;
}

}  // namespace ondalyre
