#include "cli/terminal_interface.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>

#include "app/batch_run.h"
#include "app/run_output.h"
#include "app/song_jobs.h"
#include "app/startup.h"
#include "cli/status_line.h"
#include "cli/terminal_keys.h"
#include "cli/terminal_mode.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "output/control_codes.h"
#include "output/file_writer.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/midi_event.h"
#include "readers/read_song.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(100);
constexpr char CLEAR_LINE[] = "\r\x1b[K";

// Writes all of `text` to `fd` (one write in the common case, so that lines
// of other writers do not cut into it).
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

int terminal_width(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string base_name(const std::string& name) {
  size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// A karaoke syllable: "\\" starts a new paragraph, "/" a new line; "@"
// texts (title, language, information) are no lyrics.
bool starts_lyric_line(std::string_view syllable) {
  return !syllable.empty() && (syllable[0] == '\\' || syllable[0] == '/');
}

}  // namespace

struct TerminalInterface::State {
  std::mutex lock;  // stderr and everything the status line shows
  bool status_enabled = false;
  bool errors_on_terminal = false;  // standard error is a terminal
  bool status_shown = false;
  bool status_dirty = false;
  std::string status_text;
  bool lyric_shown = false;  // the status text has a lyric line above the status
  std::string lyric;         // the karaoke line heard so far
  Clock::time_point last_draw{};
  StatusInfo info;
  int32_t shown_samples = 0;  // the time the line shows
  // Resumed, but the engine has not repositioned yet: the device's position
  // still counts from the place before the pause.
  bool resuming = false;
  bool song_read = false;  // the line appears once the song's length is known

  bool keys_enabled = false;
  bool songs_from_stdin = false;
  KeyDecoder decoder;
  std::deque<KeyCommand> pending;

  SongPlayer player;
};

TerminalInterface::TerminalInterface()
    : CtlInterface("Terminal interface", 'd'), state_(std::make_unique<State>()) {}

TerminalInterface::~TerminalInterface() { leave_raw_mode(); }

TerminalInterface& terminal_interface() {
  static TerminalInterface instance;
  return instance;
}

void TerminalInterface::set_song_player(SongPlayer player) { state_->player = std::move(player); }

int TerminalInterface::open(bool using_stdin, bool) {
  state_->songs_from_stdin = using_stdin;
  // A dumb terminal cannot clear a line: it only gets the messages.
  const char* term = std::getenv("TERM");
  state_->errors_on_terminal = isatty(STDERR_FILENO) == 1;
  state_->status_enabled =
      state_->errors_on_terminal && !(term != nullptr && std::string_view(term) == "dumb");
  install_quit_signals();
  opened = 1;
  return 0;
}

// What takes the status area off the terminal, the cursor left at its start.
static std::string cleared_status(const TerminalInterface::State& s) {
  if (!s.status_shown) return {};
  return s.lyric_shown ? std::string(CLEAR_LINE) + "\x1b[A" + CLEAR_LINE : CLEAR_LINE;
}

void TerminalInterface::close() {
  leave_raw_mode();
  state_->keys_enabled = false;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    write_all(STDERR_FILENO, cleared_status(*state_));
    state_->status_shown = false;
    state_->lyric_shown = false;
  }
  opened = 0;
}

int TerminalInterface::vmessage(int kind, int level, const char* format, va_list args) {
  if (!shows(kind, level)) return 0;
  std::string text = format_text(format, args);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A NUL (a "%c" of an empty option argument, say) is no text for a log.
  std::erase(text, '\0');

  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  // Names and texts in messages come from files (a WRD script's commands
  // among them): keep them from steering the terminal, whatever TERM says.
  if (s.errors_on_terminal) blank_controls(text, true);
  std::string out = cleared_status(s);
  out += text;
  out += '\n';
  if (s.status_shown) out += s.status_text;
  write_all(STDERR_FILENO, out);
  return 0;
}

// ---- Status line ----------------------------------------------------------------

