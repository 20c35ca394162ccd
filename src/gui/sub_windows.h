#pragma once
// The GUI's sub-windows and what the main window's menus do with them: the
// debug, console and list windows (created hidden, kept for the run), the
// rule that limits how many of the console and list windows are on screen,
// the open-file dialog, dropped names, and the About and Version boxes.
// Everything here runs on the UI thread; the main window hands it the
// core's console and debug lines after posting them there.

#include <QObject>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "gui/console_window.h"
#include "gui/debug_window.h"
#include "gui/list_window.h"
#include "gui/sub_window_rule.h"

namespace ondalyre {

class GuiInterface;

class SubWindows : public QObject {
 public:
  // `main` owns the windows (they are its top-level children).
  SubWindows(GuiInterface& ui, QWidget* main);
  ~SubWindows() override;
  SubWindows(const SubWindows&) = delete;
  SubWindows& operator=(const SubWindows&) = delete;

  DebugWindow& debug_window() { return debug_; }
  ConsoleWindow& console_window() { return console_; }
  ListWindow& list_window() { return list_; }
  SubWindowRule& rule() { return rule_; }

  // Menu "play List" and the LIST button, "Console" and CON: by the rule.
  void toggle_list() { rule_.toggle(&list_); }
  void toggle_console() { rule_.toggle(&console_); }
  // Menu "deBug": shown or hidden directly.
  void toggle_debug();
  // Runs after any of the windows was shown or hidden (the main window sets
  // its toolbar buttons from the windows' visibility).
  void set_on_visibility(std::function<void()> changed) { on_visibility_ = std::move(changed); }
  // Dropped names (main or list window): the list window calls this.
  void set_on_drop(ListWindow::DropNames drop);

  // "open File": the dialog, then open_names with what was chosen.
  void open_file_dialog();
  // Adds the names (expanded) without changing what plays; when nothing was
  // current the first entry becomes so. Returns whether a name was added.
  bool open_names(const std::vector<std::string>& names);
  // Dropped names joined to the list (expanded); the first of them becomes
  // current and the debug window gets the list. Returns whether one was
  // added.
  bool add_dropped(const std::vector<std::string>& names);

  void about();
  void version();

  // The core's lines, on the UI thread.
  void console_text(const std::string& line);
  void debug_text(const std::string& text);
  void refresh_list();
  // The console WRD tracer's screen, in the console window.
  void wrd_screen(const TextScreen& screen);

  // Minimising the main window hides the managed windows; restoring shows
  // those that were on screen.
  void main_minimised();
  void main_restored();
  // The main window closes: every window leaves the screen.
  void hide_all();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void play_line(size_t row);

  GuiInterface& ui_;
  QWidget* main_;
  DebugWindow debug_;
  ConsoleWindow console_;
  ListWindow list_;
  SubWindowRule rule_;
  std::function<void()> on_visibility_;
  bool console_was_visible_ = false;
  bool list_was_visible_ = false;
  bool minimised_ = false;
};

}  // namespace ondalyre
