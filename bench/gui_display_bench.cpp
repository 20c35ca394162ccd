// Redrawing the panel and the canvas for one 50 ms frame of a busy song:
// every value of the panel changes, all 16 channels of the meter move, and
// the keyboard's notes change. A frame must cost well under a millisecond,
// since the UI thread does it between the user's events.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#include "gui/canvas_painter.h"
#include "gui/panel_painter.h"

namespace ondalyre {
namespace {

// A frame's PanelData: the time one step on, levels and notes that move.
PanelData frame_data(int frame) {
  PanelData d;
  d.current_time = {frame, frame / 360000, frame / 6000 % 60, frame / 100 % 60, frame % 100};
  d.current_time.seconds = frame % 60;
  d.total_time = {360000, 1, 0, 0, 0};
  d.voices_in_use = frame % 256;
  d.voice_limit = 256;
  d.master_volume = 70 + frame % 3;
  for (size_t c = 0; c < CanvasPainter::CHANNELS; ++c) {
    d.note_state[c] = PANEL_NOTE_SOUNDING;
    d.level[c] = static_cast<int16_t>((frame * 7 + static_cast<int>(c) * 13) % 128);
    for (int n = 24; n < 120; n += 5) {
      if ((n + frame + static_cast<int>(c)) % 3 == 0)
        d.sounding_notes[c][static_cast<size_t>(n / 32)] |= 1u << (n % 32);
    }
  }
  return d;
}

void BM_PanelFrame(benchmark::State& state) {
  PanelPainter panel("Serif", QSize(330, 71));
  int frame = 0;
  for (auto _ : state) {
    const PanelData d = frame_data(++frame);
    PanelSource source;
    source.data = &d;
    source.title = "A title";
    source.file_name = "/songs/a.mid";
    source.list_index = 1 + frame % 9;
    source.list_count = 9;
    benchmark::DoNotOptimize(panel.update(source));
  }
}
BENCHMARK(BM_PanelFrame);

void BM_CanvasFrame(benchmark::State& state) {
  CanvasPainter canvas(QSize(100, 70), Qt::gray);
  PanelData none;
  for (int i = 0; i < state.range(0); ++i) canvas.switch_mode(none);
  int frame = 0;
  for (auto _ : state) {
    const PanelData d = frame_data(++frame);
    canvas.update(d);
    benchmark::DoNotOptimize(canvas.paint());
  }
}
BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(2);  // level meter, keyboard

}  // namespace
}  // namespace ondalyre

int main(int argc, char** argv) {
  // Text needs a platform's fonts; no screen is needed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
