// Pattern conversion: module rows to tick-timed events.

#include "readers/mod_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/note_freq.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/mod_format.h"

namespace ondalyre {

namespace {

// Walks a module's order table row by row and writes the notes, volumes and pitch changes it meets
// as events at a running tick. A row's cells are read first, which updates the channel states and
// starts notes; then the row's ticks pass while slides and vibrato act on those states. Volume,
// pitch and sample offset are remembered as last sent, so an event goes out only when the value
// differs. Jumps and breaks are merely noted during a row and decide the next position once its
// ticks have passed.
constexpr int kPitchRange = 60;   // semitones of the pitch wheel either way
constexpr int kStartSpeed = 6;    // ticks a row
constexpr int kStartTempo = 125;  // beats per minute
constexpr int kMaxBackJumps = 2;
constexpr int kFullVolume = 64;
// A finetune of -8..7 becomes -256..224, from one semitone down to 7/8 of a semitone up.
constexpr int kFinetuneStep = 32;  // 1/8 semitone in 1/256 semitones
constexpr int kNoNote = -1;
// Seconds that one byte of a sample lasts at note 60 (8363 Hz).
constexpr double kSecondsPerByte = 0.00011956826080072602;
constexpr int kTailTicksPerSecond = 100;

enum : int {
  EFFECT_NONE = 0x0,
  EFFECT_TONE_PORTAMENTO = 0x3,
  EFFECT_VIBRATO = 0x4,
  EFFECT_SAMPLE_OFFSET = 0x9,
  EFFECT_VOLUME_SLIDE = 0xA,
  EFFECT_POSITION_JUMP = 0xB,
  EFFECT_SET_VOLUME = 0xC,
  EFFECT_PATTERN_BREAK = 0xD,
  EFFECT_SPEED = 0xF,
};

// What one module channel carries from row to row. At most one note sounds on a channel, and the
// speeds, depth and target of its effects stay until a cell gives new ones.
struct ModChannel {
  int sample = 1;  // matches the ME_SET_PATCH 1 every channel gets at tick 0
  int note = kNoNote;
  // The base for slides and vibrato: tone portamento changes it, vibrato only swings around it.
  int period = 0;
  int effect = EFFECT_NONE;
  int parameter = 0;
  int pitch_sent = 0;  // 1/256 semitones from the sounding note
  int tune = 0;        // the sounding note's finetune, 1/256 semitones
  int volume = kFullVolume;
  int volume_sent = kFullVolume;
  int offset_requested = 0;  // sample start of a note in this cell, bytes
  struct {
    bool active = false;
    int target = 0;
    int speed = 0;
  } portamento;
  struct {
    int speed = 0;
    int depth = 0;
    int position = 0;  // 64 steps a cycle
    // Set while the wheel may be off the channel's period, so that read_cell can put it back when
    // vibrato stops.
    bool bent = false;
  } vibrato;
};

class PatternConverter {
 public:
  explicit PatternConverter(const ModModule& module)
      : module_(module), channels_(static_cast<size_t>(module.channels)) {}

  void run() {
    add_tempo_event(0, 60000000 / kStartTempo);
    for (int j = 0; j < module_.channels; ++j) {
      add(ME_SET_PATCH, j, 1);
      add(ME_PAN, j, (j & 1) ? 127 : 0);
      add(ME_MONO, j, 0);
      // RPN 0 is the pitch bend range. It must be selected before the data entry, which then sets
      // that range to 60 semitones.
      add(ME_RPN_LSB, j, 0);
      add(ME_RPN_MSB, j, 0);
      add(ME_DATA_ENTRY_MSB, j, kPitchRange);
    }
    int start_row = 0;
    position_ = 0;
    while (position_ < module_.song_length && !reader_state().limit_reached) {
      play_position(start_row);
      // A break and a jump can act together: the break gives the row, the jump the position.
      start_row = break_pending_ ? break_row_ : 0;
      position_ = jump_pending_ ? jump_target_ : position_ + 1;
    }
    finish();
  }

