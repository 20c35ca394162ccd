#pragma once
// The main window: the panel and the canvas side by side, the transport and
// sub-window toolbars, the progress and volume bars, the menu bar, and the
// window menu (Play, Next, Prev, Pause, Stop, Screen Saver) on the window's
// context menu. It is the GuiView of the core: calls from the core's threads
// are posted and run on the UI thread from a timer, so the UI thread never
// waits on the engine. It owns the sub-windows (debug, console, list) and
// hands them the core's lines. Files dropped on it or on the list window
// join the playlist and the first one starts.

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <map>

#include "gui/canvas_widget.h"
#include "gui/gui_view.h"
#include "gui/line_mailbox.h"
#include "gui/main_commands.h"
#include "gui/panel_widget.h"
#include "gui/screen_mailbox.h"
#include "gui/sub_windows.h"
#include "gui/ui_queue.h"

namespace ondalyre {

class GuiInterface;

class MainWindow : public QWidget, public GuiView {
 public:
  explicit MainWindow(GuiInterface& ui, QWidget* parent = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void console_text(const std::string& text) override;
  void debug_text(const std::string& text) override;
  void play_state_changed(int state) override;
  void panel_update() override;
  void display_reset() override;
  void list_changed() override;
  void alert(const std::string& text) override;
  void wrd_screen(const TextScreen& screen, int bells) override;

  // The command table: menus, toolbars and the window menu all come here.
  void command(int id);
  // Names dropped on the window: into the playlist, the first one starts.
  void drop_names(const std::vector<std::string>& names);

  // The parts, for tests and screenshots.
  QAction* action(int id) const;
  QMenu* window_menu() { return &window_menu_; }
  QToolBar* main_toolbar() { return &main_bar_; }
  QToolBar* window_toolbar() { return &sub_bar_; }
  QScrollBar* progress_bar() { return &progress_; }
  QScrollBar* volume_bar() { return &volume_; }
  PanelWidget* panel() { return &panel_; }
  CanvasWidget* canvas() { return &canvas_; }
  SubWindows& sub_windows() { return sub_; }
  QString console_contents() { return sub_.console_window().text_area()->contents(); }
  bool console_visible() { return sub_.console_window().isVisible(); }
  // Runs what the core's threads posted (the timer does it every 20 ms).
  void run_posted() { posted_.run_posted(); }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void build_menus();
  void build_toolbars();
  void place_controls();
  void redraw_panel();
  void follow_song();
  void reset_progress();
  void follow_volume();
  void seek(int p);
  void set_volume_from_bar(int p);
  void progress_action(int action);
  void volume_action(int action);
  void sync_window_buttons();
  void uncheck_pause();

  GuiInterface& ui_;
  QMenuBar menu_bar_;
  QWidget client_;
  QFrame panel_frame_;
  QFrame canvas_frame_;
  PanelWidget panel_;
  CanvasWidget canvas_;
  QToolBar main_bar_;
  QToolBar sub_bar_;
  QScrollBar progress_;
  QScrollBar volume_;
  QMenu window_menu_;
  QVBoxLayout layout_;
  std::map<int, QAction*> actions_;
  BarState progress_state_;
  BarState volume_state_;
  SubWindows sub_;
  LineMailbox console_lines_;
  LineMailbox debug_lines_;
  ScreenMailbox screens_;
  std::atomic<bool> list_posted_{false};
  QTimer posted_timer_;
  UiQueue posted_;
};

}  // namespace ondalyre
