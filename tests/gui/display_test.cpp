// The panel's and the canvas's pictures for scripted PanelData: where each
// item, cell and key lands, in which colour, and that an update redraws only
// what changed.

#include <QTest>

#include "gui/canvas_painter.h"
#include "gui/display_colours.h"
#include "gui/panel_painter.h"
#include "gui_tests.h"

namespace ondalyre::test {
namespace {

constexpr int kWidth = 330;

QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
QRgb colour(int index) { return display_colour(index) & 0xFFFFFFu; }

// Whether any pixel of `area` is ink (text is smoothed, so: dark).
bool has_ink(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGreen(image.pixel(x, y)) < 100) return true;
  return false;
}

PanelData scripted_panel() {
  PanelData d;
  d.current_time = {372300, 1, 2, 3, 0};
  d.total_time = {36720000, 102, 0, 0, 0};  // above 99 hours
  d.voices_in_use = 12;
  d.voice_limit = 256;
  d.master_volume = 70;
  return d;
}

PanelSource source_of(const PanelData& d, const QString& title = "Title") {
  PanelSource s;
  s.data = &d;
  s.title = title;
  s.file_name = "/songs/a.mid";
  s.list_index = 3;
  s.list_count = 12;
  return s;
}

void set_channel(PanelData& d, int channel, int level, bool sounding) {
  d.level[static_cast<size_t>(channel)] = static_cast<int16_t>(level);
  d.note_state[static_cast<size_t>(channel)] = sounding ? PANEL_NOTE_SOUNDING : PANEL_NOTE_RELEASED;
}

void set_note(PanelData& d, int channel, int note, bool on) {
  uint32_t& word = d.sounding_notes[static_cast<size_t>(channel)][static_cast<size_t>(note / 32)];
  const uint32_t bit = 1u << (note % 32);
  word = on ? word | bit : word & ~bit;
}

class DisplayTest : public QObject {
  Q_OBJECT
 private slots:
  void thePanelLaysOutItsItems() {
    PanelPainter panel("DejaVu Sans", QSize(kWidth, 80));
    const PanelData d = scripted_panel();
    panel.update(source_of(d, QString(300, QChar('W'))));
    const QImage& img = panel.image();
    QCOMPARE(img.size(), QSize(350, 100));
    QCOMPARE(panel.shown_text(PanelPainter::TIME_VALUE), QString("01:02:03/99:00:00"));
    QCOMPARE(panel.shown_text(PanelPainter::VOICES_VALUE), QString("012/256"));
    QCOMPARE(panel.shown_text(PanelPainter::VOLUME_VALUE), QString("070%"));
    QCOMPARE(panel.shown_text(PanelPainter::LIST_VALUE), QString("0003/0012"));

    // Title and file line: ink on colour 11 from x 2 to w-2, clipped there.
    QCOMPARE(at(img, 1, 5), colour(0));
    QCOMPARE(at(img, 2, 15), colour(DISPLAY_UNLIT));
    QCOMPARE(at(img, kWidth - 3, 2), colour(DISPLAY_UNLIT));
    QCOMPARE(at(img, kWidth - 2, 8), colour(0));
    QCOMPARE(at(img, 2, 18), colour(DISPLAY_UNLIT));
    QCOMPARE(at(img, 2, 30), colour(0));
    QVERIFY(has_ink(img, QRect(2, 2, 30, 14)));
    QVERIFY(has_ink(img, QRect(2, 18, 40, 12)));
    QVERIFY(!has_ink(img, QRect(kWidth - 2, 0, 350 - kWidth + 2, 32)));
    QVERIFY(!has_ink(img, QRect(0, 16, 350, 2)));  // nothing between the lines

    // The first row: each item one pixel right of the one before, labels on
    // rows 33..42, values on 32..43.
    const PanelPainter::Item row[] = {PanelPainter::TIME_LABEL,   PanelPainter::TIME_VALUE,
                                      PanelPainter::VOICES_LABEL, PanelPainter::VOICES_VALUE,
                                      PanelPainter::VOLUME_LABEL, PanelPainter::VOLUME_VALUE};
    int right = 0;
    for (PanelPainter::Item item : row) {
      const QRect r = panel.item_rect(item);
      QCOMPARE(r.left(), right + 2);
      QVERIFY(r.width() > 0);
      QVERIFY(has_ink(img, r));
      const bool label = item == PanelPainter::TIME_LABEL || item == PanelPainter::VOICES_LABEL ||
                         item == PanelPainter::VOLUME_LABEL;
      QCOMPARE(r.top(), label ? 33 : 32);
      QCOMPARE(r.bottom(), label ? 42 : 43);
      // Labels on colour 0, values on 11, and no text touches its
      // neighbour's: the ink keeps off the rectangle's edges.
      QCOMPARE(at(img, r.left(), r.top() + 1), colour(label ? 0 : DISPLAY_UNLIT));
      QCOMPARE(at(img, r.right(), r.bottom() - 1), colour(label ? 0 : DISPLAY_UNLIT));
      QVERIFY(!has_ink(img, QRect(r.left(), r.top(), 1, r.height())));
      QVERIFY(!has_ink(img, QRect(r.right(), r.top(), 1, r.height())));
      right = r.right();
    }
    QCOMPARE(panel.item_rect(PanelPainter::TIME_LABEL).left(), 2);
    QCOMPARE(panel.item_rect(PanelPainter::LIST_LABEL).topLeft(), QPoint(2, 47));
    QCOMPARE(panel.item_rect(PanelPainter::LIST_VALUE).top(), 46);
    QCOMPARE(panel.item_rect(PanelPainter::LIST_VALUE).left(),
             panel.item_rect(PanelPainter::LIST_LABEL).right() + 2);
    QVERIFY(has_ink(img, panel.item_rect(PanelPainter::LIST_VALUE)));
    QCOMPARE(at(img, panel.item_rect(PanelPainter::LIST_VALUE).left(), 47), colour(DISPLAY_UNLIT));
    QVERIFY(!has_ink(img, QRect(0, 60, 350, 40)));
  }

