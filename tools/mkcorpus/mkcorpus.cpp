// Writes a collection of songs for whole-collection benchmarks: each song
// has its own length (30 s to 4 min), tempo (60 to 180 beats a minute),
// number of channels (2 to 15 melodic ones, drums on most), programs and
// melody, so that a collection renders like a real one rather than one
// song many times.
//
// Usage: mkcorpus FOLDER [COUNT]   (writes FOLDER/song0001.mid ...)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/vlq.h"

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// The classic 15-bit generator: the same collection on every machine.
struct Random {
  uint32_t seed;
  int next(int n) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>(((seed >> 16) & 0x7FFF) % static_cast<uint32_t>(n));
  }
};

std::vector<uint8_t> song(int index) {
  Random r{static_cast<uint32_t>(index) * 7919u + 17u};
  const int seconds = 30 + r.next(211);
  const int bpm = 60 + r.next(121);
  const int channels = 2 + r.next(14);
  const bool drums = r.next(5) != 0;
  const int division = 96;
  const int beats = seconds * bpm / 60;

  std::vector<uint8_t> t;
  const uint32_t tempo = 60000000u / static_cast<uint32_t>(bpm);
  t.insert(t.end(),
           {0x00, 0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
  std::vector<int> melodic;
  for (int ch = 0; ch < 16 && static_cast<int>(melodic.size()) < channels; ++ch) {
    if (ch == 9) continue;
    melodic.push_back(ch);
    t.insert(t.end(), {0x00, uint8_t(0xC0 | ch), uint8_t(r.next(112))});
    t.insert(t.end(), {0x00, uint8_t(0xB0 | ch), 7, uint8_t(60 + r.next(60))});
    t.insert(t.end(), {0x00, uint8_t(0xB0 | ch), 10, uint8_t(r.next(128))});
  }
  // Every beat: each melodic channel ends its note and may start another
  // (a note of its own range, half to four beats long is not needed: one
  // beat); the drums strike on each beat.
  std::vector<int> sounding(16, -1);
  uint32_t pending = 0;
  auto event = [&](std::initializer_list<uint8_t> bytes) {
    ondalyre::append_vlq(t, pending);
    pending = 0;
    t.insert(t.end(), bytes);
  };
  for (int beat = 0; beat <= beats; ++beat) {
    for (int ch : melodic) {
      if (sounding[ch] >= 0) event({uint8_t(0x80 | ch), uint8_t(sounding[ch]), 0});
      sounding[ch] = -1;
      if (beat < beats && r.next(4) != 0) {
        sounding[ch] = 36 + (ch % 5) * 7 + r.next(24);
        event({uint8_t(0x90 | ch), uint8_t(sounding[ch]), uint8_t(50 + r.next(70))});
      }
    }
    if (drums && beat < beats) {
      const int kit[] = {35, 38, 42, 46, 49};
      const int k = kit[r.next(5)];
      event({0x99, uint8_t(k), 100});
      event({0x89, uint8_t(k), 0});
    }
    pending += division;
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});

  std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, division};
  smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
  put_u32(smf, static_cast<uint32_t>(t.size()));
  smf.insert(smf.end(), t.begin(), t.end());
  return smf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FOLDER [COUNT]\n", argv[0]);
    return 2;
  }
  const int count = argc == 3 ? std::atoi(argv[2]) : 200;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/song%04d.mid", i);
    std::string path = argv[1];
    path.append(name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes = song(i);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !ok) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
