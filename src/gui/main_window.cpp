/*
 * Turns clicks, bar moves and drops into player calls, and notices from the core into redraws.
 * Menu entries and toolbar buttons share one path into command(), and actions_ keeps the ones
 * whose check state is set later. Notices become closures in posted_, run by a timer on the UI
 * thread; they read the player and the panel's snapshot when they run, not when they were posted.
 * The two bars keep a BarState each, so that following the song does not fight the user's hand.
 * Construction has an order: menus, toolbars, geometry, signals, and only then set_view.
 */
#include "gui/main_window.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/dropped_names.h"
#include "gui/gui_interface.h"
#include "gui/ini_settings.h"
#include "gui/play_state.h"
#include "gui/player.h"
#include "gui/shown_song_text.h"
#include "gui/toolbar_glyphs.h"
#include "output/control_codes.h"

namespace ondalyre {

namespace {

// How often the UI thread runs what the core's threads posted.
constexpr int kPostedIntervalMs = 20;
// Characters of console or debug lines that may wait for the UI thread:
// twice what a text area holds.
constexpr size_t kWaitingTextMax = size_t{2} * TextArea::TEXT_MAX;

// The dialog's size and its controls' places, in dialog units.
struct DialogRect {
  int x, y, w, h;
};
// Places overlap on purpose of the units: the main bar reaches 2 + 112 = 114 while the sub bar
// starts at 112. place_controls pushes the later controls right where the real widths need it.
constexpr DialogRect kDialog{0, 0, 308, 64};
constexpr DialogRect kMainBar{2, 46, 112, 17};
constexpr DialogRect kSubBar{112, 46, 80, 16};
constexpr DialogRect kProgress{190, 48, 100, 12};
constexpr DialogRect kVolume{292, 0, 12, 60};
constexpr DialogRect kPanel{0, 0, 220, 44};
constexpr DialogRect kCanvas{220, 0, 68, 44};

// Dialog units through the font: a horizontal unit is a quarter of the
// average character width, a vertical one an eighth of the line height.
class DialogUnits {
 public:
  // Averages over the 52 letters with rounding: a width of 312 pixels gives 312 / 26 = 12, then
  // (12 + 1) / 2 = 6 pixels per average character.
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    base_x_ = (m.horizontalAdvance(letters) / 26 + 1) / 2;
    base_y_ = m.height();
  }
  // Maps both edges and subtracts, so that neighbours sharing an edge in dialog units share it in
  // pixels too. With base_x_ 6, x = 1 and w = 1 give edges 1 and 3, a width of 2, where mapping
  // the width alone would give 1.
  QRect map(const DialogRect& r) const {
    return QRect(x(r.x), y(r.y), x(r.x + r.w) - x(r.x), y(r.y + r.h) - y(r.y));
  }

 private:
  int x(int du) const { return du * base_x_ / 4; }
  int y(int du) const { return du * base_y_ / 8; }
  int base_x_ = 6;
  int base_y_ = 13;
};

// How far a step of the user's moves the bar: Qt has already moved the
// slider position (arrows, trough clicks, the wheel) and sets the value
// after the action.
int bar_step(const QScrollBar& bar) { return bar.sliderPosition() - bar.value(); }

}  // namespace

