// The stand-in window: its buttons drive the real player and ring, it shows
// the play state and the console's messages, and it stays usable when the
// audio device cannot be opened. Also the screenshot mode of test_gui.

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "gui/gui_startup.h"
#include "gui/play_state.h"
#include "gui/stand_in_window.h"
#include "gui_fixture.h"
#include "gui_tests.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

class UnopenableDevice : public PlayMode {
 public:
  UnopenableDevice() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Audio device", 'd', "") {}
  int open() override {
    message(MSG_ERROR, LEVEL_NORMAL, "Audio device: no such device");
    return -1;
  }
  void close() override {}
  void output_data(int32_t*, int32_t) override {}
};

struct Loop {
  Loop() {
    thread = std::thread([] { gui_interface().player().player_loop(true); });
  }
  ~Loop() {
    gui_interface().player().request_quit();
    thread.join();
  }
  std::thread thread;
};

Player& player() { return gui_interface().player(); }

class WindowTest : public QObject {
  Q_OBJECT
 private slots:
  void buttonsDriveThePlayer() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    gui_interface().playlist().add_names(
        {f.write_long_song("w0.mid"), f.write_long_song("w1.mid"), f.write_long_song("w2.mid")});
    StandInWindow window(gui_interface());
    window.show();
    Loop loop;
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
    QTRY_VERIFY(window.status_text().startsWith("Playing"));
    QTRY_VERIFY(window.status_text().contains("w0.mid"));

    QTest::mouseClick(window.pause_button(), Qt::LeftButton);
    QVERIFY(player().paused());
    QTRY_VERIFY(window.status_text().startsWith("Paused"));
    QTest::mouseClick(window.play_button(), Qt::LeftButton);  // resumes
    QVERIFY(!player().paused());

    QTest::mouseClick(window.next_button(), Qt::LeftButton);
    QCOMPARE(gui_interface().playlist().current_index(), size_t{2});
    QTRY_VERIFY_WITH_TIMEOUT(window.status_text().contains("w1.mid"), 10000);
    QTest::mouseClick(window.previous_button(), Qt::LeftButton);
    QCOMPARE(gui_interface().playlist().current_index(), size_t{1});
    QTRY_VERIFY_WITH_TIMEOUT(window.status_text().contains("w0.mid"), 10000);

    QTest::mouseClick(window.stop_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_IDLE), 10000);
    QTRY_VERIFY(window.status_text().startsWith("Stopped"));
    QTest::mouseClick(window.play_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
  }

  void aDeviceThatCannotOpenIsShownAndTheWindowStaysUsable() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    UnopenableDevice device;
    selected_play_mode() = &device;
    gui_interface().playlist().add_names({f.write_song("d0.mid", 2), f.write_song("d1.mid", 2)});
    StandInWindow window(gui_interface());
    window.show();
    Loop loop;
    QTRY_VERIFY_WITH_TIMEOUT(window.console_contents().contains("Couldn't open Audio device (`d')"),
                             10000);
    QVERIFY(window.console_contents().contains("Audio device: no such device"));
    QTRY_VERIFY(window.status_text().startsWith("Stopped"));
    // Still usable: the next song can be asked for (and fails the same way),
    // and a working output plays it.
    selected_play_mode() = find_play_mode('r');
    QTest::mouseClick(window.next_button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.status_text().contains("d1.mid"), 10000);
  }
};

}  // namespace

std::unique_ptr<QObject> make_window_test() { return std::make_unique<WindowTest>(); }

int take_screenshot(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: test_gui screenshot FILE.png SONG [options]\n", stderr);
    return 2;
  }
  GuiInterface& ui = gui_interface();
  selected_ctl() = &ui;
  load_early_settings();
  StandInWindow window(ui);
  window.show();
  std::vector<char*> words{argv[0]};
  for (int i = 4; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(argv[3]);
  std::thread start([&] { run_gui_startup(static_cast<int>(words.size()), words.data()); });
  QTest::qWait(2500);
  QApplication::processEvents();
  const bool saved = window.grab().save(argv[2]);
  ui.player().stop_player(CTL_STOP);
  ui.player().request_quit();
  start.join();
  return saved ? 0 : 1;
}

}  // namespace ondalyre::test

#include "window_test.moc"
