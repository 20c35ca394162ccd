#pragma once
// The colours of the panel and the canvas, a green liquid-crystal display,
// by index. Indices 11 to 14 are a sixth of index 0, 2, 3 or 4 over five
// sixths of the background, 15 two thirds of it; any index without a colour
// of its own is the background.

#include <QColor>

namespace ondalyre {

enum : int {
  DISPLAY_BACKGROUND = 0,
  DISPLAY_INK = 1,
  DISPLAY_UNLIT = 11,
  DISPLAY_TRAIL = 15,
};

inline QRgb display_colour(int index) {
  switch (index) {
    case 1:
      return qRgb(0, 0, 0);
    case 2:
      return qRgb(128, 208, 0);
    case 3:
      return qRgb(176, 176, 0);
    case 4:
      return qRgb(224, 0, 0);
    case 11:
      return qRgb(0, 200, 0);
    case 12:
      return qRgb(192, 234, 0);
    case 13:
      return qRgb(114, 229, 0);
    case 14:
      return qRgb(37, 200, 0);
    case 15:
      return qRgb(0, 160, 0);
    default:
      return qRgb(0, 240, 0);
  }
}

}  // namespace ondalyre
