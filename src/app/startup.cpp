/*
 * Turns a command line into a configured synthesizer and plays the songs it names. Words and
 * traits are kept as a recipe; configure_synth runs it through the option scanner into settings(),
 * reads the configuration and registers the SoundFonts, and the same recipe can set up another
 * synthesizer for rendering songs apart. Settings reach the selected output mode in a separate
 * step, which has to follow the choice of that mode. Only then are the interface and tracer
 * opened, the names expanded and the list played. The scanner's place, the settings and the
 * selected interface, mode and tracer are shared state that these steps change in turn, so their
 * order matters.
 */
#include "app/startup.h"

#include "app/default_config.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "core/get_option.h"
#include "core/misc_util.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/synth.h"
#include "engine/play_song.h"
#include "instruments/config_reader.h"
#include "instruments/instrument_loader.h"
#include "instruments/soundfont.h"
#include "instruments/special_patch.h"
#include "instruments/tone_banks.h"
#include "output/output_rate.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/mod_reader.h"
#include "streams/archive_list.h"
#include "streams/url_stream.h"
#include "version.h"
#include "wrd/wrd_tracers.h"

namespace ondalyre {

namespace {

// Drum channels of a fresh start, counted from 1, ended by the first entry
// that is not positive.
constexpr int kDefaultDrumChannels[] = {10, 0};

// The part after the last slash: "/usr/bin/ondalyre" gives "ondalyre". A null or empty word, or
// one ending in a slash, gives an empty string, which init_defaults does not take as a program
// name.
std::string last_path_component(const char* word) {
  if (word == nullptr || *word == '\0') return {};
  const char* slash = std::strrchr(word, '/');
  return slash ? std::string(slash + 1) : std::string(word);
}

// A number of jobs; -1 after a message when it is not one or out of range.
int jobs_value(const char* value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  // The whole word must be digits strtol accepts: an empty value leaves `end` at the start, "4x"
  // leaves it at the x, and a number too large for long sets errno, which is why errno is cleared
  // first.
  if (end == value || *end != '\0' || errno != 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "--jobs: `%s' is not a number", value);
    return -1;
  }
  if (n < 1 || n > MAX_JOBS) {
    message(MSG_ERROR, LEVEL_NORMAL, "--jobs: %ld is out of range (1..%d)", n, MAX_JOBS);
    return -1;
  }
  return static_cast<int>(n);
}

// The long forms: each stands for a letter of the option string, or (letter
// 0) for an option that has no letter.
struct LongOption {
  const char* name;
  int letter;
  bool takes_value;
};
// Names are matched whole, so an abbreviation such as --out is unknown. An entry with letter 0
// needs its own branch by name in take_long_option, because the fall-through there hands the
// letter to set_option.
constexpr LongOption kLongOptions[] = {
    {"help", 'h', false},       {"version", 0, false},
    {"jobs", 0, true},          {"output", 'o', true},
    {"output-mode", 'O', true}, {"rate", 's', true},
    {"voices", 'p', true},      {"amplification", 'A', true},
    {"config", 'c', true},      {"out-dir", 0, true},
    {"list", 0, true},          {"manifest", 0, true},
    {"resume", 0, false},       {"shard", 0, true},
    {"stems", 0, true},
};

// A word of the form --name or --name=value at the scanner's place: the
// words it takes are consumed. 0 when the word is no long option (or is
// "--" alone), 1 when it was taken, -1 after a message when it fails.
int take_long_option(int argc, char** argv, OptionState& st) {
  std::string_view word = argv[st.option_index];
  if (!word.starts_with("--") || word.size() == 2) return 0;
  word.remove_prefix(2);
  const size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  const LongOption* option = nullptr;
  for (const LongOption& o : kLongOptions)
    if (name == o.name) option = &o;
  // The name is a view that may stop at the equals sign rather than at a terminating zero, hence
  // the explicit length in the message. The word is still stepped over, so that the index returned
  // after a failure points at the word behind it.
  if (option == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "Unknown option `--%.*s'", static_cast<int>(name.size()),
            name.data());
    st.option_index += 1;
    return -1;
  }
  const char* value = nullptr;
  if (equals != std::string_view::npos) {
    // For "--rate=44100" the equals sign is at 4 once the dashes are gone, so the value starts at
    // 2 + 4 + 1 = 7. It points into argv itself and so is zero-terminated. An empty value, as in
    // "--rate=", is not null.
    value = argv[st.option_index] + 2 + equals + 1;
    st.option_index += 1;
  } else if (option->takes_value) {
    if (st.option_index + 1 >= argc) {
      message(MSG_ERROR, LEVEL_NORMAL, "--%s: a value is missing", option->name);
      st.option_index = argc;
      return -1;
    }
    // The next word is taken as the value whatever it looks like, even when it starts with a dash.
    value = argv[st.option_index + 1];
    st.option_index += 2;
  } else {
    st.option_index += 1;
  }
  // Catches forms like "--resume=1". The scanner has moved past the word already, as it has for
  // every failure below.
  if (!option->takes_value && value != nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "--%s takes no value", option->name);
    return -1;
  }
  // Handled as soon as it is met, so words behind it are never looked at, while a failing option
  // before it has already stopped the loop.
  if (std::string_view(option->name) == "version") {
    std::printf("Ondalyre version %s\n", ondalyre_version);
    std::fflush(stdout);
    std::exit(0);
  }
  const std::string_view long_name = option->name;
  Settings& s = settings();
  if (long_name == "jobs") {
    const int jobs = jobs_value(value);
    if (jobs < 0) return -1;
    s.jobs = jobs;
    s.jobs_given = true;
    return 1;
  }
  if (long_name == "out-dir" || long_name == "list" || long_name == "manifest") {
    // An empty name is refused because run_program reads an empty out_dir, song_list or manifest
    // as the option not being given.
    if (value == nullptr || *value == '\0') {
      message(MSG_ERROR, LEVEL_NORMAL, "--%s: a name is missing", option->name);
      return -1;
    }
    (long_name == "out-dir" ? s.out_dir : long_name == "list" ? s.song_list : s.manifest) = value;
    return 1;
  }
  if (long_name == "stems") {
    const std::string_view kind = value;
    if (kind != "channel" && kind != "program") {
      message(MSG_ERROR, LEVEL_NORMAL, "--stems: `%s' is neither channel nor program", value);
      return -1;
    }
    // 1 splits by channel and 2 by program; 0 stays free to mean that no stems were asked for,
    // which run_program tests.
    s.stems = kind == "channel" ? 1 : 2;
    return 1;
  }
  if (long_name == "resume") {
    s.resume = true;
    return 1;
  }
  if (long_name == "shard") {
    int k = 0, n = 0;
    char end = 0;
    // The extra %c is there to catch trailing text: "2/8" converts two fields and passes, "2/8x"
    // converts three and is refused. K counts from 1, so "0/8" and "9/8" fail too. A shard_count
    // of 0 therefore means no --shard.
    if (std::sscanf(value, "%d/%d%c", &k, &n, &end) != 2 || n < 1 || k < 1 || k > n) {
      message(MSG_ERROR, LEVEL_NORMAL, "--shard: `%s' is not K/N with 1 <= K <= N", value);
      return -1;
    }
    s.shard_index = k;
    s.shard_count = n;
    return 1;
  }
  // What is left has a letter and shares set_option with the short form, so both spellings obey
  // the same checks. For --help the value is null.
  return set_option(option->letter, value) == 0 ? 1 : -1;
}

