// The pre-resampling cache: what the silent pass counts, which entries the
// budget gets, what an entry holds, when a voice plays it by copying, and
// that each song starts from an empty cache.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/note_freq.h"
#include "engine/resample_cache.h"
#include "output/control_codes.h"
#include "support/smf_builder.h"
#include "voice_fixture.h"

namespace ondalyre::test {
namespace {

constexpr int kRate = 22050;
constexpr int kA4 = 69;  // note_to_frequency(69) = 440000: root 440 Hz plays at unity there

// A sine of `frames` values at the output rate whose root is A4, looped over
// all of it when `looping` (a loop of 1024 or more is not unrolled).
Sample a4_sine(int frames, bool looping, int cycles = 20) {
  Sample s = make_sample(sine_values(frames, cycles, 12000), kRate, 440.0);
  if (looping) set_loop(s, 0, frames);
  return s;
}

class CacheTest : public VoiceTest {
 protected:
  // Runs the pass over `events` (ME_EOT appended at the last time + 1).
  void pass(std::vector<MidiEvent> events) {
    const int32_t end = events.empty() ? 0 : events.back().time + 1;
    events.push_back(ev(end, ME_EOT));
    pass_events = std::move(events);
    collect_cache_statistics(pass_events.data(), static_cast<int32_t>(pass_events.size()));
  }
  Sample* sample_of(int program) {
    return &instrument_tables().tone_banks[0]->tone[program].instrument->samples[0];
  }
  int64_t heard(int program, int note = kA4) {
    const CacheNode* n = resample_cache_node(sample_of(program), note);
    return n != nullptr ? n->heard : -1;
  }
  const Sample* entry(int program, int note = kA4) {
    const CacheNode* n = find_cached_sample(sample_of(program), note);
    return n != nullptr ? n->resampled : nullptr;
  }
  std::vector<MidiEvent> pass_events;
};

// ---- Counting -----------------------------------------------------------------

struct CountCase {
  const char* what;
  bool looping;
  std::vector<MidiEvent> events;
  int64_t heard;                      // of (sample, A4); -1 = never counted
  void (*change)(Sample&) = nullptr;  // null: the plain sine
};

void add_vibrato(Sample& s) {
  s.vibrato_ctl_ratio = 40;
  s.vibrato_depth = 20;
}
void fix_note_60(Sample& s) { s.fixed_note = 60; }

const CountCase kCountCases[] = {
    {"a note held past the end of a sample that does not loop counts the sample's time",
     false,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(10 * kRate, ME_NOTEOFF, 0, kA4)},
     kRate},
    {"a held note on a looping sample counts all its time",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(2 * kRate, ME_NOTEOFF, 0, kA4)},
     2 * kRate},
    {"a note shorter than its sample counts its own time",
     false,
     {ev(100, ME_NOTEON, 0, kA4, 100), ev(1100, ME_NOTEOFF, 0, kA4)},
     1000},
    {"a re-struck note closes the earlier count at the new note-on",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(1000, ME_NOTEON, 0, kA4, 100), ev(1500, ME_NOTEOFF, 0, kA4),
      ev(4000, ME_NOTEOFF, 0, kA4)},
     1500},
    {"overlapping notes of one pair on two channels add up",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(500, ME_NOTEON, 1, kA4, 100), ev(1000, ME_NOTEOFF, 0, kA4),
      ev(2000, ME_NOTEOFF, 1, kA4)},
     2500},
    {"a pitch-wheel event ends the channel's counts",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(700, ME_PITCHWHEEL, 0, 0, 80),
      ev(2000, ME_NOTEOFF, 0, kA4)},
     700},
    {"a reset ends every count",
     true,
     {ev(0, ME_NOTEON, 3, kA4, 100), ev(800, ME_RESET, 0, 1), ev(2000, ME_NOTEOFF, 3, kA4)},
     800},
    {"the end of the song ends a note that is never released",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(2999, ME_NOTEON, 0, 60, 100)},
     3000},
    {"a key shift moves the count to the note that sounds",
     true,
     {ev(0, ME_KEYSHIFT, 0, 64 + 2), ev(10, ME_NOTEON, 0, kA4 - 2, 100),
      ev(910, ME_NOTEOFF, 0, kA4 - 2)},
     900},
    {"a channel with portamento on is not counted",
     true,
     {ev(0, ME_PORTAMENTO, 0, 1), ev(10, ME_NOTEON, 0, kA4, 100), ev(910, ME_NOTEOFF, 0, kA4)},
     -1},
    {"a sample with vibrato is not counted",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(900, ME_NOTEOFF, 0, kA4)},
     -1,
     add_vibrato},
    {"a sample that sounds a fixed note is not counted at the played key",
     true,
     {ev(0, ME_NOTEON, 0, kA4, 100), ev(900, ME_NOTEOFF, 0, kA4)},
     -1,
     fix_note_60},
};