// Child widgets are members declared after client_ and the frames they sit in, so they are
// destroyed before their parents and Qt never deletes a member itself. The canvas lambda holds
// `ui` by reference, so `ui` has to outlive the window.
MainWindow::MainWindow(GuiInterface& ui, QWidget* parent)
    : QWidget(parent),
      ui_(ui),
      menu_bar_(this),
      client_(this),
      panel_frame_(&client_),
      canvas_frame_(&client_),
      panel_(QString::fromLocal8Bit(gui_variables().PlayerFont.c_str()), &panel_frame_),
      canvas_([&ui] { return ui.panel().snapshot(); }, &canvas_frame_),
      main_bar_(&client_),
      sub_bar_(&client_),
      progress_(Qt::Horizontal, &client_),
      volume_(Qt::Vertical, &client_),
      window_menu_(this),
      layout_(this),
      sub_(ui, this),
      console_lines_(kWaitingTextMax),
      debug_lines_(kWaitingTextMax),
      posted_timer_(this) {
  setWindowTitle(tr("Ondalyre GUI"));
  setAcceptDrops(true);
  // Drops on a sub-window take the same path as drops on this one.
  sub_.set_on_drop([this](const std::vector<std::string>& names) { drop_names(names); });
  sub_.set_on_visibility([this] { sync_window_buttons(); });
  build_menus();
  build_toolbars();
  place_controls();

  progress_.setRange(0, PROGRESS_RANGE);
  // Stays off until follow_song sees a song; seek refuses to act on a disabled bar.
  progress_.setEnabled(false);
  volume_.setRange(0, VOLUME_RANGE);
  volume_.setPageStep(10);
  progress_.setPageStep(50);
  // A drag only marks the state while the slider is held. The release commits the final position
  // once, so the song does not jump at each pixel on the way.
  connect(&progress_, &QAbstractSlider::actionTriggered, this,
          [this](int a) { progress_action(a); });
  connect(&progress_, &QAbstractSlider::sliderReleased, this, [this] {
    progress_state_.dragging = false;
    seek(progress_.sliderPosition());
  });
  connect(&volume_, &QAbstractSlider::actionTriggered, this, [this](int a) { volume_action(a); });
  connect(&volume_, &QAbstractSlider::sliderReleased, this, [this] {
    volume_state_.dragging = false;
    set_volume_from_bar(volume_.sliderPosition());
  });

  connect(&posted_timer_, &QTimer::timeout, this, [this] { posted_.run_posted(); });
  posted_timer_.start(kPostedIntervalMs);
  reset_progress();
  follow_volume();
  redraw_panel();
  // Comes last, so that a call from the core finds the widgets, the actions and the queue ready.
  ui_.set_view(this);
}

// The destructor body runs before the members go, so the core is told to drop the view while the
// queue and mailboxes still exist.
MainWindow::~MainWindow() { ui_.set_view(nullptr); }

