// Writes the bundled demo song: a short General MIDI piece in C major with
// drums, a bass line, piano chords under the sustain pedal, a string pad and a
// melody that bends into some of its notes. The melody changes instrument for
// the second half, and the tempo lifts there and broadens for the final bar.
//
// Usage: mkdemo OUTPUT.mid

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/vlq.h"

namespace {

constexpr int kDivision = 480;
constexpr int kBar = kDivision * 4;

struct Event {
  uint32_t tick;
  int order;  // keeps note-offs before note-ons at the same tick
  std::vector<uint8_t> bytes;
};

class Track {
 public:
  void add(uint32_t tick, std::vector<uint8_t> bytes, int order = 1) {
    events_.push_back({tick, order, std::move(bytes)});
  }
  void note(int ch, uint32_t tick, uint32_t length, int key, int velocity) {
    add(tick, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(velocity)}, 1);
    add(tick + length, {uint8_t(0x80 | ch), uint8_t(key), 0}, 0);
  }
  void control(int ch, uint32_t tick, int number, int value) {
    add(tick, {uint8_t(0xB0 | ch), uint8_t(number), uint8_t(value)}, 0);
  }
  void program(int ch, uint32_t tick, int program) {
    add(tick, {uint8_t(0xC0 | ch), uint8_t(program)}, 0);
  }
  void bend(int ch, uint32_t tick, int value) {  // value 0..16383
    add(tick, {uint8_t(0xE0 | ch), uint8_t(value & 0x7F), uint8_t(value >> 7)}, 1);
  }
  void tempo(uint32_t tick, double bpm) {
    uint32_t us = uint32_t(60000000.0 / bpm);
    add(tick, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}, 0);
  }
  void text(uint32_t tick, int type, const std::string& s) {
    std::vector<uint8_t> b{0xFF, uint8_t(type), uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    add(tick, b, 0);
  }

  std::vector<uint8_t> chunk() {
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    uint32_t now = 0;
    for (const Event& e : events_) {
      ondalyre::append_vlq(data, e.tick - now);
      now = e.tick;
      data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    }
    ondalyre::append_vlq(data, kDivision);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
    put_u32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

  static void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
  }

 private:
  std::vector<Event> events_;
};

// Chords as root (MIDI key of the bass) and three upper notes.
struct Chord {
  int bass;
  int notes[3];
};

const Chord kC{36, {60, 64, 67}}, kAm{45, {57, 60, 64}}, kF{41, {57, 60, 65}}, kG{43, {59, 62, 67}},
    kEm{40, {59, 64, 67}}, kDm{38, {57, 62, 65}};

const Chord kProgression[] = {kC, kAm, kF, kG, kC, kAm, kF, kG, kF, kG, kEm, kAm, kDm, kG, kC, kC};
constexpr int kBars = sizeof(kProgression) / sizeof(kProgression[0]);

