// Loading SoundFont instruments: sample data, sharing, the place of order 1
// behind the patch, and banks with broken structure.

#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "instruments/instrument_loader.h"
#include "instruments/sample_store.h"
#include "instruments/sf2_generators.h"
#include "instruments/soundfont_fixture.h"
#include "support/gus_patch_writer.h"

namespace ondalyre::test {
namespace {

TEST_F(SoundFontTest, LoadReadsTheLayerDataFromTheFile) {
  Sf2Spec spec = single_layer_bank(Sf2Zone().set(SF_SAMPLE_MODES, 1));
  // A second sample in front so that the offset is not 0.
  Sf2SampleSpec first;
  first.data = std::vector<int16_t>(300, 7);
  spec.samples.insert(spec.samples.begin(), first);
  spec.instruments[0].zones[0].generators.back().amount = 1;
  index(spec);
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->type, INSTRUMENT_SOUNDFONT);
  ASSERT_EQ(inst->sample_count, 1);
  const Sample& s = inst->samples[0];
  ASSERT_NE(s.data, nullptr);
  ASSERT_NE(s.data_ref, nullptr);
  EXPECT_EQ(s.data, s.data_ref->values());
  std::vector<int16_t> want = sine(1000, 100);
  EXPECT_EQ(std::memcmp(s.data, want.data(), want.size() * 2), 0);
  EXPECT_EQ(s.data_end, int64_t{1000} << FRACTION_BITS);
}

// The value past a layer's data, which interpolation at the last position
// reads, is zero even when the memory it gets was full of other values.
TEST_F(SoundFontTest, ValuePastTheLayerDataIsZero) {
  index(single_layer_bank(Sf2Zone().set(SF_SAMPLE_MODES, 1)));
  for (size_t bytes : {2002, 2004, 2048}) {
    std::vector<std::unique_ptr<uint8_t[]>> dirty;
    for (int i = 0; i < 32; ++i) {
      dirty.push_back(std::make_unique<uint8_t[]>(bytes));
      std::memset(dirty.back().get(), 0x77, bytes);
    }
  }
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  const Sample& s = inst->samples[0];
  ASSERT_GE(s.data_length, size_t{1001});
  EXPECT_EQ(s.data[s.data_length - 1], 0);
  const std::vector<int16_t> want = sine(1000, 100);
  EXPECT_EQ(std::memcmp(s.data, want.data(), want.size() * 2), 0);
}

TEST_F(SoundFontTest, LayersOfTheSameDataShareIt) {
  Sf2Spec spec;
  spec.samples = {looped_sine_sample()};
  // Layer 0 plays once; layers 1 and 2 loop over the same data; layer 3
  // loops with a filter, so it needs data of its own.
  spec.instruments.push_back(
      {"inst",
       {Sf2Zone().key_range(0, 31).sample(0),
        Sf2Zone().key_range(32, 63).set(SF_SAMPLE_MODES, 1).sample(0),
        Sf2Zone().key_range(64, 95).set(SF_SAMPLE_MODES, 1).sample(0),
        Sf2Zone().key_range(96, 127).set(SF_SAMPLE_MODES, 1).set(SF_FILTER_FC, 6000).sample(0)}});
  spec.presets.push_back({"p", 0, 0, {Sf2Zone().instrument(0)}});
  index(spec, -1, 1, -1);
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->sample_count, 4);
  // Each layer holds the buffer its data points into.
  for (const Sample& layer : inst->samples) {
    ASSERT_NE(layer.data_ref, nullptr);
    EXPECT_EQ(layer.data, layer.data_ref->values());
  }
  EXPECT_EQ(inst->samples[1].data, inst->samples[0].data);
  EXPECT_EQ(inst->samples[2].data, inst->samples[0].data);
  EXPECT_NE(inst->samples[3].data, inst->samples[0].data);
  // The filtered copy differs from the raw data.
  EXPECT_NE(std::memcmp(inst->samples[3].data, inst->samples[0].data, 2000), 0);
}

