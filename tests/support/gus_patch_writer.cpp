// GUS patch files for fixtures.

#include "support/gus_patch_writer.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/byte_order.h"

namespace ondalyre::test {

namespace {

// Overwrites bytes in place and does not grow the vector, so the caller must have resized it
// first.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) { store_le16(out.data() + at, v); }
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { store_le32(out.data() + at, v); }

// Appends one 96-byte sample header and then its data. All field offsets are relative to base,
// since earlier headers and samples already fill the vector.
void append_sample(std::vector<uint8_t>& out, const GusSampleSpec& s) {
  const size_t base = out.size();
  out.resize(base + 96, 0);
  // At most seven characters, because byte 7 holds the loop fractions.
  for (size_t i = 0; i < 7 && i < s.wave_name.size(); ++i) {
    out[base + i] = static_cast<uint8_t>(s.wave_name[i]);
  }
  const uint32_t bytes_per_frame = s.sixteen_bit ? 2 : 1;
  const uint32_t data_bytes = static_cast<uint32_t>(s.values.size()) * bytes_per_frame;
  out[base + 7] = s.loop_fractions;
  put32(out, base + 8, s.data_length_bytes.value_or(data_bytes));
  // Loop points are stored in bytes: frame 100 becomes 200 for 16-bit data and stays 100 for
  // 8-bit. An override is written unscaled.
  put32(out, base + 12, s.loop_start_bytes.value_or(s.loop_start * bytes_per_frame));
  put32(out, base + 16, s.loop_end_bytes.value_or(s.loop_end * bytes_per_frame));
  put16(out, base + 20, s.sample_rate);
  put32(out, base + 22, s.low_frequency);
  put32(out, base + 26, s.high_frequency);
  put32(out, base + 30, s.root_frequency);
  put16(out, base + 34, 512);  // tune
  out[base + 36] = s.panning;
  for (int i = 0; i < 6; ++i) {
    out[base + 37 + i] = s.envelope_rates[i];
    out[base + 43 + i] = s.envelope_offsets[i];
  }
  out[base + 49] = s.tremolo_sweep;
  out[base + 50] = s.tremolo_rate;
  out[base + 51] = s.tremolo_depth;
  out[base + 52] = s.vibrato_sweep;
  out[base + 53] = s.vibrato_rate;
  out[base + 54] = s.vibrato_depth;
  // The flags only add bits to extra_modes. A 16-bit, looping sample with sustain and envelope
  // gets 0x01 | 0x04 | 0x20 | 0x40 = 0x65.
  uint8_t modes = s.extra_modes;
  if (s.sixteen_bit) modes |= 0x01;
  if (s.unsigned_data) modes |= 0x02;
  if (s.looping) modes |= 0x04;
  if (s.pingpong) modes |= 0x08;
  if (s.reversed) modes |= 0x10;
  if (s.sustain) modes |= 0x20;
  if (s.envelope) modes |= 0x40;
  out[base + 55] = modes;
  // 40 bytes: scale frequency, scale factor, reserved (zeros).

  for (int16_t v : s.values) {
    uint16_t u = static_cast<uint16_t>(v);
    // Flipping the top bit moves signed values to unsigned ones: -32768 becomes 0 and 0 becomes
    // 0x8000. It is done before the split, so it also holds for the 8-bit case, which keeps only
    // the high byte.
    if (s.unsigned_data) u ^= 0x8000;
    if (s.sixteen_bit) {
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    } else {
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
}

}  // namespace

// Lays out 239 bytes of file, instrument and layer headers and then lets append_sample add each
// sample in order. Fields that are not set stay zero from the resize.
std::vector<uint8_t> write_gus_patch(const GusPatchSpec& spec) {
  std::vector<uint8_t> out;
  if (spec.macbinary) {
    out.resize(128, 0);
    const char* name = "patch";
    out[1] = 5;
    for (int i = 0; i < 5; ++i) out[2 + i] = static_cast<uint8_t>(name[i]);
  }
  // Either 0 or 128; every header offset below counts from here, so the prefix shifts the whole
  // patch.
  const size_t h = out.size();
  out.resize(h + 239, 0);
  // Magic and id are cut to 11 and 9 characters, which leaves the zero byte after each in place.
  for (size_t i = 0; i < 11 && i < spec.magic.size(); ++i) out[h + i] = spec.magic[i];
  for (size_t i = 0; i < 9 && i < spec.id.size(); ++i) out[h + 12 + i] = spec.id[i];
  const char* description = "Made by the fixture writer";
  for (size_t i = 0; description[i] != '\0'; ++i) out[h + 22 + i] = description[i];
  out[h + 82] = spec.instruments;
  out[h + 83] = 14;  // voices
  out[h + 84] = 2;   // channels
  // An override changes both stored counts but not the number of samples appended, so header and
  // contents can be made to disagree.
  const uint8_t count = spec.sample_count.value_or(static_cast<uint8_t>(spec.samples.size()));
  put16(out, h + 85, count);
  put16(out, h + 87, 127);  // master volume
  put16(out, h + 129, 0);   // instrument id
  for (int i = 0; i < 6; ++i) out[h + 131 + i] = static_cast<uint8_t>("wave01"[i]);
  out[h + 151] = spec.layers;
  out[h + 198] = count;
  for (const GusSampleSpec& s : spec.samples) append_sample(out, s);
  return out;
}

bool write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

bool write_gus_patch_file(const std::string& path, const GusPatchSpec& spec) {
  return write_bytes_file(path, write_gus_patch(spec));
}

// A whole number of cycles makes the buffer's end join its start without a step. The amplitude
// must fit 16 bits, as nothing clamps it.
std::vector<int16_t> sine_wave(size_t frames, double cycles, int amplitude) {
  std::vector<int16_t> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    double phase =
        2.0 * std::numbers::pi * cycles * static_cast<double>(i) / static_cast<double>(frames);
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
  }
  return out;
}

// Period 4 gives -32768, -16385, -1, 16383 and then starts again; the top of the range is
// approached but not reached. A zero period gives silence instead of a division by zero.
std::vector<int16_t> saw_wave(size_t frames, size_t period) {
  std::vector<int16_t> out(frames);
  if (period == 0) return out;
  for (size_t i = 0; i < frames; ++i) {
    out[i] = static_cast<int16_t>(-32768 + static_cast<long>((i % period) * 65535 / period));
  }
  return out;
}

GusPatchSpec simple_patch(std::vector<int16_t> values) {
  GusPatchSpec spec;
  GusSampleSpec sample;
  sample.values = std::move(values);
  spec.samples.push_back(std::move(sample));
  return spec;
}

}  // namespace ondalyre::test
