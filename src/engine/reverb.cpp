// Reverb sends, the controlled and simple reverbs, and the presence balance.
//
// The reverb is a small network of four delay-line pairs with a low-pass
// and a high-pass stage; left and right share the line indices and carry two
// values (t1, t2) from one step to the next. Intermediate values are kept in
// double precision and saturated when stored, so no input overflows.

#include "engine/reverb.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/settings.h"
#include "core/synth.h"
#include "engine/voice_util.h"

namespace ondalyre {
namespace {

// Indexed by reverb level. The weights do not fall from one level to the next and reach 1 at level
// 122, so a weighted value is never larger than the dry one.
constexpr std::array<double, 128> kLevelWeight = {
    0,    0.01, 0.02, 0.04, 0.05, 0.06, 0.07, 0.08, 0.1,  0.11, 0.12, 0.13, 0.14, 0.16, 0.17, 0.18,
    0.19, 0.2,  0.22, 0.23, 0.24, 0.25, 0.26, 0.27, 0.29, 0.3,  0.31, 0.32, 0.33, 0.34, 0.35, 0.37,
    0.38, 0.39, 0.4,  0.41, 0.42, 0.43, 0.44, 0.45, 0.46, 0.48, 0.49, 0.5,  0.51, 0.52, 0.53, 0.54,
    0.55, 0.56, 0.57, 0.58, 0.59, 0.6,  0.61, 0.62, 0.63, 0.64, 0.64, 0.65, 0.66, 0.67, 0.68, 0.69,
    0.7,  0.71, 0.72, 0.72, 0.73, 0.74, 0.75, 0.76, 0.76, 0.77, 0.78, 0.79, 0.79, 0.8,  0.81, 0.82,
    0.82, 0.83, 0.84, 0.84, 0.85, 0.86, 0.86, 0.87, 0.87, 0.88, 0.89, 0.89, 0.9,  0.9,  0.91, 0.91,
    0.92, 0.92, 0.93, 0.93, 0.94, 0.94, 0.94, 0.95, 0.95, 0.95, 0.96, 0.96, 0.96, 0.97, 0.97, 0.97,
    0.98, 0.98, 0.98, 0.98, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 1,    1,    1,    1,    1,    1};

// Storage per side, in values, for the delays of reset_reverb at its highest rate of 65000 Hz,
// such as 65 * 5.3 = 344.5 cut to 344.
constexpr int LINE_A = 344, LINE_B = 682, LINE_C = 2275, LINE_D = 2275;

struct ReverbState {
  std::array<int32_t, REVERB_BUFFER_VALUES> wet{};
  std::array<int32_t, REVERB_BUFFER_VALUES> dry{};
  std::array<std::array<int32_t, LINE_A>, 2> a{};
  std::array<std::array<int32_t, LINE_B>, 2> b{};
  std::array<std::array<int32_t, LINE_C>, 2> c{};
  std::array<std::array<int32_t, LINE_D>, 2> d{};
  int len_a = 1, len_b = 1, len_c = 1, len_d = 1;
  int ia = 0, ib = 0, ic = 0, id = 0;
  std::array<int32_t, 2> lp{}, hp{};
  int32_t t1 = 0, t2 = 0;
  bool sharing_invalid = true;

  // Takes one value x of one side and leaves the output in t2. Each line is read before its slot
  // is overwritten, so a value comes back after the line's length in frames. t1 is used before it
  // is replaced: with left stepped first, left gets the right side's b value of the frame before
  // and right gets the left's of the same frame, which couples the sides. k scales what circulates
  // through c, so it sets how slowly the echoes fade.
  void step(int side, int32_t x, double k) {
    lp[side] = saturate_int32(lp[side] * 0.45 + (static_cast<double>(c[side][ic]) + t1) * 0.55);
    t2 = d[side][id];
    const int32_t av = a[side][ia];
    d[side][id] = av;
    // Negated in 64 bits, because the negative of INT32_MIN does not fit in 32.
    a[side][ia] = side == 0 ? saturate_int32(-int64_t{lp[side]}) : lp[side];
    const int32_t h = saturate_int32((static_cast<double>(hp[side]) + x) * 0.5);
    hp[side] = saturate_int32(int64_t{h} - x);
    c[side][ic] = saturate_int32((av - x * 0.15) * k);
    t1 = b[side][ib];
    b[side][ib] = h;
  }

