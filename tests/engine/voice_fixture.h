#pragma once
// Set-up for the voice-side engine tests: the engine fixture with channels
// reset, instruments built in code from Sample records and installed in tone
// bank 0 or drum set 0, rendering of blocks straight from the voice mixer,
// and measurements of the rendered sound (pitch by zero crossings, peaks).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "engine/reverb.h"
#include "engine/voice_kernels.h"
#include "engine/voices.h"
#include "engine_fixture.h"
#include "instruments/instrument.h"
#include "instruments/tone_banks.h"

namespace ondalyre::test {

// A sample of `values` at `rate` Hz whose pitch is `root_hz`.
inline Sample make_sample(const std::vector<int16_t>& values, int rate, double root_hz) {
  Sample s;
  allocate_sample_data(s, values.size());
  std::copy(values.begin(), values.end(), s.data);
  s.data_end = static_cast<int64_t>(values.size()) << FRACTION_BITS;
  s.sample_rate = rate;
  s.root_frequency = static_cast<int32_t>(std::lround(root_hz * 1000.0));
  s.low_frequency = 0;
  s.high_frequency = INT32_MAX;
  s.volume = 1.0;
  s.pan = 64;
  return s;
}

inline void set_loop(Sample& s, int64_t start, int64_t end, bool pingpong = false) {
  s.loop_start = start << FRACTION_BITS;
  s.loop_end = end << FRACTION_BITS;
  s.mode_flags |= MODES_LOOPING | (pingpong ? MODES_PINGPONG : 0);
}

// An envelope: fast attack to full level, sustain there, release of
// `release_rate` per control step down to 0.
inline void set_envelope(Sample& s, int32_t release_rate) {
  s.mode_flags |= MODES_ENVELOPE;
  const int32_t full = 255 << ENVELOPE_SHIFT;
  const int32_t levels[6] = {full, full, full, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    s.stage_level[i] = levels[i];
    s.stage_rate[i] = i < 3 ? full : release_rate;
  }
}

// `cycles` periods of a sine over `frames` values (a loopable buffer).
inline std::vector<int16_t> sine_values(int frames, int cycles, int amplitude) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i)
    v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * cycles * i / frames)));
  return v;
}

inline std::vector<int16_t> constant_values(int frames, int16_t value) {
  return std::vector<int16_t>(frames, value);
}

// A 100 Hz sine at 22050 Hz looped over its whole 2205 frames: a steady tone.
inline Sample looped_sine_100hz() {
  Sample s = make_sample(sine_values(2205, 10, 12000), 22050, 100.0);
  set_loop(s, 0, 2205);
  return s;
}

// Frequency of a rendered tone from its rising zero crossings (interpolated).
inline double measured_frequency(const std::vector<int32_t>& x, int rate) {
  double first = -1, last = -1;
  int periods = -1;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + static_cast<double>(-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++periods;
    }
  }
  if (periods <= 0) return 0.0;
  return periods * static_cast<double>(rate) / (last - first);
}

inline std::vector<int32_t> side(const std::vector<int32_t>& stereo, int which) {
  std::vector<int32_t> v;
  for (size_t i = which; i < stereo.size(); i += 2) v.push_back(stereo[i]);
  return v;
}

inline int32_t peak(const std::vector<int32_t>& x) {
  int32_t p = 0;
  for (int32_t v : x) p = std::max(p, v < 0 ? -v : v);
  return p;
}

// The engine uses `set` while this lives.
class UsingKernels {
 public:
  explicit UsingKernels(KernelSet set) { use_kernel_set(set); }
  ~UsingKernels() { use_kernel_set(best_kernel_set()); }
  UsingKernels(const UsingKernels&) = delete;
  UsingKernels& operator=(const UsingKernels&) = delete;
};

// Every kernel set this build and processor can run, the scalar one first.
inline std::vector<KernelSet> available_kernel_sets() {
  std::vector<KernelSet> sets;
  for (KernelSet s : {KernelSet::SCALAR, KernelSet::SSE2, KernelSet::AVX2})
    if (kernel_set_available(s)) sets.push_back(s);
  return sets;
}

class VoiceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    use_rate(22050);
    reset_all_channels(false);
    engine().song.voices_in_use = 0;
  }
  void TearDown() override {
    for (auto& bank :
         {instrument_tables().tone_banks[0].get(), instrument_tables().drum_sets[0].get()})
      if (bank != nullptr)
        for (BankSlot& slot : bank->tone) slot.instrument = nullptr;
  }

  void use_rate(int rate, bool mono = false) {
    out.rate = rate;
    out.encoding = PE_16BIT | PE_SIGNED | (mono ? PE_MONO : 0);
    reset_reverb(rate);
    presence_balance(engine().mix.data.data(), 0);
  }

  // Installs an instrument of these samples as program `program` of tone
  // bank 0 (or note `program` of drum set 0).
  Instrument& install(int program, std::vector<Sample> samples, bool drum = false) {
    auto ins = std::make_unique<Instrument>();
    ins->type = INSTRUMENT_PATCH;
    ins->sample_count = static_cast<int32_t>(samples.size());
    ins->samples = std::move(samples);
    ToneBank& bank = alloc_instrument_bank(drum, 0);
    bank.tone[program].instrument = ins.get();
    owned.push_back(std::move(ins));
    return *owned.back();
  }
  Instrument& install(int program, Sample sample, bool drum = false) {
    std::vector<Sample> v;
    v.push_back(std::move(sample));
    return install(program, std::move(v), drum);
  }

  void on(int note, int velocity = 127, int channel = 0) {
    note_on(ev(0, ME_NOTEON, static_cast<uint8_t>(channel), static_cast<uint8_t>(note),
               static_cast<uint8_t>(velocity)));
  }
  void off(int note, int channel = 0) {
    note_off(ev(0, ME_NOTEOFF, static_cast<uint8_t>(channel), static_cast<uint8_t>(note), 0));
  }

  // Renders `frames` frames through the voice mixer (no output mode).
  std::vector<int32_t> render(int frames) {
    std::vector<int32_t> result;
    const int channels = output_channels();
    while (frames > 0) {
      const int n = std::min(frames, AUDIO_BUFFER_SIZE);
      engine().mix.empty();
      render_block(n);
      result.insert(result.end(), engine().mix.data.begin(),
                    engine().mix.data.begin() + n * channels);
      frames -= n;
    }
    return result;
  }

  VoiceState& voice(int slot) { return engine().voices[slot]; }
  ChannelState& channel(int c) { return engine().channels[c]; }
  int sounding() const {
    int n = 0;
    for (int i = 0; i < engine().song.voices_in_use; ++i)
      n += engine().voices[i].status != VOICE_IDLE;
    return n;
  }

  std::vector<std::unique_ptr<Instrument>> owned;
};

}  // namespace ondalyre::test
