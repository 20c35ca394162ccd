/*
 * Keeps one mixing buffer per stem and hands the open ones to a sink at each output. A starting
 * voice gets its stem number from its channel, the stem is opened, and values are then mixed
 * through the pointer to its buffer. An empty vector marks a stem as closed, and the loops over
 * all stems skip those.
 */
#include "engine/stems.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/settings.h"
#include "core/synth.h"
#include "engine/engine_state.h"

namespace ondalyre {

namespace {

struct StemState {
  int kind = STEMS_OFF;
  StemSink* sink = nullptr;
  std::array<std::vector<int32_t>, MAX_STEMS> buffers;  // empty: not open
  int64_t frames_output = 0;
};

StemState& stems() { return synth_state<StemState>(); }

}  // namespace

void set_stems(int kind, StemSink* sink) {
  StemState& s = stems();
  // Runs before the switch, so values not yet output are dropped and reach neither sink.
  end_stems();
  s.kind = sink != nullptr ? kind : STEMS_OFF;
  s.sink = sink;
}

bool stems_on() { return stems().kind != STEMS_OFF; }

int stem_for_channel(int channel) {
  const StemState& s = stems();
  const int c = std::clamp(channel, 0, MAX_CHANNELS - 1);
  if (s.kind == STEMS_BY_CHANNEL) return c;
  if (is_drum_channel(c)) return DRUM_STEM;
  return engine().channels[static_cast<size_t>(c)].program & 127;
}

void open_stem(int stem) {
  std::vector<int32_t>& b = stems().buffers[static_cast<size_t>(stem % MAX_STEMS)];
  // An open stem keeps its values, since other voices may already be mixed into it.
  if (b.empty()) b.assign(size_t{AUDIO_BUFFER_SIZE} * 2, 0);
}

// Open the stem first, as a closed one has no storage; end_stems makes the pointer invalid.
int32_t* stem_values(int stem, ptrdiff_t offset) {
  return stems().buffers[static_cast<size_t>(stem % MAX_STEMS)].data() + offset;
}

void clear_stems(ptrdiff_t offset, int32_t values) {
  for (std::vector<int32_t>& b : stems().buffers)
    if (!b.empty()) std::fill_n(b.begin() + offset, values, 0);
}

// The offset applies to the stems only; mix is written from its first value.
void add_stems_into(int32_t* mix, ptrdiff_t offset, int32_t values) {
  for (const std::vector<int32_t>& b : stems().buffers) {
    if (b.empty()) continue;
    // As the mixer adds: two's complement, so that the sum of the stems is
    // the mix whatever the order.
    for (int32_t i = 0; i < values; ++i)
      mix[i] = static_cast<int32_t>(static_cast<uint32_t>(mix[i]) +
                                    static_cast<uint32_t>(b[static_cast<size_t>(offset + i)]));
  }
}

void output_stems(int32_t frames, int channels) {
  StemState& s = stems();
  if (s.sink == nullptr || frames <= 0) return;
  for (int stem = 0; stem < MAX_STEMS; ++stem) {
    std::vector<int32_t>& b = s.buffers[static_cast<size_t>(stem)];
    if (!b.empty()) s.sink->output(stem, b.data(), frames, s.frames_output);
    // The sink may convert the values in place: the next block starts clean.
    if (!b.empty()) std::fill_n(b.begin(), static_cast<ptrdiff_t>(frames) * channels, 0);
  }
  // Advanced after the loop, so all stems of a block get the same frames_before.
  s.frames_output += frames;
}

void end_stems() {
  StemState& s = stems();
  for (std::vector<int32_t>& b : s.buffers) {
    b.clear();
    b.shrink_to_fit();
  }
  s.frames_output = 0;
}

}  // namespace ondalyre
