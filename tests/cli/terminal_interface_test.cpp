// The terminal interface's list playing, message lines and raw keyboard mode.
// The song player is replaced by a stand-in that reads commands the way the
// engine does, so no song or instrument is needed.

#include "cli/terminal_interface.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/terminal_mode.h"
#include "engine/play_song.h"
#include "output/control_codes.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/midi_event.h"
#include "readers/song_text.h"
#include "support/script_ctl.h"
#include "wrd/console_wrd_tracer.h"
#include "wrd/dumb_wrd_tracer.h"
#include "wrd/tty_wrd_tracer.h"

namespace ondalyre {
namespace {

// Selects the raw writer into /dev/null so that play_list can open a mode.
void select_null_output() {
  PlayMode* raw = find_play_mode('r');
  ASSERT_NE(raw, nullptr);
  raw->output_name = "/dev/null";
  selected_play_mode() = raw;
}

struct ListCase {
  const char* name;
  std::vector<std::string> songs;
  std::map<std::string, std::vector<int>> results;  // per song, one result per play
  std::vector<std::string> expected_order;
  int expected_status;
};

TEST(TerminalInterface, PlayListFollowsTheEndingCodes) {
  select_null_output();
  const ListCase cases[] = {
      {"all played", {"a", "b"}, {{"a", {CTL_TUNE_END}}, {"b", {CTL_TUNE_END}}}, {"a", "b"}, 0},
      {"one unreadable",
       {"a", "b", "c"},
       {{"a", {CTL_TUNE_END}}, {"b", {-1}}, {"c", {CTL_TUNE_END}}},
       {"a", "b", "c"},
       1},
      {"next skips on", {"a", "b"}, {{"a", {CTL_NEXT}}, {"b", {CTL_TUNE_END}}}, {"a", "b"}, 0},
      {"quit ends the list", {"a", "b"}, {{"a", {CTL_QUIT}}}, {"a"}, 0},
      {"stop ends the list", {"a", "b"}, {{"a", {CTL_STOP}}}, {"a"}, 0},
      {"previous goes back",
       {"a", "b"},
       {{"a", {CTL_TUNE_END, CTL_TUNE_END}}, {"b", {CTL_PREVIOUS, CTL_TUNE_END}}},
       {"a", "b", "a", "b"},
       0},
      {"previous on the first song replays it",
       {"a"},
       {{"a", {CTL_PREVIOUS, CTL_TUNE_END}}},
       {"a", "a"},
       0},
      {"restart replays",
       {"a", "b"},
       {{"a", {CTL_RESTART, CTL_TUNE_END}}, {"b", {CTL_TUNE_END}}},
       {"a", "a", "b"},
       0},
  };
  TerminalInterface& ti = terminal_interface();
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::vector<int>> results = c.results;
    std::vector<std::string> order;
    ti.set_song_player([&](const std::string& name) -> int {
      order.push_back(name);
      std::vector<int>& r = results[name];
      if (r.empty()) return CTL_QUIT;  // the script ran out: end the list
      int code = r.front();
      r.erase(r.begin());
      return code;
    });
    EXPECT_EQ(ti.play_list(c.songs), c.expected_status);
    EXPECT_EQ(order, c.expected_order);
  }
  ti.set_song_player(nullptr);
}

TEST(TerminalInterface, OutputModeThatCannotOpenGivesStatusOne) {
  PlayMode* raw = find_play_mode('r');
  ASSERT_NE(raw, nullptr);
  raw->output_name = "/nonexistent-directory/out.raw";
  selected_play_mode() = raw;
  TerminalInterface& ti = terminal_interface();
  int played = 0;
  // As play_song_file does: the song is read, then the output is made ready.
  ti.set_song_player([&](const std::string&) -> int {
    if (int r = song_read_hook() ? song_read_hook()() : 0) return r;
    return ++played, CTL_TUNE_END;
  });
  EXPECT_EQ(ti.play_list({"a", "b"}), 1);
  EXPECT_EQ(played, 0);  // nothing is played into nowhere
  ti.set_song_player(nullptr);
  select_null_output();
}

// Runs `body` in a child whose standard error is a file; returns the file.
std::string stderr_of_child(const std::function<void()>& body) {
  char path[] = "/tmp/ondalyre-stderr-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDERR_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::close(fd);
  unlink(path);
  return text.str();
}

TEST(TerminalInterface, MessagesAreWholeLinesFilteredByVerbosity) {
  std::string out = stderr_of_child([] {
    TerminalInterface ti;
    ti.open(false, false);
    ti.verbosity = 1;
    ti.message(MSG_INFO, LEVEL_NOISY, "dropped");
    ti.message(MSG_ERROR, LEVEL_NOISY, "error shown");
    ti.message(MSG_WARNING, LEVEL_VERBOSE, "warning %d", 1);
    ti.message(MSG_TEXT, LEVEL_DEBUG, "dropped text");
    ti.message(MSG_FATAL, LEVEL_DEBUG_DETAIL, "fatal shown\n");
    ti.message(MSG_ERROR, LEVEL_NORMAL, "Playmode `%c' is not compiled in.", '\0');
  });
  EXPECT_EQ(out, "error shown\nwarning 1\nfatal shown\nPlaymode `' is not compiled in.\n");
}

TEST(TerminalInterface, MessagesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 4, kLines = 300;
  std::string out = stderr_of_child([] {
    TerminalInterface ti;
    ti.open(false, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&ti, t] {
        std::string long_text(200, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
          ti.message(MSG_ERROR, LEVEL_NORMAL, "%d %s", t, long_text.c_str());
      });
    }
    for (std::thread& th : threads) th.join();
  });
  std::istringstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.size(), 202u) << line;
    int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line.substr(2), std::string(200, static_cast<char>('a' + t)));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// What the interface writes to standard error for one song that reports its
