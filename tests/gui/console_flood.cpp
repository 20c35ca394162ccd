// test_gui console-flood [LINES]: a thread sends LINES messages (a million
// by default) as fast as it can while the main window and its console
// window are shown; prints how late the UI thread answered a 10 ms timer
// meanwhile, how long the window took to show the last line, and how much
// the process's peak memory grew. The console keeps only its newest text,
// so neither the delay nor the memory may grow with the flood.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gui/gui_interface.h"
#include "gui/main_commands.h"
#include "gui/main_window.h"
#include "gui_tests.h"
#include "ui_lateness.h"

namespace ondalyre::test {

namespace {

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int measure_console_flood(int argc, char** argv) {
  const long lines = argc >= 3 ? std::max(1L, std::atol(argv[2])) : 1000000;
  GuiInterface& ui = gui_interface();
  selected_ctl() = &ui;
  MainWindow window(ui);
  window.show();
  window.command(CMD_CONSOLE_WINDOW);
  QTest::qWait(200);
  const long before = peak_kib();

  UiLateness lateness;
  lateness.start();
  std::atomic<bool> sent{false};
  std::thread flood([&] {
    for (long i = 0; i < lines; ++i)
      ui.message(MSG_ERROR, LEVEL_NORMAL, "flood line %ld: the quick brown fox jumps over the dog",
                 i);
    ui.message(MSG_ERROR, LEVEL_NORMAL, "the last line of the flood");
    sent = true;
  });
  QElapsedTimer drain;
  drain.start();
  while (!sent || !window.console_contents().endsWith("the last line of the flood\n"))
    QTest::qWait(10);
  const double took = static_cast<double>(drain.elapsed()) / 1000.0;
  lateness.stop();
  flood.join();
  std::printf(
      "console flood of %ld lines: shown to the last in %.2f s; UI thread 99%% within %.1f ms "
      "late, worst %.1f ms; peak memory grew %.1f MiB\n",
      lines, took, lateness.p99_ms(), lateness.worst_ms(),
      static_cast<double>(peak_kib() - before) / 1024.0);
  return 0;
}

}  // namespace ondalyre::test
