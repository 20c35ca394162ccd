#pragma once
// What a program change selects, given the channel's bank-select bytes and
// the play system mode: the tone bank (or, on a drum channel, the drum set)
// and the instrument map. GS takes the map from bank LSB 1..3 (SC-55, SC-88,
// SC-88Pro) and the bank from the MSB; XG takes the voice type from the MSB
// (0 normal, 64 SFX voice, 126 SFX kit, 127 drum kit; the kits make the
// channel a drum channel from the next change on) and the bank from the LSB;
// every other mode takes the bank from the MSB. A bank byte of 128 or more
// was never set and selects nothing.
//
// Pure: the engine applies the result to a channel while playing, the song
// converter to its record of each channel while it marks the instruments a
// song needs.

#include <cstdint>

namespace ondalyre {

struct ProgramChangeInput {
  int system_mode = 0;        // DEFAULT/GM/GS/XG_SYSTEM_MODE
  uint8_t bank_msb = 0xFF;    // 0xFF: not set
  uint8_t bank_lsb = 0xFF;    // 0xFF: not set
  int bank = 0;               // the channel's tone bank now
  bool drum = false;          // a drum channel when the change arrives
  int program = 0;            // the new program
  int special_tonebank = -1;  // -1: none; else every melodic change uses it
};

// How the bank-select bytes were taken, for the converter's messages.
enum class BankSelect {
  kNone,     // no byte chose a map or voice type
  kChosen,   // a known map or voice type; `select_name` names it
  kUnknown,  // a set byte that names nothing ("Strange bank")
};

struct ProgramChoice {
  int bank = 0;        // tone bank, or the drum set on a drum channel
  int tone_map = -1;   // the new instrument map; -1 keeps the channel's
  int drum_role = -1;  // 1 drum, 0 melodic, -1 unchanged
  BankSelect select = BankSelect::kNone;
  const char* select_name = nullptr;  // "SC-55 MAP", "Drum kit", ...
  int select_byte = 0;                // the byte that was looked at
};

ProgramChoice choose_program(const ProgramChangeInput& in);

}  // namespace ondalyre
