/*
 * Paints the icon on a scaled 64-unit grid, so that one set of coordinates serves whatever pixel
 * size is asked for, and collects six of those sizes in a QIcon.
 */
#include "gui/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ondalyre {

QPixmap paint_app_icon(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap holds undefined pixels, so the corners outside the rounded tile need this fill
  // to be transparent.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 64-unit grid, as the SVG is.
  p.scale(size / 64.0, size / 64.0);
  QLinearGradient tile(0, 4, 0, 60);
  tile.setColorAt(0, QColor(0x3d, 0x8b, 0xe0));
  tile.setColorAt(1, QColor(0x1c, 0x4f, 0x9c));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);

  QPainterPath wave;
  wave.moveTo(10, 38);
  wave.cubicTo(15, 24, 20, 24, 24, 38);
  wave.cubicTo(28, 52, 33, 52, 37, 38);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 200), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The tilt is for the note's head alone: restore brings back the plain grid before the upright
  // stem and the flag are drawn.
  p.save();
  p.translate(41, 45);
  p.rotate(-20);
  p.drawEllipse(QRectF(-6, -4.5, 12, 9));
  p.restore();
  p.drawRect(QRectF(45, 14, 3.5, 30));
  QPainterPath flag;
  flag.moveTo(48.5, 14);
  flag.cubicTo(50, 20, 58, 21, 55, 31);
  flag.cubicTo(54, 25, 51, 24, 48.5, 23);
  flag.closeSubpath();
  p.drawPath(flag);
  return pixmap;
}

QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(paint_app_icon(size));
  return icon;
}

}  // namespace ondalyre
