// The message threshold of an interface and the fallback before one is
// selected.
#include "output/ctl_interface.h"

#include <gtest/gtest.h>

#include "support/script_ctl.h"

namespace ondalyre {
namespace {

// Checks which messages an interface shows and what happens while none is selected. A message
// passes when its level is within the verbosity, but errors and fatal messages pass at levels
// above it too. The tests that change the selected interface save the pointer first and put it
// back, since it is shared by the whole process.
TEST(CtlInterface, InfoWarningAndTextPassOnlyUpToTheVerbosity) {
  test::ScriptCtl ctl;
  ctl.verbosity = 1;
  struct {
    int kind;
    int level;
    bool shown;
  } cases[] = {
      {MSG_INFO, LEVEL_NOISY, false},    {MSG_INFO, LEVEL_VERBOSE, true},
      {MSG_WARNING, LEVEL_NOISY, false}, {MSG_TEXT, LEVEL_NORMAL, true},
      {MSG_ERROR, LEVEL_NOISY, true},    {MSG_FATAL, LEVEL_DEBUG_DETAIL, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ctl.shows(c.kind, c.level), c.shown) << c.kind << "/" << c.level;
  ctl.verbosity = -1;  // -iq: even normal info is dropped, errors are not
  EXPECT_FALSE(ctl.shows(MSG_INFO, LEVEL_NORMAL));
  EXPECT_TRUE(ctl.shows(MSG_ERROR, LEVEL_NORMAL));
}

TEST(CtlInterface, MessagesBeforeAnInterfaceGoToStandardError) {
  CtlInterface* saved = selected_ctl();
  selected_ctl() = nullptr;
  ::testing::internal::CaptureStderr();
  message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", "a.mid", "No such file or directory");
  // Without an interface the fallback shows normal information but not verbose, so this must add
  // nothing to the captured text.
  message(MSG_INFO, LEVEL_VERBOSE, "not shown");
  std::string err = ::testing::internal::GetCapturedStderr();
  selected_ctl() = saved;
  EXPECT_EQ(err, "a.mid: No such file or directory\n");
}

TEST(CtlInterface, MessageShownFollowsTheSelectedInterfaceOrTheFallback) {
  CtlInterface* saved = selected_ctl();
  test::ScriptCtl ctl;
  ctl.verbosity = LEVEL_DEBUG;
  selected_ctl() = &ctl;
  // The answers are kept in variables so that the selection is restored before they are checked;
  // the local ctl must not stay selected after the test ends.
  const bool debug_with_interface = message_shown(MSG_INFO, LEVEL_DEBUG);
  const bool detail_with_interface = message_shown(MSG_INFO, LEVEL_DEBUG_DETAIL);
  selected_ctl() = nullptr;
  const bool normal_before = message_shown(MSG_INFO, LEVEL_NORMAL);
  const bool verbose_before = message_shown(MSG_INFO, LEVEL_VERBOSE);
  const bool error_before = message_shown(MSG_ERROR, LEVEL_DEBUG);
  selected_ctl() = saved;
  EXPECT_TRUE(debug_with_interface);
  EXPECT_FALSE(detail_with_interface);
  EXPECT_TRUE(normal_before);
  EXPECT_FALSE(verbose_before);
  EXPECT_TRUE(error_before);
}

}  // namespace
}  // namespace ondalyre
