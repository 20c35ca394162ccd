#pragma once
// The one entry through which the engine reads a song: recognises the file
// (Standard MIDI File, RCP family, MOD module, with an optional 128-byte
// MacBinary header), lets the reader fill the working list, reads the WRD
// script beside it, adds beat marks and converts the list to output-sample
// time, fixing each channel's bank, map and drum role and marking every
// instrument the song needs for loading.

#include <cstdint>
#include <string>
#include <vector>

#include "readers/midi_event.h"

namespace ondalyre {

struct OpenedFile;

// Reads the song from `file` (the handle's stream may be replaced by a cache
// stream over it). On success the sample-timed events, ME_NONE first and
// ME_EOT last (time = song length), with their count and the total samples;
// on failure an empty vector (messages were given), count and total 0.
std::vector<MidiEvent> read_song(OpenedFile& file, int32_t* event_count, int32_t* total_samples,
                                 const std::string& file_name);

// Whether the last read_song met a file in no song format at all (a text, a
// picture), rather than a damaged song.
bool last_read_was_no_song();
// While on, such a file is said at verbose level only ("not a song;
// skipped"), not as an error: for the members of archives and directories,
// which the user did not name one by one. Forgets the last read's kind.
void set_quiet_about_non_songs(bool quiet);

}  // namespace ondalyre
