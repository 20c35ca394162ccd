/*
 * Connects the painter to Qt's events: data is fetched from source_ when the picture has to
 * change, and paintEvent merely copies the finished image. The painter's steps run before
 * update(), which schedules that copy.
 */
#include "gui/canvas_widget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ondalyre {

CanvasWidget::CanvasWidget(std::function<PanelData()> source, QWidget* parent)
    : QWidget(parent),
      source_(std::move(source)),
      painter_(QSize(CanvasPainter::IMAGE_SIZE, CanvasPainter::IMAGE_SIZE),
               palette().color(QPalette::Window)) {
  // Qt then does not erase the background, so paintEvent has to cover the whole exposed area,
  // including what lies beyond the 160-pixel image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
}

void CanvasWidget::reset_canvas() {
  painter_.clear();
  painter_.reset();
  painter_.update(source_());
  painter_.paint();
  update();
}

void CanvasWidget::update_canvas() {
  if (painter_.mode() == CANVAS_PICTURE) return;
  painter_.update(source_());
  // Only a picture that changed is shown again.
  if (painter_.paint()) update();
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
  // The picture is drawn when the data comes; showing it is a copy.
  QPainter p(this);
  const QRect area = event->rect().intersected(rect());
  p.fillRect(area, palette().color(QPalette::Window));
  p.drawImage(area.topLeft(), painter_.image(), area);
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The size goes in first, since clearing the picture and centring the logo both depend on it.
  painter_.set_client_size(size());
  painter_.clear();
  painter_.reset();
  painter_.paint();
  update();
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  painter_.switch_mode(source_());
  painter_.paint();
  update();
}

}  // namespace ondalyre