 private:
  void add(uint8_t type, int channel, int a, int b = 0) {
    add_channel_event(tick_, channel, type, a, b);
  }

  // A cell's sample number can be as high as 255, so the range is tested before the number indexes
  // the sample array.
  bool sample_present(int n) const {
    return n >= 1 && n <= MOD_SAMPLES && module_.samples[n - 1].length > 0;
  }

  void play_position(int start_row) {
    jump_pending_ = false;
    break_pending_ = false;
    const int pattern = module_.order[position_];
    for (int row = start_row; row < MOD_ROWS && !reader_state().limit_reached; ++row) {
      for (int j = 0; j < module_.channels; ++j) {
        read_cell(j, decode_mod_cell(module_.cell(pattern, row, j)));
        if (jump_pending_ || break_pending_) break;
      }
      // The ticks of a row with a jump or break still pass before the position is left.
      pass_row_ticks();
      if (jump_pending_ || break_pending_) break;
    }
  }

  // Order matters here: the sample sets the default volume, the effect may override it, the volume
  // is sent, and only then does the note start, so the note begins with its own volume and sample
  // offset.
  void read_cell(int j, const ModCell& cell) {
    ModChannel& c = channels_[j];
    int period = cell.period;
    if (cell.sample > 0) {
      if (sample_present(cell.sample)) {
        if (cell.sample != c.sample) {
          c.sample = cell.sample;
          add(ME_SET_PATCH, j, c.sample);
          offset_sent_[c.sample] = 0;  // selecting a patch resets its start
        }
        c.volume = module_.samples[cell.sample - 1].volume;
      } else {
        // A sample without data silences the channel. Clearing the period also keeps the cell from
        // starting a note or giving a portamento target.
        end_note(j);
        period = 0;
      }
    }
    c.effect = cell.effect;
    c.parameter = cell.parameter;
    c.portamento.active = false;
    c.offset_requested = 0;
    apply_row_effect(j, period);
    send_volume(j);
    // With tone portamento active the cell's period is a target to slide to, not a new note.
    if (period != 0 && !c.portamento.active) start_note(j, period);
    if (c.effect != EFFECT_VIBRATO && c.vibrato.bent) {
      c.vibrato.bent = false;
      send_period_pitch(j, c.period);
    }
  }

  void apply_row_effect(int j, int period) {
    ModChannel& c = channels_[j];
    const int x = c.parameter >> 4;
    const int y = c.parameter & 0x0F;
    switch (c.effect) {
      case EFFECT_NONE:
        break;
      case EFFECT_TONE_PORTAMENTO:
        // With nothing sounding there is nothing to slide, so the effect is dropped and the cell's
        // period starts a note in the usual way.
        if (c.note == kNoNote) {
          c.effect = EFFECT_NONE;
          break;
        }
        // A zero parameter keeps the earlier speed, and a cell without a period keeps the earlier
        // target.
        if (c.parameter != 0) c.portamento.speed = c.parameter;
        if (period != 0) c.portamento.target = period;
        c.portamento.active = true;
        break;
      case EFFECT_VIBRATO:
        if (x != 0) c.vibrato.speed = x;
        if (y != 0) c.vibrato.depth = y;
        break;
      case EFFECT_SAMPLE_OFFSET:
        c.offset_requested = c.parameter * 256;
        break;
      case EFFECT_VOLUME_SLIDE:
        c.volume = std::clamp(c.volume + x - y, 0, kFullVolume);
        break;
      case EFFECT_POSITION_JUMP:
        // Each jump to the current or an earlier position is counted. Otherwise the position only
        // rises, so the loop in run must end.
        if (back_jumps_ < kMaxBackJumps && c.parameter < module_.song_length) {
          jump_pending_ = true;
          jump_target_ = c.parameter;
          if (c.parameter <= position_) ++back_jumps_;
        }
        break;
      case EFFECT_SET_VOLUME:
        c.volume = std::min(c.parameter, kFullVolume);
        break;
      case EFFECT_PATTERN_BREAK: {
        // The two hex digits are read as decimal ones: 0x32 means row 32. Results past row 63,
        // such as 0x64, become row 0.
        const int row = x * 10 + y;
        break_pending_ = true;
        break_row_ = row < MOD_ROWS ? row : 0;
        break;
      }
      case EFFECT_SPEED:
        if (c.parameter == 0) break;
        // Values 1..31 set the ticks a row, and values from 32 up the beats per minute: 150 gives
        // 400000 microseconds a quarter.
        if (c.parameter < 32) {
          speed_ = c.parameter;
        } else if (c.parameter != tempo_) {
          tempo_ = c.parameter;
          add_tempo_event(tick_, 60000000 / tempo_);
        }
        break;
      default:
        message(MSG_WARNING, LEVEL_DEBUG, "Effect V%d 0x%02x 0x%02x period=%d (Ignored)", j,
                c.effect, c.parameter, period);
        break;
    }
  }

