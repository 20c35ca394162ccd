/*
 * Keeps one image and a small model for the current mode, and redraws just what differs from the
 * step before. The meter compares its cells with those last drawn, the keyboard compares two sets
 * of note bits, and the logo is drawn once at reset. Callers go through clear, reset, update and
 * paint in that order: clear lays the background that shows between cells and keys, and reset
 * marks the model as undrawn so that the next steps fill it in completely.
 */
#include "gui/canvas_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "gui/display_colours.h"

namespace ondalyre {

namespace {

constexpr int kLogoWidth = 96, kLogoHeight = 64;
// The meter: origin, cell size and spacing.
constexpr int kMeterX = 3, kMeterY = 2;
constexpr int kCellWidth = 5, kCellHeight = 2;
constexpr int kCellStepX = 6, kCellStepY = 3;
// No cell takes this value as its colour, so after a reset paint finds each cell changed and draws
// it.
constexpr uint8_t kNeverDrawn = 255;
// The keyboard: notes 24 to 119, one pixel column each, four rows a channel.
constexpr int kFirstNote = 24, kLastNote = 119;
// Both layouts have to stay inside the 160 x 160 image, because the scan line writes below do not
// test their coordinates. The last meter cell ends at x = 6 * 15 + 3 + 4 = 97, the last key at x =
// 3 + 95 = 98 and y = 2 + 60 + 2 = 64.
constexpr int kKeyX = 3, kKeyY = 2, kKeyStepY = 4;

bool black_key(int note) {
  switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

}  // namespace

QImage canvas_logo() {
  QImage logo(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
  logo.fill(QColor(display_colour(DISPLAY_BACKGROUND)));
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(display_colour(DISPLAY_INK));
  const QColor dim(display_colour(DISPLAY_TRAIL));
  p.setPen(QPen(dim, 1));
  // The half-pixel offset puts the 1-pixel pen on pixel centres, which keeps the frame sharp under
  // antialiasing.
  p.drawRect(QRectF(0.5, 0.5, kLogoWidth - 1, kLogoHeight - 1));
  // A wave across the top half.
  QPainterPath wave;
  for (int x = 6; x <= kLogoWidth - 6; ++x) {
    const double t = (x - 6) / double(kLogoWidth - 12);
    // Two full sine periods under a half-sine envelope: t runs from 0 to 1, so the wave starts and
    // ends flat at y = 20 and swings at most 11 pixels from it.
    const double y = 20 - 11 * std::sin(t * 2 * M_PI * 2) * std::sin(t * M_PI);
    if (x == 6)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);
  // The name below it.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setBold(true);
  font.setPixelSize(15);
  p.setFont(font);
  p.drawText(QRect(0, 36, kLogoWidth, 20), Qt::AlignCenter, QStringLiteral("Ondalyre"));
  return logo;
}

CanvasPainter::CanvasPainter(QSize client, QColor face)
    : image_(IMAGE_SIZE, IMAGE_SIZE, QImage::Format_RGB32),
      logo_(canvas_logo()),
      client_(client),
      face_(face) {
  image_.fill(face_);
  reset();
}

// The mode being left goes through its steps once more before mode_ changes. The second clear has
// to follow the change, as it picks the background by mode_.
void CanvasPainter::switch_mode(const PanelData& data) {
  clear();
  reset();
  update(data);
  paint();
  mode_ = mode_ == CANVAS_PICTURE ? CANVAS_METER
          : mode_ == CANVAS_METER ? CANVAS_KEYBOARD
                                  : CANVAS_PICTURE;
  clear();
  reset();
  update(data);
  paint();
}

void CanvasPainter::clear() {
  if (mode_ == CANVAS_PICTURE) {
    QPainter p(&image_);
    p.fillRect(QRect(QPoint(0, 0), client_).intersected(image_.rect()), face_);
  } else {
    image_.fill(QColor(display_colour(DISPLAY_BACKGROUND)));
  }
}

void CanvasPainter::reset() {
  switch (mode_) {
    case CANVAS_METER:
      cells_.fill(DISPLAY_UNLIT);
      drawn_.fill(kNeverDrawn);
      // With -1 the first update takes the level as it is, without smoothing, and shows no trail.
      shown_.fill(-1);
      previous_.fill(-1);
      smoothing_ = true;
      break;
    case CANVAS_KEYBOARD:
      for (NoteSet& set : notes_) set.fill(0);
      for (NoteSet& set : previous_notes_) set.fill(0);
      full_redraw_ = true;
      break;
    default: {
      clear();
      QPainter p(&image_);
      // Centred in the window: a 160 x 160 client puts the logo at (32, 48). A window smaller than
      // the logo gets its top left corner.
      p.drawImage(std::max(0, (client_.width() - kLogoWidth) / 2),
                  std::max(0, (client_.height() - kLogoHeight) / 2), logo_);
      picture_shown_ = false;
      break;
    }
  }
}

void CanvasPainter::update(const PanelData& data) {
  if (mode_ == CANVAS_METER)
    update_meter(data);
  else if (mode_ == CANVAS_KEYBOARD)
    update_keyboard(data);
}

void CanvasPainter::update_meter(const PanelData& data) {
  for (int c = 0; c < CHANNELS; ++c) {
    const auto ch = static_cast<size_t>(c);
    int a = data.note_state[ch] == PANEL_NOTE_SOUNDING ? data.level[ch] / 8 : 0;
    a = std::clamp(a, 0, 15);
    int s = shown_[ch];
    if (a != s) {
      if (smoothing_ && s != -1) {
        // Moves about two thirds of the way in integer arithmetic: from 0 to 15 the level goes 10,
        // 13, 14, 15, and from 15 to 0 it goes 5, 1, 0. At 14 the formula gives 14 again, so the
        // next line adds a single step, without which the target would not be reached.
        const int smoothed = (s * 10 / 3 + a * 20 / 3) / 10;
        s = smoothed != s ? smoothed : s + (a > s ? 1 : -1);
      } else {
        s = a;
      }
      shown_[ch] = static_cast<int16_t>(s);
    }
    for (int j = 0; j < ROWS; ++j) {
      // Cells between the new level and the one shown before become the trail for one update: a
      // fall from 15 to 5 leaves ten of them. Level 0 is the bottom row, hence the reversed row
      // index.
      const int colour = j < s ? DISPLAY_INK : j < previous_[ch] ? DISPLAY_TRAIL : DISPLAY_UNLIT;
      cells_[index(c, ROWS - 1 - j)] = static_cast<uint8_t>(colour);
    }
    previous_[ch] = static_cast<int16_t>(s);
  }
}

void CanvasPainter::update_keyboard(const PanelData& data) {
  bool changed = full_redraw_;
  for (size_t c = 0; c < CHANNELS; ++c) {
    // Copied even when nothing changes, so that paint compares the last two updates and stops
    // asking for repaints once the notes hold still.
    previous_notes_[c] = notes_[c];
    notes_[c] = data.sounding_notes[c];
    changed = changed || notes_[c] != previous_notes_[c];
  }
  if (!changed) return;
  for (int c = 0; c < CHANNELS; ++c) {
    const NoteSet& now = notes_[static_cast<size_t>(c)];
    const NoteSet& before = previous_notes_[static_cast<size_t>(c)];
    for (int n = kFirstNote; n <= kLastNote; ++n) {
      // Four 32-bit words cover 128 notes: note 60 is bit 28 of word 1.
      const auto word = static_cast<size_t>(n / 32);
      const uint32_t bit = 1u << (n % 32);
      const bool sounds = (now[word] & bit) != 0;
      if (full_redraw_ || sounds != ((before[word] & bit) != 0)) draw_key(c, n, sounds);
    }
  }
}

void CanvasPainter::draw_key(int channel, int note, bool sounds) {
  const int x = kKeyX + (note - kFirstNote);
  const int y = kKeyY + kKeyStepY * channel;
  const QRgb white = qRgb(255, 255, 255);
  const QRgb colour = sounds ? qRgb(255, 0, 0) : black_key(note) ? qRgb(0, 0, 0) : white;
  for (int i = 0; i < 3; ++i) {
    QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y + i));
    // A key is three pixels high. The lowest pixel of a black key stays white even while it
    // sounds, so its colour fills two rows, and the fourth row of the step is left as background.
    line[x] = i == 2 && black_key(note) ? white : colour;
  }
}

bool CanvasPainter::paint() {
  switch (mode_) {
    case CANVAS_METER: {
      bool any = false;
      for (int c = 0; c < CHANNELS; ++c) {
        for (int row = 0; row < ROWS; ++row) {
          const size_t i = index(c, row);
          if (cells_[i] == drawn_[i]) continue;
          const QRgb colour = display_colour(cells_[i]);
          const int x = kCellStepX * c + kMeterX, y = kCellStepY * row + kMeterY;
          for (int dy = 0; dy < kCellHeight; ++dy) {
            QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y + dy));
            std::fill(line + x, line + x + kCellWidth, colour);
          }
          drawn_[i] = cells_[i];
          any = true;
        }
      }
      return any;
    }
    case CANVAS_KEYBOARD: {
      bool again = full_redraw_;
      // The pixels were already written by update_keyboard; this only tells the caller whether to
      // show them.
      for (size_t c = 0; c < CHANNELS; ++c) again = again || notes_[c] != previous_notes_[c];
      full_redraw_ = false;
      return again;
    }
    default: {
      const bool first = !picture_shown_;
      picture_shown_ = true;
      return first;
    }
  }
}

}  // namespace ondalyre