TEST_F(CacheTest, PassCountsHowLongEachPairSounds) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(c.what);
    reset_resample_cache();
    owned.clear();
    Sample s = a4_sine(kRate, c.looping);
    if (c.change != nullptr) c.change(s);
    install(0, std::move(s));
    pass(c.events);
    EXPECT_EQ(heard(0), c.heard);
    EXPECT_FALSE(engine().pre_resampling_pass);
  }
}

TEST_F(CacheTest, PassMakesNoInterfaceCalls) {
  install(0, a4_sine(4000, true));
  install(1, a4_sine(4000, false));
  ctl.clear_calls();
  pass({ev(0, ME_PROGRAM, 0, 1), ev(0, ME_NOTEON, 0, kA4, 100), ev(0, ME_NOTEON, 1, 60, 100),
        ev(100, ME_PITCHWHEEL, 1, 0, 70), ev(200, ME_ALL_SOUNDS_OFF, 0),
        ev(300, ME_RESET_CONTROLLERS, 1), ev(400, ME_NOTEOFF, 0, kA4)});
  for (const CtlCall& call : ctl.calls) EXPECT_EQ(call.op, "message") << call.op;
  EXPECT_EQ(heard(1), 200);
}

// A song of a million short notes over every key of 16 channels leaves one
// node per key: the pass keeps no per-note state.
TEST_F(CacheTest, ManyShortNotesLeaveOneNodePerPair) {
  install(0, a4_sine(64, true, 1));
  std::vector<MidiEvent> events;
  constexpr int kNotes = 1 << 20;
  events.reserve(2 * kNotes);
  for (int i = 0; i < kNotes; ++i) {
    const auto channel = static_cast<uint8_t>(i % 16 == 9 ? 0 : i % 16);
    const auto note = static_cast<uint8_t>(i % 128);
    events.push_back(ev(2 * i, ME_NOTEON, channel, note, 100));
    events.push_back(ev(2 * i + 1, ME_NOTEOFF, channel, note));
  }
  pass(std::move(events));
  EXPECT_EQ(resample_cache_node_count(), 128);
  EXPECT_EQ(heard(0, 0), kNotes / 128);
  EXPECT_EQ(heard(0, 127), kNotes / 128);
}

// ---- Choosing -------------------------------------------------------------------

// Three looping pairs whose entries cannot all fit: ratio order makes the
// shortest entry per heard sample first, skips the one that does not fit,
// and still makes a later, smaller one. The entries lie in the budget in the
// order they were made.
TEST_F(CacheTest, SmallBudgetIsFilledInRatioOrder) {
  settings().allocate_cache_size = 2 * 6000;
  install(0, a4_sine(2000, true));  // heard 8000: ratio 0.25
  install(1, a4_sine(4000, true));  // heard 4000: ratio 1.0, does not fit after the first
  install(2, a4_sine(1500, true));  // heard 600: ratio 2.5
  pass({ev(0, ME_PROGRAM, 1, 1), ev(0, ME_PROGRAM, 2, 2), ev(0, ME_NOTEON, 0, kA4, 100),
        ev(0, ME_NOTEON, 1, kA4, 100), ev(0, ME_NOTEON, 2, kA4, 100), ev(600, ME_NOTEOFF, 2, kA4),
        ev(4000, ME_NOTEOFF, 1, kA4), ev(8000, ME_NOTEOFF, 0, kA4)});
  ASSERT_NE(entry(0), nullptr);
  ASSERT_NE(entry(2), nullptr);
  EXPECT_EQ(entry(1), nullptr);
  EXPECT_EQ(resample_cache_node(sample_of(1), kA4), nullptr);
  EXPECT_EQ(entry(2)->data - entry(0)->data, 2001);
  EXPECT_EQ(resample_cache_used(), 2001u + 1501u);
  EXPECT_EQ(ctl.messages_containing("Resample cache: Key 2/3(66.7%)").size(), 1u);
}

// Two samples that sound together at one note, at addresses that share a
// hash bucket, get entries of their own data; a sample that never sounded
// finds none.
TEST_F(CacheTest, EntriesBelongToTheirOwnSample) {
  constexpr int kSecond = CACHE_HASH_SIZE;  // samples[0] and samples[251] share a bucket
  std::vector<Sample> samples;
  for (int k = 0; k <= kSecond; ++k) {
    const int16_t value = k == 0 ? 8000 : k == kSecond ? -8000 : 5;
    samples.push_back(make_sample(constant_values(3000, value), kRate, 440.0));
    if (k != 0 && k != kSecond) samples.back().high_frequency = 0;  // never chosen
  }
  Instrument& ins = install(0, std::move(samples));
  pass({ev(0, ME_NOTEON, 0, kA4, 100), ev(1000, ME_NOTEOFF, 0, kA4)});
  const CacheNode* first = find_cached_sample(&ins.samples[0], kA4);
  const CacheNode* second = find_cached_sample(&ins.samples[kSecond], kA4);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->resampled->data[1500], 8000);
  EXPECT_EQ(second->resampled->data[1500], -8000);
  EXPECT_EQ(find_cached_sample(&ins.samples[1], kA4), nullptr);

  on(kA4);
  EXPECT_EQ(voice(0).sample, first->resampled);
  EXPECT_EQ(voice(1).sample, second->resampled);
}