namespace {

int sounding_voices() {
  const EngineState& e = engine();
  int limit = std::clamp(e.song.voices_in_use, 0, MAX_VOICES);
  int n = 0;
  for (int i = 0; i < limit; ++i) {
    if (is_sounding(e.voices[static_cast<size_t>(i)].status)) ++n;
  }
  return n;
}

}  // namespace

void TerminalInterface::refresh_display() {
  State& s = *state_;
  if (!s.status_enabled || !s.status_dirty || !s.song_read) return;
  Clock::time_point now = Clock::now();
  if (s.status_shown && now - s.last_draw < STATUS_INTERVAL) return;
  s.info.voices = sounding_voices();
  // The engine renders ahead of the device: show the time being heard when
  // the output mode can tell it.
  StatusInfo shown = s.info;
  if (s.info.paused || s.resuming) {
    // Pausing purged the device: the time heard last stays on the line
    // until the engine has put the song back in place.
    shown.current_samples = s.shown_samples;
  } else if (const int32_t heard = heard_song_time(s.info.total_samples); heard >= 0) {
    // The heard time, also ahead of the render right after a seek.
    shown.current_samples = heard;
  }
  s.shown_samples = shown.current_samples;
  const int width = terminal_width(STDERR_FILENO);
  std::string text;
  if (!s.lyric.empty()) text = "\r" + format_lyric_line(s.lyric, width) + "\x1b[K\n";
  text += std::string("\r") + format_status_line(shown, width) + "\x1b[K";
  std::lock_guard<std::mutex> guard(s.lock);
  s.status_dirty = false;
  if (s.status_shown && text == s.status_text) return;
  // A status line alone is drawn over itself; with a lyric line the area is
  // cleared first.
  std::string out = s.lyric_shown ? cleared_status(s) : std::string();
  s.status_text = std::move(text);
  s.lyric_shown = !s.lyric.empty();
  write_all(STDERR_FILENO, out + s.status_text);
  s.status_shown = true;
  s.last_draw = now;
}

void TerminalInterface::reset_display() {
  state_->status_dirty = true;
  state_->resuming = false;
}

void TerminalInterface::show_file_name(const char* name) {
  State& s = *state_;
  int volume = s.info.master_volume;
  s.info = StatusInfo{};
  s.info.master_volume = volume;
  s.shown_samples = 0;
  s.resuming = false;
  s.lyric.clear();
  s.song_read = false;
  s.info.rate = selected_play_mode()->rate;
  s.info.title = base_name(name ? name : "");
  s.status_dirty = true;
}

void TerminalInterface::show_total_time(int32_t samples) {
  State& s = *state_;
  s.info.total_samples = samples;
  s.song_read = true;
  // The song has been read by now: its title replaces the file name.
  if (std::optional<std::string> title = get_song_title(current_song_info())) s.info.title = *title;
  s.status_dirty = true;
}

void TerminalInterface::show_current_time(int32_t samples) {
  State& s = *state_;
  s.info.current_samples = samples;
  s.status_dirty = true;
  refresh_display();
}

void TerminalInterface::show_voice(int) { state_->status_dirty = true; }

void TerminalInterface::show_master_volume(int percent) {
  state_->info.master_volume = percent;
  state_->status_dirty = true;
}

void TerminalInterface::show_program(int, int) {}
void TerminalInterface::show_volume(int, int) {}
void TerminalInterface::show_expression(int, int) {}
void TerminalInterface::show_panning(int, int) {}
void TerminalInterface::show_sustain(int, int) {}
void TerminalInterface::show_pitch_bend(int, int) {}

