// Instrument maps and alternate assignments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/tone_banks.h"
#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

// Covers three parts of the instrument tables: remapping a bank and program through a map, the
// lists of drum notes that cut each other off, and banks that are created when first asked for.
// Each test starts with its own FreshSynth, so map entries, lists and banks set in one test do not
// reach the next. The functions under test take no synth argument.
class ToneBanksTest : public ::testing::Test {
 protected:
  test::FreshSynth synth_;
};

TEST_F(ToneBanksTest, MapProgramResults) {
  set_program_map(XG_NORMAL_MAP, 0, 0, 0, 1);
  set_program_map(XG_NORMAL_MAP, 5, 10, 8, 20);
  set_program_map(SC_88_TONE_MAP, 3, 1, 4, 2);
  struct Case {
    int map, bank, program;
    int result, out_bank, out_program;
  } cases[] = {
      {-1, 5, 10, 0, 5, 10},             // no map: unchanged
      {XG_NORMAL_MAP, 0, 0, 1, 0, 1},    // direct entry
      {XG_NORMAL_MAP, 5, 10, 1, 8, 20},  // direct entry in another bank
      {XG_NORMAL_MAP, 5, 11, 1, 0, 0},   // table exists, entry never set
      {XG_NORMAL_MAP, 9, 0, 2, 0, 1},    // no table: bank 0's entry
      {SC_88_TONE_MAP, 0, 7, 0, 0, 7},   // bank 0 without table
      {SC_88_TONE_MAP, 9, 7, 2, 9, 7},   // no table anywhere: unchanged, 2
      {SC_55_TONE_MAP, 0, 0, 0, 0, 0},
  };
  // map_program rewrites both arguments in place, so copies go in and the case stays intact for
  // the messages. With XG_NORMAL_MAP, bank 9 has no table, so program 0 takes bank 0's entry (0,
  // 1) and the result is 2.
  for (const Case& c : cases) {
    int bank = c.bank, program = c.program;
    EXPECT_EQ(map_program(c.map, &bank, &program), c.result) << c.map << " " << c.bank;
    EXPECT_EQ(bank, c.out_bank) << c.map << " " << c.bank << " " << c.program;
    EXPECT_EQ(program, c.out_program) << c.map << " " << c.bank << " " << c.program;
  }
}

TEST_F(ToneBanksTest, AlternateAssignRangesAndClear) {
  std::unique_ptr<AlternateAssign> list;
  // A missing end of a range is open: "-5" covers 0 to 5 and "60-" covers 60 to 127.
  std::vector<std::string> first = {"35-38", "-5", "60-"};
  add_alternate_assign(list, first);
  ASSERT_NE(list, nullptr);
  for (int n = 0; n < 128; ++n) {
    bool expected = n <= 5 || (n >= 35 && n <= 38) || n >= 60;
    EXPECT_EQ(list->contains(n), expected) << n;
  }
  std::vector<std::string> second = {"42", "50-46", "200"};
  add_alternate_assign(list, second);
  // Note 48 is only in the second list, through the reversed range "50-46", which counts as 46 to
  // 50.
  const AlternateAssign* found = find_alternate_assign(list.get(), 48);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->contains(42));
  EXPECT_TRUE(found->contains(127));  // 200 clipped
  EXPECT_FALSE(found->contains(45));
  // Each add puts its list at the head, so note 36 is found one step down the chain.
  EXPECT_EQ(find_alternate_assign(list.get(), 36), list->next.get());
  EXPECT_EQ(find_alternate_assign(list.get(), 20), nullptr);

  // "clear" drops all earlier lists, and the remaining words of the same call start a new one.
  std::vector<std::string> clear_and_new = {"clear", "10"};
  add_alternate_assign(list, clear_and_new);
  EXPECT_TRUE(list->contains(10));
  EXPECT_EQ(list->next, nullptr);
  std::vector<std::string> clear = {"clear"};
  add_alternate_assign(list, clear);
  EXPECT_EQ(list, nullptr);
}

TEST_F(ToneBanksTest, BanksZeroAlwaysExistOthersOnDemand) {
  EXPECT_NE(find_bank(false, 0), nullptr);
  EXPECT_NE(find_bank(true, 0), nullptr);
  EXPECT_EQ(find_bank(false, 9), nullptr);
  EXPECT_EQ(find_bank(true, 200), nullptr);
  ToneBank& bank = alloc_instrument_bank(false, 9);
  EXPECT_EQ(&bank, find_bank(false, 9));
  EXPECT_EQ(&alloc_instrument_bank(false, 9), &bank);
  EXPECT_EQ(bank.tone[3].amp, -1);
}

}  // namespace
}  // namespace ondalyre
