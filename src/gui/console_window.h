#pragma once
// The console window: the interface's messages in a text area, with the
// verbosity control ("<<", ">>", the number box and "VERBOSITY"), "C L E A R"
// and the "VALID" switch that lets messages in. The verbosity it shows and
// sets is the interface's own, which decides which messages reach it.
// While a WRD script plays through the console tracer, the script's text
// screen shows above the messages.

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/text_area.h"
#include "gui/wrd_screen_view.h"

namespace ondalyre {

class ConsoleWindow : public QWidget {
 public:
  // `verbosity` is the interface's setting; it outlives the window.
  explicit ConsoleWindow(int& verbosity, QWidget* parent = nullptr);

  // Appended while the switch is on.
  void console_print(const QString& text);
  bool valid() const { return valid_.isChecked(); }
  void set_valid(bool on) { valid_.setChecked(on); }
  // A WRD text screen, shown while the switch is on; the first one makes
  // room for itself.
  void show_screen(const TextScreen& screen);
  // The number box and the switch show the settings again.
  void sync_controls();

  TextArea* text_area() { return &text_; }
  WrdScreenView* screen_view() { return &screen_; }
  QLineEdit* number_box() { return &number_; }
  QPushButton* verbosity_button() { return &set_; }
  QPushButton* lower_button() { return &lower_; }
  QPushButton* raise_button() { return &raise_; }
  QPushButton* clear_button() { return &clear_; }
  QCheckBox* valid_box() { return &valid_; }

 private:
  void set_from_box();

  int& verbosity_;
  WrdScreenView screen_;
  TextArea text_;
  QPushButton clear_;
  QGroupBox verbosity_frame_;
  QPushButton lower_;
  QLineEdit number_;
  QPushButton raise_;
  QPushButton set_;
  QCheckBox valid_;
  QVBoxLayout column_;
  QHBoxLayout row_;
  QHBoxLayout frame_row_;
};

}  // namespace ondalyre
