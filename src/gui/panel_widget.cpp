#include "gui/panel_widget.h"

#include <QPaintEvent>
#include <QPainter>

namespace ondalyre {

PanelWidget::PanelWidget(const QString& face, QWidget* parent) : QWidget(parent), painter_(face) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
}

void PanelWidget::update_from(const PanelSource& source) {
  const QRegion drawn = painter_.update(source);
  if (painter_.take_full_repaint())
    update();
  else if (!drawn.isEmpty())
    update(drawn);
}

void PanelWidget::reset_panel() {
  painter_.reset();
  update();
}

void PanelWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect area = event->rect().intersected(rect());
  // Right of and below the picture the panel is its background.
  p.fillRect(area, palette().color(QPalette::Window));
  p.drawImage(area.topLeft(), painter_.image(), area);
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  painter_.set_size(size());
  painter_.reset();
}

}  // namespace ondalyre
