/*
 * Shows the painter's picture in a widget and keeps the last source so that the picture can be
 * rebuilt without the caller. New data goes through the painter, whose changed region is scheduled
 * for repainting, and paintEvent then copies just the exposed part. A change of size or pixel
 * density rebuilds the picture from the stored source.
 */
#include "gui/panel_widget.h"

#include <QPaintEvent>
#include <QPainter>

namespace ondalyre {

PanelWidget::PanelWidget(const QString& face, QWidget* parent) : QWidget(parent), painter_(face) {
  // Qt no longer erases the background first, so paintEvent has to cover the whole exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
}

void PanelWidget::update_from(const PanelSource& source) {
  last_data_ = source.data != nullptr ? *source.data : PanelData{};
  last_source_ = source;
  // The pointer is turned to the widget's own copy, as refit may use it long after the caller's
  // data is gone.
  last_source_.data = &last_data_;
  const QRegion drawn = painter_.update(last_source_);
  if (painter_.take_full_repaint())
    update();
  else if (!drawn.isEmpty())
    update(drawn);
}

void PanelWidget::reset_panel() {
  painter_.reset();
  update();
}

void PanelWidget::refit() {
  painter_.set_size(size(), devicePixelRatioF());
  painter_.reset();
  // The pointer is null until the first update_from; until then the picture stays cleared.
  if (last_source_.data != nullptr) painter_.update(last_source_);
}

void PanelWidget::paintEvent(QPaintEvent* event) {
  if (painter_.image().devicePixelRatio() != devicePixelRatioF()) refit();
  QPainter p(this);
  const QImage& image = painter_.image();
  const QRect area = event->rect().intersected(rect());
  // Right of and below the picture the panel is its background.
  p.fillRect(area, palette().color(QPalette::Window));
  const QRect shown = area.intersected(QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()));
  if (shown.isEmpty()) return;
  const qreal ratio = image.devicePixelRatio();
  p.drawImage(
      shown, image,
      QRectF(shown.x() * ratio, shown.y() * ratio, shown.width() * ratio, shown.height() * ratio));
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refit();
}

}  // namespace ondalyre
