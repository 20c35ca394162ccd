#pragma once
// The engine's data model: units and fixed sizes, the song state, the 32
// channel records, the 256 voice records and the mixing buffer. All of it is
// the state of the song a synthesizer plays and lives in its `engine()`; it
// belongs to the thread that plays the song and is never locked.
// `reset_engine_state()` puts everything back to the state of a freshly
// made synthesizer.
//
// Units: sample positions and resampling steps are 20.12 fixed point (4096 =
// one source sample); frequencies are in thousandths of a hertz; engine time
// counts output samples (frames); envelope levels are shifted left by 22; a
// 16-bit full-scale sample is 1 << 13 in the mixing buffer.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "core/synth.h"
#include "instruments/instrument.h"
#include "output/output_rate.h"
#include "readers/midi_event.h"

namespace ondalyre {

struct Sample;
struct AlternateAssign;
// A (sample, note) pair of the pre-resampling cache, with its entry.
struct CacheNode;

// ---- Fixed sizes -----------------------------------------------------------

constexpr int MAX_VOICES = 256;
constexpr int AUDIO_BUFFER_SIZE = 4096;  // frames of the mixing buffer
// FRACTION_BITS (12, the 20.12 positions and steps) comes with the Sample record.
constexpr int32_t FRACTION_MASK = (1 << FRACTION_BITS) - 1;
constexpr int MIX_SHIFT = 13;        // mix value >> 13 = 16-bit sample
constexpr int ENVELOPE_SHIFT = 22;   // envelope levels << 22
constexpr int PARAMETER_COUNT = 24;  // registered + non-registered values
constexpr int VIBRATO_STEP_CACHE_SIZE = 32;
constexpr int REVERB_SCRATCH_VALUES = (1 << 20) / 4;  // 1 MiB of int32
// The render position stops here (event times reach INT32_MAX; positions
// + 1 mark active reverb sends).
constexpr int32_t MAX_SONG_POSITION = INT32_MAX - 1;

// Parameter indices of the values that the engine gives a meaning.
enum : int {
  PARAM_VIBRATO_RATE = 0,
  PARAM_VIBRATO_DEPTH = 1,
  PARAM_VIBRATO_DELAY = 2,
  PARAM_DRUM_PANPOT = 15,
  PARAM_BEND_SENSITIVITY = 19,
  PARAM_FINE_TUNING = 20,
  PARAM_COARSE_TUNING = 21,
  PARAM_NULL_ADDRESS = 22,
  PARAM_RESET = 23,
};

// ---- Voice statuses and pan modes ------------------------------------------

enum : uint8_t {
  VOICE_IDLE = 1,
  VOICE_KEY_DOWN = 2,
  VOICE_PEDAL_HELD = 4,
  VOICE_RELEASING = 8,
  VOICE_CUT = 16,
};

enum : int {
  PAN_BOTH = 0,
  PAN_LEFT = 1,
  PAN_RIGHT = 2,
  PAN_CENTER = 3,
};

inline bool is_sounding(uint8_t status) { return status != VOICE_IDLE; }
inline bool is_held(uint8_t status) {
  return status == VOICE_KEY_DOWN || status == VOICE_PEDAL_HELD;
}

// ---- Records ---------------------------------------------------------------

// Per channel and drum note, made on demand.
struct DrumPart {
  int pan = -1;          // -1 = no override, else 0..127
  int reserved[6] = {};  // always zero
};

// A channel's reverb send.
struct ReverbSend {
  int32_t last_active = 0;  // song_position + 1 of the last block it sounded; 0 idle
  int level = 0;            // the channel's reverb level
  int owner = 0;            // lowest channel with the same level (shared buffer)
};

struct ChannelState {
  uint8_t tone_bank_msb = 0xFF;  // 0xFF = none since the last full reset
  uint8_t tone_bank_lsb = 0xFF;
  uint8_t bank = 0;    // effective tone bank; 0 on a drum channel
  int8_t program = 0;  // program, or drum set on a drum channel
  int8_t main_volume = 90;
  int8_t expression = 127;
  int8_t sustain = 0;
  int8_t pan = -1;  // -1 = not set (the sample's panning applies)
  uint8_t mono = 0;
  uint8_t portamento = 0;
  int8_t modulation_wheel = 0;  // controller value / 4 (0..31)
  uint8_t chorus_level = 0;
  uint8_t special_patch = 0;  // 0 = none
  int8_t key_shift = 0;       // semitones
  int pitchbend = 8192;       // 0..16383
  double pitch_factor = 0.0;  // 0.0 = recompute
  int porta_rate = 0;         // control interval in samples; 0 = off
  int porta_step = 0;
  int portamento_time = 2560;                        // MSB * 128 + LSB
  int last_note_fine = -1;                           // previous note * 256; -1 = none
  std::array<std::unique_ptr<DrumPart>, 128> drums;  // per drum note; null = none
  int vibrato_ratio = 0;
  int vibrato_delay = 0;
  int vibrato_depth = 0;
  std::array<uint8_t, PARAMETER_COUNT> param{};  // by parameter index
  uint8_t rpn_lsb = 0;
  uint8_t rpn_msb = 0;
  uint8_t nrpn_selected = 0;                    // 1 = address set by NRPN, 0 by RPN
  ReverbSend* reverb = nullptr;                 // none until ME_REVERB_EFFECT
  int tone_map = -1;                            // instrument map id for bank/program lookups
  const AlternateAssign* alternates = nullptr;  // drum set's alternate groups
};

// Where a voice reads its sample.
struct VoicePosition {
  int64_t offset = 0;  // 20.12
  int32_t step = 0;    // 20.12; negative while a ping-pong loop runs back
};

// The six-stage volume envelope.
struct VoiceEnvelope {
  int32_t level = 0;  // 30 bits used
  int32_t target = 0;
  int32_t step = 0;   // per control interval; 0 = holding
  int32_t stage = 0;  // 0..5; above 5 finished
};

struct VoiceTremolo {
  int32_t sweep_step = 0;
  int32_t sweep_position = 0;  // 0..65536
  int32_t phase = 0;
  int32_t phase_step = 0;  // 0 = no tremolo
  double gain = 0.0;       // factor of the current phase
};

struct VoiceVibrato {
  std::array<int32_t, VIBRATO_STEP_CACHE_SIZE> step_cache{};  // 0 = not yet
  int32_t sweep_step = 0;
  int32_t sweep_position = 0;  // 0..65536
  int32_t delay = 0;
  int32_t phase = 0;      // 0..63
  int32_t base_rate = 0;  // what every frequency update restores `rate` to
  int32_t rate = 0;       // 0 = no vibrato
  int32_t depth = 0;
  int32_t counter = 0;
};

struct VoicePortamento {
  int32_t rate = 0;  // 0 = no portamento
  int32_t counter = 0;
  int32_t step = 0;
  int32_t bend = 0;  // note * 256 units
};

struct VoiceState {
  // The first four bytes are status, channel, note, velocity (queued voice
  // displays pack them).
  uint8_t status = VOICE_IDLE;
  uint8_t channel = 0;
  uint8_t note = 0;  // after transposition
  uint8_t velocity = 0;
  int note_instance = 0;
  Sample* sample = nullptr;
  int32_t base_frequency = 0;  // mHz, before bend and tuning
  int32_t frequency = 0;       // mHz
  VoicePosition position;
  VoiceEnvelope envelope;
  VoiceTremolo tremolo;
  int32_t mix_left = 0;  // 0..8191
  int32_t mix_right = 0;
  double amp_left = 0.0;  // gains before envelope and tremolo
  double amp_right = 0.0;
  VoiceVibrato vibrato;
  int32_t control_counter = 0;
  int32_t pan = 64;  // 0..127
  int32_t pan_mode = PAN_BOTH;
  int32_t mod_wheel = 0;
  VoicePortamento portamento;
  int32_t start_delay = 0;                 // output samples of silence before sounding
  int32_t hold_until = -1;                 // -1 or 0 = never
  const CacheNode* cache_entry = nullptr;  // the entry `sample` plays by copying
  uint8_t stem = 0;                        // its part of the song, when stems are kept
};

// The song being played.
struct SongState {
  const MidiEvent* event_list = nullptr;  // not owned
  int32_t event_count = 0;
  const MidiEvent* current_event = nullptr;  // null = none
  int32_t song_length = 0;                   // samples; time of ME_EOT
  int32_t song_position = 0;                 // samples rendered so far
  double time_ratio = 1.0;
  int key_offset = 0;
  int voices_in_use = 0;  // one past the highest slot that may be busy
  int notes_cut = 0;
  int notes_lost = 0;
  // Mixed values handed to the output beyond 16-bit full scale, and the
  // largest magnitude seen, since the song began (clipping report).
  int64_t clipped_values = 0;
  int64_t peak_magnitude = 0;
  double gain_overshoot = 1.0;  // largest voice gain asked for over the one applied
  int32_t restart_position = 0;
  bool paused = false;
  bool end_check = false;
  double master_gain = 0.7;  // master_volume / 65535 * amplification / 100
  int master_volume = 0xFFFF;
  bool data_entry_disabled = false;
  bool reading_stdin = false;
  int song_counter = 0;          // songs since the last free_global_blocks
  bool first_song_done = false;  // the run's first play_song_file has begun
  bool repositioned = false;     // set by reposition (the loop must not advance)
};

// The 32-bit mixing buffer: one value per frame (mono) or left, right.
struct MixBuffer {
  std::array<int32_t, size_t{AUDIO_BUFFER_SIZE} * 2> data{};
  int32_t write_frame = 0;  // frame index where render_block writes next
  int32_t buffered = 0;     // frames rendered and not yet output