// A looping layer must not take the data of a shorter layer at the same
// offset: it would play past the end of that data.
TEST_F(SoundFontTest, SharedDataCoversTheWholeLayer) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.instruments[0].zones = {Sf2Zone().key_range(0, 63).set(SF_END_OFFSET, -600).sample(0),
                               Sf2Zone().key_range(64, 127).set(SF_SAMPLE_MODES, 1).sample(0)};
  index(spec);
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->sample_count, 2);
  for (const Sample& s : inst->samples) {
    ASSERT_NE(s.data, nullptr);
    EXPECT_GE(static_cast<int64_t>(s.data_length), s.data_end >> FRACTION_BITS);
  }
}

// A gzip-compressed bank reads through a stream that may not seek: layers
// are read forward, and a load that needs earlier data reopens the file.
TEST_F(SoundFontTest, CompressedBankLoadsTheSameData) {
  Sf2Spec spec;
  for (int i = 0; i < 3; ++i) {
    Sf2SampleSpec s;
    s.data = sine(500 + 100 * i, 50 + 10 * i, 3000 + 1000 * i);
    spec.samples.push_back(s);
    spec.instruments.push_back({"i" + std::to_string(i), {Sf2Zone().sample(i)}});
  }
  // Preset 0 uses samples 2 then 0 (in key order), preset 1 sample 1.
  spec.instruments.push_back(
      {"two", {Sf2Zone().key_range(0, 63).sample(2), Sf2Zone().key_range(64, 127).sample(0)}});
  spec.presets.push_back({"two", 0, 0, {Sf2Zone().instrument(3)}});
  spec.presets.push_back({"one", 1, 0, {Sf2Zone().instrument(1)}});
  std::vector<uint8_t> bytes = write_sf2(spec);
  std::string path = (dir_ / "bank.sf2.gz").string();
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);
  register_soundfont(path.c_str(), -1, -1, -1, -1);
  init_soundfonts();
  ASSERT_TRUE(soundfont_entries().front()->has_name);
  // Twice in a row: the second round has to go back in the file.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int preset : {1, 0}) {
      auto inst = load_soundfont_instrument(0, 0, preset, -1);
      ASSERT_NE(inst, nullptr);
      for (int k = 0; k < inst->sample_count; ++k) {
        const Sample& s = inst->samples[static_cast<size_t>(k)];
        int index = preset == 1 ? 1 : (s.low_frequency > 300000 ? 0 : 2);
        const std::vector<int16_t>& want = spec.samples[static_cast<size_t>(index)].data;
        ASSERT_EQ(s.data_end, static_cast<int64_t>(want.size()) << FRACTION_BITS);
        EXPECT_EQ(std::memcmp(s.data, want.data(), want.size() * 2), 0);
      }
    }
  }
}

TEST_F(SoundFontTest, SampleLargerThanFourMebibytesLoads) {
  Sf2Spec spec;
  Sf2SampleSpec s;
  const int points = 3 * 1024 * 1024;  // 6 MiB of data
  s.data.resize(points);
  for (int i = 0; i < points; ++i) s.data[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  spec.samples = {s};
  spec.instruments.push_back({"big", {Sf2Zone().sample(0)}});
  spec.presets.push_back({"big", 0, 0, {Sf2Zone().instrument(0)}});
  index(spec);
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  const Sample& loaded = inst->samples[0];
  EXPECT_EQ(loaded.data_end, int64_t{points} << FRACTION_BITS);
  EXPECT_EQ(loaded.data[points - 1], static_cast<int16_t>(points - 1));
}

TEST_F(SoundFontTest, OrderOnePresetAnswersOnlyWhenThePatchFails) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  std::string path = write(spec);
  register_soundfont(path.c_str(), 1, -1, -1, -1);
  init_soundfonts();
  std::string patch = (dir_ / "tone.pat").string();
  ASSERT_TRUE(write_gus_patch_file(patch, simple_patch(std::vector<int16_t>(64, 1000))));

  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {
      {nullptr, INSTRUMENT_SOUNDFONT},        // no patch named
      {"missing.pat", INSTRUMENT_SOUNDFONT},  // the patch cannot load
      {"", INSTRUMENT_PATCH},                 // the patch loads first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(none)");
    BankSlot& slot = alloc_instrument_bank(false, 0).tone[0];
    slot.name = c.name == nullptr ? "" : (*c.name ? (dir_ / c.name).string() : patch);
    Instrument* inst = load_bank_element(false, 0, 0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->type, c.type);
    if (inst->type == INSTRUMENT_SOUNDFONT) release_instrument(inst);
  }
  free_instrument_cache();
}