// Ends in ".sf2" or ".sf3" in any case; a name that is only the suffix
// counts too.
bool has_bank_suffix(std::string_view name) {
  // The length test comes first because the index size() - 4 would wrap around on a shorter name.
  return name.size() >= 4 && name[name.size() - 4] == '.' &&
         (has_suffix(name, "sf2", false) || has_suffix(name, "sf3", false));
}

// What the options and the command line name as instruments, for a
// message: "-c FILE", "-x TEXT", "-P PATCH" and the SoundFonts, joined by
// commas; empty when they name none.
std::string instrument_sources(const std::vector<std::string>& soundfonts) {
  const Settings& s = settings();
  std::vector<std::string> parts;
  for (const std::string& f : s.config_files) parts.push_back("-c " + f);
  for (const std::string& text : s.config_strings) parts.push_back("-x \"" + text + "\"");
  if (!s.default_patch_name.empty()) parts.push_back("-P " + s.default_patch_name);
  parts.insert(parts.end(), soundfonts.begin(), soundfonts.end());
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : ", ") + p;
  return joined;
}

}  // namespace

// Resets the settings that options and configuration build on, so it has to run before either is
// read: it clears the -x texts and the drum channels, for example. A name already in the settings
// stays when `first_word` yields none.
void init_defaults(const char* first_word) {
  Settings& s = settings();
  std::string name = last_path_component(first_word);
  if (!name.empty()) s.program_name = name;

  // The lowest-addressed byte of the integer 1 is 1 on a little-endian machine and 0 on a
  // big-endian one, where the program ends.
  const uint32_t one = 1;
  unsigned char first_byte;
  std::memcpy(&first_byte, &one, 1);
  if (first_byte != 1) {
    std::fputs("Byte order is miss configured.\n", stderr);
    std::exit(1);
  }

  s.quietchannels = 0;
  s.drumchannels = 0;
  // Entries count from 1 and bits from 0, so channel 10 sets bit 9. The loop after this one
  // repeats the lower sixteen channels in the next sixteen, which adds bit 25.
  for (int i = 0; kDefaultDrumChannels[i] > 0; ++i)
    if (kDefaultDrumChannels[i] <= MAX_CHANNELS)
      s.drumchannels |= channel_bit(kDefaultDrumChannels[i] - 1);
  for (int c = 16; c < 32; ++c)
    if (channel_in(s.drumchannels, c - 16)) s.drumchannels |= channel_bit(c);

  s.config_file_read = false;
  if (s.program_name.empty()) s.program_name = "Ondalyre";
  register_builtin_stream_modules();
  set_config_file_reader(&read_config_option_file);
  s.config_strings.clear();
  reset_play_queue();
  random_int(-1);
  free_special_patches();
  s.default_program.fill(0);
}