  int32_t* write_pointer(int channels) {
    return data.data() + static_cast<ptrdiff_t>(write_frame) * channels;
  }
  void empty() {
    write_frame = 0;
    buffered = 0;
  }
};

struct EngineState {
  SongState song;
  std::array<ChannelState, MAX_CHANNELS> channels;
  std::array<VoiceState, MAX_VOICES> voices;
  std::array<ReverbSend, MAX_CHANNELS> reverb_sends;
  MixBuffer mix;
  // 1 MiB, allocated the first time a channel needs a reverb buffer of its own.
  std::vector<int32_t> reverb_scratch;
  // One voice's resampled data for one mixing call.
  std::array<int16_t, AUDIO_BUFFER_SIZE> resample_buffer{};
  // Overlapping-note counters per channel and key (wrap at 256).
  std::array<std::array<uint8_t, 128>, MAX_CHANNELS> note_on_count{};
  std::array<std::array<uint8_t, 128>, MAX_CHANNELS> note_off_count{};
  // Chorus pan counters (0..63), kept for the run.
  std::array<int, MAX_CHANNELS> chorus_pan_counter{};
  // Set while the pre-resampling pass plays the song silently: voice
  // allocation makes no interface calls then.
  bool pre_resampling_pass = false;
};

// The current synthesizer's engine state.
inline EngineState& engine() { return synth_state<EngineState>(); }

// Back to the state of a freshly started program.
void reset_engine_state();

// ---- Helpers on the state ---------------------------------------------------

// Output channels of the selected play mode: 1 (mono) or 2.
int output_channels();

// The time shown for the render position: truncate(song_position / time_ratio).
int32_t shown_song_time();

// An event's sample time: truncate(time * time_ratio + 0.5).
int32_t event_sample_time(const MidiEvent& event);

// The note a voice plays for event key `key` on `channel`: on a melodic channel
// (key + key_offset + key_shift) & 127, on a drum channel the key itself.
int transposed_note(int channel, int key);

// master_volume / 65535 * amplification / 100.
void set_master_gain();

// The channel's DrumPart for `note`, made (pan -1) when missing.
DrumPart& drum_part(int channel, int note);
// Drops every channel's drum parts (end of song, first song of the run).
void clear_drum_parts();

}  // namespace ondalyre
