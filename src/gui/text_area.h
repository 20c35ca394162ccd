#pragma once
// The read-only text area of the debug and console windows. Text is always
// appended at the end; one append produces at most APPEND_MAX characters
// (a line end counting as two, as it is stored on disk as CR LF). The area
// keeps the last TEXT_MAX characters: when an append goes past them, the
// oldest lines go, so a flood of messages costs bounded memory.
//
// Appends from a burst are collected and written once per event-loop turn
// (flush() writes them at once), so a flood does not redraw per line.

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

namespace ondalyre {

class TextArea : public QPlainTextEdit {
 public:
  static constexpr int APPEND_MAX = 1022;
  static constexpr int TEXT_MAX = 65536;

  explicit TextArea(QWidget* parent = nullptr);

  void append_text(const QString& text);
  void clear_text();
  // Writes what was appended since the last write.
  void flush();
  // The text, with what still waits to be written.
  QString contents();

 private:
  void drop_oldest();

  QString pending_;
  QTimer flush_timer_;
};

// The part of `text` that one append keeps (APPEND_MAX produced characters).
QString cut_for_append(const QString& text);

}  // namespace ondalyre
