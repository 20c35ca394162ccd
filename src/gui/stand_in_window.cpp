/*
 * Builds the window, wires its buttons to the player and shows what the core reports. The view
 * calls only post a closure to posted_; a timer runs these on the UI thread, so that widgets and
 * play_state_ are touched there. State, panel, reset and list reports all end in redraw, which
 * composes the two status labels afresh from the panel snapshot, the playlist and the player. The
 * constructor registers the window as the view and the destructor withdraws it.
 */
#include "gui/stand_in_window.h"

#include "gui/gui_interface.h"
#include "gui/play_state.h"
#include "gui/player.h"
#include "output/control_codes.h"

namespace ondalyre {

namespace {

// Console and debug windows keep this many lines.
constexpr int kMaxLines = 2000;
// How often the UI thread runs what the core's threads posted.
constexpr int kPostedIntervalMs = 20;

// States without a case of their own, PLAY_IDLE among them, read as "Stopped".
const char* state_name(int state) {
  switch (state) {
    case PLAY_PLAYING:
      return "Playing";
    case PLAY_STARTING:
    case PLAY_START_REQUESTED:
      return "Starting";
    case PLAY_FINISHED:
      return "Finished";
    case PLAY_FAILED:
      return "Failed";
    case PLAY_QUIT:
      return "Quitting";
    default:
      return "Stopped";
  }
}

QString time_text(const PanelTime& t) {
  return QString::asprintf("%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds, t.hundredths);
}

// appendPlainText starts a new paragraph by itself, so a line end left on the text would show as
// an empty line.
QString trimmed_line(const std::string& text) {
  QString line = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

}  // namespace

StandInWindow::StandInWindow(GuiInterface& ui, QWidget* parent)
    : QWidget(parent),
      ui_(ui),
      previous_(tr("Prev"), this),
      play_(tr("Play"), this),
      pause_(tr("Pause"), this),
      stop_(tr("Stop"), this),
      next_(tr("Next"), this),
      state_(this),
      status_(this),
      last_message_(this),
      console_(this),
      debug_(this),
      layout_(this),
      posted_timer_(this) {
  setWindowTitle(tr("Ondalyre GUI"));
  int column = 0;
  for (QPushButton* b : {&previous_, &play_, &pause_, &stop_, &next_})
    layout_.addWidget(b, 0, column++);
  layout_.addWidget(&state_, 0, column);
  layout_.setColumnStretch(column, 1);
  status_.setTextInteractionFlags(Qt::TextSelectableByMouse);
  last_message_.setWordWrap(true);
  for (QPlainTextEdit* text : {&console_, &debug_}) {
    text->setReadOnly(true);
    text->setMaximumBlockCount(kMaxLines);
  }
  debug_.setMaximumHeight(90);
  // column is 5 after the five buttons, which is where the state label sits, so the rows below
  // span 6 columns.
  const int span = column + 1;
  layout_.addWidget(&status_, 1, 0, 1, span);
  layout_.addWidget(&last_message_, 2, 0, 1, span);
  layout_.addWidget(&console_, 3, 0, 1, span);
  layout_.addWidget(&debug_, 4, 0, 1, span);
  layout_.setRowStretch(3, 1);

  // The lambdas keep a reference to the player, so it must outlive these connections.
  Player& player = ui_.player();
  connect(&play_, &QPushButton::clicked, this, [&player] { player.play_or_resume(); });
  connect(&pause_, &QPushButton::clicked, this, [&player] { player.toggle_pause(); });
  connect(&stop_, &QPushButton::clicked, this, [&player] { player.stop_player(CTL_STOP); });
  connect(&previous_, &QPushButton::clicked, this, [&player] { player.play_previous(); });
  connect(&next_, &QPushButton::clicked, this, [&player] { player.play_next(); });
  connect(&posted_timer_, &QTimer::timeout, this, [this] { posted_.run_posted(); });
  posted_timer_.start(kPostedIntervalMs);
  resize(560, 360);
  redraw();
  // Comes last, when the widgets are set up and the timer runs, because calls from the core may
  // arrive from here on.
  ui_.set_view(this);
}

// Withdraws the view before the members go, while the object is still a complete StandInWindow.
StandInWindow::~StandInWindow() { ui_.set_view(nullptr); }

void StandInWindow::console_text(const std::string& text) {
  // The text is captured by value, since the closure runs after this call has returned.
  posted_.post([this, text] {
    const QString line = trimmed_line(text);
    console_.appendPlainText(line);
    last_message_.setText(line);
  });
}

void StandInWindow::debug_text(const std::string& text) {
  posted_.post([this, text] { debug_.appendPlainText(trimmed_line(text)); });
}

void StandInWindow::play_state_changed(int state) {
  posted_.post([this, state] {
    // Stored inside the closure, not by the calling thread, so redraw can read it without a lock.
    play_state_ = state;
    redraw();
  });
}

void StandInWindow::panel_update() {
  posted_.post([this] { redraw(); });
}

void StandInWindow::display_reset() { panel_update(); }

void StandInWindow::list_changed() { panel_update(); }

void StandInWindow::redraw() {
  const PanelData panel = ui_.panel().snapshot();
  const Playlist& list = ui_.playlist();
  // play_state_ is the last state reported here, which can trail the player's own. The paused flag
  // counts only while a song plays, so a stopped player never reads "Paused".
  const bool paused = ui_.player().paused() && play_state_ == PLAY_PLAYING;
  state_.setText(paused ? tr("Paused") : tr(state_name(play_state_)));
  // Positions are padded to four digits: entry 3 of 12 shows as 0003/0012. The file name is filled
  // in last, so that a marker such as %1 inside it is not replaced by a later arg.
  status_.setText(QString("%1/%2  %3 / %4  voices %5/%6  volume %7%  %8")
                      .arg(list.current_index(), 4, 10, QChar('0'))
                      .arg(list.count(), 4, 10, QChar('0'))
                      .arg(time_text(panel.current_time), time_text(panel.total_time))
                      .arg(panel.voices_in_use)
                      .arg(panel.voice_limit)
                      .arg(panel.master_volume)
                      .arg(QString::fromLocal8Bit(panel.file_name.c_str())));
}

QString StandInWindow::status_text() const { return state_.text() + "  " + status_.text(); }

QString StandInWindow::console_contents() const { return console_.toPlainText(); }

}  // namespace ondalyre