  void aPanelUpdateRedrawsOnlyWhatChanged() {
    PanelPainter panel("DejaVu Sans", QSize(kWidth, 80));
    PanelData d = scripted_panel();
    QVERIFY(!panel.update(source_of(d)).isEmpty());
    QVERIFY(panel.update(source_of(d)).isEmpty());
    d.current_time.seconds = 4;
    QCOMPARE(panel.update(source_of(d)), QRegion(panel.item_rect(PanelPainter::TIME_VALUE)));
    // The title is drawn once per reset, whatever the source says later.
    panel.update(source_of(d, "Another"));
    QCOMPARE(panel.shown_text(PanelPainter::TITLE), QString("Title"));
    // After mark_dirty the values are drawn again, the labels are not.
    panel.mark_dirty();
    const QRegion again = panel.update(source_of(d));
    QVERIFY(again.contains(panel.item_rect(PanelPainter::TIME_VALUE)));
    QVERIFY(again.contains(panel.item_rect(PanelPainter::LIST_VALUE)));
    QVERIFY(!again.intersects(panel.item_rect(PanelPainter::TIME_LABEL)));
    panel.reset();
    QCOMPARE(at(panel.image(), 40, 40), colour(0));
    QCOMPARE(at(panel.image(), 10, 10), colour(DISPLAY_UNLIT));
    // Before anything plays: zero times, an empty list.
    const PanelData idle;
    PanelSource empty;
    empty.data = &idle;
    panel.update(empty);
    QCOMPARE(panel.shown_text(PanelPainter::TIME_VALUE), QString("00:00:00/00:00:00"));
    QCOMPARE(panel.shown_text(PanelPainter::LIST_VALUE), QString("0000/0000"));
  }

  void theMeterLightsBlocksAndLeavesATrail() {
    CanvasPainter canvas(QSize(110, 80), Qt::gray);
    PanelData d;
    canvas.switch_mode(d);
    QCOMPARE(canvas.mode(), int(CANVAS_METER));
    set_channel(d, 0, 127, true);                  // 15 blocks
    set_channel(d, 1, 40, true);                   // 5 blocks
    set_channel(d, 2, 127, false);                 // released: nothing
    for (int i = 0; i < 4; ++i) canvas.update(d);  // smoothed up from 0
    canvas.paint();
    const QImage& img = canvas.image();
    const auto cell = [&](int channel, int row) { return at(img, 6 * channel + 3, 3 * row + 2); };
    QCOMPARE(cell(0, 0), colour(DISPLAY_UNLIT));
    QCOMPARE(cell(0, 1), colour(DISPLAY_INK));
    QCOMPARE(at(img, 6 * 0 + 7, 3 * 15 + 3), colour(DISPLAY_INK));  // the cell's last pixel
    QCOMPARE(at(img, 8, 3 * 15 + 2), colour(0));                    // the gap between channels
    QCOMPARE(at(img, 3, 3 * 15 + 4), colour(0));                    // the gap below a row
    QCOMPARE(cell(1, 10), colour(DISPLAY_UNLIT));
    QCOMPARE(cell(1, 11), colour(DISPLAY_INK));
    QCOMPARE(cell(2, 15), colour(DISPLAY_UNLIT));
    QCOMPARE(cell(15, 15), colour(DISPLAY_UNLIT));
    QCOMPARE(at(img, 6 * 16 + 3, 2), colour(0));  // no 17th channel

    // Released: the level falls with smoothing and leaves a dark-green trail.
    set_channel(d, 0, 127, false);
    canvas.update(d);
    canvas.paint();
    QCOMPARE(canvas.shown_level(0), 5);
    QCOMPARE(cell(0, 15 - 4), colour(DISPLAY_INK));
    QCOMPARE(cell(0, 15 - 5), colour(DISPLAY_TRAIL));
    QCOMPARE(cell(0, 15 - 14), colour(DISPLAY_TRAIL));
    QCOMPARE(cell(0, 0), colour(DISPLAY_UNLIT));
  }

