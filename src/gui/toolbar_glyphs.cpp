/*
 * Draws the toolbar icons with QPainter instead of loading image files. Each drawing function
 * starts from a transparent square, scales the painter so that one coordinate unit is a sixteenth
 * of the side, and picks its shapes in a switch. The public icon functions pass their drawing
 * function to both_sizes(), which renders it at 16 and 32 pixels and puts both pixmaps in one
 * QIcon. Building pixmaps needs a running QGuiApplication.
 */
#include "gui/toolbar_glyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace ondalyre {

namespace {

const QColor kInk(40, 40, 40);
const QColor kAccent(20, 120, 40);
const QColor kPaper(250, 250, 246);

QImage blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so this fill is what makes the surroundings transparent.
  image.fill(Qt::transparent);
  return image;
}

// Glyphs are laid out on a 16-unit grid; at 32 pixels each unit is two.
void triangle(QPainter& p, double left, double right, bool pointing_right) {
  // The tip lies on the side it points to: left 4 and right 13, pointing right, give a base at x =
  // 4 and a tip at x = 13.
  const double tip = pointing_right ? right : left, base = pointing_right ? left : right;
  p.drawPolygon(QPolygonF({QPointF(base, 3), QPointF(tip, 8), QPointF(base, 13)}));
}

void bar(QPainter& p, double left, double width) { p.drawRect(QRectF(left, 3, width, 10)); }

template <typename Glyph>
QIcon both_sizes(QImage (*make)(Glyph, int), Glyph glyph) {
  QIcon icon;
  for (int size : {16, 32}) icon.addPixmap(QPixmap::fromImage(make(glyph, size)));
  return icon;
}

}  // namespace

QImage main_glyph_image(MainGlyph glyph, int size) {
  QImage image = blank(size);
  QPainter p(&image);
  // At 16 pixels the slanted edges stay hard; smoothing starts above that size.
  p.setRenderHint(QPainter::Antialiasing, size > 16);
  p.scale(size / 16.0, size / 16.0);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  switch (glyph) {
    case MainGlyph::SKIP_BACK:
      bar(p, 3, 2);
      triangle(p, 5, 12, false);
      break;
    case MainGlyph::REWIND:
      triangle(p, 1, 8, false);
      triangle(p, 8, 15, false);
      break;
    case MainGlyph::PLAY:
      p.setBrush(kAccent);
      triangle(p, 4, 13, true);
      break;
    case MainGlyph::PAUSE:
      bar(p, 4, 3);
      bar(p, 9, 3);
      break;
    case MainGlyph::STOP:
      p.drawRect(QRectF(4, 4, 8, 8));
      break;
    case MainGlyph::FAST_FORWARD:
      triangle(p, 1, 8, true);
      triangle(p, 8, 15, true);
      break;
    case MainGlyph::SKIP_FORWARD:
      triangle(p, 4, 11, true);
      bar(p, 11, 2);
      break;
  }
  return image;
}

QImage window_glyph_image(WindowGlyph glyph, int size) {
  QImage image = blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.scale(size / 16.0, size / 16.0);
  const QPen outline(kInk, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  switch (glyph) {
    case WindowGlyph::DOC:
      p.setPen(outline);
      p.setBrush(kPaper);
      // Half coordinates centre the one-unit outline on whole pixels: at size 16 the left edge at
      // 3.5 fills the column from 3 to 4.
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      for (int y = 4; y <= 12; y += 2) p.fillRect(QRectF(5, y, y == 12 ? 4 : 6, 1), kInk);
      break;
    case WindowGlyph::LIST:
      for (int y = 3; y <= 11; y += 4) {
        p.fillRect(QRectF(2, y, 2, 2), kAccent);
        p.fillRect(QRectF(6, y, 8, 2), kInk);
      }
      break;
    case WindowGlyph::TRACER:
      for (int i = 0; i < 6; ++i) {
        // Gives the fixed bar heights 6, 11, 7, 3, 8 and 4 for i = 0 to 5; starting at 14 - h
        // stands each bar on the base line at 14.
        const int h = (i * 5 + 3) % 9 + 3;
        p.fillRect(QRectF(2 + 2 * i, 14 - h, 1, h), i % 2 ? kInk : kAccent);
      }
      p.fillRect(QRectF(1, 14, 14, 1), kInk);
      break;
    case WindowGlyph::CON:
      p.setPen(outline);
      p.setBrush(kInk);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(QPen(kPaper, 1));
      p.drawLine(QPointF(4, 6), QPointF(6, 8));
      p.drawLine(QPointF(6, 8), QPointF(4, 10));
      p.fillRect(QRectF(8, 10, 4, 1), kPaper);
      break;
    case WindowGlyph::WRD:
      p.setPen(outline);
      p.setBrush(kPaper);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(QPen(kAccent, 1));
      p.setRenderHint(QPainter::Antialiasing, size > 16);
      p.drawPolyline(QPolygonF(
          {QPointF(3.5, 5), QPointF(5.5, 11), QPointF(8, 6), QPointF(10.5, 11), QPointF(12.5, 5)}));
      break;
  }
  return image;
}

QIcon main_glyph(MainGlyph glyph) { return both_sizes(main_glyph_image, glyph); }

QIcon window_glyph(WindowGlyph glyph) { return both_sizes(window_glyph_image, glyph); }

}  // namespace ondalyre