// A rate in the settings wins over the mode's own, and the built-in default fills in only when
// both are 0. configure_synth calls this before the options are scanned; what the options change
// reaches the mode through apply_output_options.
void finish_output_settings() {
  Settings& s = settings();
  PlayMode* mode = selected_play_mode();
  if (s.output_rate != 0)
    mode->rate = s.output_rate;
  else if (mode->rate == 0)
    mode->rate = DEFAULT_OUTPUT_RATE;
  take_drum_channel_defaults();
  if (s.buffer_fragments != -1) mode->parameters[0] = s.buffer_fragments;
}

// Rewinds the scanner first, since its state outlives a call. parse_more_options is the one to use
// for going on in the middle of a line.
int parse_options(int argc, char** argv, bool* failed) {
  reset_get_option();
  return parse_more_options(argc, argv, failed);
}

// *failed is cleared on entry, so a caller that scans in several rounds must look at it before
// each further round, as configure_synth does in its loop condition.
int parse_more_options(int argc, char** argv, bool* failed) {
  OptionState& st = option_state();
  if (failed) *failed = false;
  while (!st.ended) {
    // Long forms are looked for only at the start of a word. At any other position the scanner is
    // still inside a word of short letters, and that word must be finished by get_option.
    if (st.position == 0 && st.option_index < argc && argv[st.option_index] != nullptr) {
      if (const int taken = take_long_option(argc, argv, st); taken != 0) {
        if (taken > 0) continue;
        if (failed) *failed = true;
        break;
      }
    }
    const int letter = get_option(argc, argv, OPTION_STRING);
    if (letter == -1) break;
    if (set_option(letter, st.option_argument) != 0) {
      if (failed) *failed = true;
      break;
    }
  }
  // Held to argc so that callers can index and loop from the result without a further check.
  return st.option_index < argc ? st.option_index : argc;
}

