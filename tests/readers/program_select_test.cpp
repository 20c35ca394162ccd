// The bank and instrument map a program change selects in each system mode.
#include "readers/program_select.h"

#include <gtest/gtest.h>

#include <string>

#include "instruments/tone_banks.h"
#include "readers/song_info.h"

namespace ondalyre {
namespace {

// Runs choose_program over one table that gives the inputs of a program change and the choice
// expected in the default, GM, GS and XG modes. The input is built afresh for each row, so the
// rows do not depend on one another. 0xFF stands for a bank select byte that has not been
// received, and -1 as expected map or drum role means that no choice is made.
constexpr uint8_t kUnset = 0xFF;

struct Case {
  const char* what;
  int mode;
  uint8_t msb;
  uint8_t lsb;
  bool drum;
  int special;
  // expected
  int bank;
  int map;
  // 1 for the XG kits, 0 for the XG voices, -1 where the bank select does not settle it.
  int drum_role;
  BankSelect select;
  const char* name;
};

TEST(ProgramSelect, BankMapAndDrumRoleByMode) {
  // The channel's bank before the change is 5; the new program is 40.
  const Case cases[] = {
      {"no bank select", DEFAULT_SYSTEM_MODE, kUnset, kUnset, false, -1, 5, -1, -1,
       BankSelect::kNone, nullptr},
      {"default mode takes the MSB", DEFAULT_SYSTEM_MODE, 8, 3, false, -1, 8, -1, -1,
       BankSelect::kNone, nullptr},
      {"GM mode takes the MSB", GM_SYSTEM_MODE, 9, 1, false, -1, 9, -1, -1, BankSelect::kNone,
       nullptr},
      {"GS SC-55", GS_SYSTEM_MODE, 16, 1, false, -1, 16, SC_55_TONE_MAP, -1, BankSelect::kChosen,
       "SC-55 MAP"},
      {"GS SC-88 on a drum channel", GS_SYSTEM_MODE, 16, 2, true, -1, 40, SC_88_DRUM_MAP, -1,
       BankSelect::kChosen, "SC-88 MAP"},
      {"GS SC-88Pro", GS_SYSTEM_MODE, kUnset, 3, false, -1, 5, SC_88PRO_TONE_MAP, -1,
       BankSelect::kChosen, "SC-88Pro MAP"},
      {"GS LSB 0 keeps the map", GS_SYSTEM_MODE, 2, 0, false, -1, 2, -1, -1, BankSelect::kNone,
       nullptr},
      {"GS strange LSB", GS_SYSTEM_MODE, 2, 4, false, -1, 2, -1, -1, BankSelect::kUnknown, nullptr},
      {"GS MSB 128 selects no bank", GS_SYSTEM_MODE, 128, kUnset, false, -1, 5, -1, -1,
       BankSelect::kNone, nullptr},
      {"XG normal voice takes the LSB", XG_SYSTEM_MODE, 0, 7, true, -1, 40, XG_NORMAL_MAP, 0,
       BankSelect::kChosen, "Normal voice"},
      {"XG SFX voice", XG_SYSTEM_MODE, 64, 2, false, -1, 2, XG_SFX64_MAP, 0, BankSelect::kChosen,
       "SFX voice"},
      {"XG SFX kit", XG_SYSTEM_MODE, 126, kUnset, false, -1, 5, XG_SFX126_MAP, 1,
       BankSelect::kChosen, "SFX kit"},
      {"XG drum kit", XG_SYSTEM_MODE, 127, 0, false, -1, 0, XG_DRUM_MAP, 1, BankSelect::kChosen,
       "Drum kit"},
      {"XG strange MSB", XG_SYSTEM_MODE, 65, 1, false, -1, 1, -1, -1, BankSelect::kUnknown,
       nullptr},
      {"special tone bank wins on a melodic channel", XG_SYSTEM_MODE, 0, 7, false, 12, 12,
       XG_NORMAL_MAP, 0, BankSelect::kChosen, "Normal voice"},
      {"a drum channel's set is the program", DEFAULT_SYSTEM_MODE, 3, kUnset, true, 12, 40, -1, -1,
       BankSelect::kNone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramChangeInput in;
    in.system_mode = c.mode;
    in.bank_msb = c.msb;
    in.bank_lsb = c.lsb;
    in.bank = 5;
    // The flag from before the change decides the bank: the XG normal voice row takes bank 40, the
    // program, though its new role is 0, while the drum kit row takes bank 0 from the LSB.
    in.drum = c.drum;
    in.program = 40;
    // Replaces the bank on a melodic channel (12 instead of LSB 7); on a drum channel the program
    // is used all the same.
    in.special_tonebank = c.special;
    const ProgramChoice out = choose_program(in);
    EXPECT_EQ(out.bank, c.bank);
    EXPECT_EQ(out.tone_map, c.map);
    EXPECT_EQ(out.drum_role, c.drum_role);
    EXPECT_EQ(out.select, c.select);
    // Either name may be null, and a string must not be made from a null pointer, so null counts
    // as empty text.
    EXPECT_EQ(std::string(out.select_name ? out.select_name : ""),
              std::string(c.name ? c.name : ""));
  }
}

}  // namespace
}  // namespace ondalyre
