#pragma once
// The program's first window: transport buttons (play, pause, stop,
// previous, next) that drive the player, a line with the play state, list
// position, times, voices, master volume and file name from PanelData, and
// the console and debug lines. It is the GuiView of the core: calls from the
// core's threads are posted to the UI thread, which runs them from a timer.

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "gui/gui_view.h"
#include "gui/ui_queue.h"

namespace ondalyre {

class GuiInterface;

class StandInWindow : public QWidget, public GuiView {
 public:
  explicit StandInWindow(GuiInterface& ui, QWidget* parent = nullptr);
  ~StandInWindow() override;

  void console_text(const std::string& text) override;
  void debug_text(const std::string& text) override;
  void play_state_changed(int state) override;
  void panel_update() override;
  void display_reset() override;
  void list_changed() override;

  // The widgets, for tests.
  QPushButton* play_button() { return &play_; }
  QPushButton* pause_button() { return &pause_; }
  QPushButton* stop_button() { return &stop_; }
  QPushButton* previous_button() { return &previous_; }
  QPushButton* next_button() { return &next_; }
  QString status_text() const;
  QString console_contents() const;

 private:
  void redraw();

  GuiInterface& ui_;
  // The widgets are children of the window; the layout goes first.
  QPushButton previous_;
  QPushButton play_;
  QPushButton pause_;
  QPushButton stop_;
  QPushButton next_;
  QLabel state_;
  QLabel status_;
  QLabel last_message_;
  QPlainTextEdit console_;
  QPlainTextEdit debug_;
  QGridLayout layout_;
  QTimer posted_timer_;
  UiQueue posted_;
  int play_state_ = 0;
};

}  // namespace ondalyre