void TerminalInterface::finish_lyric_line() {
  State& s = *state_;
  if (s.lyric.empty() && !s.lyric_shown) return;
  std::string line = printable_text(s.lyric);
  s.lyric.clear();
  s.status_dirty = true;
  if (line.find_first_not_of(' ') == std::string::npos) line.clear();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.status_shown) {
      // The lyric line leaves the status area; a finished one stays above it.
      std::string out = cleared_status(s);
      if (!line.empty() && shows(MSG_TEXT, LEVEL_NORMAL)) out += line + "\n";
      if (s.lyric_shown) s.status_text.erase(0, s.status_text.find('\n') + 1);
      s.lyric_shown = false;
      write_all(STDERR_FILENO, out + s.status_text);
      return;
    }
  }
  if (!line.empty()) message(MSG_TEXT, LEVEL_NORMAL, "%s", line.c_str());
}

void TerminalInterface::show_text(int code) {
  State& s = *state_;
  const char* stored = get_song_text(code);
  if (stored == nullptr || stored[0] == '\0') return;
  // Karaoke lyrics become lines: the line being sung above the status line,
  // each finished one a line of its own above that (with -it and no status
  // line, only the finished lines).
  const bool lyric = static_cast<unsigned char>(stored[0]) == ME_KARAOKE_LYRIC && stored[1] != '@';
  if (lyric && (s.status_enabled || trace_playing)) {
    std::string_view syllable(stored + 1);
    if (starts_lyric_line(syllable)) {
      finish_lyric_line();
      syllable.remove_prefix(1);
    }
    s.lyric += syllable;
    s.status_dirty = true;
    refresh_display();
    return;
  }
  if (!trace_playing) return;
  std::string text = printable_text(stored + 1);  // the first byte is the event type
  if (text.find_first_not_of(' ') == std::string::npos) return;
  message(MSG_TEXT, LEVEL_NORMAL, "%s", text.c_str());
}

// ---- Commands ---------------------------------------------------------------------

std::string TerminalInterface::key_help() const {
  const std::string seek = std::to_string(SEEK_SECONDS);
  const std::string step = std::to_string(VOLUME_STEP_PERCENT);
  return "   space        pause / resume\n"
         "   n  p         next song / previous song (restart after 2 s heard)\n"
         "   q            quit\n"
         "   left  right  seek " +
         seek + " s back / forward\n" + "   up  down     amplification up / down by " + step +
         " (-A)\n" +
         "   +  -         key up / down a semitone\n"
         "   >  <         faster / slower\n";
}

int TerminalInterface::read_command(int32_t* value) {
  State& s = *state_;
  *value = 0;
  if (quit_requested()) return CTL_QUIT;

  if (s.keys_enabled && keyboard_ready()) {
    struct pollfd p {
      STDIN_FILENO, POLLIN, 0
    };
    while (poll(&p, 1, 0) == 1) {
      if (p.revents & (POLLERR | POLLNVAL)) {
        s.keys_enabled = false;
        break;
      }
      char bytes[64];
      ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // hang-up or error: no more keys
        s.keys_enabled = false;
        break;
      }
      std::vector<Key> keys;
      s.decoder.feed(std::string_view(bytes, static_cast<size_t>(n)), keys);
      for (Key key : keys) s.pending.push_back(key_command(key, selected_play_mode()->rate));
    }
  }

  // While paused or draining the engine reads commands but reports nothing:
  // the line still follows the device.
  s.status_dirty = true;
  refresh_display();
  if (s.pending.empty()) return CTL_NONE;
  KeyCommand command = s.pending.front();
  s.pending.pop_front();
  if (command.code == CTL_TOGGLE_PAUSE) {
    s.resuming = s.info.paused;
    s.info.paused = !s.info.paused;
    s.status_dirty = true;
  } else if (is_stop_code(command.code) || command.code == CTL_PREVIOUS_OR_RESTART) {
    s.info.paused = false;
  }
  *value = command.value;
  return command.code;
}

// ---- Playing ----------------------------------------------------------------------

