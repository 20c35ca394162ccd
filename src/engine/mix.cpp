// Mixing voices into the 32-bit buffer, and the voice part of a block.
//
// Mix sums use wrapping (unsigned) adds: a crowd of loud voices may wrap the
// 32-bit sum as it would in hardware, but never invokes signed overflow.

#include "engine/mix.h"

#include <algorithm>
#include <array>

#include "core/invariant.h"
#include "core/settings.h"
#include "engine/envelope.h"
#include "engine/resample.h"
#include "engine/reverb.h"
#include "engine/stems.h"
#include "engine/voice_kernels.h"
#include "engine/voice_util.h"
#include "engine/voices.h"

namespace ondalyre {
namespace {

// Renders a block of audio from the active voices. render_voices chooses a destination buffer for
// each channel, has mix_one_voice add every voice that is not idle, then drops idle slots from the
// end and applies reverb. mix_one_voice splits the resampled values at control steps, so the gains
// change between runs and stay constant within one. Cut voices instead take a ramp of at most 20
// values and become idle. Voice status, control_counter and start_delay carry over from block to
// block.
constexpr int32_t CUT_FADE_VALUES = 20;

inline void add_to(int32_t& target, int32_t gain, int32_t value) {
  // The signed product cannot overflow: it is at most 8191 * 32768 in size, about 2^28.
  target =
      static_cast<int32_t>(static_cast<uint32_t>(target) + static_cast<uint32_t>(gain * value));
}

// n values with constant gains, routed by pan mode.
void mix_values(int32_t* t, const int16_t* src, int32_t n, const VoiceState& v, bool mono) {
  ONDALYRE_ASSERT(v.mix_left >= 0 && v.mix_left <= 8191);
  ONDALYRE_ASSERT(v.mix_right >= 0 && v.mix_right <= 8191);
  ONDALYRE_ASSERT(n >= 0 && n <= RESAMPLE_BUFFER_SIZE);
  const auto l = static_cast<int16_t>(v.mix_left);
  auto r = static_cast<int16_t>(v.mix_right);
  uint32_t* u = reinterpret_cast<uint32_t*>(t);
  if (mono) {
    kernels().mix_mono(u, src, n, l);
    return;
  }
  int16_t left = l;
  switch (v.pan_mode) {
    case PAN_BOTH:
      break;
    case PAN_LEFT:
      r = 0;
      break;
    case PAN_RIGHT:
      // Outside PAN_BOTH mix_right may be stale, so the right side takes its gain from mix_left.
      r = l;
      left = 0;
      break;
    default:
      r = l;
      break;  // PAN_CENTER
  }
  kernels().mix_stereo(u, src, n, left, r);
}

// A cut voice ramps to silence over its n values.
void mix_fade(int32_t* t, const int16_t* src, int32_t n, const VoiceState& v, bool mono) {
  ONDALYRE_ASSERT(n > 0 && n <= CUT_FADE_VALUES);
  ONDALYRE_ASSERT(v.mix_left >= 0 && v.mix_left <= 8191);
  ONDALYRE_ASSERT(v.mix_right >= 0 && v.mix_right <= 8191);
  int32_t gl = v.mix_left;
  // At least 1, so that small gains fade too: 15 / 20 would be 0 and the voice would stop without
  // any ramp.
  const int32_t sl = std::max(gl / n, 1);
  if (!mono && v.pan_mode == PAN_BOTH) {
    int32_t gr = v.mix_right;
    const int32_t sr = gr / n;
    for (int32_t i = 0; i < n; ++i) {
      gl -= sl;
      gr -= sr;
      const ptrdiff_t at = ptrdiff_t{2} * i;
      if (gl >= 0) add_to(t[at], gl, src[i]);
      if (gr >= 0) add_to(t[at + 1], gr, src[i]);
    }
    return;
  }
  const int stride = mono ? 1 : 2;
  const int side = (!mono && v.pan_mode == PAN_RIGHT) ? 1 : 0;
  const bool both = !mono && v.pan_mode == PAN_CENTER;
  for (int32_t i = 0; i < n; ++i) {
    gl -= sl;
    if (gl < 0) break;
    add_to(t[stride * i + side], gl, src[i]);
    if (both) add_to(t[stride * i + 1], gl, src[i]);
  }
}

}  // namespace

void mix_one_voice(int32_t* target, int slot, int32_t count) {
  VoiceState& v = voice_at(slot);
  const bool mono = output_channels() == 1;
  const int stride = mono ? 1 : 2;
  ONDALYRE_ASSERT(count >= 0 && count <= RESAMPLE_BUFFER_SIZE);

  // Handled before start_delay, so a cut voice ends in this call even if it had not started
  // sounding.
  if (v.status == VOICE_CUT) {
    int32_t n = std::min(count, CUT_FADE_VALUES);
    const int16_t* src = resample_for_voice(slot, &n);
    if (n > 0) mix_fade(target, src, n, v, mono);
    v.status = VOICE_IDLE;
    return;
  }
  if (v.start_delay > 0) {
    // A delay of 132 with blocks of 100 frames uses up the first block and skips 32 frames of the
    // second.
    if (count < v.start_delay) {
      v.start_delay -= count;
      return;
    }
    count -= v.start_delay;
    target += static_cast<ptrdiff_t>(v.start_delay) * stride;
    v.start_delay = 0;
  }
  int32_t n = count;
  const int16_t* src = resample_for_voice(slot, &n);
  if (n <= 0) return;

  // The status is read after resampling: a voice that is idle by now still gets its values mixed,
  // but takes no further control step.
  if ((v.envelope.step == 0 && v.tremolo.phase_step == 0) || v.status == VOICE_IDLE) {
    mix_values(target, src, n, v, mono);
    return;
  }
  const int32_t ratio = control_ratio();
  int32_t k = v.control_counter;
  // The counter holds the values left until the next control step; start_note sets it to 0 so that
  // a new voice gets one at once.
  if (k <= 0) {
    k = ratio;
    if (refresh_voice_gains(v, slot)) return;
  }
  int32_t done = 0;
  while (done < n) {
    const int32_t rest = n - done;
    // With 10 left on the counter, a ratio of 22 and 50 values, the runs are 10, 22 and 18, and 4
    // is kept for the next block.
    if (k >= rest) {
      mix_values(target + static_cast<ptrdiff_t>(done) * stride, src + done, rest, v, mono);
      v.control_counter = k - rest;
      return;
    }
    mix_values(target + static_cast<ptrdiff_t>(done) * stride, src + done, k, v, mono);
    done += k;
    if (refresh_voice_gains(v, slot)) return;
    k = ratio;
  }
}

void render_voices(int32_t* buffer, int32_t count) {
  EngineState& e = engine();
  const Settings& opt = settings();
  const bool stereo = output_channels() == 2;
  const int32_t position = e.song.song_position;
  ONDALYRE_ASSERT(count >= 0 && count <= AUDIO_BUFFER_SIZE);
  if (count == 0) return;

  if (reverb_sharing_invalid()) update_reverb_sharing();

  // Target buffer per channel; a group of channels sharing a reverb level
  // renders into its lowest active member's slice of the scratch area.
  std::array<int32_t*, MAX_CHANNELS> target;
  std::array<int8_t, MAX_CHANNELS> leader;  // channel owning the slice, -1 none
  std::array<bool, MAX_CHANNELS> sounded{};
  target.fill(buffer);
  leader.fill(-1);
  int slices = 0;
  if (stereo && opt.opt_reverb_control) {
    for (int c = 0; c < MAX_CHANNELS; ++c) {
      const ReverbSend* send = e.channels[c].reverb;
      if (send == nullptr || send->last_active == 0) continue;
      const int owner = send->owner;
      // A channel joins its owner's slice only if that owner is lower and already leads one in
      // this block; otherwise it starts its own.
      if (owner >= 0 && owner < c && leader[owner] == owner) {
        leader[c] = static_cast<int8_t>(owner);
        target[c] = target[owner];
        continue;
      }
      if (e.reverb_scratch.empty()) e.reverb_scratch.assign(REVERB_SCRATCH_VALUES, 0);
      leader[c] = static_cast<int8_t>(c);
      target[c] = e.reverb_scratch.data() + static_cast<size_t>(slices) * count * 2;
      ++slices;
    }
    if (slices > 0)
      std::fill_n(e.reverb_scratch.begin(), static_cast<size_t>(slices) * count * 2, 0);
  }

  // Kept in parts: each voice goes to its stem, and the stems make the mix.
  const bool parts = stems_on();
  const ptrdiff_t offset = buffer - e.mix.data.data();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_IDLE) continue;
    const int c = v.channel % MAX_CHANNELS;
    // Set before mixing, so a voice that ends within this block still keeps its reverb group
    // active.
    sounded[c] = true;
    mix_one_voice(parts ? stem_values(v.stem, offset) : stereo ? target[c] : buffer, i, count);
    check_hold_time(i, position);
  }
  if (parts) add_stems_into(buffer, offset, count * (stereo ? 2 : 1));
  while (e.song.voices_in_use > 0 && e.voices[e.song.voices_in_use - 1].status == VOICE_IDLE)
    --e.song.voices_in_use;

  // With opt_reverb_control off no channel has a leader, so the loop passes and the simple reverb
  // takes the whole buffer.
  if (stereo && (opt.opt_reverb_control || opt.do_reverb_flag)) {
    for (int c = 0; c < MAX_CHANNELS; ++c) {
      if (leader[c] != c || e.channels[c].reverb == nullptr) continue;
      bool group_sounded = false;
      for (int m = c; m < MAX_CHANNELS; ++m) group_sounded |= leader[m] == c && sounded[m];
      ReverbSend& send = *e.channels[c].reverb;
      if (group_sounded) {
        // The + 1 keeps a group active at position 0, because 0 means inactive.
        send.last_active = position + 1;
      } else if (int64_t{position} - send.last_active > output_rate() * 3 / 2) {
        // After 1.5 seconds without a voice, 66150 frames at 44100 Hz, the group gives up its
        // slice from the next block on.
        send.last_active = 0;
        continue;
      }
      reverb_send(target[c], count * 2, send.level);
    }
    if (opt.opt_reverb_control) {
      reverb_send(buffer, count * 2, 54);
      controlled_reverb(buffer, count * 2);
    } else {
      simple_reverb_stereo(buffer, count * 2);
    }
  } else if (!stereo && opt.do_reverb_flag) {
    simple_reverb_mono(buffer, count);
  }
}

}  // namespace ondalyre
