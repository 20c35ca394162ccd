#pragma once
// One song event. While a reader fills the working list `time` counts MIDI
// ticks from the song start; in the array that read_song returns it counts
// output samples. `channel` is port * 16 + MIDI channel (0..31 once the song
// is converted); for ME_WRD it is the WRD command code, for ME_TEMPO the low
// byte of the tempo and for ME_PATCH_OFFS the special patch number.

#include <cstdint>

namespace ondalyre {

struct MidiEvent {
  int32_t time = 0;
  uint8_t type = 0;
  uint8_t channel = 0;
  uint8_t a = 0;
  uint8_t b = 0;
};
static_assert(sizeof(MidiEvent) == 8, "MidiEvent is 8 bytes");

// Event types. 1..33 are the channel events.
enum : uint8_t {
  ME_NONE = 0,
  ME_NOTEOFF = 1,           // a note, b velocity
  ME_NOTEON = 2,            // a note, b velocity
  ME_KEYPRESSURE = 3,       // a note, b pressure
  ME_PROGRAM = 4,           // a program
  ME_CHANNEL_PRESSURE = 5,  // a pressure
  ME_PITCHWHEEL = 6,        // a low 7 bits, b high 7 bits
  ME_TONE_BANK_MSB = 7,     // controller 0
  ME_TONE_BANK_LSB = 8,     // controller 32
  ME_MODULATION_WHEEL = 9,
  ME_MAINVOLUME = 10,
  ME_PAN = 11,
  ME_EXPRESSION = 12,
  ME_SUSTAIN = 13,          // a 0 or 1
  ME_PORTAMENTO_TIME = 14,  // a low byte (controller 37), b high byte (controller 5)
  ME_PORTAMENTO = 15,       // a 0 or 1
  ME_DATA_ENTRY_MSB = 16,
  ME_REVERB_EFFECT = 17,
  ME_CHORUS_EFFECT = 18,
  ME_RPN_INC = 19,
  ME_RPN_DEC = 20,
  ME_NRPN_LSB = 21,
  ME_NRPN_MSB = 22,
  ME_RPN_LSB = 23,
  ME_RPN_MSB = 24,
  ME_ALL_SOUNDS_OFF = 25,
  ME_RESET_CONTROLLERS = 26,
  ME_ALL_NOTES_OFF = 27,
  ME_MONO = 28,
  ME_POLY = 29,
  ME_RANDOM_PAN = 30,
  ME_SET_PATCH = 31,    // a special patch number
  ME_DRUMPART = 32,     // a 0 = melodic part, non-zero = drum part
  ME_KEYSHIFT = 33,     // a key shift, 0x40 = none
  ME_TEMPO = 34,        // channel low, a high, b middle byte of us per quarter
  ME_CHORUS_TEXT = 35,  // a + b * 256 = song text index (35..40)
  ME_LYRIC = 36,
  ME_MARKER = 37,
  ME_INSERT_TEXT = 38,
  ME_TEXT = 39,
  ME_KARAOKE_LYRIC = 40,
  ME_MASTER_VOLUME = 41,  // a + b * 256 = 0..65535
  ME_RESET = 42,          // a system: 0 none (GM off), 1 GM, 2 GS, 3 XG
  ME_NOTE_STEP = 43,      // a + b * 256 = beat number
  ME_PATCH_OFFS = 44,     // channel patch, a + b * 256 = sample offset in bytes
  ME_WRD = 45,            // channel WRD command, a + b * 256 = argument
  ME_LAST = 254,          // end of the name table
  ME_EOT = 255,           // end of the song; time = song length
};

// Highest consecutive event type code.
constexpr int ME_HIGHEST_TYPE = ME_WRD;

inline bool is_channel_event(int type) { return type >= ME_NOTEOFF && type <= ME_KEYSHIFT; }
inline bool is_text_event(int type) { return type >= ME_CHORUS_TEXT && type <= ME_KARAOKE_LYRIC; }

// The event's 16-bit argument a + b * 256 (text index, volume, beat, WRD argument).
inline int event_argument(const MidiEvent& e) { return e.a | (e.b << 8); }
inline int32_t tempo_of(const MidiEvent& e) { return e.channel | (e.b << 8) | (e.a << 16); }

// Name of an event type ("ME_NOTEON", ...); "ME_LAST" and "ME_EOT" for those
// codes; nullptr for codes that are no type.
const char* event_type_name(int type);

// The name table: index = type code 0..ME_HIGHEST_TYPE, followed by the
// "ME_LAST" entry; iterate until an entry named "ME_LAST".
struct EventTypeName {
  int type;
  const char* name;
};
extern const EventTypeName kEventTypeNames[ME_HIGHEST_TYPE + 2];

}  // namespace ondalyre
