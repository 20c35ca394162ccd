#include "gui/gui_program.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "gui/app_icon.h"
#include "gui/gui_interface.h"
#include "gui/gui_startup.h"
#include "gui/ini_settings.h"
#include "gui/main_window.h"
#include "gui/mpris_service.h"
#include "gui/player.h"
#include "output/audio_device.h"
#include "output/control_codes.h"

namespace ondalyre {

namespace {

// How long exit waits for the start thread after telling the player to quit.
constexpr auto kExitWait = std::chrono::milliseconds(1500);
// How often the UI thread looks for a quit signal.
constexpr int kSignalPollMs = 100;

// SIGINT and SIGTERM close the window as the user would; the audio device
// stops waiting at once. Installed before the audio device is first opened,
// so that the audio library keeps them.
volatile std::sig_atomic_t quit_signal = 0;
void on_quit_signal(int signal_number) {
  if (quit_signal == 0) quit_signal = signal_number;
  interrupt_audio_device_waits();
}

// The start thread and the word that it has finished.
class StartThread {
 public:
  void start(int argc, char** argv) {
    thread_ = std::thread([this, argc, argv] {
      const int status = run_gui_startup(argc, argv);
      std::lock_guard<std::mutex> guard(lock_);
      status_ = status;
      finished_ = true;
      done_.notify_all();
    });
  }
  // true (joined) when the thread finished within `limit`; otherwise it
  // still runs and the process must end without returning from main.
  bool finish(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool finished = done_.wait_for(guard, limit, [this] { return finished_; });
    guard.unlock();
    if (finished) thread_.join();
    return finished;
  }
  int status() {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
  }

 private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  int status_ = 0;
};

}  // namespace

int run_gui_program(int argc, char** argv) {
  // Qt takes words of its own from the command line it is given; the
  // program's words are only the start-up's.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  // The desktop entry's name: the window manager matches windows to it.
  QGuiApplication::setDesktopFileName(QStringLiteral("ondagui"));
  QApplication::setWindowIcon(app_icon());

  GuiInterface& ui = gui_interface();
  // Messages of the early read wait for the console window.
  selected_ctl() = &ui;
  load_early_settings();

  std::signal(SIGINT, on_quit_signal);
  std::signal(SIGTERM, on_quit_signal);
  QTimer signal_poll;
  QObject::connect(&signal_poll, &QTimer::timeout, &app, [] {
    if (quit_signal != 0) QApplication::quit();
  });
  signal_poll.start(kSignalPollMs);

  StartThread start;
  int status = 0;
  {
    MainWindow window(ui);
    window.show();
    // Media keys and the desktop's player controls; without a session bus
    // the program runs as it is.
    MprisService media_keys(ui);
    media_keys.set_raise([&window] {
      window.showNormal();
      window.raise();
      window.activateWindow();
    });
    media_keys.set_quit([] { QApplication::quit(); });
    media_keys.start();
    start.start(argc, argv);
    app.exec();
    ui.player().stop_player(CTL_STOP);
    ui.player().request_quit();
    if (!start.finish(kExitWait)) {
      // The engine still runs: the objects it uses must outlive it.
      std::fputs("ondagui: a player did not stop; leaving it\n", stderr);
      std::fflush(nullptr);
      std::_Exit(quit_signal != 0 ? 128 + quit_signal : 1);
    }
    status = start.status();
  }
  // As shells expect of a program ended by a signal.
  if (quit_signal != 0) status = 128 + quit_signal;
  return status;
}

}  // namespace ondalyre
