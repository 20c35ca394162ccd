/*
 * Shows messages and a script's screen while the switch is on, and edits the verbosity through a
 * reference, so a change takes effect in the interface at once. The buttons and the number box all
 * write that one setting and then call sync_controls, which fills the box from it again. The box
 * is therefore never the source of truth, only an input.
 */
#include "gui/console_window.h"

#include <QFontMetrics>

#include <algorithm>

namespace ondalyre {

namespace {

// Characters the number box takes, and those of it that are read.
constexpr int kNumberBoxMax = 3;
constexpr int kNumberReadMax = 59;

}  // namespace

// The frame is declared before the controls inside it, and the two rows after their parents.
// Members are destroyed in reverse order, so each child goes before its parent, which would
// otherwise try to delete a member object.
ConsoleWindow::ConsoleWindow(int& verbosity, QWidget* parent)
    : QWidget(parent, Qt::Window),
      verbosity_(verbosity),
      screen_(this),
      text_(this),
      clear_(tr("C L E A R"), this),
      verbosity_frame_(this),
      lower_(tr("<<"), &verbosity_frame_),
      number_(&verbosity_frame_),
      raise_(tr(">>"), &verbosity_frame_),
      set_(tr("VERBOSITY"), &verbosity_frame_),
      valid_(tr("VALID"), this),
      column_(this),
      frame_row_(&verbosity_frame_) {
  setWindowTitle(tr("Console Window (Ondalyre GUI)"));
  number_.setMaxLength(kNumberBoxMax);
  number_.setAlignment(Qt::AlignRight);
  number_.setFixedWidth(QFontMetrics(number_.font()).horizontalAdvance("-000") + 12);
  for (QPushButton* b : {&lower_, &raise_})
    b->setFixedWidth(QFontMetrics(b->font()).horizontalAdvance(">>") + 24);
  frame_row_.setContentsMargins(4, 2, 4, 2);
  frame_row_.addWidget(&set_);
  frame_row_.addWidget(&lower_);
  frame_row_.addWidget(&number_);
  frame_row_.addWidget(&raise_);
  row_.addWidget(&clear_);
  row_.addStretch(1);
  row_.addWidget(&verbosity_frame_);
  row_.addWidget(&valid_);
  column_.addLayout(&row_);
  column_.addWidget(&screen_, 0, Qt::AlignHCenter);
  // The stretch of 1 gives the messages the spare height, while the screen above keeps its own.
  column_.addWidget(&text_, 1);
  screen_.hide();
  valid_.setChecked(true);

  connect(&lower_, &QPushButton::clicked, this, [this] {
    --verbosity_;
    sync_controls();
  });
  connect(&raise_, &QPushButton::clicked, this, [this] {
    ++verbosity_;
    sync_controls();
  });
  connect(&set_, &QPushButton::clicked, this, [this] { set_from_box(); });
  connect(&number_, &QLineEdit::returnPressed, this, [this] { set_from_box(); });
  connect(&clear_, &QPushButton::clicked, this, [this] { text_.clear_text(); });
  text_.append_text("Console Window\n");
  sync_controls();
  resize(520, 380);
}

void ConsoleWindow::set_from_box() {
  // Both VERBOSITY and Return end here. A typed "2x" fails the conversion, an empty box is
  // skipped, and in either case the box shows the old number again.
  const QString typed = number_.text().left(kNumberReadMax).trimmed();
  if (!typed.isEmpty()) {
    bool ok = false;
    const int value = typed.toInt(&ok);
    // A box that holds no number leaves the setting as it was.
    if (ok) verbosity_ = value;
  }
  sync_controls();
}

void ConsoleWindow::sync_controls() { number_.setText(QString::number(verbosity_)); }

void ConsoleWindow::show_screen(const TextScreen& screen) {
  if (!valid_.isChecked()) return;
  screen_.show_screen(screen);
  // isHidden tells whether the screen itself was hidden, as the constructor did, and not whether
  // the window is visible. The window thus grows on the first screen only, later ones leaving the
  // user's size alone.
  if (screen_.isHidden()) {
    screen_.show();
    // Room for the screen and a few lines of messages below it.
    const QSize wanted = sizeHint().expandedTo(size());
    // At least the present height plus the screen's: a window 380 high and a screen asking for 200
    // give 580 or more.
    resize(wanted.width(), std::max(wanted.height(), height() + screen_.sizeHint().height()));
  }
}

void ConsoleWindow::console_print(const QString& text) {
  if (valid_.isChecked()) text_.append_text(text);
}

}  // namespace ondalyre
