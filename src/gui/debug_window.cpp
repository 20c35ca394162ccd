/*
 * Puts diagnostic lines into a text area while the switch is on; text that comes while it is off
 * is dropped, not kept for later.
 */
#include "gui/debug_window.h"

namespace ondalyre {

DebugWindow::DebugWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      text_(this),
      clear_(tr("C L E A R"), this),
      valid_(tr("VALID"), this),
      column_(this) {
  setWindowTitle(tr("Debug Window (Ondalyre GUI)"));
  row_.addWidget(&clear_);
  row_.addStretch(1);
  row_.addWidget(&valid_);
  // This makes column_ the parent of row_, which is declared after it and so is destroyed first.
  column_.addLayout(&row_);
  column_.addWidget(&text_, 1);
  valid_.setChecked(true);
  connect(&clear_, &QPushButton::clicked, this, [this] { text_.clear_text(); });
  resize(480, 360);
}

void DebugWindow::debug_print(const QString& text) {
  if (valid_.isChecked()) text_.append_text(text);
}

}  // namespace ondalyre