namespace {

RunOutput*& current_run_output() {
  static RunOutput* run = nullptr;
  return run;
}

// The engine's song-read hook: the output file of the run is created now.
int create_run_output() {
  RunOutput* run = current_run_output();
  return run == nullptr || run->song_read() ? 0 : CTL_QUIT;
}

// The songs rendered by several synthesizers at once (--jobs), taken back
// in order into the run's output: the same file, and the same messages in
// the same order, as one synthesizer playing them in turn writes. Neither
// keys nor the status line: nothing is heard while it runs.
int play_list_in_jobs(const std::vector<std::string>& names, int jobs) {
  PlayMode* mode = selected_play_mode();
  auto* file_mode = dynamic_cast<FileOutputMode*>(mode);
  const RunRecipe* recipe = run_recipe();
  if (file_mode == nullptr || recipe == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL,
            "--jobs %d: %s plays in real time, one song at a time; write a file (-o FILE) to "
            "render several songs at once",
            jobs, mode->description.c_str());
    return 1;
  }
  RunOutput output(*mode, names);
  SongJobsOptions options;
  options.members.reserve(names.size());
  for (const std::string& name : names) options.members.push_back(!named_by_user(name));
  SongJobs run(*recipe, names, jobs, ctl_interface_list(), *mode, std::move(options));
  int status = 0;
  for (size_t index = 0; index < names.size(); ++index) {
    if (quit_requested()) break;
    if (!output.before_song()) {
      message(MSG_FATAL, LEVEL_NORMAL, "Couldn't open %s (`%c')", mode->description.c_str(),
              mode->id_character);
      break;
    }
    RenderedSong* song = run.wait(index, [] { return quit_requested() != 0; });
    if (song == nullptr) break;
    const auto& said = song->messages;
    const size_t before =
        song->read ? std::min(song->messages_before_read, said.size()) : said.size();
    say_captured({said.begin(), said.begin() + static_cast<ptrdiff_t>(before)});
    int result = song->result;
    if (song->read) {
      if (!output.song_read())
        result = CTL_QUIT;
      else if (song->data_fd >= 0)
        file_mode->append_body(song->data_fd);
    }
    say_captured({said.begin() + static_cast<ptrdiff_t>(before), said.end()});
    run.release(index);
    if (mode->output_failed()) status = 1;
    output.after_song();
    if (result == -1 && !song->no_song) status = 1;
    if (output.failed()) break;
    if (result == CTL_QUIT || result == CTL_STOP) break;
  }
  run.stop();
  output.finish();
  if (output.failed()) status = 1;
  if (int signal_number = quit_signal()) status = 128 + signal_number;
  return status;
}

// "1:02:03" or "2:03".
std::string clock_text(double seconds) {
  const long total = seconds > 0 ? std::lround(seconds) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// A file per song in a folder (--out-dir), with a progress line on the
// terminal: songs done of all, failures, time spent and left, and how
// much faster than real time the audio comes.
int play_list_to_folder(const std::vector<std::string>& names) {
  const RunRecipe* recipe = run_recipe();
  if (recipe == nullptr) return 1;
  const char* term = std::getenv("TERM");
  const bool line_wanted =
      isatty(STDERR_FILENO) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
  bool line_shown = false;
  BatchHooks hooks;
  hooks.stop = [] { return quit_requested() != 0; };
  hooks.before_messages = [&] {
    if (line_shown) write_all(STDERR_FILENO, CLEAR_LINE);
    line_shown = false;
  };
  hooks.progress = [&](const BatchProgress& p) {
    if (!line_wanted) return;
    std::string line = std::to_string(p.done) + "/" + std::to_string(p.total) + " songs";
    if (p.failed > 0) line += ", " + std::to_string(p.failed) + " failed";
    line += ", " + clock_text(p.elapsed) + " elapsed";
    if (p.done > 0 && p.done < p.total && p.elapsed > 0)
      line += ", ~" +
              clock_text(p.elapsed / static_cast<double>(p.done) *
                         static_cast<double>(p.total - p.done)) +
              " left";
    if (p.elapsed > 0 && p.audio_seconds > 0) {
      char speed[32];
      std::snprintf(speed, sizeof speed, ", %.1fx real time", p.audio_seconds / p.elapsed);
      line += speed;
    }
    write_all(STDERR_FILENO, std::string(CLEAR_LINE) + line);
    line_shown = true;
  };
  BatchReport report;
  int status = run_batch(*recipe, named_songs(), names, ctl_interface_list(), *selected_play_mode(),
                         hooks, &report);
  if (line_shown) write_all(STDERR_FILENO, "\n");
  if (int signal_number = quit_signal()) status = 128 + signal_number;
  return status;
}

// The console tracer draws its screen on standard output when that is a
// terminal; the TTY tracer writes where its text goes.
bool tracer_draws_on_terminal() {
  const int id = selected_wrd_tracer()->id;
  if (id != 'w' && id != 't') return false;
  std::FILE* out = wrd_text_output();
  if (id == 'w' && out != stdout) return false;
  return isatty(fileno(out)) == 1;
}

}  // namespace

