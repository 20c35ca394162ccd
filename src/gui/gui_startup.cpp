#include "gui/gui_startup.h"

#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "gui/gui_interface.h"
#include "gui/gui_screen_presenter.h"
#include "gui/ini_settings.h"
#include "output/play_mode.h"
#include "wrd/wrd_tracers.h"

namespace ondalyre {

int run_gui_startup(int argc, char** argv) {
  struct Choice {
    PlayMode* mode = nullptr;
    int encoding = 0;
  };
  Choice built_in;
  // The INI keys the command line's options set.
  PlayerSettings before_options;
  std::vector<std::string> given_keys;
  ProgramTraits steps;
  // As the terminal program: a polyphony for today's songs, and the banks
  // named before the songs are the run's SoundFonts, not playlist entries.
  steps.voices = 256;
  steps.soundfonts_before_songs = true;
  steps.after_defaults = [&] {
    built_in.mode = selected_play_mode();
    built_in.encoding = built_in.mode->encoding;
    collect_player_settings(before_options);
  };
  steps.after_options = [&] {
    PlayerSettings after;
    collect_player_settings(after);
    given_keys = differing_player_keys(before_options, after);
  };
  steps.config_file = [] {
    const std::string& named = gui_variables().ConfigFile;
    return named.empty() ? default_config_file() : named;
  };
  steps.after_configuration = [&] {
    const Choice chosen{selected_play_mode(), selected_play_mode()->encoding};
    const bool given = chosen.mode != built_in.mode || chosen.encoding != built_in.encoding;
    // The INI step sees the output as it was before the options.
    if (given) {
      chosen.mode->encoding = built_in.encoding;
      selected_play_mode() = built_in.mode;
      built_in.mode->encoding = built_in.encoding;
    }
    merge_settings_at_startup(given_keys, before_options);
    if (given) {
      selected_play_mode() = chosen.mode;
      chosen.mode->encoding = chosen.encoding;
    }
  };
  // The console WRD tracer draws its screen in the console window, never on
  // the terminal the program was started from.
  console_wrd_tracer().set_presenter(std::make_unique<GuiScreenPresenter>(gui_interface()));
  return run_program(argc, argv, {&gui_interface()}, program_wrd_tracers(), steps);
}

}  // namespace ondalyre
