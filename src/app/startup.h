#pragma once
// The start-up sequence of the ondalyre program and its main flow: program
// name, byte-order check, built-in defaults, output settings, the option loop
// (the first failing option stops it; every later word is a song name), the
// configuration file, then the interface and WRD tracer are opened and the
// instrument side is prepared. run_program then plays the song names through
// the interface's play_list and returns the exit status.
//
// `interfaces` is the program's interface registry; the first entry is the
// default selection. `tracers` is its WRD tracer registry ("-" is put first
// when it is missing). The records must outlive the call. Both programs
// (ondalyre and ondagui) run this sequence; it is where the layers are put
// together: the hooks that let lower layers call up are installed here.

#include <functional>
#include <string>
#include <vector>

#include "output/ctl_interface.h"
#include "output/wrd_tracer.h"

namespace ondalyre {

// Steps 1..3: program name, byte-order check (exits with status 1 on a
// big-endian machine), built-in defaults, output settings.
void init_defaults(const char* first_word);
void finish_output_settings();

// The option loop over argv[1..]. Returns the index of the first song name
// in argv; a failing option stops the loop (and sets *failed), and the words
// after it are song names. "--" ends the options. Beside the letters it
// takes the long forms --help, --version, --jobs N, --output, --output-mode,
// --rate, --voices, --amplification and --config (each as --name VALUE or
// --name=VALUE); --help and --version print the usage text or the version
// and end the program with status 0.
int parse_options(int argc, char** argv, bool* failed = nullptr);
// Goes on from where the scanner stands (option_state()), as parse_options.
int parse_more_options(int argc, char** argv, bool* failed = nullptr);

// The drum channels every song starts from: those the options and the
// configuration left, taken once both have been read.
void take_drum_channel_defaults();

// Without -O, a -o file name ending in .wav, .aiff/.aif, .au/.snd or
// .raw/.pcm selects that file mode (said at verbose level).
// Any other name (but "-") is refused after a message: false.
bool choose_mode_from_output_name();

// Hands -o, -s and -B on to the selected output mode.
void apply_output_options();

// The default configuration file: the first of the program's directory,
// $XDG_CONFIG_HOME/ondalyre (or ~/.config/ondalyre), /etc/ondalyre that holds
// ondalyre.cfg; empty when none does (the built-in configuration is used).
std::string default_config_file();

// Step 5: reads the configuration file `file`, or the built-in configuration
// when `file` is empty, then the -x texts as configuration lines of their
// own. Without a file it says (at verbose level) what gives the instruments:
// the -c files, -x texts, -P patch and `soundfonts` (named before the
// songs), with the bundled bank answering for what they lack. Returns 1
// after saying so when there is neither a file nor the bundled bank and
// nothing else gives instruments (those, or songs that are `only_modules`):
// every song would be silent.
int read_configuration(const std::string& file, const std::vector<std::string>& soundfonts = {},
                       bool only_modules = false);

// Step 7: opens the interface and the WRD tracer (falling back to "-"),
// indexes SoundFonts, loads the default patch, sets the play-position queue
// mode. Returns 0, or non-zero when the interface could not be opened.
int open_components(bool using_stdin, bool using_stdout);

// The WRD tracers a program offers, in registry order.
std::vector<WrdTracer*> program_wrd_tracers();

// What sets one program apart from the other in the shared sequence.
struct ProgramTraits {
  int voices = 0;  // built-in polyphony; 0 keeps the settings' default
  // .sf2 and .sf3 names before the songs are SoundFonts for the run; options
  // may stand before, between and after them.
  bool soundfonts_before_songs = false;
  // A failing option ends the run (status 1, after a pointer to --help)
  // instead of taking the words after it as songs.
  bool stop_on_failed_option = false;
  bool mode_from_output_name = false;  // choose_mode_from_output_name
  // Steps of the program's own; each may be empty.
  // Runs after the built-in defaults and output settings, before the options.
  std::function<void()> after_defaults;
  // Runs after the command line's options, before the configuration file.
  std::function<void()> after_options;
  // The configuration file to read; default_config_file() when unset.
  std::function<std::string()> config_file;
  // Runs after the configuration file, before the output options reach the
  // output mode and before the interface is opened (the GUI's INI step).
  std::function<void()> after_configuration;
};

// What a run was started with: the words of its command line and the
// program's traits. Another synthesizer made from it is set up as the run's
// own was (prepare_job_synth).
struct RunRecipe {
  std::vector<std::string> words;  // argv, the program name first
  ProgramTraits traits;
};

// The recipe of the run the current synthesizer plays (set by run_program),
// or null.
const RunRecipe* run_recipe();

// Whether `name` is a song name the run's command line gave, rather than a
// member of an archive or directory it named.
bool named_by_user(const std::string& name);
// Those names, in their order.
const std::vector<std::string>& named_songs();

// Adds the names of `file` (one a line, empty lines skipped; "-" for
// standard input) to `names`. Non-zero after a message when it cannot be
// read.
int read_song_list(const std::string& file, std::vector<std::string>* names);

// What configure_synth found on the command line.
struct ConfiguredRun {
  bool option_failed = false;
  std::vector<std::string> soundfonts;  // .sf2 names before the songs
  std::vector<std::string> names;       // the song names, not yet expanded
};

// Steps 1..5 into the current synthesizer: defaults, the options of the
// recipe's words, the configuration, the SoundFonts named before the songs,
// the drum-channel defaults. Non-zero when there are no instruments, or when
// an option failed and the traits stop on that.
int configure_synth(const RunRecipe& recipe, ConfiguredRun* run);

// Sets up the current synthesizer to render songs for the run of `recipe`:
// its interface registry is `stand_ins` (one per interface of the run, with
// the same letters; the first is selected), then the run's start-up
// sequence without the GUI's step; no WRD tracer is opened. Non-zero when
// that fails.
int prepare_job_synth(const RunRecipe& recipe, const std::vector<CtlInterface*>& stand_ins);

// The whole program: start-up, play_list of the song names, shutdown. The
// status is play_list's, and at least 1 when an option failed.
int run_program(int argc, char** argv, const std::vector<CtlInterface*>& interfaces,
                const std::vector<WrdTracer*>& tracers = program_wrd_tracers(),
                const ProgramTraits& traits = {});

}  // namespace ondalyre