// 520 preset zones over an instrument of 520 zones ask for 270400 layers
// from a file of a few kilobytes: indexing stops at its limit.
TEST_F(SoundFontTest, LayerCountIsBounded) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.instruments[0].zones.assign(520, Sf2Zone().sample(0));
  spec.presets[0].zones.assign(520, Sf2Zone().instrument(0));
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->layer_count, SF_MAX_LAYERS);
  EXPECT_EQ(rec->layers.size(), static_cast<size_t>(SF_MAX_LAYERS));
}

// 2050 preset zones over an instrument of 2050 zones that never meet in key
// range: no layer is made, and the work stops at its limit instead of
// running through every pair.
TEST_F(SoundFontTest, ZonePairsLookedAtAreBounded) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.instruments[0].zones.assign(2050, Sf2Zone().key_range(0, 9).sample(0));
  spec.presets[0].zones.assign(2050, Sf2Zone().key_range(20, 29).instrument(0));
  spec.presets.push_back({"later", 1, 0, {Sf2Zone().instrument(0)}});
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(find_preset_record(*e, 0, 0, -1, 0), nullptr);
  EXPECT_EQ(find_preset_record(*e, 0, 1, -1, 0), nullptr);
}

// 100 one-shot zones over a sample of 1 MB, each starting one point later
// than the one before, would read 100 MB of overlapping data for one
// instrument: more than that bank can need, so it is refused. Ten such
// zones are fine, and 3000 zones of the very same data hold one buffer.
TEST_F(SoundFontTest, InstrumentReadingFarMoreThanTheFileIsRefused) {
  struct Case {
    int zones;
    int step;  // points between the starts of two zones
    bool loads;
    size_t buffers;
  };
  const Case cases[] = {{100, 1, false, 0}, {10, 1, true, 10}, {3000, 0, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zones);
    reset_soundfonts();
    const size_t before = sample_store_count();
    Sf2Spec spec = single_layer_bank(Sf2Zone());
    spec.samples[0].data.assign(500000, 100);
    spec.instruments[0].zones.clear();
    for (int z = 0; z < c.zones; ++z)
      spec.instruments[0].zones.push_back(Sf2Zone().set(SF_START_OFFSET, z * c.step).sample(0));
    index(spec);
    auto inst = load_soundfont_instrument(0, 0, 0, -1);
    ASSERT_EQ(inst != nullptr, c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(inst->sample_count, c.zones);
    EXPECT_EQ(sample_store_count() - before, c.buffers);
  }
}

// Instruments of overlapping data that each stay within the budget of their
// file still share it: while six of 10 MB are loaded from a 1 MB bank, a
// seventh is refused, and it loads once one of the others is released.
TEST_F(SoundFontTest, InstrumentsOfOneFileShareItsLoadBudget) {
  Sf2Spec spec = single_layer_bank(Sf2Zone());
  spec.samples[0].data.assign(500000, 100);
  spec.instruments.clear();
  spec.presets.clear();
  for (int p = 0; p < 7; ++p) {
    Sf2InstrumentSpec inst{"i" + std::to_string(p), {}};
    for (int z = 0; z < 10; ++z)
      inst.zones.push_back(Sf2Zone().set(SF_START_OFFSET, p * 10 + z).sample(0));
    spec.instruments.push_back(inst);
    spec.presets.push_back({"p", static_cast<uint16_t>(p), 0, {Sf2Zone().instrument(p)}});
  }
  index(spec);
  std::vector<std::unique_ptr<Instrument>> loaded;
  for (int p = 0; p < 6; ++p) {
    loaded.push_back(load_soundfont_instrument(0, 0, p, -1));
    ASSERT_NE(loaded.back(), nullptr) << p;
  }
  EXPECT_EQ(load_soundfont_instrument(0, 0, 6, -1), nullptr);
  loaded.pop_back();
  EXPECT_NE(load_soundfont_instrument(0, 0, 6, -1), nullptr);
}

// The bank is cut short after it was indexed (while a song plays): what was
// loaded stays whole, and what lay in the lost part is refused with its
// message instead of being read.
TEST_F(SoundFontTest, BankTruncatedAfterIndexingIsReadNoFurther) {
  Sf2Spec spec;
  for (int i = 0; i < 2; ++i) {
    Sf2SampleSpec s;
    s.data = sine(20000, 50 + 10 * i);
    spec.samples.push_back(s);
    spec.instruments.push_back({"i" + std::to_string(i), {Sf2Zone().sample(i)}});
    spec.presets.push_back({"p", static_cast<uint16_t>(i), 0, {Sf2Zone().instrument(i)}});
  }
  SoundFontEntry* e = index(spec);
  ASSERT_NE(e, nullptr);
  auto first = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(first, nullptr);
  // Keep the first sample's data, lose the second's.
  std::filesystem::resize_file(dir_ / "bank.sf2",
                               static_cast<uintmax_t>(e->sample_data_position + 30000));
  EXPECT_EQ(load_soundfont_instrument(0, 0, 1, -1), nullptr);
  const std::vector<int16_t>& want = spec.samples[0].data;
  EXPECT_EQ(std::memcmp(first->samples[0].data, want.data(), want.size() * 2), 0);
}

// Banks whose structure lies: each must be read without touching memory
// outside its buffers, and the bad part skipped.
TEST_F(SoundFontTest, BrokenBanksAreSkippedSafely) {
  struct Case {
    const char* what;
    void (*spoil)(Sf2Spec&);
    bool indexed;
  };
  const Case cases[] = {
      {"sample beyond the data", [](Sf2Spec& s) { s.samples[0].end = 5000000; }, false},
      {"inverted sample",
       [](Sf2Spec& s) {
         s.samples[0].end = 0;
         s.samples[0].start = 500;
       },
       false},
      {"sample index out of range",
       [](Sf2Spec& s) { s.instruments[0].zones[0].generators.back().amount = 9; }, false},
      {"instrument index out of range",
       [](Sf2Spec& s) { s.presets[0].zones[0].generators.back().amount = 300; }, false},
      {"inverted key range", [](Sf2Spec& s) { s.instruments[0].zones[0].key_range(90, 10); },
       false},
      {"generator numbers above 58",
       [](Sf2Spec& s) { s.instruments[0].zones[0].set(60, 1234).set(200, -1); }, true},
      {"loop beyond the end", [](Sf2Spec& s) { s.samples[0].header_loop_end = 4000000; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_soundfonts();
    Sf2Spec spec = single_layer_bank(Sf2Zone().set(SF_SAMPLE_MODES, 1));
    c.spoil(spec);
    SoundFontEntry* e = index(spec);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->has_name);
    const PresetRecord* rec = find_preset_record(*e, 0, 0, -1, 0);
    EXPECT_EQ(rec != nullptr, c.indexed);
    if (rec != nullptr) {
      EXPECT_LE(rec->layers[0].sample.loop_end, rec->layers[0].sample.data_end);
      EXPECT_NE(load_soundfont_instrument(0, 0, 0, -1), nullptr);
    }
  }
}

// Byte-level damage: the file is cut or its counts lie.
TEST_F(SoundFontTest, DamagedFilesAreReadWithinTheirBytes) {
  Sf2Layout layout;
  std::vector<uint8_t> good = write_sf2(single_layer_bank(Sf2Zone()), &layout);
  auto find = [&](const char* id) {
    for (size_t i = 0; i + 4 <= good.size(); ++i)
      if (std::memcmp(&good[i], id, 4) == 0) return i;
    return size_t{0};
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool has_entry;  // false: the file is refused as a whole
  };
  std::vector<Case> cases;
  cases.push_back({"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 's', 'f', 'b', 'k'}, false});
  {
    std::vector<uint8_t> b = good;
    b[8] = 'x';
    cases.push_back({"not sfbk", b, false});
  }
  for (size_t cut : {size_t{20}, size_t{layout.sample_data_offset} + 100, good.size() - 30}) {
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut), true});
  }
  {
    std::vector<uint8_t> b = good;
    put32(b, find("phdr") + 4, 0x7FFFFFF0);
    cases.push_back({"huge phdr size", b, true});
  }
  {
    std::vector<uint8_t> b = good;
    put32(b, find("smpl") + 4, 0xFFFFFFF0);
    cases.push_back({"huge smpl size", b, true});
  }
  {
    std::vector<uint8_t> b = good;
    size_t pbag = find("pbag") + 8;
    b[pbag] = 0xFF;  // generator index of the first bag far beyond the list
    b[pbag + 1] = 0xFF;
    cases.push_back({"bag generator index out of range", b, true});
  }
  {
    std::vector<uint8_t> b = good;
    size_t phdr = find("phdr") + 8;
    b[phdr + 38 + 24] = 0xFF;  // terminal preset's bag index
    cases.push_back({"preset bag index out of range", b, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_soundfonts();
    std::string path = (dir_ / "damaged.sf2").string();
    ASSERT_TRUE(write_bytes_file(path, c.bytes));
    register_soundfont(path.c_str(), -1, -1, -1, -1);
    init_soundfonts();
    ASSERT_EQ(soundfont_entries().size(), 1u);
    EXPECT_EQ(soundfont_entries()[0]->has_name, c.has_entry);
    // Whatever was indexed loads or fails without reading past the file.
    auto inst = load_soundfont_instrument(0, 0, 0, -1);
    if (inst != nullptr) {
      EXPECT_GT(inst->sample_count, 0);
    }
  }
}

}  // namespace
}  // namespace ondalyre::test

namespace ondalyre::test {
namespace {

double rms_of(const int16_t* data, int count) {
  double sum = 0;
  for (int i = count / 2; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
  return std::sqrt(sum / (count - count / 2));
}

// A cutoff of about 1 kHz keeps a 110 Hz sine and removes most of an
// 11 kHz one; a cutoff above twice the rate leaves the data alone.
TEST_F(SoundFontTest, CutoffFiltersTheDataWhenAllowed) {
  struct Case {
    int period;  // points at 44100 Hz
    int fc;      // generator 8, absolute cents
    bool cutoff_allowed;
    double low, high;  // bounds of filtered rms / raw rms
  };
  const Case cases[] = {
      {400, 8330, true, 0.4, 1.2},
      {4, 8330, true, 0.0, 0.15},
      {4, 8330, false, 0.999, 1.001},
      {400, 13500 + 1200 * 4, true, 0.999, 1.001},  // 8.176 * 2^15.25 Hz > 2 * 44100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.fc << " " << c.cutoff_allowed);
    reset_soundfonts();
    Sf2Spec spec = single_layer_bank(Sf2Zone().set(SF_FILTER_FC, c.fc));
    spec.samples[0].data = sine(4000, c.period);
    index(spec, -1, c.cutoff_allowed ? 1 : -1, -1);
    auto inst = load_soundfont_instrument(0, 0, 0, -1);
    ASSERT_NE(inst, nullptr);
    std::vector<int16_t> raw = sine(4000, c.period);
    double ratio = rms_of(inst->samples[0].data, 4000) / rms_of(raw.data(), 4000);
    EXPECT_GE(ratio, c.low);
    EXPECT_LE(ratio, c.high);
  }
}

}  // namespace
}  // namespace ondalyre::test