// ---- Entries ----------------------------------------------------------------------

// A loop of 100.5 output samples (201 source samples at twice the output
// rate) is unrolled to 12 passes, 1206 samples.
TEST_F(CacheTest, ShortLoopIsUnrolledToWholeSamples) {
  std::vector<int16_t> values(4000);
  for (int i = 0; i < 4000; ++i)
    values[i] =
        static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 3 * (i - 1000) / 201.0)));
  Sample s = make_sample(values, 2 * kRate, 440.0);
  set_loop(s, 1000, 1201);
  const CacheGeometry g = cached_sample_length(s, kA4);
  EXPECT_DOUBLE_EQ(g.step, 2.0);
  EXPECT_EQ(g.loop_start, 500);
  EXPECT_EQ(g.loop_end, 500 + 1206);
  EXPECT_EQ(g.length, 1706 + (2000 - 600));

  install(0, std::move(s));
  pass({ev(0, ME_NOTEON, 0, kA4, 100), ev(kRate, ME_NOTEOFF, 0, kA4)});
  const Sample* e = entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->loop_start, int64_t{500} << FRACTION_BITS);
  EXPECT_EQ(e->loop_end, int64_t{1706} << FRACTION_BITS);
  EXPECT_EQ(e->data_end, int64_t{3106} << FRACTION_BITS);
  EXPECT_EQ(e->sample_rate, kRate);
  EXPECT_EQ(e->root_frequency, note_to_frequency(kA4));

  // Held, it plays by copying at the tone's own pitch: three cycles per
  // 100.5 samples, 658.2 Hz, and its level stays through the loop repeats.
  on(kA4);
  ASSERT_NE(voice(0).cache_entry, nullptr);
  const std::vector<int32_t> left = side(render(kRate), 0);
  EXPECT_NEAR(measured_frequency(left, kRate), 3.0 * kRate / 100.5, 0.5);
  for (size_t at = 2000; at + 1000 <= left.size(); at += 1000) {
    const std::vector<int32_t> piece(left.begin() + at, left.begin() + at + 1000);
    EXPECT_GT(peak(piece), peak(left) * 9 / 10) << at;
  }
}

TEST_F(CacheTest, LoopCrossfadeBlendsTheLastValuesIntoWhatPrecedesTheLoop) {
  std::vector<int16_t> v = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  loop_crossfade(v.data(), 4, 10);  // four values: min(256, 4, 6)
  EXPECT_EQ(v, (std::vector<int16_t>{0, 10, 20, 30, 40, 50, 60, 55, 50, 45}));
  std::vector<int16_t> w = {1, 2, 3};
  loop_crossfade(w.data(), 0, 3);  // a loop from the first value: nothing before it
  EXPECT_EQ(w, (std::vector<int16_t>{1, 2, 3}));
}

// A transposed note through the cache sounds like the interpolating
// resampler's: the entry is the same waveform, closer to the ideal one.
TEST_F(CacheTest, CachedNoteSoundsLikeTheResampledOne) {
  install(0, a4_sine(8000, false, 40));  // 110.25 Hz at the output rate
  auto render_note = [&] {
    init_all_voices();
    on(kA4 + 3);
    return side(render(6000), 0);
  };
  const std::vector<int32_t> plain = render_note();
  pass({ev(0, ME_NOTEON, 0, kA4 + 3, 100), ev(6000, ME_NOTEOFF, 0, kA4 + 3)});
  const std::vector<int32_t> cached = render_note();
  ASSERT_NE(voice(0).cache_entry, nullptr);
  double signal = 0, difference = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    signal += double(plain[i]) * plain[i];
    difference += double(cached[i] - plain[i]) * (cached[i] - plain[i]);
  }
  ASSERT_GT(signal, 0);
  EXPECT_GT(10 * std::log10(signal / std::max(difference, 1.0)), 50.0);
}

// ---- Playing ------------------------------------------------------------------------

