#pragma once
// The toolbar images, drawn in code at 16 x 16 and at 32 x 32 for screens
// of twice the density: the main strip (skip back, rewind, play, pause,
// stop, fast forward, skip forward) and the sub-window strip (document,
// list, tracer, console, WRD), in the strips' order.

#include <QIcon>
#include <QImage>

namespace ondalyre {

enum class MainGlyph { SKIP_BACK, REWIND, PLAY, PAUSE, STOP, FAST_FORWARD, SKIP_FORWARD };
enum class WindowGlyph { DOC, LIST, TRACER, CON, WRD };

// One glyph at `size` pixels square (16 or 32), transparent around it.
QImage main_glyph_image(MainGlyph glyph, int size);
QImage window_glyph_image(WindowGlyph glyph, int size);

// Both sizes in one icon.
QIcon main_glyph(MainGlyph glyph);
QIcon window_glyph(WindowGlyph glyph);

}  // namespace ondalyre
