// test_gui responsiveness SONG [options]: how late the UI thread answers a
// 10 ms timer while SONG plays through a real start-up with the main window
// shown and drawing. The engine runs on its own thread and only posts to the
// window, so a busy song must not hold the UI thread; the figure shows it.

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "gui/gui_interface.h"
#include "gui/gui_startup.h"
#include "gui/ini_settings.h"
#include "gui/main_window.h"
#include "gui/play_state.h"
#include "gui/player.h"
#include "gui_tests.h"
#include "ui_lateness.h"

namespace ondalyre::test {

int measure_responsiveness(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: test_gui responsiveness SONG [options]\n", stderr);
    return 2;
  }
  GuiInterface& ui = gui_interface();
  selected_ctl() = &ui;
  load_early_settings();
  MainWindow window(ui);
  window.show();
  std::vector<char*> words{argv[0]};
  for (int i = 3; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(argv[2]);
  std::thread start([&] { run_gui_startup(static_cast<int>(words.size()), words.data()); });
  for (int i = 0; i < 200 && ui.player().play_state() != PLAY_PLAYING; ++i) QTest::qWait(50);

  UiLateness lateness;
  lateness.start();
  for (int i = 0; i < 100 && ui.player().play_state() == PLAY_PLAYING; ++i) QTest::qWait(50);
  lateness.stop();
  const bool played = lateness.ticks() > 0;

  ui.player().request_quit();
  start.join();
  if (!played) {
    std::fputs("test_gui responsiveness: the song did not play\n", stderr);
    return 1;
  }
  std::printf(
      "UI thread while the song plays: %zu ticks of 10 ms, 99%% within %.1f ms late, "
      "worst %.1f ms late\n",
      lateness.ticks(), lateness.p99_ms(), lateness.worst_ms());
  return 0;
}

}  // namespace ondalyre::test
