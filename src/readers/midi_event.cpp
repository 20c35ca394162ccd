// The event type name table.

#include "readers/midi_event.h"

namespace ondalyre {

// Gives event type codes their printable names. The table is indexed directly by code, so its rows
// must stay in the order of the codes 0..45 without a gap; a new type needs its row at the
// matching place. The extra row at the end lets a caller walk the table without knowing its size,
// while the lookup function handles the two codes far above the consecutive range by itself.
const EventTypeName kEventTypeNames[ME_HIGHEST_TYPE + 2] = {
    {ME_NONE, "ME_NONE"},
    {ME_NOTEOFF, "ME_NOTEOFF"},
    {ME_NOTEON, "ME_NOTEON"},
    {ME_KEYPRESSURE, "ME_KEYPRESSURE"},
    {ME_PROGRAM, "ME_PROGRAM"},
    {ME_CHANNEL_PRESSURE, "ME_CHANNEL_PRESSURE"},
    {ME_PITCHWHEEL, "ME_PITCHWHEEL"},
    {ME_TONE_BANK_MSB, "ME_TONE_BANK_MSB"},
    {ME_TONE_BANK_LSB, "ME_TONE_BANK_LSB"},
    {ME_MODULATION_WHEEL, "ME_MODULATION_WHEEL"},
    {ME_MAINVOLUME, "ME_MAINVOLUME"},
    {ME_PAN, "ME_PAN"},
    {ME_EXPRESSION, "ME_EXPRESSION"},
    {ME_SUSTAIN, "ME_SUSTAIN"},
    {ME_PORTAMENTO_TIME, "ME_PORTAMENTO_TIME"},
    {ME_PORTAMENTO, "ME_PORTAMENTO"},
    {ME_DATA_ENTRY_MSB, "ME_DATA_ENTRY_MSB"},
    {ME_REVERB_EFFECT, "ME_REVERB_EFFECT"},
    {ME_CHORUS_EFFECT, "ME_CHORUS_EFFECT"},
    {ME_RPN_INC, "ME_RPN_INC"},
    {ME_RPN_DEC, "ME_RPN_DEC"},
    {ME_NRPN_LSB, "ME_NRPN_LSB"},
    {ME_NRPN_MSB, "ME_NRPN_MSB"},
    {ME_RPN_LSB, "ME_RPN_LSB"},
    {ME_RPN_MSB, "ME_RPN_MSB"},
    {ME_ALL_SOUNDS_OFF, "ME_ALL_SOUNDS_OFF"},
    {ME_RESET_CONTROLLERS, "ME_RESET_CONTROLLERS"},
    {ME_ALL_NOTES_OFF, "ME_ALL_NOTES_OFF"},
    {ME_MONO, "ME_MONO"},
    {ME_POLY, "ME_POLY"},
    {ME_RANDOM_PAN, "ME_RANDOM_PAN"},
    {ME_SET_PATCH, "ME_SET_PATCH"},
    {ME_DRUMPART, "ME_DRUMPART"},
    {ME_KEYSHIFT, "ME_KEYSHIFT"},
    {ME_TEMPO, "ME_TEMPO"},
    {ME_CHORUS_TEXT, "ME_CHORUS_TEXT"},
    {ME_LYRIC, "ME_LYRIC"},
    {ME_MARKER, "ME_MARKER"},
    {ME_INSERT_TEXT, "ME_INSERT_TEXT"},
    {ME_TEXT, "ME_TEXT"},
    {ME_KARAOKE_LYRIC, "ME_KARAOKE_LYRIC"},
    {ME_MASTER_VOLUME, "ME_MASTER_VOLUME"},
    {ME_RESET, "ME_RESET"},
    {ME_NOTE_STEP, "ME_NOTE_STEP"},
    {ME_PATCH_OFFS, "ME_PATCH_OFFS"},
    {ME_WRD, "ME_WRD"},
    {ME_LAST, "ME_LAST"},
};

// Only the consecutive codes may index the table: 45 gives "ME_WRD", but 46 and negative values
// give nullptr, which a caller must expect.
const char* event_type_name(int type) {
  if (type >= 0 && type <= ME_HIGHEST_TYPE) return kEventTypeNames[type].name;
  // Code 254 sits in row 46, so its code cannot serve as its index.
  if (type == ME_LAST) return "ME_LAST";
  if (type == ME_EOT) return "ME_EOT";
  return nullptr;
}

}  // namespace ondalyre