// A voice at its note's own pitch copies its entry; a pitch-wheel event sends
// it on from the same position through the interpolating resampler.
TEST_F(CacheTest, VoiceCopiesItsEntryUntilItIsBent) {
  install(0, a4_sine(kRate, true, 100));  // 100 Hz
  pass({ev(0, ME_NOTEON, 0, kA4, 100), ev(kRate, ME_NOTEOFF, 0, kA4)});
  on(kA4);
  VoiceState& v = voice(0);
  ASSERT_NE(v.cache_entry, nullptr);
  EXPECT_EQ(v.sample, entry(0));
  EXPECT_EQ(v.position.step, 4096);
  render(1000);
  EXPECT_EQ(v.position.offset, int64_t{1000} << FRACTION_BITS);

  channel(0).pitchbend = 8192 + 4096;  // a semitone up with the default sensitivity
  channel(0).pitch_factor = 0.0;
  adjust_pitchbend(0);
  EXPECT_EQ(v.cache_entry, nullptr);
  EXPECT_EQ(v.sample, entry(0));
  EXPECT_EQ(v.position.offset, int64_t{1000} << FRACTION_BITS);
  EXPECT_GT(v.position.step, 4096);
  const std::vector<int32_t> left = side(render(kRate / 2), 0);
  EXPECT_NEAR(measured_frequency(left, kRate), 100.0 * std::pow(2.0, 1.0 / 12), 0.3);
}

// A voice whose pitch is not its note's own from the start never uses the
// entry that its (sample, note) pair has.
TEST_F(CacheTest, BentOrVibratingVoiceDoesNotUseTheEntry) {
  install(0, a4_sine(kRate, true));
  const struct {
    const char* what;
    void (*set)(ChannelState&);
  } cases[] = {
      {"pitch bend", [](ChannelState& ch) { ch.pitchbend = 9000; }},
      {"modulation wheel", [](ChannelState& ch) { ch.modulation_wheel = 20; }},
      {"fine tuning", [](ChannelState& ch) { ch.param[PARAM_FINE_TUNING] = 70; }},
      {"portamento", [](ChannelState& ch) { ch.portamento = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_all_channels(false);
    pass({ev(0, ME_NOTEON, 0, kA4, 100), ev(kRate, ME_NOTEOFF, 0, kA4)});
    ASSERT_NE(entry(0), nullptr);
    reset_all_channels(false);
    c.set(channel(0));
    on(kA4);
    EXPECT_EQ(voice(0).cache_entry, nullptr);
    render(100);
    EXPECT_EQ(voice(0).cache_entry, nullptr);
  }
}

// ---- Budget and songs -------------------------------------------------------------------

TEST_F(CacheTest, BudgetSizeIsRoundedOrTheCacheIsOff) {
  const struct {
    int32_t bytes;
    bool on;
    size_t capacity;
  } cases[] = {{0, false, 0}, {1, false, 0}, {-4096, false, 0}, {2, true, 1}, {4097, true, 2048}};
  install(0, a4_sine(1500, true));  // an entry of 1501 values
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    reset_resample_cache();
    settings().allocate_cache_size = c.bytes;
    ctl.clear_calls();
    pass({ev(0, ME_NOTEON, 0, kA4, 100), ev(500, ME_NOTEOFF, 0, kA4)});
    EXPECT_EQ(resample_cache_capacity(), c.capacity);
    EXPECT_LE(resample_cache_used(), c.capacity);
    // Without a budget no pass runs: nothing is counted and nothing said.
    if (!c.on) {
      EXPECT_EQ(resample_cache_node_count(), 0);
      EXPECT_TRUE(ctl.calls.empty());
    }
    on(kA4);
    EXPECT_EQ(voice(0).cache_entry != nullptr, c.capacity >= 1501);
    init_all_voices();
  }
}

// Each song's pass begins with an empty cache; a song played without the
// pass (-j) finds no entry of the song before it.
TEST_F(CacheTest, EachSongStartsFromAnEmptyCache) {
  install(0, a4_sine(4000, true));
  install(1, a4_sine(4000, true, 30));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("cache_song_" + std::to_string(getpid()) + ".mid"))
          .string();
  auto play = [&](int program) {
    SmfBuilder smf(0, 480);
    smf.track()
        .tempo(0, 500000)
        .program(0, 0, program)
        .note_on(0, 0, kA4, 100)
        .note_off(480, 0, kA4);
    ASSERT_TRUE(write_bytes_file(path, smf.build()));
    EXPECT_EQ(play_song_file(path), CTL_TUNE_END);
  };
  play(0);
  EXPECT_NE(entry(0), nullptr);
  play(1);
  EXPECT_EQ(resample_cache_node(sample_of(0), kA4), nullptr);
  EXPECT_NE(entry(1), nullptr);
  settings().opt_realtime_playing = 1;
  play(0);
  EXPECT_EQ(resample_cache_node_count(), 0);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ondalyre::test
