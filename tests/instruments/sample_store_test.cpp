// The sample store seen through the instruments that use it: each distinct
// piece of data is held once, whichever layers, kits, drum notes and patches
// use it, and it lives exactly as long as one of them does.

#include <cstring>

#include "instruments/instrument_loader.h"
#include "instruments/sample_store.h"
#include "instruments/sf2_generators.h"
#include "instruments/soundfont_fixture.h"
#include "support/gus_patch_writer.h"

namespace ondalyre::test {
namespace {

class SampleStoreTest : public SoundFontTest {
 protected:
  void SetUp() override {
    SoundFontTest::SetUp();
    before_ = sample_store_count();
  }
  size_t buffers() const { return sample_store_count() - before_; }

  // One looping sample; tone preset 0 has four velocity layers of it, tone
  // preset 1 one layer; kits 0 and 1 play it at key 36, and kit 2 has one
  // zone over keys 40..44.
  static Sf2Spec shared_sample_bank() {
    Sf2Spec spec;
    spec.samples = {looped_sine_sample()};
    Sf2InstrumentSpec layers{"layers", {}};
    for (int v = 0; v < 4; ++v)
      layers.zones.push_back(
          Sf2Zone().vel_range(v * 32, v * 32 + 31).set(SF_SAMPLE_MODES, 1).sample(0));
    spec.instruments.push_back(layers);
    spec.instruments.push_back({"one", {Sf2Zone().set(SF_SAMPLE_MODES, 1).sample(0)}});
    spec.instruments.push_back({"drum", {Sf2Zone().key_range(36, 36).sample(0)}});
    spec.instruments.push_back({"wide", {Sf2Zone().key_range(40, 44).sample(0)}});
    spec.presets.push_back({"layers", 0, 0, {Sf2Zone().instrument(0)}});
    spec.presets.push_back({"one", 1, 0, {Sf2Zone().instrument(1)}});
    spec.presets.push_back({"kit0", 0, 128, {Sf2Zone().instrument(2)}});
    spec.presets.push_back({"kit1", 1, 128, {Sf2Zone().instrument(2)}});
    spec.presets.push_back({"kit2", 2, 128, {Sf2Zone().instrument(3)}});
    return spec;
  }

  size_t before_ = 0;
};

TEST_F(SampleStoreTest, VelocityLayersOfOneSampleOwnOneBuffer) {
  index(shared_sample_bank());
  auto inst = load_soundfont_instrument(0, 0, 0, -1);
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->sample_count, 4);
  for (const Sample& s : inst->samples) EXPECT_EQ(s.data, inst->samples[0].data);
  EXPECT_EQ(buffers(), 1u);
  const std::vector<int16_t> want = sine(1000, 100);
  EXPECT_EQ(std::memcmp(inst->samples[0].data, want.data(), want.size() * 2), 0);
}

TEST_F(SampleStoreTest, KitsDrumNotesAndTonesOfOneSampleShareIt) {
  index(shared_sample_bank());
  auto tone = load_soundfont_instrument(0, 0, 1, -1);
  auto kit0 = load_soundfont_instrument(0, 128, 0, 36);
  auto kit1 = load_soundfont_instrument(0, 128, 1, 36);
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(kit0, nullptr);
  ASSERT_NE(kit1, nullptr);
  EXPECT_EQ(kit0->samples[0].data, tone->samples[0].data);
  EXPECT_EQ(kit1->samples[0].data, tone->samples[0].data);
  EXPECT_EQ(buffers(), 1u);
}

TEST_F(SampleStoreTest, MultiKeyDrumZoneAnswersEachKeyAtItsOwnNote) {
  index(shared_sample_bank());
  std::vector<std::unique_ptr<Instrument>> notes;
  for (int key = 40; key <= 44; ++key) {
    SCOPED_TRACE(key);
    auto inst = load_soundfont_instrument(0, 128, 2, key);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->sample_count, 1);
    EXPECT_EQ(inst->samples[0].fixed_note, key);
    notes.push_back(std::move(inst));
  }
  for (const auto& inst : notes) EXPECT_EQ(inst->samples[0].data, notes[0]->samples[0].data);
  EXPECT_EQ(buffers(), 1u);
  EXPECT_EQ(load_soundfont_instrument(0, 128, 2, 39), nullptr);
  EXPECT_EQ(load_soundfont_instrument(0, 128, 2, 45), nullptr);
}

// Two songs: the first loads a program and a drum note, the second another
// program of the same data. Unloading between them frees what only the first
// used and nothing that the fallback patch (kept across songs) still plays;
// the second song's instruments hold the data again, once.
TEST_F(SampleStoreTest, UnloadingBetweenSongsFreesOnlyWhatNoInstrumentUses) {
  index(shared_sample_bank());
  const std::string patch = (dir_ / "fallback.pat").string();
  const std::vector<int16_t> values(64, 1000);
  ASSERT_TRUE(write_gus_patch_file(patch, simple_patch(values)));
  ASSERT_EQ(install_default_instrument(patch.c_str()), 0);
  const Instrument* fallback = instrument_tables().fallback_instrument;
  ASSERT_NE(fallback, nullptr);
  // The same patch with another pan is another instrument of the same data.
  Instrument* panned = load_patch_file(patch.c_str(), 10, -1, -1, 0, 0, 0, nullptr);
  ASSERT_NE(panned, nullptr);
  ASSERT_NE(panned, fallback);
  EXPECT_EQ(panned->samples[0].data, fallback->samples[0].data);
  EXPECT_EQ(buffers(), 1u);

  auto load_into_slot = [](bool is_drum, int bank, int program) {
    BankSlot& slot = alloc_instrument_bank(is_drum, bank).tone[program];
    slot.instrument = load_bank_element(is_drum, bank, program);
    return slot.instrument;
  };
  for (int song = 0; song < 2; ++song) {
    SCOPED_TRACE(song);
    Instrument* tone = load_into_slot(false, 0, song);
    Instrument* drum = load_into_slot(true, 0, 36);
    ASSERT_TRUE(is_loaded(tone));
    ASSERT_TRUE(is_loaded(drum));
    EXPECT_EQ(drum->samples[0].data, tone->samples[0].data);
    EXPECT_EQ(buffers(), 2u);
    unload_instruments();
    EXPECT_EQ(buffers(), 1u);
    // The fallback's data is still there to play.
    EXPECT_EQ(std::vector<int16_t>(fallback->samples[0].data, fallback->samples[0].data + 64),
              values);
  }
  free_instrument_cache();
  EXPECT_EQ(buffers(), 0u);
}

}  // namespace
}  // namespace ondalyre::test
