// The voice hot path: resample_for_voice in each loop form and
// mix_one_voice (resampling and mixing: the cost of one voice-frame),
// reported as ns per output sample (one voice, 4096-frame calls at 44100 Hz
// stereo, a sample at a non-integer pitch ratio), through each kernel set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/mix.h"
#include "engine/resample.h"
#include "engine/voice_kernels.h"
#include "instruments/instrument.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

constexpr int32_t kFrames = 4096;

// Sets up the engine with one voice playing a generated sine. Voice 0 keeps a pointer to this
// object's own sample, so the fixture must live as long as the voice is being rendered.
struct Fixture {
  test::ScriptCtl ctl;
  test::RecordingPlayMode out{44100};
  Sample sample;

  explicit Fixture(uint8_t modes) {
    reset_settings();
    reset_engine_state();
    ctl.install();
    out.install();
    const int frames = 1 << 20;
    allocate_sample_data(sample, frames);
    for (int i = 0; i < frames; ++i)
      sample.data[i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
    // Positions are fixed-point frame numbers with FRACTION_BITS fraction bits. The loop covers
    // the second quarter of the data, frames 262144 to 524288.
    sample.data_end = int64_t{frames} << FRACTION_BITS;
    sample.loop_start = int64_t{frames / 4} << FRACTION_BITS;
    sample.loop_end = int64_t{frames / 2} << FRACTION_BITS;
    sample.sample_rate = 44100;
    sample.root_frequency = 440000;
    sample.volume = 1.0;
    sample.mode_flags = modes;
    start();
  }
  // Puts voice 0 back at its starting state. Assigning a fresh VoiceState also clears vibrato,
  // portamento and envelope, which is why the benchmark loops set those fields again after a
  // restart.
  void start() {
    VoiceState& v = engine().voices[0];
    v = VoiceState{};
    v.status = VOICE_KEY_DOWN;
    v.sample = &sample;
    v.base_frequency = v.frequency = 587330;
    // The step follows from the two frequencies, 587330 / 440000 = 1.3348, as the sample and the
    // output share one rate. It is written out by hand, so changing either frequency or the rate
    // means working it out again.
    v.position.step = 5467;  // 4096 * 1.3348
    v.pan_mode = PAN_BOTH;
    v.mix_left = 3000;
    v.mix_right = 2000;
    engine().song.voices_in_use = 1;
  }
};

// Rate and invert together give elapsed time divided by samples. The counter is therefore in
// seconds, and the console prints it with a prefix such as n.
void report(benchmark::State& state) {
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The benchmark's kernel set (its argument `set`: 0 scalar, 1 SSE2, 2 AVX2)
// for its lifetime; false when the processor lacks it.
class KernelChoice {
 public:
  // When the set is missing, the kernels in use are left alone, so ok() is false and the benchmark
  // returns before building its fixture.
  KernelChoice(benchmark::State& state, int64_t set) : set_(static_cast<KernelSet>(set)) {
    if (kernel_set_available(set_))
      use_kernel_set(set_);
    else
      state.SkipWithError("kernel set not available on this processor");
  }
  // Goes back to the best set the processor has, not to whichever was in use before.
  ~KernelChoice() { use_kernel_set(best_kernel_set()); }
  KernelChoice(const KernelChoice&) = delete;
  KernelChoice& operator=(const KernelChoice&) = delete;
  bool ok() const { return kernel_set_in_use() == set_; }

 private:
  KernelSet set_;
};

// The order is that of the benchmark's first argument, 0 to 4.
enum Form { PLAIN, LOOP, PINGPONG, VIBRATO, PORTAMENTO };

void BM_Resample(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  KernelChoice kernels(state, state.range(1));
  if (!kernels.ok()) return;
  const uint8_t modes = form == PLAIN      ? 0
                        : form == PINGPONG ? (MODES_LOOPING | MODES_PINGPONG)
                                           : MODES_LOOPING;
  Fixture f(modes);
  VoiceState& v = engine().voices[0];
  for (auto _ : state) {
    // The plain form has no loop to keep it going, so it restarts well before the data runs out.
    // One call moves 4096 * 5467 = 22392832 units, which passes 1 << 30 after about 48 calls; the
    // data is 1 << 20 frames long.
    if (v.status == VOICE_IDLE || (form == PLAIN && v.position.offset > (1 << 30))) f.start();
    if (form == VIBRATO) v.vibrato.rate = 44, v.vibrato.depth = 40;
    // Set only while the rate is 0, so that a glide under way keeps its current bend and is not
    // started over on each call.
    if (form == PORTAMENTO && v.portamento.rate == 0)
      v.portamento.rate = 221, v.portamento.step = 1, v.portamento.bend = -1200 * 256;
    // Passed by address, so it is set to the full block again for each call; report() counts 4096
    // samples per iteration.
    int32_t n = kFrames;
    benchmark::DoNotOptimize(resample_for_voice(0, &n));
  }
  report(state);
}
BENCHMARK(BM_Resample)
    ->ArgNames({"plain_loop_pingpong_vibrato_porta", "scalar_sse2_avx2"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}});

// Mixing one voice: constant gains, or an envelope moving every control
// step (44 samples at 44100 Hz).
void BM_MixOneVoice(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  KernelChoice kernels(state, state.range(1));
  if (!kernels.ok()) return;
  Fixture f(MODES_LOOPING | (moving ? MODES_ENVELOPE : 0));
  for (int i = 0; i < ENVELOPE_STAGES; ++i) {
    f.sample.stage_level[i] = (i < 3 ? 250 : 0) << ENVELOPE_SHIFT;
    f.sample.stage_rate[i] = 1;
  }
  std::vector<int32_t> buffer(kFrames * 2);
  VoiceState& v = engine().voices[0];
  for (auto _ : state) {
    if (v.status == VOICE_IDLE) f.start();
    // Renewed before each call so that the envelope still has a target ahead of it and the gains
    // keep moving throughout the run.
    if (moving)
      v.envelope.step = 1, v.envelope.target = 250 << ENVELOPE_SHIFT, v.envelope.stage = 1;
    mix_one_voice(buffer.data(), 0, kFrames);
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state);
}
BENCHMARK(BM_MixOneVoice)
    ->ArgNames({"envelope", "scalar_sse2_avx2"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}});

}  // namespace
}  // namespace ondalyre
