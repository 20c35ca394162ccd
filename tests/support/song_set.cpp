/*
 * Generates small songs in several formats, loose and packed in archives, and separately a
 * configuration that maps programs and drum notes to one sine patch. Songs are built in memory
 * from fixed formulas, so repeated runs hold the same music. Packed songs are listed as archive
 * path, '#' and member name. The folder must already exist, since file streams do not create it.
 */
#include "support/song_set.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include "support/archive_builder.h"
#include "support/deflate_bytes.h"
#include "support/gus_patch_writer.h"
#include "support/mod_builder.h"
#include "support/rcp_builder.h"
#include "support/smf_builder.h"

namespace ondalyre::test {

namespace {

bool write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Song `seed`: a melody on two channels and drums, with its own programs,
// notes, pan and bends.
Bytes smf_song(int seed) {
  SmfBuilder smf(1, 96);
  smf.track()
      .tempo(0, 400000 + 20000 * seed)
      .text(0, 3, "Song " + std::to_string(seed))
      .end_of_track(0);
  SmfTrack& melody = smf.track();
  melody.program(0, 0, (seed * 7) % 100).control(0, 0, 10, (seed * 29) % 128).control(0, 0, 91, 40);
  // Mirrors channel 0's pan: seed 5 gives 145 % 128 = 17 there and 110 here.
  melody.program(0, 1, (seed * 13 + 5) % 100).control(0, 1, 10, 127 - (seed * 29) % 128);
  for (int i = 0; i < 12; ++i) {
    const int note = 48 + (seed * 5 + i * 7) % 36;
    melody.note_on(i == 0 ? 0 : 24, 0, note, 60 + (i * 11) % 60);
    melody.note_on(0, 1, note - 12, 70);
    // Every fourth note spends 12 of its 24 ticks before the bend, and its note-off below waits
    // only the other 12, so all notes last equally long. The bend is 6692, 8192 or 9692 and holds
    // until the next one.
    if (i % 4 == 3) melody.pitch_wheel(12, 0, 8192 + 1500 * ((i + seed) % 3 - 1));
    melody.note_off(i % 4 == 3 ? 12 : 24, 0, note).note_off(0, 1, note - 12);
  }
  melody.end_of_track(0);
  SmfTrack& drums = smf.track();
  for (int i = 0; i < 16; ++i)
    drums.note_on(i == 0 ? 0 : 36, 9, 35 + (i + seed) % 12, 100)
        .note_off(12, 9, 35 + (i + seed) % 12);
  drums.end_of_track(0);
  return smf.build();
}

Bytes rcp_song() {
  RcpBuilder rcp(RcpKind::Rcp);
  rcp.title = "Set RCP";
  RcpTrackBuilder& t = rcp.track();
  t.program(3).control(10, 30);
  // Gate 20 within step 24 leaves four silent ticks between notes.
  for (int i = 0; i < 8; ++i) t.note(60 + i * 2, 24, 20, 90);
  return rcp.build();
}

Bytes mod_song() {
  ModBuilder mod(4);
  mod.title = "Set module";
  ModSampleSpec& s = mod.sample(1, mod_sine(256, 8, 100));
  s.loop_start = 0;
  s.loop_length = 256;
  const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  // Row 16 takes periods[4] = 285 on channel 0, as the channels repeat after four notes.
  for (int row = 0; row < 32; row += 4) mod.cell(0, row, (row / 4) % 4, {1, periods[row / 4]});
  return mod.build();
}

}  // namespace

SongSet write_song_set(const std::string& folder) {
  SongSet set;
  for (int seed = 1; seed <= 4; ++seed) {
    const std::string name = folder + "/song" + std::to_string(seed) + ".mid";
    write_bytes(name, smf_song(seed));
    set.songs.push_back(name);
  }
  write_bytes(folder + "/set.rcp", rcp_song());
  set.songs.push_back(folder + "/set.rcp");
  write_bytes(folder + "/set.mod", mod_song());
  set.songs.push_back(folder + "/set.mod");

  write_bytes(folder + "/pack.zip", zip_archive({{"inner/zipped.mid", smf_song(5), ZIP_DEFLATE}}));
  set.songs.push_back(folder + "/pack.zip#inner/zipped.mid");
  const Bytes tar = tar_archive({{"a.mid", smf_song(6)}, {"b.mid", smf_song(7)}});
  write_bytes(folder + "/pack.tgz", deflate_bytes(tar.data(), tar.size(), 6, 31));
  // Listed against the archive's order, so playing the list goes back to an earlier member.
  set.songs.push_back(folder + "/pack.tgz#b.mid");
  set.songs.push_back(folder + "/pack.tgz#a.mid");

  // Returned apart from the songs, so the list holds only well-formed entries.
  set.bad_song = folder + "/broken.mid";
  write_bytes(set.bad_song, bytes_of_text("MThd but not really a song"));
  return set;
}

std::string write_sine_config(const std::string& folder) {
  GusSampleSpec s;
  // 100 cycles in 10000 frames make 100 frames per cycle, which at 44100 Hz is 441 Hz, hence the
  // root frequency of 441000 thousandths. The loop spans whole cycles, so it joins without a jump.
  s.values = sine_wave(10000, 100, 12000);
  s.sample_rate = 44100;
  s.root_frequency = 441000;
  s.looping = true;
  s.sustain = true;
  s.envelope = true;
  s.loop_start = 0;
  s.loop_end = 10000;
  s.envelope_rates = {63, 63, 63, 40, 40, 40};
  s.envelope_offsets = {250, 250, 250, 0, 0, 0};
  GusPatchSpec p;
  p.samples.push_back(s);
  write_gus_patch_file(folder + "/sine.pat", p);
  const std::string config = folder + "/sine.cfg";
  std::ofstream out(config);
  out << "dir " << folder << "\nbank 0\n";
  for (int program = 0; program < 128; ++program) out << program << " sine.pat\n";
  out << "drumset 0\n";
  for (int note = 27; note < 88; ++note) out << note << " sine.pat\n";
  return config;
}

}  // namespace ondalyre::test