int TerminalInterface::play_list(const std::vector<std::string>& names) {
  State& s = *state_;
  if (names.empty()) {
    message(MSG_INFO, LEVEL_NORMAL, "No songs to play (%s -h lists the options)",
            settings().program_name.c_str());
    return 0;
  }
  if (!settings().out_dir.empty()) return play_list_to_folder(names);
  if (settings().jobs > 1) return play_list_in_jobs(names, settings().jobs);
  // The tracer's screen and the status line would draw over each other.
  if (tracer_draws_on_terminal()) s.status_enabled = false;
  bool from_stdin = s.songs_from_stdin || std::find(names.begin(), names.end(), "-") != names.end();
  s.keys_enabled = !from_stdin && enter_raw_mode(STDIN_FILENO);
  s.pending.clear();

  PlayMode* mode = selected_play_mode();
  RunOutput output(*mode, names);
  current_run_output() = &output;
  set_song_read_hook(&create_run_output);

  int status = 0;
  size_t index = 0;
  while (index < names.size() && !quit_requested()) {
    if (!output.before_song()) {
      // The same reason holds for every song: say it once and stop.
      message(MSG_FATAL, LEVEL_NORMAL, "Couldn't open %s (`%c')", mode->description.c_str(),
              mode->id_character);
      if (mode->id_character == 'd')
        message(MSG_INFO, LEVEL_NORMAL, "To write a file instead, use -Ow -o FILE.wav");
      break;
    }
    // Members of archives and directories that are no songs are passed by.
    const bool member = !named_by_user(names[index]);
    set_quiet_about_non_songs(member);
    int result = s.player ? s.player(names[index]) : play_song_file(names[index]);
    const bool passed_by = result == -1 && member && last_read_was_no_song();
    // The device still holds the song's tail: let it play out with keys and
    // the status line alive instead of waiting blind in close.
    if (result == CTL_TUNE_END) {
      int code = mode->drain(drain_hooks());
      if (is_stop_code(code)) result = code;
    }
    if (mode->output_failed()) status = 1;
    output.after_song();
    finish_lyric_line();
    {
      std::lock_guard<std::mutex> guard(s.lock);
      write_all(STDERR_FILENO, cleared_status(s));
      s.status_shown = false;
      s.lyric_shown = false;
      s.status_dirty = false;
      s.song_read = false;
    }

    if (result == -1 && !passed_by) status = 1;
    if (output.failed()) break;
    if (result == CTL_QUIT || result == CTL_STOP) break;
    if (result == CTL_PREVIOUS) {
      if (index > 0) --index;
    } else if (result != CTL_RESTART) {
      ++index;
    }
  }
  output.finish();
  set_song_read_hook(nullptr);
  current_run_output() = nullptr;

  leave_raw_mode();
  s.keys_enabled = false;
  if (output.failed()) status = 1;
  // As shells expect of a program ended by a signal.
  if (int signal_number = quit_signal()) status = 128 + signal_number;
  return status;
}

}  // namespace ondalyre