  // Call once per frame, after both sides have stepped: they share the indices, so moving in
  // between would give the right side other slots.
  void advance() {
    if (++ia >= len_a) ia = 0;
    if (++ib >= len_b) ib = 0;
    if (++ic >= len_c) ic = 0;
    if (++id >= len_d) id = 0;
  }
};

ReverbState& rv() { return synth_state<ReverbState>(); }

// Rounds down (44100 * 0.001 * 5.3 = 233.73 gives 233) and never exceeds the storage, which keeps
// the indices of advance inside the arrays.
int line_length(int rate, double msec, int storage) {
  const int n = static_cast<int>(rate * 0.001 * msec);
  return std::clamp(n, 1, storage);
}

inline int32_t add_saturated(int32_t x, int32_t y) { return saturate_int32(int64_t{x} + y); }

struct PresenceState {
  std::array<int32_t, REVERB_BUFFER_VALUES> history{};
  std::array<int32_t, REVERB_BUFFER_VALUES> copy{};
  bool started = false;
  int state = 0;
  int64_t counter = 0;
  int64_t period = 0;
  double g1 = 0.0, g2 = 0.0, weight_step = 0.0;
};

PresenceState& presence() { return synth_state<PresenceState>(); }

// Starts a crossfade over the period: g1 rises from 0 to 1 while g2 falls, or
// the reverse.
void start_fade(PresenceState& p, bool g1_rises) {
  p.g1 = g1_rises ? 0.0 : 1.0;
  p.g2 = 1.0 - p.g1;
  // Derived from the period, so the caller sets that first: with 44100 frames, g1 moves by 1/44100
  // a frame.
  p.weight_step = (g1_rises ? 1.0 : -1.0) / static_cast<double>(p.period);
}

// The state change at the end of a period of the alternating mode.
void next_presence_state(PresenceState& p, int rate) {
  // The round is 0, 2, 3, 1, 4, 5 and back to 0; odd states work on the right side. Left is
  // delayed for 10 s and fades to undelayed, then right fades to delayed and stays so for 10 s.
  // After that left becomes delayed too before right fades back. With fades of one second each, a
  // round takes 24 s.
  switch (p.state) {
    case 0:
      p.state = 2;
      p.period = rate;
      start_fade(p, true);
      break;
    case 2:
      p.state = 3;
      // The period is still the second set on leaving state 0.
      start_fade(p, false);
      break;
    case 3:
      p.state = 1;
      p.period = int64_t{10} * rate;
      break;
    case 1:
      p.state = 4;
      p.period = rate;
      start_fade(p, false);
      break;
    case 4:
      p.state = 5;
      p.period = rate;
      start_fade(p, true);
      break;
    default:
      p.state = 0;
      p.period = int64_t{10} * rate;
      break;
  }
}

}  // namespace

double reverb_level_weight(int level) { return kLevelWeight[std::clamp(level, 0, 127)]; }

void set_reverb_level(int channel, int level) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  ReverbSend& send = e.reverb_sends[channel];
  send.last_active = 0;
  send.level = std::clamp(level, 0, 127);
  send.owner = channel;
  rv().sharing_invalid = true;
  // Level 0 or a disabled option leaves the channel without a send.
  e.channels[channel].reverb = (send.level != 0 && settings().opt_reverb_control) ? &send : nullptr;
}

bool reverb_sharing_invalid() { return rv().sharing_invalid; }

void update_reverb_sharing() {
  auto& sends = engine().reverb_sends;
  int highest = -1;
  for (int c = MAX_CHANNELS - 1; c >= 0; --c) {
    if (sends[c].level != 0) {
      highest = c;
      break;
    }
    sends[c].owner = c;
  }
  sends[0].owner = 0;
  for (int c = 1; c <= highest; ++c) {
    sends[c].owner = c;
    if (sends[c].level == 0) continue;
    // Searching upward finds the lowest channel of that level, so an owner owns itself: levels 40,
    // 0, 40 on channels 0 to 2 give owners 0, 1, 0.
    for (int lower = 0; lower < c; ++lower) {
      if (sends[lower].level == sends[c].level) {
        sends[c].owner = lower;
        break;
      }
    }
  }
  rv().sharing_invalid = false;
}

void reverb_send(const int32_t* buffer, int32_t n, int level) {
  ReverbState& r = rv();
  n = std::clamp<int32_t>(n, 0, REVERB_BUFFER_VALUES);
  // Level 64 weighs 0.7, so a value of 1000 adds 1000 to dry and about 700 to wet.
  const double w = reverb_level_weight(level);
  for (int32_t i = 0; i < n; ++i) {
    r.dry[i] = add_saturated(r.dry[i], buffer[i]);
    r.wet[i] = saturate_int32(r.wet[i] + buffer[i] * w);
  }
}