// Fills the menu bar from tables in which id 0 stands for a separator. Entries of the menu bar are
// recorded in actions_, those of the window menu are not.
void MainWindow::build_menus() {
  struct Entry {
    int id;
    const char* text;
  };
  const auto add = [this](QMenu* menu, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
      if (e.id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(tr(e.text));
      // Copied by value, since the table entry is gone by the time the action fires.
      const int id = e.id;
      connect(a, &QAction::triggered, this, [this, id] { command(id); });
      actions_.emplace(id, a);
    }
  };
  add(menu_bar_.addMenu(tr("&File")), {{CMD_OPEN_FILE, "open &File"},
                                       {CMD_OPEN_DIRECTORY, "open &Directory"},
                                       {0, nullptr},
                                       {CMD_LOAD_PLAYLIST, "load &Playlist"},
                                       {CMD_SAVE_PLAYLIST, "&Save Playlist as"},
                                       {0, nullptr},
                                       {CMD_EXIT, "e&Xit"}});
  add(menu_bar_.addMenu(tr("&Config")), {{CMD_CONFIG_A, "Config&A"},
                                         {CMD_CONFIG_B, "Config&B"},
                                         {CMD_CONFIG_C, "Config&C"},
                                         {CMD_CONFIG_D, "Config&D"},
                                         {0, nullptr},
                                         {CMD_LOAD_INI, "&Load ini file"},
                                         {CMD_SAVE_INI, "&Save ini file"}});
  add(menu_bar_.addMenu(tr("&Window")), {{CMD_LIST_WINDOW, "play &List"},
                                         {CMD_TRACER_WINDOW, "&Tracer"},
                                         {CMD_DOC_WINDOW, "&Document"},
                                         {CMD_WRD_WINDOW, "&Wrd tracer"},
                                         {CMD_SPECTROGRAM_WINDOW, "sound &Spectogram"},
                                         {CMD_CONSOLE_WINDOW, "&Console"},
                                         {0, nullptr},
                                         {CMD_DEBUG_WINDOW, "de&Bug"}});
  add(menu_bar_.addMenu(tr("&Help")), {{CMD_TOPIC, "&Topic"},
                                       {CMD_HELP, "&Help"},
                                       {0, nullptr},
                                       {CMD_ABOUT, "Ondalyre(&T)"},
                                       {CMD_VERSION, "&Version"}});
  // Keeps the bar inside the window on desktops that would move it to a shared bar, as the layout
  // reserves its height.
  menu_bar_.setNativeMenuBar(false);

  // The window menu: the transport commands and the screen saver.
  window_menu_.setTitle(tr("Ondalyre"));
  for (const Entry& e :
       {Entry{CMD_PLAY, "Play"}, Entry{CMD_NEXT, "Next"}, Entry{CMD_PREVIOUS, "Prev"},
        Entry{CMD_PAUSE, "Pause"}, Entry{CMD_STOP, "Stop"}, Entry{0, nullptr},
        Entry{CMD_SCREEN_SAVER, "Screen Saver"}, Entry{0, nullptr}}) {
    if (e.id == 0) {
      window_menu_.addSeparator();
      continue;
    }
    const int id = e.id;
    // Left out of actions_ deliberately: emplace keeps the first entry for a key, so recording
    // Pause here would hide the checkable toolbar button that action(CMD_PAUSE) must return.
    connect(window_menu_.addAction(tr(e.text)), &QAction::triggered, this,
            [this, id] { command(id); });
  }
  client_.setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in client_ coordinates while popup wants global ones. popup also returns
  // at once, so the timer keeps running posted work.
  connect(&client_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { window_menu_.popup(client_.mapToGlobal(at)); });
}

// Creates the buttons and records them in actions_. Qt flips a checkable button before it emits
// triggered, so command() afterwards sets the check mark from the real state.
void MainWindow::build_toolbars() {
  struct Button {
    int id;
    QIcon icon;
    bool check;
    const char* tip;
  };
  const Button main_buttons[] = {
      {CMD_STOP, main_glyph(MainGlyph::STOP), false, "Stop"},
      {CMD_PAUSE, main_glyph(MainGlyph::PAUSE), true, "Pause"},
      {CMD_PREVIOUS, main_glyph(MainGlyph::SKIP_BACK), false, "Previous"},
      {CMD_REWIND, main_glyph(MainGlyph::REWIND), false, "Rewind"},
      {CMD_PLAY, main_glyph(MainGlyph::PLAY), false, "Play"},
      {CMD_FAST_FORWARD, main_glyph(MainGlyph::FAST_FORWARD), false, "Fast forward"},
      {CMD_NEXT, main_glyph(MainGlyph::SKIP_FORWARD), false, "Next"},
  };
  const Button sub_buttons[] = {
      {CMD_CONSOLE_BUTTON, window_glyph(WindowGlyph::CON), true, "Console"},
      {CMD_LIST_BUTTON, window_glyph(WindowGlyph::LIST), true, "Play list"},
      {CMD_TRACER_BUTTON, window_glyph(WindowGlyph::TRACER), true, "Tracer"},
      {CMD_DOC_BUTTON, window_glyph(WindowGlyph::DOC), true, "Document"},
      {CMD_WRD_BUTTON, window_glyph(WindowGlyph::WRD), true, "WRD tracer"},
  };
  // The bars are placed by hand in place_controls, so moving and floating are switched off.
  const auto fill = [this](QToolBar& bar, const auto& buttons) {
    bar.setIconSize(QSize(16, 16));
    bar.setMovable(false);
    bar.setFloatable(false);
    bar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar.setContentsMargins(0, 0, 0, 0);
    for (const Button& b : buttons) {
      QAction* a = bar.addAction(b.icon, tr(b.tip));
      a->setCheckable(b.check);
      const int id = b.id;
      connect(a, &QAction::triggered, this, [this, id] { command(id); });
      actions_.emplace(id, a);
    }
  };
  fill(main_bar_, main_buttons);
  fill(sub_bar_, sub_buttons);
}

