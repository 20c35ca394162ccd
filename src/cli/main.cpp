// The ondalyre program: the start-up sequence with the terminal interface as
// the only interface of the registry and the program's WRD tracers, then the
// songs of the command line. As a command it defaults to 256 voices, takes
// .sf2 files named before the songs as SoundFonts and picks the output mode
// from the -o file's extension.

#include "app/startup.h"
#include "cli/terminal_interface.h"
#include "core/settings.h"
#include "core/synth.h"

int main(int argc, char** argv) {
  // The run's synthesizer, gone with everything it loaded before main returns.
  ondalyre::Synth synth;
  ondalyre::SynthBinding binding(synth);
  ondalyre::ProgramTraits traits;
  traits.voices = 256;
  traits.soundfonts_before_songs = true;
  traits.stop_on_failed_option = true;
  // Song texts are shown in the terminal's own code (the locale's, UTF-8 on
  // most systems), not Shift_JIS; -t still chooses another.
  traits.after_defaults = [] { ondalyre::settings().output_text_code = "auto"; };
  traits.mode_from_output_name = true;
  return ondalyre::run_program(argc, argv, {&ondalyre::terminal_interface()},
                               ondalyre::program_wrd_tracers(), traits);
}