void controlled_reverb(int32_t* buffer, int32_t n) {
  ReverbState& r = rv();
  n = std::clamp<int32_t>(n, 0, REVERB_BUFFER_VALUES) & ~1;
  for (int32_t i = 0; i < n; i += 2) {
    for (int side = 0; side < 2; ++side) {
      const int32_t x = saturate_int32(r.wet[i + side] * 0.7);
      r.step(side, x, 0.9);
      buffer[i + side] = saturate_int32(r.t2 + r.dry[i + side] * 0.7);
    }
    r.advance();
  }
  // The sends only add, so values already played must be zeroed or the next block would sound them
  // again.
  std::fill_n(r.wet.begin(), n, 0);
  std::fill_n(r.dry.begin(), n, 0);
}

void simple_reverb_stereo(int32_t* buffer, int32_t n) {
  ReverbState& r = rv();
  n = std::max<int32_t>(n, 0) & ~1;
  for (int32_t i = 0; i < n; i += 2) {
    for (int side = 0; side < 2; ++side) {
      const int32_t x = saturate_int32(buffer[i + side] * 0.7);
      r.step(side, x, 0.8);
      buffer[i + side] = add_saturated(x, r.t2);
    }
    r.advance();
  }
}

void simple_reverb_mono(int32_t* buffer, int32_t n) {
  ReverbState& r = rv();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = saturate_int32(buffer[i] * 0.8);
    r.step(0, x, 0.8);
    r.step(1, x, 0.8);
    // t2 comes from the right step; the left one is heard only through t1.
    buffer[i] = add_saturated(x, r.t2);
    r.advance();
  }
}

void reset_reverb(int output_rate) {
  ReverbState& r = rv();
  // The flag describes the sends, which are not reset here, so it must survive the new state.
  const bool invalid = r.sharing_invalid;
  r = ReverbState{};
  r.sharing_invalid = invalid;
  const int rate = std::clamp(output_rate, 1, 65000);
  r.len_a = line_length(rate, 5.3, LINE_A);
  r.len_b = line_length(rate, 10.5, LINE_B);
  r.len_c = line_length(rate, 35.0, LINE_C);
  r.len_d = line_length(rate, 20.5, LINE_D);
}

void presence_balance(int32_t* buffer, int32_t frames) {
  PresenceState& p = presence();
  if (frames <= 0) {
    p.history.fill(0);
    return;
  }
  const Settings& opt = settings();
  const int mode = opt.presence_balance;
  if (output_channels() == 1 || mode < 0 || mode > 2) return;
  const int rate = output_rate();
  const double delay = rate * opt.presence_delay_msec * 0.001;
  // Written as a negation so that a NaN delay returns as well.
  if (!(delay >= 1.0)) return;
  const int32_t frames_clamped = std::min<int32_t>(frames, AUDIO_BUFFER_SIZE);
  // Counted in values and even, so left is read back as left: 20 ms at 44100 Hz is 882 frames, or
  // d = 1764.
  const int32_t d =
      std::min<int32_t>(2 * static_cast<int32_t>(std::min(delay, 4096.0)), 2 * frames_clamped);
  constexpr int32_t N = REVERB_BUFFER_VALUES;
  // The loops below cover all N values whatever the block's length, so leftovers behind a short
  // block are cleared first.
  if (frames_clamped < AUDIO_BUFFER_SIZE)
    std::fill(buffer + ptrdiff_t{2} * frames_clamped, buffer + N, 0);
  std::memcpy(p.copy.data(), buffer, sizeof(int32_t) * N);
  // The first d values come from the end of the history: with d = 1764, j = 0 reads history[6428]
  // and j = 1764 reads copy[0].
  auto delayed = [&](int32_t j) { return j < d ? p.history[N - d + j] : p.copy[j - d]; };

  if (mode == 0 || mode == 1) {
    // The mode doubles as the index of the delayed side, 0 for left and 1 for right.
    for (int32_t j = mode; j < N; j += 2) buffer[j] = delayed(j);
  } else {
    if (!p.started) {
      p.started = true;
      p.state = 0;
      p.counter = 0;
      p.period = int64_t{10} * rate;
    }
    for (int32_t f = 0; f < N / 2; ++f) {
      const int s = p.state;
      const int side = s & 1;
      const int32_t j = 2 * f + side;
      if (s <= 1) {
        buffer[j] = delayed(j);
      } else {
        buffer[j] = saturate_int32(p.copy[j] * p.g1 + delayed(j) * p.g2);
        // In states 4 and 5 the other side is delayed during the fade; in 2 and 3 it stays
        // undelayed.
        if (s >= 4) buffer[j ^ 1] = delayed(j ^ 1);
        p.g1 += p.weight_step;
        p.g2 -= p.weight_step;
      }
      // Counts frames across blocks, so a state can change in the middle of one.
      if (++p.counter >= p.period) {
        p.counter = 0;
        next_presence_state(p, rate);
      }
    }
  }
  std::memcpy(p.history.data() + (N - d), p.copy.data() + (N - d), sizeof(int32_t) * d);
}

}  // namespace ondalyre