// Lays out from left to right: each control starts at its dialog place or after the real end of
// the one before, whichever is further right. The toolbars must be filled already, because their
// size hints come from their buttons.
void MainWindow::place_controls() {
  // The dialog's font: the platform's sans serif at 8 points.
  QFont dialog_font = font();
  dialog_font.setPointSize(8);
  const DialogUnits du(dialog_font);
  const QRect dialog = du.map(kDialog);
  // With base units of 6 and 13 the area is 308 * 6 / 4 = 462 by 64 * 13 / 8 = 104 pixels.
  client_.setFixedSize(dialog.size());
  // The panel and the canvas fill their sunken frames.
  for (QFrame* frame : {&panel_frame_, &canvas_frame_}) {
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    frame->setGeometry(du.map(frame == &panel_frame_ ? kPanel : kCanvas).adjusted(1, 1, -1, -1));
  }
  // contentsRect leaves out the frame's border, so the frame's style and geometry have to be set
  // first.
  panel_.setGeometry(panel_frame_.contentsRect());
  canvas_.setGeometry(canvas_frame_.contentsRect());
  // The toolbars keep their place and take the height their buttons need.
  const QRect main = du.map(kMainBar);
  const QRect sub = du.map(kSubBar);
  const int bar_height = std::max(main_bar_.sizeHint().height(), main.height());
  // Buttons taller than the dialog's strip move the bars up instead of past the lower edge: in a
  // height of 104, buttons of 34 pixels start at 70, not at 74.
  const int bar_top = std::min(main.top(), dialog.height() - bar_height);
  main_bar_.setGeometry(main.left(), bar_top, main_bar_.sizeHint().width(), bar_height);
  // QRect::right() is the last pixel inside, so + 1 is the first free one.
  sub_bar_.setGeometry(std::max(sub.left(), main_bar_.geometry().right() + 1), bar_top,
                       sub_bar_.sizeHint().width(), bar_height);
  const QRect progress = du.map(kProgress);
  const int progress_left = std::max(progress.left(), sub_bar_.geometry().right() + 3);
  // Centred on the toolbars' height; the width is what remains up to 4 pixels before the volume
  // bar.
  progress_.setGeometry(progress_left, bar_top + (bar_height - progress.height()) / 2,
                        du.map(kVolume).left() - 4 - progress_left, progress.height());
  volume_.setGeometry(du.map(kVolume));
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(0);
  layout_.setMenuBar(&menu_bar_);
  layout_.addWidget(&client_);
  // The window takes the layout's size hint and the user cannot resize it, which the hand-made
  // geometry relies on.
  layout_.setSizeConstraint(QLayout::SetFixedSize);
}

// Gives null for an id without a menu bar entry or button.
QAction* MainWindow::action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::uncheck_pause() {
  // setChecked emits toggled but not triggered, so this does not run the pause command again.
  if (QAction* a = action(CMD_PAUSE)) a->setChecked(false);
}

// Reads the visibility itself instead of counting clicks, so a window closed by other means
// unchecks its button too. The actions are used without a null check: build_toolbars must have
// run.
void MainWindow::sync_window_buttons() {
  action(CMD_CONSOLE_BUTTON)->setChecked(sub_.console_window().isVisible());
  action(CMD_LIST_BUTTON)->setChecked(sub_.list_window().isVisible());
  // The tracer, document and WRD windows stay hidden.
  for (int id : {CMD_TRACER_BUTTON, CMD_DOC_BUTTON, CMD_WRD_BUTTON}) action(id)->setChecked(false);
}

