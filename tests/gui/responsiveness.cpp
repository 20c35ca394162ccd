// test_gui responsiveness SONG [options]: how late the UI thread answers a
// 10 ms timer while SONG plays through a real start-up with the main window
// shown and drawing. The engine runs on its own thread and only posts to the
// window, so a busy song must not hold the UI thread; the figure shows it.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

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

  // Each tick notes how much later than asked it came.
  constexpr qint64 kIntervalNs = 10'000'000;
  std::vector<double> late_ms;
  QElapsedTimer clock;
  clock.start();
  qint64 due = clock.nsecsElapsed() + kIntervalNs;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    late_ms.push_back(static_cast<double>(std::max<qint64>(now - due, 0)) / 1e6);
    due = now + kIntervalNs;
  });
  timer.start();
  for (int i = 0; i < 100 && ui.player().play_state() == PLAY_PLAYING; ++i) QTest::qWait(50);
  timer.stop();
  const bool played = !late_ms.empty();

  ui.player().request_quit();
  start.join();
  if (!played) {
    std::fputs("test_gui responsiveness: the song did not play\n", stderr);
    return 1;
  }
  std::sort(late_ms.begin(), late_ms.end());
  const double p99 = late_ms[late_ms.size() * 99 / 100];
  std::printf(
      "UI thread while the song plays: %zu ticks of 10 ms, 99%% within %.1f ms late, "
      "worst %.1f ms late\n",
      late_ms.size(), p99, late_ms.back());
  return 0;
}

}  // namespace ondalyre::test