// The melody: (beat offset in eighths within the bar, length in eighths, key),
// one phrase per bar; key 0 is a rest bar.
struct Note {
  int bar, start, length, key;
};
const Note kMelody[] = {
    {0, 0, 3, 72},  {0, 3, 1, 74},  {0, 4, 4, 76},  {1, 0, 2, 76},  {1, 2, 2, 74},  {1, 4, 4, 72},
    {2, 0, 3, 69},  {2, 3, 1, 72},  {2, 4, 2, 77},  {2, 6, 2, 76},  {3, 0, 6, 74},  {3, 6, 2, 71},
    {4, 0, 3, 72},  {4, 3, 1, 74},  {4, 4, 4, 76},  {5, 0, 2, 79},  {5, 2, 2, 76},  {5, 4, 4, 72},
    {6, 0, 2, 77},  {6, 2, 2, 76},  {6, 4, 2, 74},  {6, 6, 2, 72},  {7, 0, 8, 74},  {8, 0, 3, 81},
    {8, 3, 1, 79},  {8, 4, 4, 77},  {9, 0, 3, 79},  {9, 3, 1, 77},  {9, 4, 4, 74},  {10, 0, 2, 76},
    {10, 2, 2, 79}, {10, 4, 4, 83}, {11, 0, 6, 81}, {11, 6, 2, 76}, {12, 0, 3, 77}, {12, 3, 1, 76},
    {12, 4, 4, 74}, {13, 0, 4, 79}, {13, 4, 4, 74}, {14, 0, 8, 72}, {15, 0, 8, 72},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.mid\n", argv[0]);
    return 2;
  }
  constexpr int kMelodyCh = 0, kBassCh = 1, kPianoCh = 2, kPadCh = 3, kDrumCh = 9;
  Track conductor, melody, bass, piano, pad, drums;
  const uint32_t eighth = kDivision / 2;

  conductor.text(0, 0x03, "Ondalyre demo");
  conductor.text(0, 0x01, "A short piece for the embedded bank");
  conductor.tempo(0, 100);
  conductor.tempo(8 * kBar, 108);
  conductor.tempo(15 * kBar, 84);

  // Melody: flute, then a vibraphone-like lead in the second half.
  melody.text(0, 0x03, "Melody");
  melody.program(kMelodyCh, 0, 73);
  melody.control(kMelodyCh, 0, 7, 100);
  melody.control(kMelodyCh, 0, 10, 72);
  melody.control(kMelodyCh, 0, 91, 50);
  melody.program(kMelodyCh, 8 * kBar - 10, 11);
  for (const Note& n : kMelody) {
    uint32_t t = n.bar * kBar + n.start * eighth;
    uint32_t len = n.length * eighth - 20;
    int velocity = (n.start == 0) ? 96 : 84;
    // Long notes in the first half scoop up from a little below.
    if (n.bar < 8 && n.length >= 6) {
      melody.bend(kMelodyCh, t, 8192 - 1400);
      for (int i = 1; i <= 8; ++i) melody.bend(kMelodyCh, t + i * 20, 8192 - 1400 + i * 175);
    }
    melody.note(kMelodyCh, t, len, n.key, velocity);
  }
  melody.bend(kMelodyCh, 0, 8192);

  // Bass: root on the beat, fifth and octave in between.
  bass.text(0, 0x03, "Bass");
  bass.program(kBassCh, 0, 33);
  bass.control(kBassCh, 0, 7, 110);
  bass.control(kBassCh, 0, 10, 64);
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = kProgression[bar];
    uint32_t t = bar * kBar;
    if (bar == kBars - 1) {
      bass.note(kBassCh, t, kBar - 40, c.bass, 100);
      continue;
    }
    const int pattern[8] = {0, -1, 7, 0, 12, -1, 7, 0};
    for (int i = 0; i < 8; ++i)
      if (pattern[i] >= 0)
        bass.note(kBassCh, t + i * eighth, eighth - 30, c.bass + pattern[i], i % 2 ? 80 : 100);
  }

  // Piano: broken chords under the sustain pedal, lifted at each bar line.
  piano.text(0, 0x03, "Piano");
  piano.program(kPianoCh, 0, 0);
  piano.control(kPianoCh, 0, 7, 88);
  piano.control(kPianoCh, 0, 10, 44);
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = kProgression[bar];
    uint32_t t = bar * kBar;
    piano.control(kPianoCh, t, 64, 0);
    piano.control(kPianoCh, t + 10, 64, 127);
    const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int i = 0; i < 8; ++i)
      piano.note(kPianoCh, t + i * eighth, eighth - 10, c.notes[order[i]], i % 4 ? 62 : 76);
  }
  piano.control(kPianoCh, kBars * kBar, 64, 0);

  // Strings: sustained chords from the second bar on.
  pad.text(0, 0x03, "Strings");
  pad.program(kPadCh, 0, 48);
  pad.control(kPadCh, 0, 7, 70);
  pad.control(kPadCh, 0, 10, 84);
  pad.control(kPadCh, 0, 91, 80);
  for (int bar = 2; bar < kBars; ++bar) {
    const Chord& c = kProgression[bar];
    for (int k : c.notes) pad.note(kPadCh, bar * kBar, kBar - 20, k - 12, 64);
  }

  // Drums: kick, snare, closed hats; an open hat and crash at section starts,
  // toms into the second half.
  drums.text(0, 0x03, "Drums");
  drums.control(kDrumCh, 0, 7, 100);
  for (int bar = 1; bar < kBars - 1; ++bar) {
    uint32_t t = bar * kBar;
    for (int i = 0; i < 8; ++i)
      drums.note(kDrumCh, t + i * eighth, eighth / 2, 42, i % 2 ? 60 : 80);
    drums.note(kDrumCh, t, eighth, 36, 110);
    drums.note(kDrumCh, t + 3 * eighth, eighth, 36, 90);
    drums.note(kDrumCh, t + 4 * eighth, eighth, 36, 105);
    drums.note(kDrumCh, t + 2 * eighth, eighth, 38, 100);
    drums.note(kDrumCh, t + 6 * eighth, eighth, 38, 104);
    if (bar % 4 == 0) drums.note(kDrumCh, t, kDivision, 49, 100);
    if (bar % 2 == 1) drums.note(kDrumCh, t + 5 * eighth, eighth, 70, 70);  // maracas
    if (bar == 7) {
      drums.note(kDrumCh, t + 6 * eighth, eighth / 2, 50, 100);
      drums.note(kDrumCh, t + 6 * eighth + eighth / 2, eighth / 2, 47, 100);
      drums.note(kDrumCh, t + 7 * eighth, eighth / 2, 45, 100);
      drums.note(kDrumCh, t + 7 * eighth + eighth / 2, eighth / 2, 41, 100);
    }
  }
  drums.note(kDrumCh, (kBars - 1) * kBar, kDivision, 49, 110);
  drums.note(kDrumCh, (kBars - 1) * kBar, kDivision, 36, 110);

  std::vector<uint8_t> file{
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 6, kDivision >> 8, kDivision & 0xFF};
  for (Track* t : {&conductor, &melody, &bass, &piano, &pad, &drums}) {
    std::vector<uint8_t> c = t->chunk();
    file.insert(file.end(), c.begin(), c.end());
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
