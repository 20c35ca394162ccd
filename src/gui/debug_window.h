#pragma once
// The debug window: the GUI's own diagnostic lines in a text area, with
// "C L E A R" and the "VALID" switch that lets text in. Closing hides it.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/text_area.h"

namespace ondalyre {

class DebugWindow : public QWidget {
 public:
  explicit DebugWindow(QWidget* parent = nullptr);

  // Appended while the switch is on.
  void debug_print(const QString& text);
  bool valid() const { return valid_.isChecked(); }
  void set_valid(bool on) { valid_.setChecked(on); }

  TextArea* text_area() { return &text_; }
  QPushButton* clear_button() { return &clear_; }
  QCheckBox* valid_box() { return &valid_; }

 private:
  TextArea text_;
  QPushButton clear_;
  QCheckBox valid_;
  QVBoxLayout column_;
  QHBoxLayout row_;
};

}  // namespace ondalyre
