#pragma once
// The Standard MIDI File reader (formats 0, 1 and 2): tracks with running
// status, meta events (tempo, texts, markers, port prefixes), karaoke files
// marked "@KMIDI", and the GS, XG and universal system exclusive messages the
// engine understands. Events go to the working list of event_list.h.

#include <cstdint>
#include <optional>
#include <string>

#include "readers/midi_event.h"

namespace ondalyre {

struct OpenedFile;

// Reads the rest of the file after the four bytes "MThd": 0 success (also
// when a track failed; what was read stays), 1 failure.
int read_smf(OpenedFile& file);

// Variable-length quantity: the value, -1 at the end of data, -2 bad format.
int32_t read_vlq(OpenedFile& file);

// System exclusive data starting after F0, `length` counting the final F7.
// Returns 1 and fills `event` when the message produces one, else 0.
int parse_sysex(const uint8_t* data, int32_t length, MidiEvent* event);

// The title of a song file for the playlist, reading only what it needs;
// `name` null means the current song.
std::optional<std::string> scan_song_title(const char* name);

}  // namespace ondalyre