  // The row's ticks pass two at a time; the effects that run on every tick
  // act once per step with the step's tick count.
  void pass_row_ticks() {
    int remaining = speed_;
    while (remaining > 0) {
      const int count = remaining >= 2 ? 2 : 1;
      // Effects act before the tick moves on, so their events carry the step's first tick. Speed 5
      // gives steps of 2, 2 and 1 ticks.
      for (int j = 0; j < module_.channels; ++j) tick_effect(j, count);
      tick_ += count;
      remaining -= count;
    }
  }

  void tick_effect(int j, int count) {
    ModChannel& c = channels_[j];
    switch (c.effect) {
      case EFFECT_TONE_PORTAMENTO:
        if (c.portamento.active) slide_to_target(j, count);
        break;
      case EFFECT_VIBRATO:
        vibrate(j, count);
        break;
      case EFFECT_VOLUME_SLIDE:
        for (int k = 0; k < count; ++k)
          c.volume =
              std::clamp(c.volume + (c.parameter >> 4) - (c.parameter & 0x0F), 0, kFullVolume);
        send_volume(j);
        break;
      default:
        break;
    }
  }

  // Moves the period towards the target without passing it. From 428 to 381 at speed 4, two-tick
  // steps give 420, 412 and so on, with the last step cut to land on 381. A target of 0 means none
  // was ever given.
  void slide_to_target(int j, int count) {
    ModChannel& c = channels_[j];
    const int target = c.portamento.target;
    if (target == 0 || c.period == target) return;
    const int step = count * c.portamento.speed;
    c.period =
        c.period < target ? std::min(c.period + step, target) : std::max(c.period - step, target);
    send_period_pitch(j, c.period);
  }

  void vibrate(int j, int count) {
    ModChannel& c = channels_[j];
    if (c.note == kNoNote) return;
    // Speed 4 moves the position by 8 in a two-tick step, so a cycle of 64 takes 16 ticks. The
    // mask wraps the position.
    c.vibrato.position = (c.vibrato.position + count * c.vibrato.speed) & 63;
    const double wave = std::sin(2.0 * std::numbers::pi * c.vibrato.position / 64.0);
    // A depth of d swings the period by up to d * 255 / 128 either way.
    const int delta = static_cast<int>(c.vibrato.depth * 255 * wave / 128.0);
    // The swing is not stored in the channel's period, so it never adds up from step to step.
    c.vibrato.bent = true;
    send_period_pitch(j, c.period + delta);
  }

  void send_volume(int j) {
    ModChannel& c = channels_[j];
    if (c.volume == c.volume_sent) return;
    c.volume_sent = c.volume;
    // Volume 0..64 doubles to the controller range; 64 would give 128, hence the limit.
    add(ME_EXPRESSION, j, std::min(c.volume * 2, 127));
  }

