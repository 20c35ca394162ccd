// Interface commands: read between blocks (and before playing) and applied
// to the song state: stop, skip, seek, pause, volume, key, speed, voice count,
// drum channel and reload.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "core/saturate.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "engine/voices.h"
#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "readers/song_info.h"

namespace ondalyre {
namespace {

// Turns interface commands into changes of the song state. poll_commands keeps reading codes and
// hands each one to apply_command, whose Step says whether to read on, to remember that the
// position moved, or to leave at once with a result code for the caller. poll_commands_before_play
// takes a single command and passes most codes straight back. Commands that depend on the heard
// position read it before they purge the output, because rendering runs ahead of the device.
CtlInterface& ctl() { return *selected_ctl(); }
PlayMode& mode() { return *selected_play_mode(); }

constexpr int PAUSE_WAIT_MS = 300;
// Speed commands multiply by a semitone this many times at most.
constexpr int MAX_SPEED_STEPS = 240;
constexpr int MAX_AMPLIFICATION = 800;
constexpr int64_t KEY_OFFSET_LIMIT = 1 << 20;

void pause_wait() { std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_WAIT_MS)); }

// The position the listener hears, or the render position when unknown.
int32_t heard_position() {
  const int32_t p = device_play_position();
  return p == -1 ? engine().song.song_position : p;
}

// Twelve steps double the factor, as each multiplies by the twelfth root of two. Zero or negative
// steps give 1.0, and the cap of 240 steps holds the factor to 2^20.
double speed_factor(int32_t steps) {
  double r = 1.0;
  const int n = std::clamp<int32_t>(steps, 0, MAX_SPEED_STEPS);
  for (int i = 0; i < n; ++i) r *= 1.0594630943592953;
  return r;
}

int32_t clamp_position(int64_t p) {
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, INT32_MAX));
}

// Outcome of one command.
enum class Step { kGoOn, kJumped, kReturn };

// Writes *result only on the paths that return kReturn; the other outcomes leave the caller's 0 in
// place.
Step apply_command(int code, int32_t arg, int* result) {
  EngineState& e = engine();
  SongState& song = e.song;
  switch (code) {
    case CTL_NONE:
      if (song.paused) pause_wait();
      return Step::kGoOn;
    case CTL_QUIT:
    case CTL_NEXT:
    case CTL_PREVIOUS:
    case CTL_STOP:
      mode().purge();
      flush_play_queue();
      *result = code;
      return Step::kReturn;
    case CTL_PREVIOUS_OR_RESTART: {
      // The render runs ahead of the device: what counts is what was heard.
      const int64_t p = heard_position();
      mode().purge();
      *result = p < 2 * static_cast<int64_t>(output_rate()) ? CTL_PREVIOUS : CTL_RESTART;
      return Step::kReturn;
    }
    case CTL_FORWARD: {
      // Held in 64 bits so that adding arg cannot overflow. A target at or past song_length
      // becomes CTL_NEXT, with no repositioning.
      int64_t p = heard_position();
      mode().purge();
      p += arg;
      *result = CTL_JUMP;
      if (p >= song.song_length)
        *result = CTL_NEXT;
      else
        reposition(clamp_position(p));
      return Step::kReturn;
    }
    case CTL_BACKWARD: {
      const int64_t p = heard_position();
      mode().purge();
      // An arg as large as the position or larger goes to the start: position 30000 with arg 50000
      // gives 0.
      reposition(p > arg ? clamp_position(p - arg) : 0);
      *result = CTL_JUMP;
      return Step::kReturn;
    }
    case CTL_JUMP:
      mode().purge();
      *result = CTL_JUMP;
      // Here arg is the target itself, not a distance; a negative one becomes 0.
      if (arg >= song.song_length)
        *result = CTL_NEXT;
      else
        reposition(std::max(arg, 0));
      return Step::kReturn;
    case CTL_TOGGLE_PAUSE:
      if (song.paused) {
        song.paused = false;
        reposition(song.restart_position);
      } else {
        // The place is saved before the purge, and the same command later resumes from it through
        // reposition.
        song.restart_position = heard_position();
        mode().purge();
        song.paused = true;
      }
      return Step::kJumped;
    case CTL_RESTART:
      mode().purge();
      reposition(0);
      return Step::kJumped;
    case CTL_CHANGE_VOLUME:
      change_amplification(arg);
      adjust_amplification();
      ctl().show_master_volume(settings().amplification);
      return Step::kGoOn;
    case CTL_KEY_UP:
    case CTL_KEY_DOWN:
      // Both key commands add arg, so lowering the key takes a negative one. The sum is made in 64
      // bits and clamped before it is narrowed.
      song.key_offset = static_cast<int>(
          std::clamp<int64_t>(int64_t{song.key_offset} + arg, -KEY_OFFSET_LIMIT, KEY_OFFSET_LIMIT));
      return reposition_to_heard(true) != -1 ? Step::kJumped : Step::kGoOn;
    case CTL_SPEED_UP:
    case CTL_SPEED_DOWN: {
      const double r = speed_factor(arg);
      reposition_to_heard(false);
      if (code == CTL_SPEED_UP) {
        // The position is scaled by the same factor as the time ratio, so it still names the same
        // place in the song: 12 steps up halve both, and position 88200 becomes about 44100.
        // Slowing down also takes a positive step count, since speed_factor treats a negative one
        // as 0.
        song.time_ratio /= r;
        song.song_position = saturate_int32(song.song_position / r + 0.5);
      } else {
        song.time_ratio *= r;
        song.song_position = saturate_int32(song.song_position * r + 0.5);
      }
      song.song_position = std::min(song.song_position, MAX_SONG_POSITION);
      // The queue offset has to follow the rescaled and capped position, so it is set last.
      set_play_queue_offset(song.song_position);
      return Step::kJumped;
    }
    case CTL_MORE_VOICES:
      add_voices(std::clamp(arg, 0, MAX_VOICES));
      return reposition_to_heard(true) != -1 ? Step::kJumped : Step::kGoOn;
    case CTL_FEWER_VOICES: {
      const int count = std::clamp(arg, 0, MAX_VOICES);
      if (reposition_to_heard(true) != -1) {
        // At least one voice stays: a song with no voice slot cannot play.
        settings().voices = std::max(settings().voices - count, 1);
        return Step::kJumped;
      }
      remove_voices(count);
      return Step::kGoOn;
    }
    case CTL_TOGGLE_DRUM_CHANNEL: {
      if (arg < 0 || arg >= MAX_CHANNELS) return Step::kGoOn;
      Settings& s = settings();
      song.restart_position = heard_position();
      s.drumchannel_mask |= channel_bit(arg);
      s.drumchannels ^= channel_bit(arg);
      // The song info is changed along with the settings, because reset_all_channels copies the
      // drum channels from it and would otherwise undo the switch.
      if (SongInfo* info = current_song_info()) {
        info->drum_channel_mask |= channel_bit(arg);
        info->drum_channels ^= channel_bit(arg);
      }
      mode().purge();
      *result = CTL_RELOAD;
      return Step::kReturn;
    }
    case CTL_RELOAD:
      song.restart_position = heard_position();
      mode().purge();
      *result = CTL_RELOAD;
      return Step::kReturn;
    case CTL_NO_ACTION:
      return Step::kGoOn;
    case CTL_REPOSITION_START_A:
    case CTL_REPOSITION_START_B:
      reposition(1);
      return Step::kJumped;
    case CTL_SYNC:
      reposition_to_heard(arg != 0);
      return Step::kJumped;
    default:
      // An unhandled code also waits while paused, so the loop in poll_commands does not spin.
      if (song.paused) pause_wait();
      return Step::kGoOn;
  }
}

}  // namespace

