// Writes a dense stress song for whole-render benchmarks: fifteen melodic
// channels and the drum channel, each striking wide chords of long notes every
// beat, so that a render keeps as many voices sounding as it is allowed.
//
// Usage: mkstress OUTPUT.mid [SECONDS]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/vlq.h"

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.mid [SECONDS]\n", argv[0]);
    return 2;
  }
  const int seconds = argc == 3 ? std::atoi(argv[2]) : 60;
  const int division = 96;  // 120 bpm: one beat is half a second
  const int beats = seconds * 2;
  const int programs[16] = {0, 4, 16, 24, 33, 40, 48, 52, 56, 61, 65, 73, 80, 88, 95, 0};

  // Format 0, one track: every beat each channel releases its previous chord
  // and strikes a new one of eight notes spread over three octaves.
  std::vector<uint8_t> t;
  t.insert(t.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  for (int ch = 0; ch < 16; ++ch) {
    if (ch != 9) t.insert(t.end(), {0x00, uint8_t(0xC0 | ch), uint8_t(programs[ch])});
    t.insert(t.end(), {0x00, uint8_t(0xB0 | ch), 7, 90});
    t.insert(t.end(), {0x00, uint8_t(0xB0 | ch), 10, uint8_t(ch * 8)});
  }
  const int chord[8] = {0, 4, 7, 12, 16, 19, 24, 28};
  uint32_t pending = 0;
  for (int beat = 0; beat <= beats; ++beat) {
    for (int ch = 0; ch < 16; ++ch) {
      int base = ch == 9 ? 35 : 36 + (ch % 4) * 6 + (beat % 4) * 2;
      for (int i = 0; i < 8; ++i) {
        int key = ch == 9 ? base + ((beat + i * 3) % 46) : base + chord[i];
        if (beat > 0) {
          int old = ch == 9 ? base + ((beat - 1 + i * 3) % 46)
                            : 36 + (ch % 4) * 6 + ((beat - 1) % 4) * 2 + chord[i];
          ondalyre::append_vlq(t, pending);
          pending = 0;
          t.insert(t.end(), {uint8_t(0x80 | ch), uint8_t(old), 0});
        }
        if (beat < beats) {
          ondalyre::append_vlq(t, pending);
          pending = 0;
          t.insert(t.end(), {uint8_t(0x90 | ch), uint8_t(key), uint8_t(70 + (i * 7) % 50)});
        }
      }
    }
    pending = division;
  }
  ondalyre::append_vlq(t, pending);
  t.insert(t.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, division};
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  put_u32(file, uint32_t(t.size()));
  file.insert(file.end(), t.begin(), t.end());

  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