  // The pitch of a period relative to the sounding note (nothing when either
  // is missing).
  void send_period_pitch(int j, int period) {
    const ModChannel& c = channels_[j];
    const ModPitch p = mod_period_pitch(period);
    if (p.note == kNoNote || c.note == kNoNote) return;
    // With note 60 (period 428) sounding, period 412 has note 60 and fraction 170, so the offset
    // is 170 plus the finetune.
    send_pitch(j, (p.note - c.note) * 256 + p.fraction + c.tune);
  }

  // An offset in 1/256 semitones becomes a pitch-wheel value.
  void send_pitch(int j, int offset) {
    ModChannel& c = channels_[j];
    if (offset == c.pitch_sent) return;
    c.pitch_sent = offset;
    // 60 semitones are 15360 units and give 8192, the full swing. An offset of 170 gives 90, so
    // the wheel is 8282, sent as low 90 and high 64.
    const int v = offset * 32 / kPitchRange;
    const int wheel = v <= -8192 ? 1 : v >= 8192 ? 0x3FFF : v + 8192;
    add(ME_PITCHWHEEL, j, wheel & 0x7F, (wheel >> 7) & 0x7F);
  }

  void end_note(int j) {
    ModChannel& c = channels_[j];
    if (c.note == kNoNote) return;
    add(ME_NOTEOFF, j, c.note, 0);
    c.note = kNoNote;
  }

  void start_note(int j, int period) {
    ModChannel& c = channels_[j];
    end_note(j);
    // The start offset belongs to the patch, shared by every channel that
    // plays it, so it is compared with what that patch was last given.
    int& sent = offset_sent_[c.sample];
    if (c.offset_requested != sent) {
      sent = c.offset_requested;
      // Parameter 0x12 asks for byte 4608, sent as a = 0 and b = 18. A later note without the
      // effect asks for 0, which sets the patch back to its start.
      add(ME_PATCH_OFFS, c.sample, sent & 0xFF, sent >> 8);
    }
    const ModPitch p = mod_period_pitch(period);
    // A period outside the table ends the old note but starts no new one.
    if (p.note == kNoNote) return;
    add(ME_NOTEON, j, p.note, 127);
    c.note = p.note;
    c.period = period;
    c.tune = module_.samples[c.sample - 1].finetune * kFinetuneStep;
    c.vibrato.position = 0;
    c.vibrato.bent = false;
    // Where the sounding note itself sits, 1/256 semitones.
    send_pitch(j, p.fraction + c.tune);
  }

  // A tail for the notes still sounding, then every channel's notes end.
  void finish() {
    double longest = 0;
    for (const ModChannel& c : channels_) {
      // Silent channels and samples without data do not lengthen the tail.
      if (c.note == kNoNote || !sample_present(c.sample)) continue;
      const int q = note_to_frequency(60) / note_to_frequency(c.note);
      longest = std::max(longest, module_.samples[c.sample - 1].length * kSecondsPerByte * q);
    }
    tick_ += static_cast<int32_t>(longest * kTailTicksPerSecond);
    for (int j = 0; j < module_.channels; ++j) add(ME_ALL_NOTES_OFF, j, 0);
  }

  // Only a reference is held, so the module must outlive the converter.
  const ModModule& module_;
  std::vector<ModChannel> channels_;
  // One entry more than there are samples, so patch numbers 1..31 index it directly.
  std::array<int, MOD_SAMPLES + 1> offset_sent_{};  // per special patch
  int32_t tick_ = 0;
  int speed_ = kStartSpeed;
  int tempo_ = kStartTempo;
  int position_ = 0;
  int back_jumps_ = 0;
  bool jump_pending_ = false;
  int jump_target_ = 0;
  bool break_pending_ = false;
  int break_row_ = 0;
};

}  // namespace

void convert_mod_patterns(const ModModule& module) { PatternConverter(module).run(); }

}  // namespace ondalyre