// Called twice in a start-up: from finish_output_settings for the built-in channels, then at the
// end of configure_synth, where the copy is replaced by what the options and configuration left.
void take_drum_channel_defaults() {
  Settings& s = settings();
  s.default_drumchannels = s.drumchannels;
  s.default_drumchannel_mask = s.drumchannel_mask;
}

// Writes into the mode selected at this moment, so it must follow every change of selection, by
// -O, by the file name or by --out-dir. Values not given leave the mode's own in place: 0 marks no
// rate and -1 no fragment count.
void apply_output_options() {
  const Settings& s = settings();
  PlayMode* mode = selected_play_mode();
  if (s.output_name_given) mode->output_name = s.output_name;
  if (s.output_rate != 0) mode->rate = s.output_rate;
  if (s.buffer_fragments != -1) mode->parameters[0] = s.buffer_fragments;
}

// True also means there was nothing to choose: -O decided already, no -o was given, or the output
// is "-". Only an unknown ending gives false.
bool choose_mode_from_output_name() {
  const Settings& s = settings();
  if (s.play_mode_given || !s.output_name_given || s.output_name == "-") return true;
  static const struct {
    const char* suffix;
    int id;
  } kSuffixes[] = {{".wav", 'w'}, {".aiff", 'a'}, {".aif", 'a'}, {".au", 'u'},
                   {".snd", 'u'}, {".raw", 'r'},  {".pcm", 'r'}};
  for (const auto& entry : kSuffixes) {
    if (!has_suffix(s.output_name, entry.suffix, false)) continue;
    PlayMode* mode = find_play_mode(entry.id);
    // A mode this program does not have leaves the current selection as it is and is not an error.
    if (mode == nullptr) return true;
    selected_play_mode() = mode;
    message(MSG_INFO, LEVEL_VERBOSE, "Output mode `%c' (%s) chosen for %s", entry.id,
            mode->description.c_str(), s.output_name.c_str());
    return true;
  }
  // Reached only when no ending matched; the message lists the endings from the same table, so a
  // new entry shows up there by itself.
  std::string known;
  for (const auto& entry : kSuffixes)
    known += std::string(known.empty() ? "" : ", ") + entry.suffix;
  message(MSG_ERROR, LEVEL_NORMAL,
          "%s: no output mode writes such a file (names ending in %s), or choose one with -O",
          s.output_name.c_str(), known.c_str());
  return false;
}

std::string default_config_file() { return find_config_file(program_directory()); }

