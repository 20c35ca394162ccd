#pragma once
// Common set-up for the tests of option handling and start-up: a fresh
// synthesizer (built-in settings and output modes) with a scripted interface
// of type Ctl (a test::ScriptCtl) selected and the only one listed, with id
// 'd'.

#include <gtest/gtest.h>

#include "core/settings.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {

template <class Ctl>
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { use_ctl(); }
  // Selects ctl, alone in the list, in the synthesizer bound now (a case
  // that starts over on a synthesizer of its own calls it again).
  void use_ctl() {
    ctl.install();
    ctl.clear_calls();
    ctl.id_character = 'd';
    ctl_interface_list() = {&ctl};
  }
  test::FreshSynth synth_;
  Ctl ctl;
};

}  // namespace ondalyre