  void theMeterSmoothsRisesAndFalls() {
    const struct {
      int from, to;
      std::vector<int> shown;
    } cases[] = {
        {127, 0, {5, 1, 0}},
        {0, 127, {10, 13, 14, 15}},
    };
    for (const auto& c : cases) {
      CanvasPainter canvas(QSize(110, 80), Qt::gray);
      PanelData d;
      canvas.switch_mode(d);
      set_channel(d, 3, c.from, true);
      for (int i = 0; i < 6; ++i) canvas.update(d);
      set_channel(d, 3, c.to, true);
      std::vector<int> shown;
      for (size_t i = 0; i < c.shown.size(); ++i) {
        canvas.update(d);
        shown.push_back(canvas.shown_level(3));
      }
      QCOMPARE(shown, c.shown);
    }
  }

  void theKeyboardMarksSoundingNotes() {
    CanvasPainter canvas(QSize(110, 80), Qt::gray);
    PanelData d;
    canvas.switch_mode(d);
    canvas.switch_mode(d);
    QCOMPARE(canvas.mode(), int(CANVAS_KEYBOARD));
    const QImage& img = canvas.image();
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFFu, white = 0xFFFFFFu, black = 0;
    // Every key of every channel drawn once after the reset.
    QCOMPARE(at(img, 3 + 36, 2 + 4 * 15), white);  // C4 on channel 15
    QCOMPARE(at(img, 3 + 37, 2), black);           // C#4 on channel 0
    QCOMPARE(at(img, 3 + 37, 3), black);
    QCOMPARE(at(img, 3 + 37, 4), white);
    QCOMPARE(at(img, 3 + 37, 5), colour(0));  // the row between channels

    set_note(d, 2, 60, true);
    set_note(d, 2, 61, true);
    set_note(d, 0, 23, true);   // below the keyboard
    set_note(d, 0, 120, true);  // above it
    canvas.update(d);
    canvas.paint();
    const int y = 2 + 4 * 2;
    QCOMPARE(at(img, 3 + 36, y), red);
    QCOMPARE(at(img, 3 + 36, y + 2), red);
    QCOMPARE(at(img, 3 + 37, y + 1), red);
    QCOMPARE(at(img, 3 + 37, y + 2), white);
    QCOMPARE(at(img, 2, 2), colour(0));
    QCOMPARE(at(img, 3 + 96, 2), colour(0));
    set_note(d, 2, 60, false);
    canvas.update(d);
    QCOMPARE(at(img, 3 + 36, y), white);
    QCOMPARE(at(img, 3 + 37, y), red);

    // A third switch brings the logo back, centred in the window.
    canvas.switch_mode(d);
    QCOMPARE(canvas.mode(), int(CANVAS_PICTURE));
    QCOMPARE(at(img, 0, 0), QColor(Qt::gray).rgb() & 0xFFFFFFu);
    QCOMPARE(at(img, 7 + 48, 8 + 32) == (QColor(Qt::gray).rgb() & 0xFFFFFFu), false);
    QCOMPARE(at(img, 6, 40), QColor(Qt::gray).rgb() & 0xFFFFFFu);
    QCOMPARE(at(img, 7 + 95, 40) == (QColor(Qt::gray).rgb() & 0xFFFFFFu), false);
    QCOMPARE(at(img, 7 + 96, 40), QColor(Qt::gray).rgb() & 0xFFFFFFu);
  }
};

}  // namespace

std::unique_ptr<QObject> make_display_test() { return std::make_unique<DisplayTest>(); }

}  // namespace ondalyre::test

#include "display_test.moc"