// Only a lack of instruments fails. A file or -x text that cannot be read properly gives a warning
// at a noisy level and the run goes on, with config_file_read left false in the case of the file.
int read_configuration(const std::string& file, const std::vector<std::string>& soundfonts,
                       bool only_modules) {
  // Gathered before anything is read, so it holds just what the command line gave.
  const std::string named = instrument_sources(soundfonts);
  if (file.empty()) {
    const std::filesystem::path bank = read_builtin_configuration(program_directory());
    if (!bank.empty() && named.empty()) {
      message(MSG_INFO, LEVEL_VERBOSE, "No ondalyre.cfg found; using the bank %s", bank.c_str());
    } else if (!bank.empty()) {
      message(MSG_INFO, LEVEL_VERBOSE,
              "No ondalyre.cfg found; using %s, and the bank %s for what they lack", named.c_str(),
              bank.c_str());
    } else if (!named.empty()) {
      message(MSG_INFO, LEVEL_VERBOSE, "No ondalyre.cfg found; using %s", named.c_str());
    } else if (!only_modules) {
      message(MSG_ERROR, LEVEL_NORMAL,
              "No instruments: no ondalyre.cfg (looked beside the program, in "
              "$XDG_CONFIG_HOME/ondalyre and in /etc/ondalyre) and no ondalyre.sf2 (looked "
              "beside the program and in ../share/ondalyre); name some with -c or a .sf2 file");
      // Leaving before the -x texts are read loses nothing: a single one would have made `named`
      // non-empty and led to another branch.
      return 1;
    }
  } else if (read_config_file(file.c_str(), 0) != 0)
    message(MSG_INFO, LEVEL_NOISY, "Warning: Cannot read %s correctly", file.c_str());
  else
    settings().config_file_read = true;
  // -x texts are configuration lines of their own, read after the file.
  for (const std::string& text : settings().config_strings)
    if (read_config_file(text.c_str(), 1) != 0)
      message(MSG_INFO, LEVEL_NOISY, "Warning: Cannot read %s correctly", "(configuration)");
  return 0;
}

int open_components(bool using_stdin, bool using_stdout) {
  CtlInterface* ctl = selected_ctl();
  if (ctl->open(using_stdin, using_stdout) != 0) return 1;

  // A reference to the selection itself, so the fallback below replaces the tracer for the whole
  // run, and wrdt_id is set to match it. A tracer that will not open is thus only a warning, while
  // an interface that will not open ends the start-up.
  WrdTracer*& tracer = selected_wrd_tracer();
  if (tracer->open(settings().wrdt_open_opts) != 0) {
    message(MSG_WARNING, LEVEL_NORMAL, "Couldn't open WRD Tracer: %s (`%c')", tracer->name.c_str(),
            tracer->id);
    tracer = null_wrd_tracer();
    settings().wrdt_id = tracer->id;
    tracer->open(settings().wrdt_open_opts);
  }

  init_soundfonts();
  if (!settings().default_patch_name.empty())
    install_default_instrument(settings().default_patch_name.c_str());
  // An interface that does not follow the playing has no use for events held back until they
  // sound, so the queue then works at once.
  set_play_queue_immediate(!ctl->trace_playing);
  return 0;
}

std::vector<WrdTracer*> program_wrd_tracers() { return standard_wrd_tracers(); }

namespace {

// A run's start-up recipe, kept by the synthesizer that runs it.
struct RecipeRecord {
  // `set` tells a recipe that was stored from an empty default one; run_recipe returns null until
  // run_program has filled it.
  RunRecipe recipe;
  bool set = false;
};

// The song names of the command line, before archives and directories
// became their members.
struct NamedSongs {
  std::vector<std::string> list;  // in their order
  std::set<std::string> names;
};

// The words of a recipe as the scanner takes them.
std::vector<char*> argument_words(const RunRecipe& recipe, std::vector<std::string>& storage) {
  // The scanner wants writable char pointers and the recipe is const, so the words are copied. The
  // pointers lead into `storage`, which must stay alive and unchanged while they are used. A null
  // pointer closes the list as in a real argv and is not counted in argc.
  storage = recipe.words;
  std::vector<char*> words;
  words.reserve(storage.size() + 1);
  for (std::string& w : storage) words.push_back(w.data());
  words.push_back(nullptr);
  return words;
}

}  // namespace

bool named_by_user(const std::string& name) {
  return synth_state<NamedSongs>().names.count(name) != 0;
}

const std::vector<std::string>& named_songs() { return synth_state<NamedSongs>().list; }

// Names are added behind those already in `names`. Bytes are gathered up to each newline, so a
// line may have any length: "a.mid\r\n\nb.mid" adds "a.mid" and "b.mid", the carriage return
// dropped, the empty line skipped and the last line taken without its newline.
int read_song_list(const std::string& file, std::vector<std::string>* names) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "--list: %s: %s", file.c_str(), std::strerror(errno));
    return 1;
  }
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names->push_back(line);
    line.clear();
  }
  if (!line.empty()) names->push_back(line);
  // Standard input belongs to the process and is left open.
  if (in != stdin) std::fclose(in);
  return 0;
}

