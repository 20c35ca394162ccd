// test_gui SUITE [Qt Test options]: runs one test class (CTest runs each
// suite as a test of its own).

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gui_tests.h"

// Picks a test suite, or one of four measuring and screenshot commands, by the first argument and
// returns its result as the exit status. The application object comes first, so that Qt takes its
// own options out of argc and argv before argv[1] is read, and so that widgets have an application
// to live in. A missing or unknown name gives status 2.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs(
        "usage: test_gui ring|panel|playlist|ini|startup|player|window|display|subwindows|mpris "
        "[options]\n",
        stderr);
    return 2;
  }
  using Factory = std::unique_ptr<QObject> (*)();
  const struct {
    const char* name;
    Factory make;
  } suites[] = {
      {"ring", ondalyre::test::make_ring_test},
      {"panel", ondalyre::test::make_panel_test},
      {"playlist", ondalyre::test::make_playlist_test},
      {"ini", ondalyre::test::make_ini_test},
      {"startup", ondalyre::test::make_startup_test},
      {"player", ondalyre::test::make_player_test},
      {"window", ondalyre::test::make_window_test},
      {"display", ondalyre::test::make_display_test},
      {"subwindows", ondalyre::test::make_sub_window_test},
      {"mpris", ondalyre::test::make_mpris_test},
  };
  if (std::strcmp(argv[1], "screenshots") == 0) return ondalyre::test::take_screenshots(argc, argv);
  if (std::strcmp(argv[1], "responsiveness") == 0)
    return ondalyre::test::measure_responsiveness(argc, argv);
  if (std::strcmp(argv[1], "console-flood") == 0)
    return ondalyre::test::measure_console_flood(argc, argv);
  if (std::strcmp(argv[1], "sub-window-shots") == 0)
    return ondalyre::test::take_sub_window_shots(argc, argv);
  for (const auto& s : suites) {
    if (std::strcmp(argv[1], s.name) != 0) continue;
    std::unique_ptr<QObject> test = s.make();
    // Qt Test would take the suite name for the name of a test function, so it is left out:
    // `test_gui ini -v2` passes on the program name and `-v2`.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    return QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  std::fprintf(stderr, "test_gui: no suite %s\n", argv[1]);
  return 2;
}
