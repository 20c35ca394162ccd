/*
 * Keeps an off-screen picture of the panel current by pushing its items through a small state
 * machine. update() copies new numbers and texts into the shown members and marks those items
 * DRAW; draw() then paints them and returns the area touched. Value items go back to COMPARE
 * afterwards, the title, file name and labels to DRAWN, where they stay until reset(). The item
 * rectangles are shared: set_size() fixes their rows, draw() the left edge and width of the row
 * items. A new size or density therefore needs set_size() and then reset().
 */
#include "gui/panel_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "gui/display_colours.h"

namespace ondalyre {

namespace {

// Line heights of the four fonts, in pixels.
constexpr int kTitleHeight = 12;
constexpr int kFileHeight = 10;
constexpr int kLabelHeight = 9;
constexpr int kValueHeight = 12;
// The value rows: labels from 33 to 43, values from 32 to 44 (bottoms
// excluded), the second row 14 pixels lower.
constexpr int kRow1Label = 33, kRow1Value = 32;
constexpr int kRow2Label = 47, kRow2Value = 46;
constexpr int kLabelRows = 10, kValueRows = 12;
// Room between a row item's edge and its text, so that the value boxes do
// not touch their digits and the items of a row stand apart.
constexpr int kItemPadding = 2;

}  // namespace

// Starts at `height` pixels and goes down one at a time until the measured height fits. For
// example, if a face measures 14 at size 12 and 12 at size 10, a limit of 12 gives size 10. The
// search ends at size 2 even if that is still too tall.
QFont display_font(const QString& face, int height, bool bold, bool capitals) {
  QFont font(face);
  font.setStyleHint(QFont::SansSerif);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  for (int size = height; size > 1; --size) {
    font.setPixelSize(size);
    // The metrics belong to the font as it was when they were built, so they are made anew for
    // each size.
    const QFontMetrics m(font);
    if ((capitals ? m.ascent() : m.height()) <= height) break;
  }
  return font;
}

PanelPainter::PanelPainter(const QString& face, QSize client)
    : width_(0),
      title_font_(display_font(face, kTitleHeight, false)),
      file_font_(display_font(face, kFileHeight, false)),
      label_font_(display_font(face, kLabelHeight, true, true)),
      value_font_(display_font(face, kValueHeight, true)) {
  // The size comes first: reset() paints into the picture and the title and file rectangles that
  // set_size() creates.
  set_size(client);
  reset();
}

void PanelPainter::set_size(QSize client, qreal pixel_ratio) {
  const QSize size(std::clamp(client.width(), IMAGE_WIDTH, MAX_WIDTH),
                   std::clamp(client.height(), IMAGE_HEIGHT, MAX_HEIGHT));
  // Text is drawn at the screen's density; the layout stays in pixels of
  // the window.
  pixel_ratio = std::clamp(pixel_ratio, 1.0, 4.0);
  // The comparison is made in rounded window pixels. At ratio 1.25 a width of 350 becomes 438
  // device pixels, which reads back as 350.4 and rounds to 350, so an unchanged size keeps its
  // picture.
  if (image_.deviceIndependentSize().toSize() != size || image_.devicePixelRatio() != pixel_ratio) {
    image_ = QImage(size * pixel_ratio, QImage::Format_RGB32);
    image_.setDevicePixelRatio(pixel_ratio);
    image_.fill(QColor(display_colour(DISPLAY_BACKGROUND)));
  }
  // The picture is at least 350 wide, but the title and file lines follow a narrower client.
  // Corners are inclusive: at width 350 the title covers columns 2 to 347. At width 0 both
  // rectangles are empty and are passed over when drawing.
  width_ = std::clamp(client.width(), 0, size.width());
  rect_[TITLE] = QRect(QPoint(2, 2), QPoint(width_ - 3, 15));
  rect_[FILE_LINE] = QRect(QPoint(2, 18), QPoint(width_ - 3, 29));
  for (int item : {TIME_LABEL, VOICES_LABEL, VOLUME_LABEL})
    rect_[item] = QRect(rect_[item].left(), kRow1Label, rect_[item].width(), kLabelRows);
  for (int item : {TIME_VALUE, VOICES_VALUE, VOLUME_VALUE})
    rect_[item] = QRect(rect_[item].left(), kRow1Value, rect_[item].width(), kValueRows);
  rect_[LIST_LABEL] = QRect(2, kRow2Label, rect_[LIST_LABEL].width(), kLabelRows);
  rect_[LIST_VALUE] = QRect(rect_[LIST_VALUE].left(), kRow2Value, 0, kValueRows);
}

// Opens its own painter on the picture, so it must not be called while another one is active
// there, as in draw().
void PanelPainter::fill(const QRect& rect, int colour) {
  if (rect.isEmpty()) return;
  QPainter p(&image_);
  p.fillRect(rect, QColor(display_colour(colour)));
}

void PanelPainter::reset() {
  image_.fill(QColor(display_colour(DISPLAY_BACKGROUND)));
  state_.fill(COMPARE);
  title_.clear();
  file_name_.clear();
  fill(rect_[TITLE], DISPLAY_UNLIT);
  fill(rect_[FILE_LINE], DISPLAY_UNLIT);
  // The clamped hours cannot be -1, so the next update() finds the time different and draws it.
  time_.fill(-1);
  voices_ = voice_limit_ = volume_ = index_ = count_ = -1;
  full_repaint_ = true;
}

void PanelPainter::mark_dirty() {
  for (int item : {TIME_VALUE, VOICES_VALUE, VOLUME_VALUE, LIST_VALUE}) state_[item] = COMPARE;
  time_.fill(-1);
  voices_ = index_ = count_ = -1;
}

// Reads and clears the flag in one go: the caller that gets true has to copy the whole picture,
// because the cleared background is not part of the region update() returns.
bool PanelPainter::take_full_repaint() {
  const bool full = full_repaint_;
  full_repaint_ = false;
  return full;
}

QRegion PanelPainter::update(const PanelSource& source) {
  if (source.data == nullptr) return {};
  const PanelData& d = *source.data;
  for (int item = 0; item < ITEM_COUNT; ++item) {
    // An item in DRAWN is passed over here, so a changed title or file name in `source` shows up
    // after the next reset() and not before.
    if (state_[item] != COMPARE) continue;
    switch (item) {
      case TITLE:
        title_ = source.title.left(256);
        state_[item] = DRAW;
        break;
      case FILE_LINE:
        file_name_ = source.file_name.left(256);
        state_[item] = DRAW;
        break;
      case TIME_VALUE: {
        // Hours are limited to two digits: a song of 100 hours shows 99.
        const std::array<int, 6> now{
            std::clamp(d.current_time.hours, 0, 99), d.current_time.minutes, d.current_time.seconds,
            std::clamp(d.total_time.hours, 0, 99),   d.total_time.minutes,   d.total_time.seconds};
        if (now != time_) {
          time_ = now;
          state_[item] = DRAW;
        }
        break;
      }
      case VOICES_VALUE:
        if (d.voices_in_use != voices_ || d.voice_limit != voice_limit_) {
          voices_ = d.voices_in_use;
          voice_limit_ = d.voice_limit;
          state_[item] = DRAW;
        }
        break;
      case VOLUME_VALUE:
        if (d.master_volume != volume_) {
          volume_ = d.master_volume;
          state_[item] = DRAW;
        }
        break;
      case LIST_VALUE:
        if (source.list_index != index_ || source.list_count != count_) {
          index_ = source.list_index;
          count_ = source.list_count;
          state_[item] = DRAW;
        }
        break;
      default:  // the labels
        state_[item] = DRAW;
        break;
    }
  }
  return draw();
}

QString PanelPainter::item_text(int item) const {
  switch (item) {
    case TITLE:
      return title_;
    case FILE_LINE:
      return file_name_;
    case TIME_LABEL:
      return QStringLiteral("TIME");
    case TIME_VALUE:
      // The precision pads with zeros and does not cut: 5 voices of 128 give 005/128, while 1000
      // would take four digits and a wider box.
      return QString::asprintf("%.2d:%.2d:%.2d/%.2d:%.2d:%.2d", time_[0], time_[1], time_[2],
                               time_[3], time_[4], time_[5]);
    case VOICES_LABEL:
      return QStringLiteral("VOICES");
    case VOICES_VALUE:
      return QString::asprintf("%.3d/%.3d", voices_, voice_limit_);
    case VOLUME_LABEL:
      return QStringLiteral("M.Vol");
    case VOLUME_VALUE:
      return QString::asprintf("%.3d%%", volume_);
    case LIST_LABEL:
      return QStringLiteral("LIST");
    default:
      return QString::asprintf("%.4d/%.4d", index_, count_);
  }
}

const QFont& PanelPainter::item_font(int item) const {
  switch (item) {
    case TITLE:
      return title_font_;
    case FILE_LINE:
      return file_font_;
    case TIME_LABEL:
    case VOICES_LABEL:
    case VOLUME_LABEL:
    case LIST_LABEL:
      return label_font_;
    default:
      return value_font_;
  }
}

// Goes through the items in enum order, which the row layout relies on: the left edge of an item
// is taken from the right edge of the one before it in the enum.
QRegion PanelPainter::draw() {
  QRegion drawn;
  QPainter p(&image_);
  const QFontMetrics value_metrics(value_font_);
  for (int item = 0; item < ITEM_COUNT; ++item) {
    if (state_[item] != DRAW) continue;
    const QFont& font = item_font(item);
    const QString text = item_text(item);
    const bool value =
        item == TIME_VALUE || item == VOICES_VALUE || item == VOLUME_VALUE || item == LIST_VALUE;
    const bool row_item = item != TITLE && item != FILE_LINE;
    QRect& r = rect_[item];
    if (row_item) {
      // The row items sit side by side, each one pixel right of the one
      // before and as wide as its text and the room around it.
      const int left = item == TIME_LABEL || item == LIST_LABEL ? 2 : rect_[item - 1].right() + 2;
      r.moveLeft(left);
      // QRect's right() is the last column inside. A label at 2 that is 20 wide ends at 21, so its
      // value starts at 23 and column 22 stays free.
      r.setWidth(QFontMetrics(font).horizontalAdvance(text) + 2 * kItemPadding);
    }
    // Labels on the display's own green, the texts and values on the darker
    // one of the unlit segments.
    const int background = row_item && !value ? DISPLAY_BACKGROUND : DISPLAY_UNLIT;
    const QRect clip = r.intersected(image_.rect());
    if (!clip.isEmpty()) {
      // The clip confines the text to the rectangle just erased, so a long title is cut off at its
      // edge.
      p.setClipRect(clip);
      p.fillRect(clip, QColor(display_colour(background)));
      p.setFont(font);
      p.setPen(QColor(display_colour(DISPLAY_INK)));
      if (row_item) {
        // A label stands on its value's base line, centred in the value box.
        const int value_top =
            r.top() == kRow1Label || r.top() == kRow1Value ? kRow1Value : kRow2Value;
        // Both label and value use the value font's metrics. With a height of 12 and an ascent of
        // 10, the first row gives 32 + 0 + 10 = 42 for each, although the label's own box starts
        // at 33.
        const int base_line =
            value_top + (kValueRows - value_metrics.height()) / 2 + value_metrics.ascent();
        p.drawText(QPoint(r.left() + kItemPadding, base_line), text);
      } else {
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
      }
      drawn += clip;
    }
    // This also happens when the clip was empty, so an item outside the picture is not tried again
    // at once.
    state_[item] = value ? COMPARE : DRAWN;
  }
  return drawn;
}

}  // namespace ondalyre