// Runs on the UI thread for every menu entry and button. Commands that start, change or stop a
// song also release the Pause button.
void MainWindow::command(int id) {
  Player& player = ui_.player();
  switch (id) {
    case CMD_CANCEL:
    case CMD_EXIT:
      QApplication::quit();
      break;
    case CMD_OPEN_FILE:
      sub_.open_file_dialog();
      break;
    case CMD_LIST_WINDOW:
    case CMD_LIST_BUTTON:
      sub_.toggle_list();
      break;
    case CMD_CONSOLE_WINDOW:
    case CMD_CONSOLE_BUTTON:
      sub_.toggle_console();
      break;
    case CMD_DEBUG_WINDOW:
      sub_.toggle_debug();
      break;
    case CMD_ABOUT:
      sub_.about();
      break;
    case CMD_VERSION:
      sub_.version();
      break;
    case CMD_SCREEN_SAVER:
      // Detached, so the UI does not wait for the program to finish.
      QProcess::startDetached(QStringLiteral("xdg-screensaver"), {QStringLiteral("activate")});
      break;
    case CMD_STOP:
      player.stop_player(CTL_STOP);
      uncheck_pause();
      break;
    case CMD_PAUSE:
      // The click has already flipped the button; the player's answer replaces that guess.
      action(CMD_PAUSE)->setChecked(player.toggle_pause() != 0);
      break;
    case CMD_PREVIOUS:
      player.play_previous();
      uncheck_pause();
      break;
    case CMD_PLAY:
      player.play_or_resume();
      uncheck_pause();
      break;
    case CMD_NEXT:
      player.play_next();
      uncheck_pause();
      break;
    default:  // the entries that do nothing yet
      break;
  }
  // Also takes back the flip Qt made on the tracer, document and WRD buttons, which have no case
  // above.
  sync_window_buttons();
}

// When add_dropped returns false, the song that plays, the Pause button and the panel are left as
// they are.
void MainWindow::drop_names(const std::vector<std::string>& names) {
  if (!sub_.add_dropped(names)) return;
  ui_.player().start_player(CTL_STOP);
  uncheck_pause();
  redraw_panel();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only after the drag was accepted, so drags without URLs end here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  drop_names(dropped_file_names(*event->mimeData()));
}

// Handles minimising and restoring only. The buttons are synced afterwards, since the sub-windows
// may have been hidden or shown.
void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized())
    sub_.main_minimised();
  else
    sub_.main_restored();
  sync_window_buttons();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  sub_.hide_all();
  // Called explicitly, so that the end does not depend on Qt's count of open windows.
  QApplication::quit();
}

// Lines wait in the mailbox and the closure takes all that are there, so one post can serve many
// lines. When put returns false nothing is posted.
void MainWindow::console_text(const std::string& text) {
  if (!console_lines_.put(text)) return;
  posted_.post([this] {
    for (const std::string& line : console_lines_.take()) sub_.console_text(line);
  });
}

void MainWindow::debug_text(const std::string& text) {
  if (!debug_lines_.put(text)) return;
  posted_.post([this] {
    for (const std::string& line : debug_lines_.take()) sub_.debug_text(line);
  });
}

void MainWindow::play_state_changed(int state) {
  // The state is captured by value. Any state other than playing releases Pause, so a song that
  // ends by itself does not leave the button down.
  posted_.post([this, state] {
    if (state != PLAY_PLAYING) uncheck_pause();
  });
}

// Playing is asked when the closure runs, so a notice posted just before the end of a song resets
// the bar instead of moving it.
void MainWindow::panel_update() {
  posted_.post([this] {
    if (ui_.player().playing()) {
      canvas_.update_canvas();
      follow_song();
    } else {
      panel_.painter().mark_dirty();
      reset_progress();
    }
    follow_volume();
    redraw_panel();
  });
}

void MainWindow::display_reset() {
  posted_.post([this] {
    panel_.reset_panel();
    canvas_.reset_canvas();
    // A reset during a song leaves the bar, its drag and its hold-off alone.
    if (!ui_.player().playing()) reset_progress();
    redraw_panel();
  });
}

