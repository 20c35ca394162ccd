#pragma once
// A WRD script's text screen drawn as a console shows it: a grid of
// fixed-width cells in the sixteen console colours, two-byte characters
// across their two cells, underlined cells underlined and the cursor as a
// bar under its cell while it is visible.

#include <QColor>
#include <QString>
#include <QWidget>

#include "wrd/text_screen.h"

namespace ondalyre {

// The console colour 0..15 (1 blue, 2 green, 4 red, 8 bright).
QColor console_colour(int index);

class WrdScreenView : public QWidget {
 public:
  explicit WrdScreenView(QWidget* parent = nullptr);

  // Shows `screen` (a copy is kept).
  void show_screen(const TextScreen& screen);
  const TextScreen& screen() const { return screen_; }
  // The characters of screen row y (1-based) as shown, trailing blanks
  // left out.
  QString row_text(int y) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int cell_width() const;
  int cell_height() const;

  TextScreen screen_;
};

}  // namespace ondalyre
