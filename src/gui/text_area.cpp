#include "gui/text_area.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace ondalyre {

QString cut_for_append(const QString& text) {
  int produced = 0;
  qsizetype i = 0;
  for (; i < text.size(); ++i) {
    const int width = text[i] == QChar('\n') ? 2 : 1;
    if (produced + width > TextArea::APPEND_MAX) break;
    produced += width;
  }
  return text.left(i);
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent), flush_timer_(this) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(0);
  connect(&flush_timer_, &QTimer::timeout, this, [this] { flush(); });
}

void TextArea::append_text(const QString& text) {
  pending_ += cut_for_append(text);
  // What waits is cut back to what the area would keep once it holds twice
  // that, so a flood costs one cut per TEXT_MAX characters, not one per line.
  if (pending_.size() > qsizetype{2} * TEXT_MAX) pending_.remove(0, pending_.size() - TEXT_MAX);
  if (!flush_timer_.isActive()) flush_timer_.start();
}

void TextArea::clear_text() {
  pending_.clear();
  clear();
}

void TextArea::flush() {
  flush_timer_.stop();
  if (pending_.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  const bool at_end = bar->value() == bar->maximum();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(pending_);
  pending_.clear();
  drop_oldest();
  if (at_end) bar->setValue(bar->maximum());
}

void TextArea::drop_oldest() {
  QTextDocument* doc = document();
  // characterCount() counts one paragraph end more than the text holds.
  const auto excess = [doc] { return doc->characterCount() - 1 - TEXT_MAX; };
  if (excess() <= 0) return;
  // Whole lines first; a line that alone is longer than the limit loses its
  // start.
  int cut = 0;
  for (QTextBlock block = doc->begin(); block.isValid() && cut < excess(); block = block.next())
    cut += block.length();
  if (cut > doc->characterCount() - 1) cut = excess();
  QTextCursor cursor(doc);
  cursor.setPosition(cut, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

QString TextArea::contents() {
  flush();
  return toPlainText();
}

}  // namespace ondalyre