void change_amplification(int percent) {
  Settings& s = settings();
  // The 64-bit negation also holds for the lowest int. A cut as large as the present value gives
  // 0: 70 with -80 ends at 0, while 70 with +50 gives 120.
  if (percent > 0 || -static_cast<int64_t>(percent) < s.amplification)
    s.amplification = static_cast<int>(
        std::clamp<int64_t>(int64_t{s.amplification} + percent, 0, MAX_AMPLIFICATION));
  else
    s.amplification = 0;
  s.amplification = std::min(s.amplification, MAX_AMPLIFICATION);
  set_master_gain();
}

int poll_commands() {
  bool jumped = false;
  for (;;) {
    int32_t arg = 0;
    const int code = ctl().read_command(&arg);
    int result = 0;
    const Step step = apply_command(code, arg, &result);
    // Leaves at once; commands not yet read stay for a later call.
    if (step == Step::kReturn) return result;
    if (step == Step::kJumped) jumped = true;
    // While paused an empty read does not end the loop, so the caller gets no control back until a
    // command resumes or returns. Several jumps in one call are reported as a single CTL_JUMP.
    if (code == CTL_NONE && !engine().song.paused) break;
  }
  return jumped ? CTL_JUMP : 0;
}

int poll_commands_before_play() {
  if (engine().song.reading_stdin) return 0;
  int32_t arg = 0;
  const int code = ctl().read_command(&arg);
  switch (code) {
    case CTL_TOGGLE_PAUSE:
      // Nothing is playing yet, so only the flag flips; no position is saved or restored as in
      // apply_command.
      engine().song.paused = !engine().song.paused;
      return 0;
    case CTL_CHANGE_VOLUME:
      change_amplification(arg);
      ctl().show_master_volume(settings().amplification);
      return CTL_CHANGE_VOLUME;
    case CTL_NO_ACTION:
      return 0;
    case CTL_SYNC:
      mode().purge();
      flush_play_queue();
      return CTL_SYNC;
    default:
      return code;
  }
}

}  // namespace ondalyre
