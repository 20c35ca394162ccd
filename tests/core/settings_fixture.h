#pragma once
// Common set-up for the tests of option handling and start-up: built-in
// settings and output modes, and a scripted interface of type Ctl (a
// test::ScriptCtl) selected and the only one listed, with id 'd'. Everything
// is put back to the built-in state afterwards.

#include <gtest/gtest.h>

#include "core/settings.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "support/script_ctl.h"

namespace ondalyre {

template <class Ctl>
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_play_modes();
    ctl.install();
    ctl.clear_calls();
    ctl.id_character = 'd';
    ctl_interface_list() = {&ctl};
  }
  void TearDown() override {
    ctl_interface_list().clear();
    reset_settings();
    reset_play_modes();
  }
  Ctl ctl;
};

}  // namespace ondalyre
