#pragma once
// The song's text table: lyrics, markers and other texts that events refer to
// by index. Entry 0 is always the empty text. Each stored text starts with one
// byte holding the event type that refers to it, then the text, NUL-terminated;
// users skip that first byte. At most SONG_TEXT_LIMIT entries. The table is
// cleared when a new song is read and stays valid until then.

#include <string_view>

#include "readers/midi_event.h"

namespace ondalyre {

constexpr int SONG_TEXT_LIMIT = 32766;

// Stores `text` (converted to the output text code when `convert` is set) with
// `type` in front, and fills `event` with time 0, the type, channel 0 and the
// new index in a/b. Returns the stored string (type byte first), or null when
// the table is full, in which case the event carries index 0.
const char* store_text(int type, std::string_view text, MidiEvent* event, bool convert);

// Index 0: a static empty string; 1 <= index < count: the stored string (type
// byte first); otherwise null.
const char* get_song_text(int index);

// The stored string of 1 <= index < count for a reader that edits it in
// place (without changing its length beyond the terminator); else null.
char* edit_song_text(int index);

// Entries in the table, including entry 0 once a text was stored (0 when empty).
int song_text_count();

// Empties the table.
void clear_song_text();

}  // namespace ondalyre