void MainWindow::list_changed() {
  // One refresh for however many changes came meanwhile: a refresh goes
  // over the whole list.
  if (list_posted_.exchange(true)) return;
  posted_.post([this] {
    // Cleared before the refresh: a change that arrives while the list is being rebuilt then posts
    // another refresh instead of being lost.
    list_posted_.store(false);
    // A new current entry shows its title and file name.
    panel_.reset_panel();
    redraw_panel();
    sub_.refresh_list();
  });
}

void MainWindow::alert(const std::string& text) {
  posted_.post([this, text] {
    // Not modal: the player and the window go on while it is shown.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(text),
                                QMessageBox::Ok, this);
    // The box frees itself when closed; if it is still open when the window goes, its parent
    // deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  });
}

void MainWindow::wrd_screen(const TextScreen& screen, int bells) {
  if (!screens_.put(screen, bells)) return;
  posted_.post([this] {
    // The letter may be gone already, taken by an earlier closure. Three bells in one letter still
    // make one beep.
    const std::optional<ScreenMailbox::Letter> letter = screens_.take();
    if (!letter) return;
    sub_.wrd_screen(letter->screen);
    if (letter->bells > 0) QApplication::beep();
  });
}

// Gathers the panel's snapshot, the current playlist entry and the player's note into one
// PanelSource and hands it to the widget. UI thread only.
void MainWindow::redraw_panel() {
  Panel& panel = ui_.panel();
  if (!ui_.player().playing()) {
    // Nothing plays: the panel shows the settings the next song gets.
    const PlayerSettings& settings = current_player_settings();
    const PanelData now = panel.snapshot();
    // The voices in use and the slots are written back unchanged; only the voice limit comes from
    // the settings.
    panel.set_voice_counts(now.voices_in_use, settings.voices, now.voice_slots);
    panel.set_master_volume(settings.amplification);
  }
  // Taken again after the writes above, so that it contains them. `source` points into this local,
  // so it must not be kept beyond the call.
  const PanelData data = panel.snapshot();
  PanelSource source;
  source.data = &data;
  const Playlist& list = ui_.playlist();
  if (const std::optional<PlaylistEntry> entry = list.current()) {
    source.title = shown_song_text(entry->title);
    source.file_name = QString::fromLocal8Bit(entry->file_name.c_str());
  }
  // What the player has to say (a file written, no device) takes the title
  // line while nothing plays.
  if (const std::string note = ui_.player().note(); !note.empty() && !ui_.player().playing())
    source.title = QString::fromStdString(note);
  source.list_index = static_cast<int>(list.current_index());
  // The cap is applied before narrowing to int: 12000 entries are shown as 9999.
  source.list_count = static_cast<int>(std::min<size_t>(list.count(), 9999));
  panel_.update_from(source);
}

void MainWindow::reset_progress() {
  // Also drops a drag and a hold-off left from the last song.
  progress_state_ = BarState{};
  progress_.setValue(0);
  progress_.setEnabled(false);
}

// Moves the bar to the song's time unless the user holds it. 12000 of 48000 centiseconds give
// 12000 * 1000 / 48000 = 250. The product is 64-bit, since songs beyond about six hours would
// overflow an int, and an unknown total of 0 gives 0.
void MainWindow::follow_song() {
  progress_.setEnabled(true);
  if (progress_state_.dragging) return;
  const PanelData data = ui_.panel().snapshot();
  const int64_t total = data.total_time.centiseconds;
  const int p = total > 0 ? static_cast<int>(std::clamp<int64_t>(
                                int64_t{data.current_time.centiseconds} * PROGRESS_RANGE / total, 0,
                                PROGRESS_RANGE))
                          : 0;
  if (p == progress_state_.position) return;
  // Only passes that would move the bar use up the hold-off: after a seek ten of them are skipped,
  // so a time from before the jump does not pull the bar back.
  if (progress_state_.hold_off > 0) {
    --progress_state_.hold_off;
    return;
  }
  progress_state_.position = p;
  progress_.setValue(p);
}

// Jumps to bar position `p`, or puts the bar back when there is nothing to do.
void MainWindow::seek(int p) {
  if (!progress_.isEnabled() || p == progress_state_.position) {
    progress_.setValue(progress_state_.position);
    return;
  }
  const PanelData data = ui_.panel().snapshot();
  // The reverse of follow_song: 250 of a 48000 centisecond song is 12000.
  const int64_t t = int64_t{p} * data.total_time.centiseconds / PROGRESS_RANGE;
  // Within the same whole second no jump is made: with the song at 12050, a target of 12000 is
  // second 120 as well, and the bar snaps back.
  if (t / 100 == data.current_time.centiseconds / 100) {
    progress_.setValue(progress_state_.position);
    return;
  }
  ui_.player().jump_to(t);
  progress_state_.position = std::clamp(p, 0, PROGRESS_RANGE);
  progress_.setValue(progress_state_.position);
  progress_state_.hold_off = PROGRESS_HOLD_OFF;
  ui_.panel().clear_song_fields(false);
}

void MainWindow::progress_action(int action) {
  // The bar moves only where the song goes: every step is undone here and
  // made again by seek or by following the song.
  progress_state_.dragging = action == QAbstractSlider::SliderMove && progress_.isSliderDown();
  if (progress_state_.dragging || action == QAbstractSlider::SliderNoAction) return;
  // Must be read before the slider is put back. A page step from 250 has the slider at 300 and the
  // value at 250, which makes 50; then seek(300) decides.
  const int step = bar_step(progress_);
  progress_.setSliderPosition(progress_state_.position);
  if (step != 0) seek(progress_state_.position + step);
}

// While a song plays, the bar follows the panel's volume under the same drag and hold-off rules as
// the progress bar. Otherwise it shows the setting for the next song, at once.
void MainWindow::follow_volume() {
  const PanelData data = ui_.panel().snapshot();
  if (ui_.player().playing()) {
    if (volume_state_.dragging) return;
    // Up is louder: 70 percent puts the bar at 200 - 70 = 130, and anything above 200 percent at
    // the top.
    const int p = std::clamp(VOLUME_RANGE - data.master_volume, 0, VOLUME_RANGE);
    if (p == volume_state_.position) return;
    if (volume_state_.hold_off > 0) {
      --volume_state_.hold_off;
      return;
    }
    volume_state_.position = p;
  } else {
    volume_state_.position =
        std::clamp(VOLUME_RANGE - current_player_settings().amplification, 0, VOLUME_RANGE);
  }
  volume_.setValue(volume_state_.position);
}

void MainWindow::set_volume_from_bar(int p) {
  p = std::clamp(p, 0, VOLUME_RANGE);
  const bool playing = ui_.player().playing();
  // A refusal counts only while a song plays and puts the bar back; with nothing playing the bar
  // moves in any case.
  if (!ui_.player().set_volume(VOLUME_RANGE - p) && playing) {
    volume_.setValue(volume_state_.position);
    return;
  }
  volume_state_.position = p;
  volume_.setValue(p);
  if (playing)
    volume_state_.hold_off = VOLUME_HOLD_OFF;
  else
    redraw_panel();
}

void MainWindow::volume_action(int action) {
  volume_state_.dragging = action == QAbstractSlider::SliderMove && volume_.isSliderDown();
  if (volume_state_.dragging || action == QAbstractSlider::SliderNoAction) return;
  const int step = bar_step(volume_);
  // As in progress_action, the slider goes back before the step is made again. A page up from 130
  // asks for 120, which is 80 percent.
  volume_.setSliderPosition(volume_state_.position);
  if (step != 0) set_volume_from_bar(volume_state_.position + step);
}

}  // namespace ondalyre
