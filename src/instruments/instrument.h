#pragma once
// The records through which the engine plays sampled sound, and the bank
// records that say which instrument answers a program or a drum note.
//
// Units: sample positions are fixed point with 12 fraction bits (index * 4096
// + fraction); frequencies are in thousandths of a hertz; envelope levels are
// shifted left by 22; envelope rates are already in engine units.
//
// Positions are held in 64 bits: a sample longer than 2^19 frames (1 MiB of
// 16-bit data) has a 20.12 end beyond 2^31, and long samples must still load.
// Code that walks a sample must keep its own position at least as wide, or
// clamp to INT32_MAX before narrowing.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "instruments/sample_store.h"

namespace ondalyre {

constexpr int FRACTION_BITS = 12;

// Sample mode bits, as in a GUS patch.
enum : uint8_t {
  MODES_16BIT = 0x01,     // 16-bit data in the file
  MODES_UNSIGNED = 0x02,  // unsigned data in the file
  MODES_LOOPING = 0x04,
  MODES_PINGPONG = 0x08,  // bidirectional loop
  MODES_REVERSE = 0x10,
  MODES_SUSTAIN = 0x20,  // hold at the sustain stage while the key is down
  MODES_ENVELOPE = 0x40,
  MODES_UNUSED = 0x80,  // left as read
};

// Instrument kinds.
enum : int32_t {
  INSTRUMENT_PATCH = 0,      // built from a GUS patch file, owned by the cache
  INSTRUMENT_SOUNDFONT = 1,  // built from a SoundFont, owned by its bank slot
};

constexpr int ENVELOPE_STAGES = 6;

// The engine plays an envelope level L (<< 22) at the gain
// 2^(ENVELOPE_OCTAVES * (i - 127) / 127) with i = L >> 23 (0..127): its 255
// level steps span ENVELOPE_OCTAVES octaves of amplitude (about 36 dB).
constexpr double ENVELOPE_OCTAVES = 6.0;

struct Sample {
  int64_t loop_start = 0;      // 20.12
  int64_t loop_end = 0;        // 20.12
  int64_t data_end = 0;        // 20.12
  int32_t sample_rate = 0;     // Hz
  int32_t low_frequency = 0;   // 1/1000 Hz
  int32_t high_frequency = 0;  // 1/1000 Hz
  int32_t root_frequency = 0;  // 1/1000 Hz
  int8_t pan = 0;              // 0 left .. 127 right
  int8_t fixed_note = 0;       // 0: follows the played note
  int32_t stage_rate[ENVELOPE_STAGES] = {};
  int32_t stage_level[ENVELOPE_STAGES] = {};  // level << 22
  double volume = 0.0;
  int16_t* data = nullptr;  // signed 16-bit data
  int32_t tremolo_sweep_step = 0;
  int32_t tremolo_phase_step = 0;
  int32_t vibrato_sweep_step = 0;
  int32_t vibrato_ctl_ratio = 0;
  uint8_t tremolo_depth = 0;
  uint8_t vibrato_depth = 0;
  uint8_t mode_flags = 0;
  uint8_t low_velocity = 0;
  uint8_t high_velocity = 127;
  // The sustain level lies below the envelope's range: the envelope goes on
  // from the end of its decay into its release stages (and ends) even while
  // the key or the pedal holds the note.
  bool silent_sustain = false;

  // The buffer `data` points into; shared with every other sample of the
  // same data, which lives as long as one of them.
  SampleDataPtr data_ref;
  // Number of 16-bit values `data` points at (the whole buffer).
  size_t data_length = 0;
};

// Values of the sample's data that playing uses: all it holds, but at most
// 2^40, which keeps every position sum (in 1/4096 steps) far from overflow.
inline int64_t usable_values(const Sample& s) {
  return static_cast<int64_t>(std::min<size_t>(s.data_length, size_t{1} << 40));
}

// Input values per output value for the sample sounding at `frequency`
// (1/1000 Hz) on output at `rate` Hz; 0 when the record gives no ratio.
inline double sample_pitch_ratio(const Sample& s, double frequency, int rate) {
  if (s.sample_rate <= 0 || s.root_frequency <= 0 || rate <= 0) return 0.0;
  return static_cast<double>(s.sample_rate) * frequency /
         (static_cast<double>(s.root_frequency) * rate);
}

// Gives the sample a buffer of `count` values of its own, not in the sample
// store (data, data_ref and data_length all set), for the caller to fill:
// the values are not set. Running out of memory ends the program through
// the allocation services.
void allocate_sample_data(Sample& sample, size_t count);
// Makes the sample use `data` (data, data_ref and data_length set).
void attach_sample_data(Sample& sample, SampleDataPtr data);
// Makes the sample use `other`'s data.
void share_sample_data(Sample& sample, const Sample& other);

struct Instrument {
  int32_t type = INSTRUMENT_PATCH;
  int32_t sample_count = 0;
  std::vector<Sample> samples;  // sample_count entries
};

// A new instrument with `count` zeroed samples.
std::unique_ptr<Instrument> make_instrument(int32_t type, int32_t count);
// Frees the record and its samples; each sample drops its data reference.
void release_instrument(Instrument* instrument);

// The marker in a bank slot meaning "needed, load it".
// It is never dereferenced, only compared.
inline Instrument* const INSTRUMENT_PENDING =
    reinterpret_cast<Instrument*>(~static_cast<uintptr_t>(0));  // NOLINT(performance-no-int-to-ptr)

// True when the slot holds a real instrument (neither none nor pending).
inline bool is_loaded(const Instrument* instrument) {
  return instrument != nullptr && instrument != INSTRUMENT_PENDING;
}

// One program of a tone bank or one note of a drum set.
struct BankSlot {
  std::string name;     // patch name; empty = none
  std::string comment;  // empty = none
  // Not owned: patch instruments belong to the cache, SoundFont instruments
  // are released by unload_instruments. None, INSTRUMENT_PENDING or real.
  Instrument* instrument = nullptr;
  int8_t note = -1;
  int8_t pan = -1;
  int8_t strip_loop = -1;      // -1 unset, 0 keep, 1 strip
  int8_t strip_envelope = -1;  // -1 unset, 0 keep, 1 strip
  int8_t strip_tail = -1;      // -1 unset, 0 keep, 1 strip
  int8_t timeout = 0;          // seconds; > 0 ends a held voice that long after
  int16_t amp = -1;            // percent; -1 = normalise to the peak
};

// A set of notes (one bit per note) in a list of alternate assignments.
struct AlternateAssign {
  uint32_t bits[4] = {};
  std::unique_ptr<AlternateAssign> next;

  AlternateAssign() = default;
  AlternateAssign(const AlternateAssign&) = delete;
  AlternateAssign& operator=(const AlternateAssign&) = delete;
  // Unlinks the rest of the list one node at a time (no deep recursion).
  ~AlternateAssign() {
    while (next) next = std::move(next->next);
  }

  bool contains(int note) const {
    return note >= 0 && note < 128 && ((bits[note >> 5] >> (note & 31)) & 1u);
  }
  void set(int note) { bits[note >> 5] |= 1u << (note & 31); }
};

struct ToneBank {
  BankSlot tone[128];
  std::unique_ptr<AlternateAssign> alternate_assign;
};

}  // namespace ondalyre
