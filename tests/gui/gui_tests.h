#pragma once
// The test classes of the GUI, one per suite name of test_gui's command line.

#include <QObject>

#include <memory>

namespace ondalyre::test {

std::unique_ptr<QObject> make_ring_test();
std::unique_ptr<QObject> make_panel_test();
std::unique_ptr<QObject> make_playlist_test();
std::unique_ptr<QObject> make_ini_test();
std::unique_ptr<QObject> make_startup_test();
std::unique_ptr<QObject> make_player_test();
std::unique_ptr<QObject> make_window_test();
std::unique_ptr<QObject> make_display_test();
std::unique_ptr<QObject> make_sub_window_test();
std::unique_ptr<QObject> make_mpris_test();

// test_gui sub-window-shots DIR: the list, console, debug, About and
// Version windows as PNG files in DIR.
int take_sub_window_shots(int argc, char** argv);

// test_gui screenshots DIR SONG [options]: the main window of a real
// start-up, idle, playing (level meter and keyboard) and paused, as PNGs.
int take_screenshots(int argc, char** argv);

// test_gui responsiveness SONG [options]: how late the UI thread answers a
// 10 ms timer while SONG plays; prints the figures.
int measure_responsiveness(int argc, char** argv);
// test_gui console-flood [LINES]: the UI thread and memory while a thread
// floods the console window with messages.
int measure_console_flood(int argc, char** argv);

}  // namespace ondalyre::test
