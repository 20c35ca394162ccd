#pragma once
// The canvas's picture, 160 x 160: the logo, a 16-channel level meter of
// LCD blocks, or a 16-channel keyboard roll of the sounding notes. clear,
// reset, update and paint work as the display's four steps: update changes
// the model from PanelData (the meter's cells, the keyboard's pixels), paint
// puts the meter's changed cells into the image. Runs on the UI thread only.

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>

#include "gui/panel_data.h"

namespace ondalyre {

enum : int {
  CANVAS_PICTURE = 0,
  CANVAS_METER = 1,
  CANVAS_KEYBOARD = 4,
};

class CanvasPainter {
 public:
  static constexpr int IMAGE_SIZE = 160;
  static constexpr int CHANNELS = 16;
  static constexpr int ROWS = 16;
  static constexpr size_t CELLS = size_t{CHANNELS} * ROWS;

  // `client` is the window's size; `face` the colour of the area around the
  // logo.
  CanvasPainter(QSize client, QColor face);

  int mode() const { return mode_; }
  void set_client_size(QSize client) { client_ = client; }
  // Picture -> meter -> keyboard -> picture, each mode cleared, reset,
  // updated and painted on the way out and on the way in.
  void switch_mode(const PanelData& data);

  void clear();
  void reset();
  void update(const PanelData& data);
  // Draws what changed into the image; whether the window is to be repainted
  // once more.
  bool paint();

  const QImage& image() const { return image_; }
  // The meter's model, for tests: the colour index of a cell, a shown level.
  int cell(int channel, int row) const { return cells_[index(channel, row)]; }
  int shown_level(int channel) const { return shown_[static_cast<size_t>(channel)]; }

 private:
  static size_t index(int channel, int row) {
    return static_cast<size_t>(channel) * ROWS + static_cast<size_t>(row);
  }
  void update_meter(const PanelData& data);
  void update_keyboard(const PanelData& data);
  void draw_key(int channel, int note, bool sounds);

  QImage image_;
  QImage logo_;
  QSize client_;
  QColor face_;
  int mode_ = CANVAS_PICTURE;

  std::array<uint8_t, CELLS> cells_{};
  std::array<uint8_t, CELLS> drawn_{};
  std::array<int16_t, CHANNELS> shown_{};  // -1: none yet
  std::array<int16_t, CHANNELS> previous_{};
  bool smoothing_ = true;

  using NoteSet = std::array<uint32_t, 4>;
  std::array<NoteSet, CHANNELS> notes_{};
  std::array<NoteSet, CHANNELS> previous_notes_{};
  bool full_redraw_ = false;
  bool picture_shown_ = false;
};

// The program's logo, 96 x 64.
QImage canvas_logo();

}  // namespace ondalyre
