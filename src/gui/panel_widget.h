#pragma once
// The panel window: shows the PanelPainter's picture, copying only the
// rectangles an update drew.

#include <QWidget>

#include "gui/panel_painter.h"

namespace ondalyre {

class PanelWidget : public QWidget {
 public:
  PanelWidget(const QString& face, QWidget* parent);

  PanelPainter& painter() { return painter_; }
  // Draws what changed from `source` and repaints it.
  void update_from(const PanelSource& source);
  // Starts over: cleared picture, every item due.
  void reset_panel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A new size or density: the picture starts over from the last source.
  void refit();

  PanelPainter painter_;
  PanelData last_data_;
  PanelSource last_source_;
};

}  // namespace ondalyre
