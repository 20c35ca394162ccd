/*
 * Works out the bank, instrument map and drum role of a program change from its input alone.
 * choose_program starts from a ProgramChoice whose defaults mean "no change", lets the GS or XG
 * helper fill in the map and selection fields, and settles the bank last. The helpers never touch
 * the bank.
 */
#include "readers/program_select.h"

#include "instruments/tone_banks.h"
#include "readers/song_info.h"

namespace ondalyre {
namespace {

constexpr uint8_t kUnset = 0xFF;

struct VoiceType {
  int msb;
  int map;
  int drum_role;
  const char* name;
};

constexpr VoiceType kXgVoiceTypes[] = {
    {0, XG_NORMAL_MAP, 0, "Normal voice"},
    {64, XG_SFX64_MAP, 0, "SFX voice"},
    {126, XG_SFX126_MAP, 1, "SFX kit"},
    {127, XG_DRUM_MAP, 1, "Drum kit"},
};

constexpr const char* kGsMapNames[] = {"SC-55 MAP", "SC-88 MAP", "SC-88Pro MAP"};

void choose_gs_map(const ProgramChangeInput& in, ProgramChoice& out) {
  if (in.bank_lsb == 0 || in.bank_lsb == kUnset) return;
  out.select_byte = in.bank_lsb;
  if (in.bank_lsb > 3) {
    out.select = BankSelect::kUnknown;
    return;
  }
  const int model = in.bank_lsb - 1;  // SC-55, SC-88, SC-88Pro
  // Maps come in melodic and drum pairs per model: LSB 2 on a drum channel gives model 1 and map 1
  // * 2 + 1 = 3.
  out.tone_map = model * 2 + (in.drum ? 1 : 0);
  out.select = BankSelect::kChosen;
  out.select_name = kGsMapNames[model];
}

void choose_xg_voice_type(const ProgramChangeInput& in, ProgramChoice& out) {
  if (in.bank_msb == kUnset) return;
  out.select_byte = in.bank_msb;
  out.select = BankSelect::kUnknown;
  for (const VoiceType& t : kXgVoiceTypes) {
    if (t.msb != in.bank_msb) continue;
    out.tone_map = t.map;
    out.drum_role = t.drum_role;
    out.select = BankSelect::kChosen;
    out.select_name = t.name;
  }
}

}  // namespace

ProgramChoice choose_program(const ProgramChangeInput& in) {
  ProgramChoice out;
  if (in.system_mode == GS_SYSTEM_MODE) choose_gs_map(in, out);
  if (in.system_mode == XG_SYSTEM_MODE) choose_xg_voice_type(in, out);

  // Returning here keeps special_tonebank away from drum sets, while a map chosen above still
  // stands.
  if (in.drum) {
    out.bank = in.program;
    return out;
  }
  const uint8_t selected = in.system_mode == XG_SYSTEM_MODE ? in.bank_lsb : in.bank_msb;
  out.bank = selected < 128 ? selected : in.bank;
  if (in.special_tonebank >= 0) out.bank = in.special_tonebank;
  return out;
}

}  // namespace ondalyre
