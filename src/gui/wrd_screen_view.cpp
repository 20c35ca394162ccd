/*
 * Paints a kept copy of a text screen, cell by cell, in the widget's fixed-width font.
 * show_screen() replaces the copy and asks for a repaint; paintEvent() and row_text() walk the
 * same 1-based cells and both take their characters from glyph_at(). A two-byte character is
 * handled at its first cell, and its trailing cell is skipped. The cell size is measured from the
 * current font, and sizeHint() and the painting must agree on it and on the margin.
 */
#include "gui/wrd_screen_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>

#include "wrd/screen_glyph.h"

namespace ondalyre {

namespace {

constexpr int kMargin = 4;
constexpr uint16_t kUnderlineBit = 0x0400;

QString glyph_at(const TextScreen& screen, int x, int y) {
  // A trailing half without its lead has no character of its own and shows as a blank.
  if (screen.cell(x, y).kind == TextCell::TRAIL && !starts_pair(screen, x - 1, y))
    return QStringLiteral(" ");
  return QString::fromStdString(screen_glyph(screen, x, y, "UTF8"));
}

}  // namespace

QColor console_colour(int index) {
  static const std::array<QColor, 16> colours = {
      QColor(0, 0, 0),       QColor(0, 0, 128),   QColor(0, 128, 0),   QColor(0, 128, 128),
      QColor(128, 0, 0),     QColor(128, 0, 128), QColor(128, 128, 0), QColor(192, 192, 192),
      QColor(128, 128, 128), QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(0, 255, 255),
      QColor(255, 0, 0),     QColor(255, 0, 255), QColor(255, 255, 0), QColor(255, 255, 255)};
  // Just the low four bits count, so callers can pass an attribute whole: 0x0417 gives foreground
  // 7, and shifted right by four it gives background 1.
  return colours[static_cast<size_t>(index & 0x0F)];
}

WrdScreenView::WrdScreenView(QWidget* parent) : QWidget(parent) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  setFont(fixed);
  // With this set Qt does not clear the widget before painting, so paintEvent() must fill the
  // whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int WrdScreenView::cell_width() const {
  return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('M')));
}

int WrdScreenView::cell_height() const { return std::max(1, QFontMetrics(font()).height()); }

QSize WrdScreenView::sizeHint() const {
  return QSize(screen_.columns() * cell_width() + 2 * kMargin,
               screen_.rows() * cell_height() + 2 * kMargin);
}

void WrdScreenView::show_screen(const TextScreen& screen) {
  const bool resized = screen.columns() != screen_.columns() || screen.rows() != screen_.rows();
  screen_ = screen;
  // The size policy is fixed, so the layout has to ask sizeHint() again when the grid changes.
  if (resized) updateGeometry();
  update();
}

QString WrdScreenView::row_text(int y) const {
  QString text;
  for (int x = 1; x <= screen_.columns(); ++x) {
    if (screen_.cell(x, y).kind == TextCell::TRAIL && starts_pair(screen_, x - 1, y)) continue;
    text += glyph_at(screen_, x, y);
  }
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

void WrdScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), console_colour(0));
  const int cw = cell_width();
  const int ch = cell_height();
  const QFontMetrics metrics(font());
  const int ascent = metrics.ascent();
  QFont plain = font();
  QFont underlined = font();
  underlined.setUnderline(true);
  for (int y = 1; y <= screen_.rows(); ++y) {
    for (int x = 1; x <= screen_.columns(); ++x) {
      const TextCell& c = screen_.cell(x, y);
      if (c.kind == TextCell::TRAIL && starts_pair(screen_, x - 1, y)) continue;
      const int span = starts_pair(screen_, x, y) ? 2 : 1;
      const QRect cell(kMargin + (x - 1) * cw, kMargin + (y - 1) * ch, span * cw, ch);
      const QColor background = console_colour(c.attribute >> 4);
      if (background != console_colour(0)) p.fillRect(cell, background);
      const QString glyph = glyph_at(screen_, x, y);
      // A plain blank needs nothing beyond its background; an underlined one is still drawn, for
      // the line.
      if (glyph != QLatin1String(" ") || (c.attribute & kUnderlineBit) != 0) {
        p.setFont((c.attribute & kUnderlineBit) != 0 ? underlined : plain);
        p.setPen(console_colour(c.attribute));
        // A two-byte character sits in the middle of its two cells.
        const int indent =
            span == 2 ? std::max(0, (cell.width() - metrics.horizontalAdvance(glyph)) / 2) : 0;
        p.drawText(cell.left() + indent, cell.top() + ascent, glyph);
      }
    }
  }
  if (screen_.cursor_visible()) {
    const TextWindow& w = screen_.window();
    const int x = w.left + screen_.cursor_x() - 1;
    const int y = w.top + screen_.cursor_y() - 1;
    // The lower edge of row y is at kMargin + y * ch: with ch = 16 and y = 3 the bar fills pixel
    // rows 50 and 51, the last two of the cell.
    const QRect bar(kMargin + (x - 1) * cw, kMargin + y * ch - 2, cw, 2);
    p.fillRect(bar, console_colour(screen_.cell(x, y).attribute));
  }
}

}  // namespace ondalyre