const RunRecipe* run_recipe() {
  const RecipeRecord& r = synth_state<RecipeRecord>();
  return r.set ? &r.recipe : nullptr;
}

// Later steps override earlier ones: built-in defaults, the program's voices and after_defaults,
// then the options. SoundFonts and song names are copied into `run` because the words they come
// from end with this call.
int configure_synth(const RunRecipe& recipe, ConfiguredRun* run) {
  std::vector<std::string> storage;
  std::vector<char*> words = argument_words(recipe, storage);
  const int argc = static_cast<int>(storage.size());
  char** argv = words.data();
  const ProgramTraits& traits = recipe.traits;

  init_defaults(argc > 0 ? argv[0] : nullptr);
  // Set before the options are scanned, so that -p or --voices still has the last word.
  if (traits.voices > 0) settings().voices = traits.voices;
  finish_output_settings();
  if (traits.after_defaults) traits.after_defaults();
  int first_song = parse_options(argc, argv, &run->option_failed);
  run->soundfonts.clear();
  run->names.clear();
  // Banks named before the songs, with options before, between and after
  // them (`ondalyre bank.sf2 -o out.wav song.mid`).
  while (traits.soundfonts_before_songs && !run->option_failed && first_song < argc &&
         has_bank_suffix(argv[first_song])) {
    run->soundfonts.emplace_back(argv[first_song]);
    // Moves the scanner over the bank name by hand. For `ondalyre bank.sf2 -o out.wav song.mid`
    // the first scan stops at 1, the next starts at 2, takes -o with its value and stops at 4,
    // where song.mid is no bank and ends the loop.
    option_state().option_index = first_song + 1;
    option_state().position = 0;
    first_song = parse_more_options(argc, argv, &run->option_failed);
  }
  // Without this trait a failure is only noted in `run`, the words behind it become songs, and
  // run_program turns it into the exit status at the end.
  if (run->option_failed && traits.stop_on_failed_option) return 1;
  if (traits.after_options) traits.after_options();
  for (int i = first_song; i < argc; ++i) run->names.emplace_back(argv[i]);
  // Modules bring their own samples.
  const bool only_modules =
      !run->names.empty() && std::all_of(run->names.begin(), run->names.end(),
                                         [](const std::string& n) { return mod_type_of(n) != 0; });
  const std::string config = traits.config_file ? traits.config_file() : default_config_file();
  if (read_configuration(config, run->soundfonts, only_modules) != 0) return 1;
  for (const std::string& name : run->soundfonts) register_soundfont(name.c_str(), -1, -1, -1, -1);
  take_drum_channel_defaults();
  return 0;
}

// Follows run_program up to the point of playing, but selects the null tracer without opening it,
// skips after_configuration and opens the interface as using neither standard input nor standard
// output. The names in `run` are not played here; the caller gets a synthesizer that is ready for
// songs.
int prepare_job_synth(const RunRecipe& recipe, const std::vector<CtlInterface*>& stand_ins) {
  if (stand_ins.empty()) return 1;
  ctl_interface_list() = stand_ins;
  selected_ctl() = stand_ins.front();
  ConfiguredRun run;
  if (configure_synth(recipe, &run) != 0) return 1;
  if (recipe.traits.mode_from_output_name && !run.option_failed) choose_mode_from_output_name();
  apply_output_options();
  // Songs rendered apart trace no WRD script: the script's screen is the
  // run's, and only the songs' sound comes back.
  selected_wrd_tracer() = null_wrd_tracer();
  if (selected_ctl()->open(false, false) != 0) return 1;
  init_soundfonts();
  if (!settings().default_patch_name.empty())
    install_default_instrument(settings().default_patch_name.c_str());
  set_play_queue_immediate(true);
  return 0;
}

