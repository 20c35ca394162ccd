#pragma once
// A small collection of songs of every kind the readers take, written into a
// folder: Standard MIDI Files of several programs and channels (with drums,
// pan, bends and reverb sends), an RCP song, a MOD module with its own
// sample, a song inside a ZIP archive, one inside a gzip-compressed tar, and
// a file that is no song at all. Each song is a few seconds long and differs
// from the others, so a mix-up of songs shows in the audio.

#include <string>
#include <vector>

namespace ondalyre::test {

struct SongSet {
  std::vector<std::string> songs;  // names as a user gives them (archive#member too)
  std::string bad_song;            // the name of the file that is no song
};

// Writes the set into `folder`, which must exist.
SongSet write_song_set(const std::string& folder);

// A GUS patch (a looped sine) and a configuration naming it for bank 0 and
// drum set 0, in `folder`: instruments for tests that have no bank.
std::string write_sine_config(const std::string& folder);

}  // namespace ondalyre::test