// name, length and time and gives one message, with standard error on a file
// or on a pseudo-terminal.
struct DisplaySetup {
  bool on_terminal = true;
  const char* term = "xterm";
  bool keys = false;            // standard input is the terminal too, as in a shell
  WrdTracer* tracer = nullptr;  // selected, with standard output on the terminal
};
std::string display_of(const DisplaySetup& setup,
                       const std::function<void(TerminalInterface&)>& song);
std::string display_of(bool on_terminal, const std::function<void(TerminalInterface&)>& song,
                       const char* term = "xterm") {
  DisplaySetup setup;
  setup.on_terminal = on_terminal;
  setup.term = term;
  return display_of(setup, song);
}
// The terminal's side that the user types into, during display_of.
int g_keyboard = -1;

std::string display_of_one_song(bool on_terminal) {
  return display_of(on_terminal, [](TerminalInterface& ti) {
    ti.show_file_name("songs/tune.mid");
    ti.show_total_time(60000);
    ti.show_master_volume(70);
    ti.show_current_time(30000);
    ti.message(MSG_ERROR, LEVEL_NORMAL, "a message");
  });
}

// What the interface writes to standard error while `song` makes its reports,
// at 1000 Hz.
std::string display_of(const DisplaySetup& setup,
                       const std::function<void(TerminalInterface&)>& song) {
  const bool on_terminal = setup.on_terminal;
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char path[] = "/tmp/ondalyre-display-XXXXXX";
  int file = mkstemp(path);
  pid_t pid = fork();
  if (pid == 0) {
    if (setup.keys) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      clear_quit_request();
    }
    g_keyboard = master;
    if (setup.tracer != nullptr) {
      dup2(slave, STDOUT_FILENO);
      selected_wrd_tracer() = setup.tracer;
    }
    dup2(on_terminal ? slave : file, STDERR_FILENO);
    setenv("TERM", setup.term, 1);
    select_null_output();
    selected_play_mode()->rate = 1000;
    TerminalInterface ti;
    ti.open(false, false);
    ti.set_song_player([&](const std::string&) -> int {
      song(ti);
      return CTL_TUNE_END;
    });
    int status = ti.play_list({"songs/tune.mid"});
    ti.close();
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string out;
  char buffer[4096];
  if (on_terminal) {
    fcntl(master, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
  } else {
    ssize_t n;
    lseek(file, 0, SEEK_SET);
    while ((n = ::read(file, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
  }
  ::close(file);
  unlink(path);
  ::close(master);
  ::close(slave);
  return out;
}

TEST(TerminalInterface, StatusLineOnlyOnATerminal) {
  EXPECT_EQ(display_of_one_song(false), "a message\n");

  std::string tty = display_of_one_song(true);
  const std::string status = ">  0:30 / 1:00 [==========          ] voices   0  vol  70%  tune.mid";
  // Drawn, taken away for the message, drawn again below it, cleared at the
  // end of the song.
  EXPECT_EQ(tty, "\r" + status + "\x1b[K" + "\r\x1b[K" + "a message\r\n" + "\r" + status +
                     "\x1b[K" + "\r\x1b[K");
}

// A tracer that draws on the terminal owns it: the status line would land
// at its cursor, over its screen, and its text would run into the line.
TEST(TerminalInterface, NoStatusLineWhileATracerDrawsOnTheTerminal) {
  TtyWrdTracer tty;
  ConsoleWrdTracer console;
  DumbWrdTracer dumb;
  struct Case {
    WrdTracer* tracer;
    bool status_line;
  };
  const Case cases[] = {{&tty, false}, {&console, false}, {&dumb, true}};
  for (const Case& c : cases) {
    DisplaySetup setup;
    setup.tracer = c.tracer;
    const std::string shown = display_of(setup, [](TerminalInterface& ti) {
      ti.show_file_name("songs/tune.mid");
      ti.show_total_time(60000);
      ti.show_current_time(30000);
      ti.message(MSG_ERROR, LEVEL_NORMAL, "a message");
    });
    EXPECT_EQ(shown.find("0:30 / 1:00") != std::string::npos, c.status_line) << c.tracer->name;
    EXPECT_NE(shown.find("a message"), std::string::npos) << c.tracer->name;
  }
}

// Resuming purges nothing more but the engine repositions a moment later:
// until then the line keeps the time it showed while paused.
TEST(TerminalInterface, ResumeKeepsThePausedTime) {
  DisplaySetup setup;
  setup.keys = true;
  const std::string shown = display_of(setup, [](TerminalInterface& ti) {
    static int32_t played = 30000;
    test::RecordingPlayMode device;
    device.install();
    device.rate = 1000;
    device.fake_played = [] { return played; };
    ti.show_file_name("songs/tune.mid");
    ti.show_total_time(60000);
    ti.show_current_time(30000);
    // Pause and resume, typed at once.
    if (::write(g_keyboard, "  ", 2) != 2) _exit(91);
    const auto next_pause = [&ti] {
      for (int i = 0; i < 5000; ++i) {
        int32_t value = 0;
        if (ti.read_command(&value) == CTL_TOGGLE_PAUSE) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      _exit(92);
    };
    const auto wait_past_the_line_interval = [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    next_pause();
    played = 0;  // the device was purged; the heard time is the offset (0)
    wait_past_the_line_interval();
    ti.refresh_display();
    next_pause();
    // What the engine does on resuming: the reposition refreshes the
    // display before it sets the new offset.
    wait_past_the_line_interval();
    ti.refresh_display();
    set_play_queue_offset(30000);
    ti.reset_display();
    wait_past_the_line_interval();
    ti.show_current_time(30000);
    reset_play_queue();
  });
  EXPECT_NE(shown.find("|| 0:30 / 1:00"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("0:00 / 1:00"), std::string::npos) << shown;
  EXPECT_NE(shown.rfind(">  0:30 / 1:00"), shown.find(">  0:30 / 1:00")) << shown;
}

// Karaoke lyrics come as syllables; "\\" and "/" start a new line and "@"
// texts are information. The line being sung stands above the status
// line; each finished line goes out as a line of its own.
TEST(TerminalInterface, KaraokeLyricsShowAsLines) {
  const std::string shown = display_of(true, [](TerminalInterface& ti) {
    ti.show_file_name("songs/tune.kar");
    ti.show_total_time(60000);
    ti.show_current_time(1000);
    for (const char* syllable :
         {"@TTune", "\\Twin", "kle ", "twin", "kle", "/Lit", "tle ", "star"}) {
      MidiEvent e;
      store_text(ME_KARAOKE_LYRIC, syllable, &e, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(110));  // the line's interval
      ti.show_text(event_argument(e));
    }
  });
  // (The terminal turns a line feed into CR LF.)
  EXPECT_NE(shown.find("\rTwin\x1b[K\r\n\r>  0:01"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rTwinkle twin\x1b[K\r\n\r>  0:01"), std::string::npos) << shown;
  // The finished line, with the area cleared above and drawn again below it.
  EXPECT_NE(shown.find("\r\x1b[K\x1b[A\r\x1b[KTwinkle twinkle\r\n\r>  0:01"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\rLittle star\x1b[K\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Little star\r\n"), std::string::npos) << "the last line stays";
  EXPECT_EQ(shown.find("@T"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\\Twin"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("/Lit"), std::string::npos) << shown;
}

// A message's text comes from files (the dumb WRD tracer's commands, say):
// on a terminal it cannot steer it, dumb or not; in a file it stays as it is.
TEST(TerminalInterface, MessagesOnATerminalCarryNoControls) {
  const auto song = [](TerminalInterface& ti) {
    ti.message(MSG_INFO, LEVEL_NORMAL, "%s",
               "@ESC(\033]2;T\a)\xc2\x9d"
               "0;U\xc2\x9c\tend");
  };
  struct Case {
    bool on_terminal;
    const char* term;
    std::string shown;
  };
  const Case cases[] = {
      {true, "dumb", "@ESC( ]2;T )  0;U  \tend\r\n"},
      {false, "dumb",
       "@ESC(\033]2;T\a)\xc2\x9d"
       "0;U\xc2\x9c\tend\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_of(c.on_terminal, song, c.term), c.shown) << c.on_terminal;
  const std::string xterm = display_of(true, song, "xterm");
  EXPECT_EQ(xterm.find_first_of("\033\a"), std::string::npos);
  EXPECT_EQ(xterm.find("\xc2\x9d"), std::string::npos);
}

// The line shows the time being heard: after a seek forward the device
// reports the new place before the render has caught up with it.
TEST(TerminalInterface, StatusLineShowsTheHeardTime) {
  std::string tty = display_of(true, [](TerminalInterface& ti) {
    test::RecordingPlayMode device;
    device.install();
    device.rate = 1000;
    device.fake_played = [] { return 5000; };
    set_play_queue_offset(40000);  // a seek to 0:40, 5 s heard since
    ti.show_file_name("songs/tune.mid");
    ti.show_total_time(60000);
    ti.show_master_volume(70);
    ti.show_current_time(30000);  // the render, not yet past the seek
    reset_play_queue();
  });
  EXPECT_NE(tty.find(">  0:45 / 1:00"), std::string::npos) << tty;
}

// ---- Raw keyboard mode on a pseudo-terminal -------------------------------------

bool line_mode(int fd) {
  struct termios t {};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// Waits up to ten seconds for one byte on `fd`.
bool wait_byte(int fd) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  if (poll(&p, 1, 10000) != 1) return false;
  char c;
  return ::read(fd, &c, 1) == 1;
}

enum class Ending { kQuitKey, kSigterm, kSigint };

// A child plays one song on a pseudo-terminal (standard input and error); the
// stand-in player reads commands until a stop code and reports it through the
// exit status (play_list's status in the high bits).
void run_on_pty(Ending ending) {
  select_null_output();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(line_mode(slave));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(master);
    ::close(ready[0]);
    // The pseudo-terminal becomes the child's controlling terminal, with the
    // child in its foreground, as in a shell.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDERR_FILENO);
    clear_quit_request();
    TerminalInterface ti;
    ti.open(false, false);
    int last = 0;
    ti.set_song_player([&](const std::string&) -> int {
      if (::write(ready[1], "r", 1) != 1) _exit(90);
      for (int i = 0; i < 20000; ++i) {
        int32_t value = 0;
        int code = ti.read_command(&value);
        if (is_stop_code(code)) return last = code;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return last = -1;
    });
    int status = ti.play_list({"song.mid"});
    ti.close();
    // The quit code when the run went well, else play_list's status.
    _exit(status == 0 ? last : status);
  }

  ::close(ready[1]);
  ASSERT_TRUE(wait_byte(ready[0]));
  EXPECT_FALSE(line_mode(slave));  // raw while playing
  switch (ending) {
    case Ending::kQuitKey:
      ASSERT_EQ(::write(master, "q", 1), 1);
      break;
    case Ending::kSigterm:
      kill(pid, SIGTERM);
      break;
    case Ending::kSigint:
      kill(pid, SIGINT);
      break;
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the process";
  // A quit key is no failure; a signal gives the status shells expect.
  const int expected = ending == Ending::kSigterm  ? 128 + SIGTERM
                       : ending == Ending::kSigint ? 128 + SIGINT
                                                   : CTL_QUIT;
  EXPECT_EQ(WEXITSTATUS(status), expected);
  EXPECT_TRUE(line_mode(slave));  // restored
  ::close(ready[0]);
  ::close(master);
  ::close(slave);
}

TEST(TerminalMode, RestoredAfterQuitKey) { run_on_pty(Ending::kQuitKey); }
TEST(TerminalMode, RestoredAfterSigterm) { run_on_pty(Ending::kSigterm); }
TEST(TerminalMode, RestoredAfterSigint) { run_on_pty(Ending::kSigint); }

// A second signal while the first is still unanswered ends the process at
// once; the terminal still gets its settings back.
TEST(TerminalMode, RestoredWhenASecondSignalKills) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    clear_quit_request();
    install_quit_signals();
    if (!enter_raw_mode(slave)) _exit(91);
    if (::write(ready[1], "r", 1) != 1) _exit(90);
    for (;;) pause();  // never answers the request
  }
  ::close(ready[1]);
  ASSERT_TRUE(wait_byte(ready[0]));
  EXPECT_FALSE(line_mode(slave));
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(line_mode(slave));
  ::close(ready[0]);
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace ondalyre
