#pragma once
// The panel's picture: title, file name, TIME, VOICES, M.Vol and LIST drawn
// into a 350 x 100 image. Each item remembers whether it is to be compared,
// drawn, or left alone, and the value items remember the numbers they show,
// so that an update redraws only what changed and reports the rectangles it
// drew. Runs on the UI thread only.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>

#include "gui/panel_data.h"

namespace ondalyre {

// What an update of the panel reads.
struct PanelSource {
  const PanelData* data = nullptr;
  QString title;
  QString file_name;
  int list_index = 0;  // from 1; 0 without a current entry
  int list_count = 0;
};

class PanelPainter {
 public:
  // The picture is 350 x 100, or as large as a larger window up to the
  // maximum, so that a wide panel is one display.
  static constexpr int IMAGE_WIDTH = 350;
  static constexpr int IMAGE_HEIGHT = 100;
  static constexpr int MAX_WIDTH = 2048;
  static constexpr int MAX_HEIGHT = 512;

  enum Item {
    TITLE,
    FILE_LINE,
    TIME_LABEL,
    TIME_VALUE,
    VOICES_LABEL,
    VOICES_VALUE,
    VOLUME_LABEL,
    VOLUME_VALUE,
    LIST_LABEL,
    LIST_VALUE,
    ITEM_COUNT
  };

  // `face` is the PlayerFont setting; `client` the panel's client size.
  explicit PanelPainter(const QString& face, QSize client = QSize(IMAGE_WIDTH, IMAGE_HEIGHT));

  // The client size or the screen's pixel density changed: the picture
  // and the title and file rectangles follow (reset draws it again).
  void set_size(QSize client, qreal pixel_ratio = 1);
  // Everything to be drawn again from a cleared picture.
  void reset();
  // The four values are compared again as if never shown (the voice limit
  // and the volume keep their shown numbers).
  void mark_dirty();
  // Compares the items with `source`, draws those that changed and returns
  // the region drawn.
  QRegion update(const PanelSource& source);
  // Draws the items that are due; the region drawn.
  QRegion draw();

  const QImage& image() const { return image_; }
  // The text an item shows (or would show when next drawn).
  QString shown_text(Item item) const { return item_text(item); }
  // Where an item was last drawn.
  QRect item_rect(Item item) const { return rect_[item]; }
  // The font an item is drawn in.
  const QFont& font_of(Item item) const { return item_font(item); }
  // Whether the whole picture is to be copied (after a reset).
  bool take_full_repaint();

 private:
  enum State { COMPARE = 1, DRAW = 2, DRAWN = 3 };

  QString item_text(int item) const;
  const QFont& item_font(int item) const;
  void fill(const QRect& rect, int colour);

  QImage image_;
  int width_;
  QFont title_font_, file_font_, label_font_, value_font_;
  std::array<int, ITEM_COUNT> state_{};
  std::array<QRect, ITEM_COUNT> rect_{};
  QString title_, file_name_;
  // Shown numbers; -1 = not shown yet.
  std::array<int, 6> time_{};  // current h, m, s, total h, m, s
  int voices_ = -1, voice_limit_ = -1, volume_ = -1, index_ = -1, count_ = -1;
  bool full_repaint_ = false;
};

// A font of `face` whose line height is at most `height` pixels; with
// `capitals`, whose height above the base line is (for texts of capitals
// and digits, which need nothing below it).
QFont display_font(const QString& face, int height, bool bold, bool capitals = false);

}  // namespace ondalyre
