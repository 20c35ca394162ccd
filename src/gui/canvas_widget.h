#pragma once
// The canvas window: shows the CanvasPainter's picture; a double click
// switches its mode.

#include <QWidget>

#include <functional>

#include "gui/canvas_painter.h"

namespace ondalyre {

class CanvasWidget : public QWidget {
 public:
  // `source` gives the PanelData to draw from.
  CanvasWidget(std::function<PanelData()> source, QWidget* parent);

  CanvasPainter& painter() { return painter_; }
  // The player started a song or went idle: reset and update.
  void reset_canvas();
  // The 50 ms step while playing (nothing in the picture mode).
  void update_canvas();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::function<PanelData()> source_;
  CanvasPainter painter_;
};

}  // namespace ondalyre