int run_program(int argc, char** argv, const std::vector<CtlInterface*>& interfaces,
                const std::vector<WrdTracer*>& tracers, const ProgramTraits& traits) {
  if (interfaces.empty()) return 1;
  ctl_interface_list() = interfaces;
  selected_ctl() = interfaces.front();
  wrd_tracer_list() = tracers;
  if (find_wrd_tracer('-') == nullptr)
    wrd_tracer_list().insert(wrd_tracer_list().begin(), null_wrd_tracer());

  // Stored before the set-up starts, and configure_synth reads this stored copy, so a synthesizer
  // made from it later begins with the same words and traits.
  RecipeRecord& record = synth_state<RecipeRecord>();
  record.recipe.words.assign(argv, argv + std::max(argc, 0));
  record.recipe.traits = traits;
  record.set = true;

  ConfiguredRun run;
  if (configure_synth(record.recipe, &run) != 0) {
    // A lack of instruments has had its own message by now, so the pointer to --help is given for
    // options only.
    if (run.option_failed)
      message(MSG_ERROR, LEVEL_NORMAL, "Try `%s --help' for the options.",
              settings().program_name.c_str());
    return 1;
  }
  const bool option_failed = run.option_failed;
  std::vector<std::string>& names = run.names;
  if (traits.after_configuration) traits.after_configuration();
  // Left out after a failed option, since scanning stopped there and a later -O or -o may not have
  // been seen.
  if (traits.mode_from_output_name && !option_failed && !choose_mode_from_output_name()) return 1;
  // These four act on a file per song, so each is refused without a directory. The test relies on
  // their unset values: an empty name, false, and 0 for shards and stems.
  if (settings().out_dir.empty() && (!settings().manifest.empty() || settings().resume ||
                                     settings().shard_count > 0 || settings().stems != 0)) {
    message(MSG_ERROR, LEVEL_NORMAL, "--manifest, --resume, --shard and --stems go with --out-dir");
    return 1;
  }
  if (!settings().out_dir.empty()) {
    // A file per song: named by the songs, in WAVE unless -O says otherwise.
    if (settings().output_name_given) {
      message(MSG_ERROR, LEVEL_NORMAL, "--out-dir names the files itself: give no -o with it");
      return 1;
    }
    if (!settings().play_mode_given) selected_play_mode() = find_play_mode('w');
  }
  apply_output_options();

  // A reader of standard output that goes away ends the song, not the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Names from the list follow those of the command line. This comes before the interface is
  // opened because a "-" among them, or as the list itself, means standard input is taken.
  if (!settings().song_list.empty() && read_song_list(settings().song_list, &names) != 0) return 1;
  bool using_stdin = settings().song_list == "-";
  for (const auto& n : names) using_stdin = using_stdin || n == "-";
  const bool using_stdout = selected_play_mode()->audio_on_stdout();

  if (open_components(using_stdin, using_stdout) != 0) {
    message(MSG_FATAL, LEVEL_NORMAL, "Couldn't open %s (`%c')", selected_ctl()->description.c_str(),
            selected_ctl()->id_character);
    return 1;
  }
  // Archives and directories become one name per member.
  synth_state<NamedSongs>().list = names;
  // Kept before expansion: named_by_user must find what the user typed, not the members an archive
  // or directory turns into. The set answers that lookup, while the list keeps order and repeats.
  synth_state<NamedSongs>().names = {names.begin(), names.end()};
  names = expand_file_names(names);
  int status = selected_ctl()->play_list(names);
  selected_wrd_tracer()->close();
  selected_ctl()->close();
  free_archive_list();
  // Instruments stay loaded across songs; they go with the program.
  reset_instrument_tables();
  // A failed option is a failed run, even when the songs after it played.
  if (status == 0 && option_failed) status = 1;
  return status;
}

}  // namespace ondalyre
