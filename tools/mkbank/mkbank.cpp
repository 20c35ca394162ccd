// mkbank OUTPUT.sf2: synthesizes the instrument bank that ships with the
// program (every General MIDI program on bank 0, the drum kit on bank 128)
// and writes it as a SoundFont 2 file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "instruments/instrument.h"
#include "mkbank.h"

namespace {

using ondalyre::test::Sf2InstrumentSpec;
using ondalyre::test::Sf2PresetSpec;
using ondalyre::test::Sf2SampleSpec;
using ondalyre::test::Sf2Spec;
using ondalyre::test::Sf2Zone;

// SoundFont generator numbers.
enum : int {
  // The values written under these numbers have their own units: timecents for times, centibels
  // for sustain and attenuation, and -500 to 500 from left to right for pan. The numbers
  // themselves end up in the file, so they cannot be renumbered.
  G_PAN = 17,
  G_ATTACK = 34,
  G_HOLD = 35,
  G_DECAY = 36,
  G_SUSTAIN = 37,
  G_RELEASE = 38,
  G_ATTENUATION = 48,
  G_SAMPLE_MODES = 54,
  G_ROOT_KEY = 58,
};

// Timecents are 1200 times the base-2 logarithm of the seconds: 1 s gives 0, 2 s gives 1200 and
// 0.5 s gives -1200. Zero or negative times have no logarithm and take the floor of -12000, which
// is about 1 ms; the ceiling of 8000 is about 100 s.
int timecents(double seconds) {
  if (seconds <= 0.0) return -12000;
  return std::clamp(static_cast<int>(std::lround(1200.0 * std::log2(seconds))), -12000, 8000);
}

// The program's envelope has 255 level steps over ENVELOPE_OCTAVES octaves of
// amplitude (about 36 dB); its decay starts from the hold level, 5 steps
// below the top, and a sustain beyond the bottom ends the note there.
const double kDbPerStep = 20.0 * std::log10(2.0) * ondalyre::ENVELOPE_OCTAVES / 127.0 / 2.0;
constexpr int kHoldLevel = 250;

// The SoundFont decay time (100 dB) that reaches the sustain level in
// `seconds`.
int decay_timecents(double seconds, int sustain_cb) {
  // Centibels become decibels and then envelope steps of about 0.142 dB. A sustain of 91 is 9.1
  // dB, or 64 steps below 255, so level 191; the decay covers the 59 steps from 250. A sustain of
  // 1000 clamps to level 0, which leaves 250 steps.
  const int steps_down = static_cast<int>(std::lround(sustain_cb / 10.0 / kDbPerStep));
  const int sustain_level = std::clamp(255 - steps_down, 0, kHoldLevel);
  const int steps = kHoldLevel - sustain_level;
  // A sustain within 5 steps of the top, such as 0 centibels, clamps to the hold level. Returning
  // here also keeps the division below from dividing by zero.
  if (steps == 0) return timecents(seconds);  // no decay to make
  // A SoundFont decay time describes a 100 dB fall, about 703 steps, so the wanted time is
  // stretched by 703 over the steps really covered. With a silent sustain, 6 s becomes about 16.9
  // s.
  return timecents(seconds * (100.0 / kDbPerStep) / steps);
}

// The SoundFont release time (100 dB) of a release through the whole
// envelope (255 steps) in `seconds`.
int release_timecents(double seconds) { return timecents(seconds * 100.0 / (255 * kDbPerStep)); }

// Appends the sample to the bank and returns its index. Zones refer to samples by this index, so
// samples may be added later but not reordered or removed.
int add_sample(Sf2Spec& spec, const mkbank::Sample& s, bool looped) {
  Sf2SampleSpec out;
  // SoundFont name fields hold 20 bytes including the terminating zero.
  out.name = s.name.substr(0, 19);
  out.data = s.data;
  out.sample_rate = static_cast<uint32_t>(s.rate);
  out.root_key = static_cast<uint8_t>(s.root_key);
  out.correction = static_cast<int8_t>(s.correction);
  if (looped) {
    out.loop_start = s.loop_start;
    out.loop_end = s.loop_end;
  } else {
    // One-shot samples still get a valid loop inside their data.
    out.loop_start = static_cast<uint32_t>(s.data.size() > 16 ? s.data.size() - 16 : 0);
    out.loop_end = static_cast<uint32_t>(s.data.size() > 8 ? s.data.size() - 8 : 0);
  }
  // `out` is moved from here, so nothing may read it afterwards.
  spec.samples.push_back(std::move(out));
  return static_cast<int>(spec.samples.size()) - 1;
}

Sf2InstrumentSpec melodic_instrument(Sf2Spec& spec, const mkbank::Timbre& t) {
  Sf2InstrumentSpec inst;
  inst.name = t.name.substr(0, 19);
  const mkbank::Envelope& e = t.envelope;
  Sf2Zone global;
  // The first zone has no sample, which makes it the global zone: its generators are the defaults
  // for the zones after it, so it has to be pushed first. Sample mode 1 loops continuously, also
  // during the release.
  global.set(G_SAMPLE_MODES, 1)
      .set(G_ATTACK, timecents(e.attack))
      .set(G_HOLD, timecents(e.hold))
      .set(G_SUSTAIN, e.sustain_cb)
      .set(G_RELEASE, release_timecents(e.release));
  // When the decay depends on the root, each key zone sets its own below and the global zone
  // carries none.
  if (!t.longer_decay_low) global.set(G_DECAY, decay_timecents(e.decay, e.sustain_cb));
  inst.zones.push_back(global);

  std::vector<int> roots;
  // The step must be positive or this never ends. The top root is the last one that fits, not
  // always high_root: 36 to 96 in steps of 18 gives 36, 54, 72 and 90.
  for (int r = t.low_root; r <= t.high_root; r += t.root_step) roots.push_back(r);
  for (size_t i = 0; i < roots.size(); ++i) {
    // Zones meet halfway between roots without gap or overlap, and the outer ones stretch to keys
    // 0 and 127. Roots 24, 42, 60, 78 and 96 give 0-33, 34-51, 52-69, 70-87 and 88-127.
    int low = i == 0 ? 0 : (roots[i - 1] + roots[i]) / 2 + 1;
    int high = i + 1 == roots.size() ? 127 : (roots[i] + roots[i + 1]) / 2;
    int index = add_sample(spec, mkbank::render_timbre(t, roots[i]), true);
    Sf2Zone zone;
    zone.key_range(low, high);
    if (t.longer_decay_low) {
      // Low strings ring longer: the decay doubles every two octaves down.
      double decay = e.decay * std::pow(2.0, (60 - roots[i]) / 24.0);
      zone.set(G_DECAY, decay_timecents(decay, e.sustain_cb));
    }
    // The format wants the key range first in a zone and the sample last, so the decay is set in
    // between.
    zone.sample(index);
    inst.zones.push_back(zone);
  }
  return inst;
}

Sf2InstrumentSpec drum_kit(Sf2Spec& spec) {
  std::vector<mkbank::Sample> samples = mkbank::drum_samples();
  std::vector<int> index;
  // The melodic samples are already in the bank, so a drum sample's position in its own list is
  // not its bank index; this table translates one into the other.
  for (const mkbank::Sample& s : samples) index.push_back(add_sample(spec, s, false));
  Sf2InstrumentSpec kit;
  kit.name = "Standard Kit";
  for (const mkbank::DrumSound& d : mkbank::drum_sounds()) {
    Sf2Zone zone;
    // One key per zone. The root key here overrides the one stored with the sample: note 50 with a
    // root_shift of 3 gets root 47, so the sample plays 3 semitones above its own pitch. Several
    // notes can thus share one sample at different pitches.
    zone.key_range(d.note, d.note)
        .set(G_ROOT_KEY, d.note - d.root_shift)
        .set(G_PAN, d.pan)
        .sample(index[static_cast<size_t>(d.sample)]);
    kit.zones.push_back(zone);
  }
  return kit;
}

// Indexed by program number, in step with the rows of the program table. Dropping an entry would
// still compile, shifting the names after it and leaving a null pointer at the end.
const char* kProgramNames[128] = {
    "Acoustic Grand",
    "Bright Acoustic",
    "Electric Grand",
    "Honky-tonk",
    "E.Piano 1",
    "E.Piano 2",
    "Harpsichord",
    "Clavinet",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Nylon Guitar",
    "Steel Guitar",
    "Jazz Guitar",
    "Clean Guitar",
    "Muted Guitar",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    "Acoustic Bass",
    "Finger Bass",
    "Pick Bass",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Harp",
    "Timpani",
    "Strings",
    "Slow Strings",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Square Lead",
    "Saw Lead",
    "Calliope Lead",
    "Chiff Lead",
    "Charang Lead",
    "Voice Lead",
    "Fifths Lead",
    "Bass + Lead",
    "New Age Pad",
    "Warm Pad",
    "Polysynth Pad",
    "Choir Pad",
    "Bowed Pad",
    "Metallic Pad",
    "Halo Pad",
    "Sweep Pad",
    "Rain",
    "Soundtrack",
    "Crystal",
    "Atmosphere",
    "Brightness",
    "Goblins",
    "Echoes",
    "Sci-fi",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bagpipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkbank OUTPUT.sf2\n");
    return 2;
  }
  Sf2Spec spec;
  spec.name = "Ondalyre GM";
  const auto& timbres = mkbank::timbres();
  // Instruments are pushed in timbre order before the kit, so a timbre index doubles as an
  // instrument index in the preset loop below.
  for (const mkbank::Timbre& t : timbres) spec.instruments.push_back(melodic_instrument(spec, t));
  spec.instruments.push_back(drum_kit(spec));
  const int kit = static_cast<int>(spec.instruments.size()) - 1;

