// load_patch_file: reads a GUS patch into an Instrument, converting its
// parameters into engine units, and keeps it in the instrument cache.
//
// Every size the file states is checked against the bytes it really delivers:
// sample data is read in bounded chunks, so a lying length costs no more
// memory than the file holds, and a short file fails with its message.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/settings.h"
#include "instruments/antialiasing.h"
#include "instruments/instrument_cache.h"
#include "instruments/instrument_loader.h"
#include "instruments/patch_conversions.h"
#include "instruments/patch_settings.h"
#include "instruments/pre_resample.h"
#include "instruments/sample_store.h"
#include "output/ctl_interface.h"
#include "streams/file_open.h"
#include "streams/url_stream.h"

namespace ondalyre {

namespace {

constexpr int kHeaderSize = 239;
constexpr int kMacBinarySkip = 127;
constexpr int kSampleHeaderSize = 96;
constexpr size_t kNameLimit = 1024;
constexpr size_t kReadChunk = 1 << 16;
const char* const kPatchSuffixes[] = {".pat"};

// Reads up to n bytes; the count read (short only at the end or on error).
size_t read_bytes(UrlStream* stream, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    size_t want = std::min(n - done, size_t{1} << 30);
    int got = stream_read(stream, out + done, static_cast<int>(want));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool valid_magic(const uint8_t* header) {
  static const char kMagic110[22] = "GF1PATCH110\0ID#000002";
  static const char kMagic100[22] = "GF1PATCH100\0ID#000002";
  return std::memcmp(header, kMagic110, 22) == 0 || std::memcmp(header, kMagic100, 22) == 0;
}

OpenedFilePtr open_patch(const std::string& name) {
  if (OpenedFilePtr file = open_file(name.c_str(), true, 1)) return file;
  for (const char* suffix : kPatchSuffixes) {
    if (name.size() + std::strlen(suffix) >= kNameLimit) continue;
    std::string with_suffix = name + suffix;
    if (OpenedFilePtr file = open_file(with_suffix.c_str(), true, 1)) return file;
  }
  return nullptr;
}

// The parts of a sample header that the loader keeps.
struct SampleHeader {
  uint8_t fractions;
  uint32_t length;
  uint32_t loop_start;
  uint32_t loop_end;
  uint16_t rate;
  int32_t low_frequency;
  int32_t high_frequency;
  int32_t root_frequency;
  uint8_t panning;
  uint8_t envelope_rate[6];
  uint8_t envelope_offset[6];
  uint8_t tremolo_sweep, tremolo_rate, tremolo_depth;
  uint8_t vibrato_sweep, vibrato_rate, vibrato_depth;
  uint8_t modes;
};

SampleHeader parse_sample_header(const uint8_t* b) {
  SampleHeader h{};
  h.fractions = b[7];
  h.length = load_le32(b + 8);
  h.loop_start = load_le32(b + 12);
  h.loop_end = load_le32(b + 16);
  h.rate = load_le16(b + 20);
  h.low_frequency = static_cast<int32_t>(load_le32(b + 22));
  h.high_frequency = static_cast<int32_t>(load_le32(b + 26));
  h.root_frequency = static_cast<int32_t>(load_le32(b + 30));
  h.panning = b[36];
  std::memcpy(h.envelope_rate, b + 37, 6);
  std::memcpy(h.envelope_offset, b + 43, 6);
  h.tremolo_sweep = b[49];
  h.tremolo_rate = b[50];
  h.tremolo_depth = b[51];
  h.vibrato_sweep = b[52];
  h.vibrato_rate = b[53];
  h.vibrato_depth = b[54];
  h.modes = b[55];
  return h;
}

// Mode bits after the strip rules of the load parameters.
uint8_t apply_strip_rules(const SampleHeader& h, uint8_t modes, const PatchLoadParameters& p) {
  if (modes & MODES_LOOPING) modes |= MODES_SUSTAIN;
  constexpr uint8_t kLoopBits = MODES_LOOPING | MODES_PINGPONG | MODES_REVERSE;
  if (p.strip_loop == 1 && (modes & (kLoopBits | MODES_SUSTAIN))) {
    message(MSG_INFO, LEVEL_DEBUG, " - Removing loop and/or sustain");
    modes &= static_cast<uint8_t>(~(kLoopBits | MODES_SUSTAIN));
  }
  if (p.strip_envelope == 1) {
    if (modes & MODES_ENVELOPE) message(MSG_INFO, LEVEL_DEBUG, " - Removing envelope");
    modes &= static_cast<uint8_t>(~MODES_ENVELOPE);
  } else if (p.strip_envelope != 0) {
    if (modes & kLoopBits) {
      bool all_fast =
          std::all_of(h.envelope_rate, h.envelope_rate + 6, [](uint8_t r) { return r == 63; });
      if (all_fast || h.envelope_offset[5] > 99) {
        modes &= static_cast<uint8_t>(~MODES_ENVELOPE);
        message(MSG_INFO, LEVEL_DEBUG, " - Weirdness, removing envelope");
      } else if (!(modes & MODES_SUSTAIN)) {
        modes &= static_cast<uint8_t>(~MODES_ENVELOPE);
        message(MSG_INFO, LEVEL_DEBUG, " - No sustain, removing envelope");
      }
    } else {
      modes &= static_cast<uint8_t>(~(MODES_SUSTAIN | MODES_ENVELOPE));
      message(MSG_INFO, LEVEL_DEBUG, " - No loop, removing sustain and envelope");
    }
  }
  return modes;
}

// Reads `length` bytes of sample data; empty when the file holds fewer (the
// count actually read goes to *got). Memory grows only with bytes delivered.
bool read_sample_bytes(UrlStream* stream, uint32_t length, std::vector<uint8_t>& out, size_t* got) {
  out.clear();
  size_t total = 0;
  while (total < length) {
    size_t want = std::min<size_t>(kReadChunk, length - total);
    out.resize(total + want);
    size_t n = read_bytes(stream, out.data() + total, want);
    total += n;
    if (n < want) break;
  }
  out.resize(total);
  *got = total;
  return total == length;
}

void set_pitch_fields(const SampleHeader& h, Sample& sample) {
  sample.low_velocity = 0;
  sample.high_velocity = 127;
  sample.sample_rate = h.rate;
  sample.low_frequency = h.low_frequency;
  sample.high_frequency = h.high_frequency;
  sample.root_frequency = h.root_frequency;
  message(MSG_INFO, LEVEL_DEBUG, "Rate/Low/Hi/Root = %d/%d/%d/%d", sample.sample_rate,
          sample.low_frequency, sample.high_frequency, sample.root_frequency);
}

void set_tremolo(const SampleHeader& h, const PatchSettings& s, Sample& sample) {
  if (h.tremolo_rate != 0 && h.tremolo_depth != 0) {
    sample.tremolo_sweep_step = tremolo_sweep_from_patch(h.tremolo_sweep, s.rate, s.control_ratio);
    sample.tremolo_phase_step = tremolo_rate_from_patch(h.tremolo_rate, s.rate, s.control_ratio);
    sample.tremolo_depth = h.tremolo_depth;
    message(MSG_INFO, LEVEL_DEBUG, " * tremolo: sweep %d, phase %d, depth %d",
            sample.tremolo_sweep_step, sample.tremolo_phase_step, sample.tremolo_depth);
  } else {
    sample.tremolo_sweep_step = sample.tremolo_phase_step = 0;
    sample.tremolo_depth = 0;
    message(MSG_INFO, LEVEL_DEBUG, " * no tremolo");
  }
}

void set_vibrato(const SampleHeader& h, const PatchSettings& s, Sample& sample) {
  if (h.vibrato_rate != 0 && h.vibrato_depth != 0) {
    sample.vibrato_ctl_ratio = vibrato_rate_from_patch(h.vibrato_rate, s.rate);
    sample.vibrato_sweep_step =
        vibrato_sweep_from_patch(h.vibrato_sweep, sample.vibrato_ctl_ratio, s.rate);
    sample.vibrato_depth = h.vibrato_depth;
    message(MSG_INFO, LEVEL_DEBUG, " * vibrato: sweep %d, ctl %d, depth %d",
            sample.vibrato_sweep_step, sample.vibrato_ctl_ratio, sample.vibrato_depth);
  } else {
    sample.vibrato_ctl_ratio = sample.vibrato_sweep_step = 0;
    sample.vibrato_depth = 0;
    message(MSG_INFO, LEVEL_DEBUG, " * no vibrato");
  }
}

// The six stages, the release ones replaced by a release table row when the
// settings ask for it.
void set_envelope(const SampleHeader& h, const PatchSettings& s, Sample& sample) {
  for (int i = 0; i < ENVELOPE_STAGES; ++i) {
    uint8_t rate = h.envelope_rate[i];
    uint8_t offset = h.envelope_offset[i];
    if (s.modify_release > 0 && i >= 3) {
      const ReleaseRow& row = release_table_row(s.modify_release);
      rate = row.rates[i - 3];
      offset = row.offsets[i - 3];
    }
    sample.stage_rate[i] = envelope_rate_from_patch(rate, s.rate, s.control_ratio, s.fast_decay);
    sample.stage_level[i] = static_cast<int32_t>(offset) << 22;
  }
}

// Lengths and loop points in bytes of 16-bit data.
struct ByteSpan {
  uint64_t length;
  uint64_t loop_start;
  uint64_t loop_end;
};

// Reads the data into the sample as signed 16-bit values and returns the
// header's byte positions scaled to 16-bit data; false (after its message)
// when the file holds less than the header says.
bool read_sample_data(UrlStream* stream, const SampleHeader& h, uint8_t modes, Sample& sample,
                      ByteSpan* span) {
  std::vector<uint8_t> raw;
  size_t got = 0;
  if (!read_sample_bytes(stream, h.length, raw, &got)) {
    message(MSG_ERROR, LEVEL_NORMAL, "Too small this patch length: %d < %d",
            static_cast<int>(std::min<size_t>(got, INT32_MAX)),
            static_cast<int>(std::min<uint32_t>(h.length, INT32_MAX)));
    return false;
  }
  const bool sixteen = (modes & MODES_16BIT) != 0;
  const size_t frames = sixteen ? raw.size() / 2 : raw.size();
  *span = {h.length, h.loop_start, h.loop_end};
  allocate_sample_data(sample, frames);
  int16_t* data = sample.data;
  if (sixteen) {
    for (size_t i = 0; i < frames; ++i) data[i] = static_cast<int16_t>(load_le16(&raw[2 * i]));
  } else {
    for (size_t i = 0; i < frames; ++i) data[i] = static_cast<int16_t>(raw[i] << 8);
    span->length *= 2;
    span->loop_start *= 2;
    span->loop_end *= 2;
  }
  if (modes & MODES_UNSIGNED) {
    for (size_t i = 0; i < frames; ++i) {
      data[i] = static_cast<int16_t>(static_cast<uint16_t>(data[i]) ^ 0x8000u);
    }
  }
  return true;
}

// A loop must lie inside the data; unused loop points are moved inside it
// for whoever reads them. False (after its message) for a bad loop.
bool check_loop(const std::string& name, int index, uint8_t modes, ByteSpan& span) {
  constexpr uint8_t kLoopBits = MODES_LOOPING | MODES_PINGPONG | MODES_REVERSE;
  if (!(modes & kLoopBits)) {
    span.loop_end = std::min(span.loop_end, span.length);
    span.loop_start = std::min(span.loop_start, span.loop_end);
    return true;
  }
  if (span.loop_start <= span.loop_end && span.loop_end <= span.length) return true;
  message(
      MSG_ERROR, LEVEL_NORMAL, "%s: sample %d: loop %llu..%llu lies outside its %llu bytes of data",
      name.c_str(), index, static_cast<unsigned long long>(span.loop_start),
      static_cast<unsigned long long>(span.loop_end), static_cast<unsigned long long>(span.length));
  return false;
}

// A reverse loop becomes a forward loop over the reversed data.
uint8_t reverse_data(const std::string& name, uint8_t modes, Sample& sample, ByteSpan& span) {
  if (!(modes & MODES_REVERSE)) return modes;
  message(MSG_WARNING, LEVEL_NORMAL, "Reverse loop in %s", name.c_str());
  std::reverse(sample.data, sample.data + sample.data_length);
  const uint64_t new_start = span.length - span.loop_end;
  const uint64_t new_end = span.length - span.loop_start;
  span.loop_start = new_start;
  span.loop_end = new_end;
  return static_cast<uint8_t>((modes & ~MODES_REVERSE) | MODES_LOOPING);
}

// The amplification in percent, or (-1) the gain that brings the peak to
// full scale.
void set_volume(const PatchLoadParameters& p, Sample& sample) {
  if (p.amp != -1) {
    sample.volume = p.amp * 0.01;
    return;
  }
  int peak = 0;
  for (size_t i = 0; i < sample.data_length; ++i)
    peak = std::max(peak, sample.data[i] < 0 ? -sample.data[i] : +sample.data[i]);
  // A silent sample has no peak; any finite gain will do.
  sample.volume = peak > 0 ? 32768.0 / peak : 1.0;
  message(MSG_INFO, LEVEL_DEBUG, " * volume comp: %f", sample.volume);
}

// The 20.12 end and loop points, with the header's loop fractions.
void set_positions(const SampleHeader& h, const ByteSpan& span, Sample& sample) {
  sample.data_end = static_cast<int64_t>(span.length / 2) << FRACTION_BITS;
  sample.loop_start =
      (static_cast<int64_t>(span.loop_start / 2) << FRACTION_BITS) | ((h.fractions & 0x0F) << 8);
  sample.loop_end = (static_cast<int64_t>(span.loop_end / 2) << FRACTION_BITS) |
                    (((h.fractions >> 4) & 0x0F) << 8);
}

// Fills the sample from its header; false (after its message) when the
// data cannot be read or does not fit its loop points.
bool load_sample(UrlStream* stream, const std::string& name, const std::string& identity, int index,
                 const PatchLoadParameters& p, const PatchSettings& s, Sample& sample) {
  uint8_t raw_header[kSampleHeaderSize];
  if (read_bytes(stream, raw_header, kSampleHeaderSize) != kSampleHeaderSize) return false;
  const SampleHeader h = parse_sample_header(raw_header);

  set_pitch_fields(h, sample);
  sample.pan = static_cast<int8_t>(p.pan == -1 ? ((h.panning * 8 + 4) & 0x7F) : (p.pan & 0x7F));
  set_tremolo(h, s, sample);
  set_vibrato(h, s, sample);
  message(MSG_INFO, LEVEL_DEBUG, " * mode: 0x%02x", h.modes);
  sample.fixed_note = static_cast<int8_t>(p.note == -1 ? 0 : (p.note & 0x7F));
  uint8_t modes = apply_strip_rules(h, h.modes, p);
  set_envelope(h, s, sample);

  ByteSpan span;
  if (!read_sample_data(stream, h, modes, sample, &span)) return false;
  if (!check_loop(name, index, modes, span)) return false;
  sample.mode_flags = reverse_data(name, modes, sample, span);
  const bool antialiased = s.antialiasing && sample.sample_rate > s.rate;
  if (s.antialiasing)
    antialias(sample.data, static_cast<int64_t>(sample.data_length), sample.sample_rate, s.rate);
  // The same patch loaded with other parameters (another pan, note or
  // amplification) makes the same data: it is held once. A patch's samples
  // are keyed by their place in the file.
  SampleKey key;
  key.file = identity;
  key.offset = index;
  key.size = h.length;
  key.conversion = modes & (MODES_16BIT | MODES_UNSIGNED | MODES_REVERSE);
  if (antialiased) {
    key.filter_rate = sample.sample_rate;
    key.antialias_rate = s.rate;
  }
  attach_sample_data(sample, store_sample_data(key, sample.data_ref));
  set_volume(p, sample);
  set_positions(h, span, sample);

  if (sample.fixed_note != 0 && !(sample.mode_flags & MODES_LOOPING)) {
    pre_resample(sample);
  }
  if (p.strip_tail == 1) {
    message(MSG_INFO, LEVEL_DEBUG, " - Stripping tail");
    sample.data_end = sample.loop_end;
  }
  return true;
}

}  // namespace

Instrument* load_patch_file(const char* name, int pan, int amp, int note, int strip_loop,
                            int strip_envelope, int strip_tail, const char* label) {
  if (name == nullptr || *name == '\0') return nullptr;
  if (label != nullptr) {
    message(MSG_INFO, LEVEL_NOISY, "%s: %s", label, name);
  } else {
    message(MSG_INFO, LEVEL_NOISY, "Loading instrument %s", name);
  }
  const std::string patch_name = name;
  const PatchLoadParameters parameters{pan, amp, note, strip_loop, strip_envelope, strip_tail};
  if (Instrument* cached = cache_find(patch_name, parameters)) {
    message(MSG_INFO, LEVEL_DEBUG, " * Cached");
    return cached;
  }

  OpenedFilePtr file = open_patch(patch_name);
  if (!file) {
    message(MSG_ERROR, LEVEL_NORMAL, "Instrument `%s' can't be found.", name);
    return nullptr;
  }
  UrlStream* stream = file->stream.get();

  uint8_t header[kHeaderSize];
  bool header_ok = read_bytes(stream, header, 1) == 1;
  if (header_ok && header[0] == 0) {
    uint8_t macbinary[kMacBinarySkip];
    header_ok = read_bytes(stream, macbinary, kMacBinarySkip) == kMacBinarySkip &&
                read_bytes(stream, header, 1) == 1;
  }
  header_ok = header_ok && read_bytes(stream, header + 1, kHeaderSize - 1) == kHeaderSize - 1;
  if (!header_ok || !valid_magic(header)) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: not an instrument", name);
    return nullptr;
  }
  if (header[82] != 0 && header[82] != 1) {
    message(MSG_ERROR, LEVEL_NORMAL, "Can't handle patches with %d instruments", header[82]);
    return nullptr;
  }
  if (header[151] != 0 && header[151] != 1) {
    message(MSG_ERROR, LEVEL_NORMAL, "Can't handle instruments with %d layers", header[151]);
    return nullptr;
  }

  const PatchSettings settings_now = current_patch_settings();
  const std::string identity = file_identity(patch_name);
  std::unique_ptr<Instrument> instrument = make_instrument(INSTRUMENT_PATCH, header[198]);
  for (int i = 0; i < instrument->sample_count; ++i) {
    if (!load_sample(stream, patch_name, identity, i, parameters, settings_now,
                     instrument->samples[i])) {
      message(MSG_ERROR, LEVEL_NORMAL, "Error reading sample %d", i);
      return nullptr;  // the instrument and the data read so far go with it
    }
  }
  close_file(std::move(file));
  return cache_insert(patch_name, parameters, std::move(instrument));
}

}  // namespace ondalyre
