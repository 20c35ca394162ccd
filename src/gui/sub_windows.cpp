/*
 * Joins the playlist and the player to the debug, console and list windows. Names from the dialog
 * or a drop are expanded, added to the playlist and then shown by refresh_list, which hands the
 * list window a fresh copy of the entries. An event filter on the three windows turns their show,
 * hide and close events into calls of the visibility callback and the window rule. While
 * minimised_ is set, that callback stays silent.
 */
#include "gui/sub_windows.h"

#include <QEvent>

#include "gui/about_boxes.h"
#include "gui/gui_interface.h"
#include "gui/ini_settings.h"
#include "gui/open_file_dialog.h"
#include "gui/player.h"
#include "gui/song_names.h"
#include "output/control_codes.h"

namespace ondalyre {

SubWindows::SubWindows(GuiInterface& ui, QWidget* main)
    : ui_(ui),
      main_(main),
      debug_(main),
      console_(ui.verbosity, main),
      list_(main),
      rule_(gui_variables().SubWindowMax) {
  const GuiSettings& gui = gui_variables();
  debug_.set_valid(gui.DebugWndFlag != 0);
  console_.set_valid(gui.ConsoleWndFlag != 0);
  // The debug window is left out of the rule, so it neither counts towards the limit nor is hidden
  // by it.
  rule_.manage(&console_);
  rule_.manage(&list_);
  // The windows take the program's icon from the application.
  for (QWidget* w : {static_cast<QWidget*>(&debug_), static_cast<QWidget*>(&console_),
                     static_cast<QWidget*>(&list_)})
    w->installEventFilter(this);
  list_.set_play_line([this](size_t row) { play_line(row); });
  refresh_list();
}

// The callback is destroyed before the windows are, so a Hide event sent by a dying window must no
// longer reach the filter.
SubWindows::~SubWindows() {
  for (QWidget* w : {static_cast<QWidget*>(&debug_), static_cast<QWidget*>(&console_),
                     static_cast<QWidget*>(&list_)})
    w->removeEventFilter(this);
}

bool SubWindows::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The close box of a managed window hides it by the rule.
  if (type == QEvent::Close && (watched == &console_ || watched == &list_)) {
    // Hiding through the rule keeps its ages right; the event is then ignored and consumed, so Qt
    // does not close the window itself.
    rule_.hide(static_cast<QWidget*>(watched));
    event->ignore();
    return true;
  }
  if ((type == QEvent::Show || type == QEvent::Hide) && on_visibility_ && !minimised_)
    on_visibility_();
  return QObject::eventFilter(watched, event);
}

void SubWindows::set_on_drop(ListWindow::DropNames drop) { list_.set_drop_names(std::move(drop)); }

void SubWindows::toggle_debug() {
  if (debug_.isVisible())
    debug_.hide();
  else
    debug_.show();
}

// The row counts from 0. It is selected first because the player starts whatever entry is current.
void SubWindows::play_line(size_t row) {
  ui_.playlist().select_index(row);
  ui_.player().start_player(CTL_STOP);
  refresh_list();
}

void SubWindows::open_file_dialog() {
  const QString dir = QString::fromLocal8Bit(gui_variables().MidiFileOpenDir.c_str());
  const std::vector<std::string> names = ask_for_song_files(main_, dir);
  if (!names.empty()) open_names(names);
}

bool SubWindows::open_names(const std::vector<std::string>& names) {
  Playlist& list = ui_.playlist();
  const size_t remembered = list.current_index();
  const bool added = list.add_names(expand_song_names(names)).has_value();
  // add_names has made the first new entry current, so the old one is put back. The position
  // counts from 1 and the index from 0: with entry 3 of 5 current, two new names move it to 6, and
  // select_index(2) returns it to 3.
  if (remembered > 0) list.select_index(remembered - 1);
  bool reset = false;
  if (list.current_index() == 0 && list.count() > 0) {
    list.select_first();
    reset = remembered == 0 && added;
  }
  if (reset) ui_.with_view([](GuiView& view) { view.display_reset(); });
  ui_.with_view([](GuiView& view) { view.panel_update(); });
  refresh_list();
  return added;
}

// Unlike open_names, this leaves the first added entry current.
bool SubWindows::add_dropped(const std::vector<std::string>& names) {
  Playlist& list = ui_.playlist();
  const bool added = list.add_names(expand_song_names(names)).has_value();
  const size_t current = list.current_index();
  // One append per entry: an append is cut at the text area's limit.
  size_t number = 0;
  // The first entry is marked + and the current one *: dropping b on a list holding only a gives
  // "+a" and "*b". Numbers start at 1, so a current of 0 marks none.
  for (const PlaylistEntry& entry : list.entries()) {
    ++number;
    std::string line;
    if (number == 1) line += '+';
    if (number == current) line += '*';
    line += entry.file_name;
    line += '\n';
    debug_text(line);
  }
  refresh_list();
  return added;
}

void SubWindows::about() { show_about(main_); }

void SubWindows::version() { show_version(main_); }

void SubWindows::console_text(const std::string& line) {
  if (!console_.valid()) return;
  console_.console_print(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
  console_.console_print(QStringLiteral("\n"));
}

void SubWindows::debug_text(const std::string& text) {
  debug_.debug_print(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void SubWindows::wrd_screen(const TextScreen& screen) { console_.show_screen(screen); }

void SubWindows::refresh_list() {
  Playlist& list = ui_.playlist();
  list_.refresh(list.entries(), list.current_index());
}

void SubWindows::main_minimised() {
  // Set before the hiding, so that the Hide events do not reach the callback. The windows are
  // hidden directly, not by the rule, which keeps their ages for the restore.
  minimised_ = true;
  console_was_visible_ = console_.isVisible();
  list_was_visible_ = list_.isVisible();
  console_.hide();
  list_.hide();
}

void SubWindows::main_restored() {
  if (!minimised_) return;
  if (console_was_visible_) console_.show();
  if (list_was_visible_) list_.show();
  // Cleared only after both windows are shown, so the callback runs once for the whole restore.
  minimised_ = false;
  if (on_visibility_) on_visibility_();
}

void SubWindows::hide_all() {
  minimised_ = true;  // no more button updates
  debug_.hide();
  console_.hide();
  list_.hide();
}

}  // namespace ondalyre
