/*
 * Tries the WAVE, AIFF and Sun audio headers in turn: the first two walk the file's chunks, the
 * third reads fixed header fields. Each parser works out an encoding name and hands the sample
 * bytes to parse_raw_audio, which also serves headerless data. The result is interleaved floats,
 * from which channel() picks one channel. rms, peak and zero_crossing_frequency clamp the end of
 * their range to the buffer, so a window may run past it.
 */
#include "support/audio_file_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"

namespace ondalyre::test {

namespace {

// The 80-bit IEEE extended rate of an AIFF COMM chunk.
double extended_to_double(const uint8_t* p) {
  // Sign and 15-bit exponent (bias 16383) come first, then a 64-bit mantissa with an explicit
  // integer bit, hence the further 63. For 44100 Hz the exponent is 0x400E and the mantissa 0xAC44
  // shifted left by 48; 16398 - 16383 - 63 = -48 undoes that shift.
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | p[2 + i];
  if (exponent == 0 && mantissa == 0) return 0;
  double v = std::ldexp(double(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -v : v;
}

std::optional<AudioData> parse_wave(const std::vector<uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
    return std::nullopt;
  size_t pos = 12;
  int format = 0, channels = 0, rate = 0, bits = 0;
  while (pos + 8 <= b.size()) {
    uint32_t size = load_le32(&b[pos + 4]);
    const uint8_t* body = &b[pos + 8];
    size_t avail = b.size() - pos - 8;
    // Must come before the data chunk, which is decoded with the values known at that point.
    if (!std::memcmp(&b[pos], "fmt ", 4) && avail >= 16) {
      format = load_le16(body);
      channels = load_le16(body + 2);
      rate = int(load_le32(body + 4));
      bits = load_le16(body + 14);
    } else if (!std::memcmp(&b[pos], "data", 4)) {
      // The declared size is cut to the bytes present, so a truncated file still yields its
      // samples.
      std::vector<uint8_t> data(body, body + std::min<size_t>(size, avail));
      std::string enc = format == 7 ? "ulaw" : format == 6 ? "alaw" : bits == 8 ? "u8" : "s16le";
      AudioData a = parse_raw_audio(data, rate, channels, enc);
      return a;
    }
    // Chunks are padded to even length and the pad byte is not counted in the size: a 5-byte body
    // advances by 14.
    pos += 8 + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<AudioData> parse_aiff(const std::vector<uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) || std::memcmp(b.data() + 8, "AIFF", 4))
    return std::nullopt;
  size_t pos = 12;
  int channels = 0, bits = 0;
  double rate = 0;
  while (pos + 8 <= b.size()) {
    uint32_t size = load_be32(&b[pos + 4]);
    const uint8_t* body = &b[pos + 8];
    size_t avail = b.size() - pos - 8;
    if (!std::memcmp(&b[pos], "COMM", 4) && avail >= 18) {
      channels = load_be16(body);
      bits = load_be16(body + 6);
      rate = extended_to_double(body + 8);
    } else if (!std::memcmp(&b[pos], "SSND", 4) && avail >= 8) {
      uint32_t offset = load_be32(body);
      // The SSND body opens with two 4-byte fields, offset and block size; samples start after
      // them and after offset further bytes.
      size_t start = 8 + offset;
      size_t len =
          std::min<size_t>(size >= start ? size - start : 0, avail >= start ? avail - start : 0);
      std::vector<uint8_t> data(body + start, body + start + len);
      return parse_raw_audio(data, int(rate), channels, bits == 8 ? "s8" : "s16be");
    }
    pos += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// The header's data size at byte 8 is not consulted: everything from the offset to the end of the
// buffer is sample data. Encodings other than the four named here give nullopt.
std::optional<AudioData> parse_au(const std::vector<uint8_t>& b) {
  if (b.size() < 24 || std::memcmp(b.data(), ".snd", 4)) return std::nullopt;
  uint32_t offset = load_be32(&b[4]);
  uint32_t encoding = load_be32(&b[12]);
  int rate = int(load_be32(&b[16]));
  int channels = int(load_be32(&b[20]));
  if (offset > b.size()) return std::nullopt;
  std::string enc = encoding == 1    ? "ulaw"
                    : encoding == 2  ? "s8"
                    : encoding == 3  ? "s16be"
                    : encoding == 27 ? "alaw"
                                     : "";
  if (enc.empty()) return std::nullopt;
  std::vector<uint8_t> data(b.begin() + offset, b.end());
  return parse_raw_audio(data, rate, channels, enc);
}

}  // namespace

std::vector<float> AudioData::channel(int index) const {
  std::vector<float> out;
  if (channels <= 0) return out;
  out.reserve(samples.size() / channels);
  for (size_t i = size_t(index); i < samples.size(); i += size_t(channels))
    out.push_back(samples[i]);
  return out;
}

// An empty file gives an empty vector; nullopt means that it could not be opened.
std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

std::optional<AudioData> parse_audio_file(const std::vector<uint8_t>& bytes) {
  if (auto a = parse_wave(bytes)) return a;
  if (auto a = parse_aiff(bytes)) return a;
  return parse_au(bytes);
}

// u-law bytes are stored inverted. The bias 0x84 is added before the segment shift and taken off
// after it, so 0xFF gives 0 and 0x00 gives 132 - (252 << 7) = -32124, before scaling.
float decode_ulaw(uint8_t byte) {
  int u = ~byte & 0xFF;
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  int v = (u & 0x80) ? (0x84 - t) : (t - 0x84);
  return float(v) / 32768.0f;
}

// A-law has every other bit inverted, and a set sign bit means positive. Half a step is added to
// land mid-interval: 0xD5 gives 8 and 0x55 gives -8, so no code decodes to exact zero.
float decode_alaw(uint8_t byte) {
  int a = byte ^ 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0)
    t += 8;
  else if (seg == 1)
    t += 0x108;
  else {
    t += 0x108;
    t <<= seg - 1;
  }
  int v = (a & 0x80) ? t : -t;
  return float(v) / 32768.0f;
}

AudioData parse_raw_audio(const std::vector<uint8_t>& b, int rate, int channels,
                          const std::string& enc) {
  AudioData a;
  a.rate = rate;
  a.channels = channels;
  a.encoding = enc;
  // The name alone steers decoding: "16" selects two-byte samples, a "be" ending the byte order
  // and a leading 'u' the unsigned offset.
  bool wide = enc.find("16") != std::string::npos;
  a.bits = wide ? 16 : 8;
  if (wide) {
    bool be = enc.ends_with("be");
    bool is_unsigned = enc[0] == 'u';
    a.samples.reserve(b.size() / 2);
    // A lone last byte is dropped. Dividing by 32768 is exact in a float, so the integer sample
    // can be recovered later.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      uint16_t raw = be ? load_be16(&b[i]) : load_le16(&b[i]);
      int v = is_unsigned ? int(raw) - 32768 : int(int16_t(raw));
      a.samples.push_back(float(v) / 32768.0f);
    }
  } else {
    a.samples.reserve(b.size());
    for (uint8_t x : b) {
      float v;
      if (enc == "ulaw")
        v = decode_ulaw(x);
      else if (enc == "alaw")
        v = decode_alaw(x);
      else if (enc == "u8")
        v = float(int(x) - 128) / 128.0f;
      else
        v = float(int8_t(x)) / 128.0f;
      a.samples.push_back(v);
    }
  }
  return a;
}

double rms(const std::vector<float>& x, size_t begin, size_t end) {
  end = std::min(end, x.size());
  if (begin >= end) return 0;
  double s = 0;
  for (size_t i = begin; i < end; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / double(end - begin));
}

double peak(const std::vector<float>& x, size_t begin, size_t end) {
  end = std::min(end, x.size());
  double p = 0;
  for (size_t i = begin; i < end; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

int64_t first_above(const std::vector<float>& x, float threshold, size_t from) {
  for (size_t i = from; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return int64_t(i);
  return -1;
}

// Counts whole periods between the first and last rising crossing, so partial periods at the edges
// do not matter. Crossings at 80, 160 and 240 at 8000 Hz give 2 * 8000 / 160 = 100 Hz. Fewer than
// two crossings span no period and give 0.
double zero_crossing_frequency(const std::vector<float>& x, size_t begin, size_t end, int rate) {
  end = std::min(end, x.size());
  int64_t first = -1, last = -1;
  int count = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (first < 0) first = int64_t(i);
      last = int64_t(i);
      ++count;
    }
  }
  if (count < 2) return 0;
  return double(count - 1) * rate / double(last - first);
}

}  // namespace ondalyre::test