  for (int p = 0; p < 128; ++p) {
    const mkbank::ProgramMap& m = mkbank::program_map(p);
    Sf2Zone zone;
    // Zero is the generator's default and is left out. A preset value adds to the instrument's own
    // attenuation.
    if (m.attenuation_cb > 0) zone.set(G_ATTENUATION, m.attenuation_cb);
    zone.instrument(m.timbre);
    spec.presets.push_back({kProgramNames[p], static_cast<uint16_t>(p), 0, {zone}});
  }
  const std::pair<int, const char*> kits[] = {{0, "Standard"},    {8, "Room"},      {16, "Power"},
                                              {24, "Electronic"}, {25, "TR-808"},   {32, "Jazz"},
                                              {40, "Brush"},      {48, "Orchestra"}};
  // The kit numbers share the one drum instrument and differ only in program number and name.
  for (auto [number, name] : kits)
    spec.presets.push_back({name, static_cast<uint16_t>(number), 128, {Sf2Zone().instrument(kit)}});

  if (!ondalyre::test::write_sf2_file(argv[1], spec)) {
    std::fprintf(stderr, "mkbank: cannot write %s\n", argv[1]);
    return 1;
  }
  size_t points = 0;
  for (const Sf2SampleSpec& s : spec.samples) points += s.data.size();
  // Each point is a 16-bit value, hence two bytes; MB here means a million bytes.
  std::printf("mkbank: %s: %zu samples, %zu presets, %.2f MB of sample data\n", argv[1],
              spec.samples.size(), spec.presets.size(), points * 2.0 / 1e6);
  return 0;
}
