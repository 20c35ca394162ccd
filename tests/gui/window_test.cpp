// The main window: its toolbar buttons and menu entries drive the real
// player and ring and open the sub-windows, the open dialog and the boxes,
// the progress bar seeks and follows the song (arrows, wheel, trough), the
// volume bar changes the amplification, files dropped on it or the list
// window start playing, the panel shows a real song's title (in any text
// code) and time, and bad drops or sizes do no harm. Also the screenshot
// mode of test_gui.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <condition_variable>
#include <fstream>

#include "gui/display_colours.h"
#include "gui/gui_startup.h"
#include "gui/ini_settings.h"
#include "gui/main_window.h"
#include "gui/play_state.h"
#include "gui/text_area.h"
#include "gui_fixture.h"
#include "gui_tests.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

// Sends clicks, wheel steps, drops and menu triggers to a real MainWindow and checks what comes of
// them in the ring, the playlist, the panel and the console. Where a test needs the engine, it
// runs on a second thread, and the output devices here decide how far it gets: one fails to open,
// one holds it, one keeps real time. Both threads share gui_interface(), so a test sets up its
// GuiFixture, device and window first and starts the thread after them, which joins it before they
// go. take_screenshots saves pictures of the window from a full start-up.
class UnopenableDevice : public PlayMode {
 public:
  // The name and the letter come back in the console line "Couldn't open Audio device (`d')", for
  // which aPlayingSongShowsItsTitleAndTime waits.
  UnopenableDevice() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Audio device", 'd', "") {}
  int open() override {
    message(MSG_ERROR, LEVEL_NORMAL, "Audio device: no such device");
    return -1;
  }
  void close() override {}
  void output_data(int32_t*, int32_t) override {}
};

// An output that holds the engine in output_data while its gate is shut, so
// that what the window queues stays in the ring to be looked at.
class GatedDevice : public PlayMode {
 public:
  GatedDevice() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Gated output", 'g', "") {}
  int open() override { return 0; }
  void close() override {}
  void output_data(int32_t*, int32_t) override {
    // waiting_ is raised and lowered under one lock. With the gate open the wait returns without
    // giving the lock up, so engine_held() sees the flag only while a call is really held.
    std::unique_lock<std::mutex> guard(lock_);
    waiting_ = true;
    changed_.notify_all();
    // The wait ends after 20 s even if the gate stays shut. A test that fails early leaves it
    // shut, and without this limit the join in ~Loop would never return.
    changed_.wait_for(guard, std::chrono::seconds(20), [this] { return open_; });
    waiting_ = false;
  }
  void set_open(bool open) {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = open;
    changed_.notify_all();
  }
  // Shutting the gate catches only the next call of output_data, so a test that relies on a
  // standing engine has to wait here after set_open(false). Gives false if no call arrives within
  // 10 s.
  bool engine_held() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return waiting_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  bool waiting_ = false;
};

// An output that takes as long to play as its audio lasts.
class PacedDevice : public PlayMode {
 public:
  PacedDevice() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Paced output", 'p', "") {}
  int open() override { return 0; }
  void close() override {}
  void output_data(int32_t*, int32_t frames) override {
    // The product needs 64 bits: 2205 frames times 1000000 is already past the int32_t range. At
    // 22050 frames a second they make a sleep of 100000 microseconds, a tenth of a second.
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t{frames} * 1000000 / rate));
  }
};

// Runs the player loop on its own thread for as long as the object lives. Declare it after the
// device and the window: locals go in reverse order, so the thread is joined before the things it
// may still use are destroyed.
struct Loop {
  Loop() {
    thread = std::thread([] { gui_interface().player().player_loop(true); });
  }
  ~Loop() {
    // Has to come before the join, which returns only once player_loop has.
    gui_interface().player().request_quit();
    thread.join();
  }
  std::thread thread;
};

Player& player() { return gui_interface().player(); }
CommandRing& ring() { return gui_interface().ring(); }

// Gives the codes without their values; tests that check a value as well take the snapshot
// themselves.
std::vector<int> ring_codes() {
  std::vector<int> codes;
  for (const RingCommand& c : ring().snapshot()) codes.push_back(c.code);
  return codes;
}

// Clicks the tool button itself, so the way from button to action is tested too, which trigger()
// would skip. The toolbar is chosen by the order of the ids: CMD_CONSOLE_BUTTON and those above it
// are looked up in the window toolbar, lower ones in the main one. An action that is not in the
// chosen bar has no widget to click.
void click_toolbar(MainWindow& w, int id) {
  QAction* a = w.action(id);
  QToolBar* bar = id >= CMD_CONSOLE_BUTTON ? w.window_toolbar() : w.main_toolbar();
  QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

// Compares the whole text, so an entry with an ampersand for its shortcut letter would not be
// found by its plain name. Callers use the result unchecked, so the text must be in the menu.
QAction* window_menu_entry(MainWindow& w, const QString& text) {
  for (QAction* a : w.window_menu()->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Plays both halves of a drag, since a widget can accept or refuse it on entering. sendEvent
// returns only after the handlers have run, so the mime data can live on the stack.
void drop_files(QWidget& w, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) urls.push_back(QUrl::fromLocalFile(p));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
}

// One step of the mouse wheel over `w`, up (1) or down (-1).
void wheel_step(QWidget* w, int direction) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // The angle is in eighths of a degree: 120 is one notch of 15 degrees. Down gives -120, which
  // raises the value of a scroll bar.
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}

// A song with a title that plays for almost three seconds.
std::string write_titled_song(GuiFixture& f, const std::string& name, const std::string& title) {
  // At 480 ticks and 500000 microseconds a quarter, each note sounds for 420 ticks with 60 between
  // them. The last one ends at 420 + 5 * 480 = 2820 ticks, which is 5.875 quarters or about 2.94
  // s. The result is an empty string if the file could not be written.
  SmfBuilder smf(0, 480);
  SmfTrack& t = smf.track();
  t.text(0, 0x03, title).tempo(0, 500000);
  for (int i = 0; i < 6; ++i) t.note_on(i == 0 ? 0 : 60, 0, 60 + i, 100).note_off(420, 0, 60 + i);
  const std::string path = (f.dir / name).string();
  return smf.write(path) ? path : std::string();
}

// Qt Test runs each private slot as a test. A failed check returns from the slot at once, so what
// must be undone in any case, such as ending the player thread, is left to destructors.
class WindowTest : public QObject {
  Q_OBJECT
 private slots:
  void buttonsAndMenusPutTheirCodesIntoTheRing() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    GatedDevice device;
    selected_play_mode() = &device;
    gui_interface().playlist().add_names(
        {f.write_long_song("c0.mid"), f.write_long_song("c1.mid"), f.write_long_song("c2.mid")});
    MainWindow window(gui_interface());
    window.show();
    Loop loop;
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
    // From here to set_open(true) the engine reads nothing, so the ring holds just what a single
    // click put there. This lasts for the 20 s of the gate at most, so nothing slow belongs in
    // between.
    QVERIFY(device.engine_held());

    ring().clear();
    click_toolbar(window, CMD_PAUSE);
    QCOMPARE(ring_codes(), std::vector<int>{CTL_TOGGLE_PAUSE});
    // The button goes down although the held engine has not seen the toggle yet: what it shows
    // does not wait for the engine.
    QVERIFY(window.action(CMD_PAUSE)->isChecked());
    ring().clear();
    click_toolbar(window, CMD_PLAY);  // resumes
    QCOMPARE(ring_codes(), std::vector<int>{CTL_TOGGLE_PAUSE});
    QVERIFY(!window.action(CMD_PAUSE)->isChecked());
    ring().clear();
    window_menu_entry(window, "Pause")->trigger();
    QCOMPARE(ring_codes(), std::vector<int>{CTL_TOGGLE_PAUSE});
    QVERIFY(window.action(CMD_PAUSE)->isChecked());
    // Brings the window back to unpaused. The engine saw none of the four toggles, as the ring was
    // cleared after each, so both sides agree again that the song plays.
    window_menu_entry(window, "Play")->trigger();

    // The buttons and entries without an action change nothing.
    ring().clear();
    click_toolbar(window, CMD_REWIND);
    click_toolbar(window, CMD_FAST_FORWARD);
    for (int id : std::initializer_list<int>{
             CMD_OPEN_DIRECTORY, CMD_LOAD_PLAYLIST, CMD_SAVE_PLAYLIST, 201, 202, 203, 204,
             CMD_LOAD_INI, CMD_SAVE_INI, CMD_TOPIC, CMD_HELP, CMD_SPECTROGRAM_WINDOW})
      window.action(id)->trigger();
    QVERIFY(ring_codes().empty());
    QCOMPARE(player().play_state(), int(PLAY_PLAYING));
    // Entries count from 1, so this is still c0.mid.
    QCOMPARE(gui_interface().playlist().current_index(), size_t{1});

    // Next and Prev stop the song for another one (the new player thread
    // may have turned the stop into its own).
    click_toolbar(window, CMD_NEXT);
    QCOMPARE(gui_interface().playlist().current_index(), size_t{2});
    std::vector<int> codes = ring_codes();
    QCOMPARE(codes.size(), size_t{1});
    QVERIFY(codes[0] == CTL_NEXT || codes[0] == CTL_STOP);
    device.set_open(true);
    // Both halves are needed. The state is still PLAY_PLAYING for the old song until the engine
    // takes the stop, and an empty ring alone does not show that the next song has begun.
    QTRY_VERIFY_WITH_TIMEOUT(player().play_state() == PLAY_PLAYING && ring_codes().empty(), 10000);
    device.set_open(false);
    QVERIFY(device.engine_held());
    window_menu_entry(window, "Prev")->trigger();
    QCOMPARE(gui_interface().playlist().current_index(), size_t{1});
    codes = ring_codes();
    QCOMPARE(codes.size(), size_t{1});
    QVERIFY(codes[0] == CTL_PREVIOUS || codes[0] == CTL_STOP);
    device.set_open(true);
    QTRY_VERIFY_WITH_TIMEOUT(player().play_state() == PLAY_PLAYING && ring_codes().empty(), 10000);
    device.set_open(false);
    QVERIFY(device.engine_held());

    ring().clear();
    click_toolbar(window, CMD_STOP);
    QCOMPARE(ring_codes(), std::vector<int>{CTL_STOP});
    device.set_open(true);
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_IDLE), 10000);
    // The player is idle before the window has heard of it, so the bar is given time to go grey.
    QTRY_VERIFY(!window.progress_bar()->isEnabled());

    // The console button shows its window and follows it.
    click_toolbar(window, CMD_CONSOLE_BUTTON);
    QVERIFY(window.console_visible());
    QVERIFY(window.action(CMD_CONSOLE_BUTTON)->isChecked());
    // The menu entry switches the window over: it was visible, so it is hidden, and the button has
    // to come up with it.
    window.action(CMD_CONSOLE_WINDOW)->trigger();
    QVERIFY(!window.console_visible());
    QVERIFY(!window.action(CMD_CONSOLE_BUTTON)->isChecked());
    // So does the list button, and the menu entry hides what it showed.
    ListWindow& list = window.sub_windows().list_window();
    click_toolbar(window, CMD_LIST_BUTTON);
    QVERIFY(list.isVisible());
    QVERIFY(window.action(CMD_LIST_BUTTON)->isChecked());
    QCOMPARE(list.list_box()->count(), 3);
    window.action(CMD_LIST_WINDOW)->trigger();
    QVERIFY(!list.isVisible());
    QVERIFY(!window.action(CMD_LIST_BUTTON)->isChecked());
    // Closing the window by its close box puts the button up.
    click_toolbar(window, CMD_LIST_BUTTON);
    list.close();
    QVERIFY(!list.isVisible());
    QVERIFY(!window.action(CMD_LIST_BUTTON)->isChecked());
    // The tracer, document and WRD windows stay hidden.
    for (int id : {CMD_TRACER_BUTTON, CMD_DOC_BUTTON, CMD_WRD_BUTTON}) {
      click_toolbar(window, id);
      QVERIFY(!window.action(id)->isChecked());
    }
  }

  void theMenusOpenTheDialogTheDebugWindowAndTheBoxes() {
    GuiFixture f;
    Playlist& list = gui_interface().playlist();
    // No player thread runs in this test, so the entry need not exist; it is there to be the
    // current one when others join.
    list.add_names({"/gone/playing.mid"});
    MainWindow window(gui_interface());
    window.show();
    DebugWindow& debug = window.sub_windows().debug_window();
    window.action(CMD_DEBUG_WINDOW)->trigger();
    QVERIFY(debug.isVisible());
    window.action(CMD_DEBUG_WINDOW)->trigger();
    QVERIFY(!debug.isVisible());

    // "open File": two files chosen in the dialog join the list, and the
    // current entry stays.
    const std::string a = f.write_long_song("a.mid");
    const std::string b = f.write_long_song("b.mid");
    gui_variables().MidiFileOpenDir = f.dir.string();
    QString directory;
    // trigger() does not return while the dialog is open, so the answer has to be arranged
    // beforehand. The timer fires inside the dialog's own event loop, where the dialog is the
    // active modal widget.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      directory = dialog->directory().absolutePath();
      // Several names in one go take the form of the dialog's name field: each in quotes, with a
      // space between. They are looked up in the directory the dialog shows.
      dialog->selectFile("\"a.mid\" \"b.mid\"");
      // QFileDialog makes accept() protected, so it is called by name as a slot.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    window.action(CMD_OPEN_FILE)->trigger();
    QCOMPARE(directory, QString::fromStdString(f.dir.string()));
    std::vector<std::string> names;
    for (const PlaylistEntry& e : list.entries()) names.push_back(e.file_name);
    QCOMPARE(names, std::vector<std::string>({"/gone/playing.mid", a, b}));
    QCOMPARE(list.current_index(), size_t{1});
    // The list window has not been shown in this test, yet its rows keep up with the playlist.
    QCOMPARE(window.sub_windows().list_window().list_box()->count(), 3);

    // The About and Version boxes, each with its title.
    for (const auto& [id, title] : {std::pair{CMD_ABOUT, "Ondalyre"}, {CMD_VERSION, "Version"}}) {
      // New for each round, so a box that does not come up cannot pass with the title of the one
      // before.
      QString shown;
      QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = box->windowTitle();
        box->accept();
      });
      window.action(id)->trigger();
      QCOMPARE(shown, QString(title));
    }
  }

  void aDropOnTheListWindowStartsTheFirst() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    // Sends what this output writes to nowhere, so that a long song leaves no large file and finds
    // no slow reader.
    find_play_mode('r')->output_name = "/dev/null";
    // This entry cannot be played, so the state PLAY_PLAYING below can come only from the dropped
    // song.
    gui_interface().playlist().add_names({"/gone/old.mid"});
    MainWindow window(gui_interface());
    window.show();
    window.command(CMD_LIST_WINDOW);
    ListWindow& list = window.sub_windows().list_window();
    Loop loop;
    const std::string song = f.write_long_song("dropped.mid");
    drop_files(list, {QString::fromStdString(song)});
    QCOMPARE(gui_interface().playlist().count(), size_t{2});
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
    QCOMPARE(gui_interface().playlist().current()->file_name, song);
    // The list window shows the playing entry marked and selected.
    QTRY_VERIFY(list.list_box()->item(1)->text().startsWith("0002*"));
    QCOMPARE(list.list_box()->currentRow(), 1);
  }

  void theProgressBarSeeksAndFollowsTheSong() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    current_player_settings().output_rate = 22050;
    GatedDevice device;
    device.set_open(true);
    selected_play_mode() = &device;
    gui_interface().playlist().add_names({f.write_long_song("p0.mid")});
    MainWindow window(gui_interface());
    window.show();
    QScrollBar* bar = window.progress_bar();
    QVERIFY(!bar->isEnabled());
    Loop loop;
    // The song runs as fast as it renders: the bar follows it.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isEnabled() && bar->value() > 0, 20000);
    device.set_open(false);
    QVERIFY(device.engine_held());
    // Runs the event loop for a while, so that updates sent before the engine was held have
    // reached the bar when its position is tested.
    QTest::qWait(200);
    const int total = gui_interface().panel().snapshot().total_time.centiseconds;
    QVERIFY(total > 100000);

    // Dragging does not jump until the thumb is released. The jump counts
    // samples at the output's own rate, whatever the settings file says.
    current_player_settings().output_rate = 44100;
    ring().clear();
    bar->setSliderDown(true);
    bar->setSliderPosition(500);
    QVERIFY(ring_codes().empty());
    bar->setSliderDown(false);
    const std::vector<RingCommand> jump = ring().snapshot();
    QCOMPARE(jump.size(), size_t{1});
    QCOMPARE(jump[0].code, int(CTL_JUMP));
    // The bar counts thousandths of the song and the jump samples. For a total of 120000
    // centiseconds, 500 gives 60000 centiseconds, times 220 samples (22050 / 100, rounded down)
    // makes 13200000. The division comes before the last multiplication, so the sample count is a
    // whole multiple of 220. The first product is taken in 64 bits because a long song could
    // overflow it.
    QCOMPARE(jump[0].value, int32_t(int64_t{500} * total / 1000 * 220));
    QCOMPARE(bar->value(), 500);
    // The engine is held, so the play position stays where it was; the bar
    // waits before it goes back there.
    window.panel_update();
    window.run_posted();
    QCOMPARE(bar->value(), 500);
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() < 500, 5000);

    // A line step seeks one thousandth on.
    ring().clear();
    // Read anew, because the bar has gone back to the play position by now.
    const int before = bar->value();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ring_codes(), std::vector<int>{CTL_JUMP});
    QCOMPARE(bar->value(), before + 1);
    // So do a wheel step and a click in the trough, and the bar goes on
    // following the song: they are no held thumb.
    ring().clear();
    const int at_wheel = bar->value();
    wheel_step(bar, -1);  // down: on
    QCOMPARE(ring_codes(), std::vector<int>{CTL_JUMP});
    // The number of lines per notch is a setting of the desktop, so it is asked for and not
    // written as 3. Each line is one step of the bar.
    QCOMPARE(bar->value(), at_wheel + QApplication::wheelScrollLines());
    ring().clear();
    const int at_click = bar->value();
    // Aims at the trough between the thumb, which is near the start, and the arrow at the right
    // end. A hit there moves the bar by one page.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, bar->height() / 2));
    QCOMPARE(ring_codes(), std::vector<int>{CTL_JUMP});
    QCOMPARE(bar->value(), at_click + bar->pageStep());
    // The held play position lies below at_click, since the wheel step had moved the bar on from
    // it. The bar gets back there only if it does not take the click for a thumb still held.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() < at_click, 5000);
    // Lets the engine out of output_data, so that ~Loop can join it without waiting for the gate
    // to time out.
    device.set_open(true);
  }

  void theVolumeBarChangesTheAmplification() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    current_player_settings().amplification = 70;
    MainWindow window(gui_interface());
    window.show();
    QScrollBar* bar = window.volume_bar();
    // The bar runs against the setting, value = 200 - amplification, so that louder is further up:
    // 70 stands at 130.
    QCOMPARE(bar->value(), 130);
    // Idle: the setting changes and the panel shows it; the output chosen
    // for the run stays.
    PlayMode* wave = find_play_mode('w');
    wave->output_name = (f.dir / "run.wav").string();
    selected_play_mode() = wave;
    // One step up takes the bar from 130 to 129 and the amplification from 70 to 71. It has to
    // arrive in the player's settings, the saved ones and the panel alike, while the ring stays
    // empty because no song plays.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // up is louder
    QCOMPARE(current_player_settings().amplification, 71);
    QCOMPARE(settings().amplification, 71);
    QCOMPARE(selected_play_mode(), wave);
    QCOMPARE(wave->output_name, (f.dir / "run.wav").string());
    QCOMPARE(bar->value(), 129);
    QCOMPARE(gui_interface().panel().snapshot().master_volume, 71);
    QVERIFY(ring_codes().empty());
    // A wheel step and a click in the trough above the thumb as well.
    wheel_step(bar, 1);  // up: louder
    const int wheeled = current_player_settings().amplification;
    QCOMPARE(wheeled, 71 + QApplication::wheelScrollLines());
    QCOMPARE(settings().amplification, wheeled);
    QCOMPARE(bar->value(), 200 - wheeled);
    // The bar stands upright, so a point 20 pixels from its top is in the trough above the thumb,
    // and a page up makes it louder by pageStep().
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 20));
    QCOMPARE(current_player_settings().amplification, wheeled + bar->pageStep());
    QCOMPARE(gui_interface().panel().snapshot().master_volume, wheeled + bar->pageStep());

    // Playing: the difference goes to the engine.
    GatedDevice device;
    selected_play_mode() = &device;
    gui_interface().playlist().add_names({f.write_long_song("v0.mid")});
    Loop loop;
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
    QVERIFY(device.engine_held());
    // The change sent to the engine is counted from the volume the panel shows, not from the last
    // setting. Fixing it at 71 gives a known start: position 100 means an amplification of 200 -
    // 100 = 100, so the ring must hold 100 - 71 = 29.
    gui_interface().panel().set_master_volume(71);
    ring().clear();
    bar->setSliderDown(true);
    bar->setSliderPosition(100);
    bar->setSliderDown(false);
    const std::vector<RingCommand> change = ring().snapshot();
    QCOMPARE(change.size(), size_t{1});
    QCOMPARE(change[0].code, int(CTL_CHANGE_VOLUME));
    QCOMPARE(change[0].value, 100 - 71);
    QCOMPARE(current_player_settings().amplification, 100);
    device.set_open(true);
  }

  void aDropOfTwoFilesStartsTheFirst() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    MainWindow window(gui_interface());
    window.show();
    Loop loop;
    // The spaces and the accented letters, two bytes each in UTF-8, have to come through the URL,
    // the playlist and the panel's file line unchanged.
    const std::string first = f.write_long_song("first song \xc3\xa9t\xc3\xa9.mid");
    const std::string second = f.write_long_song("second.mid");
    drop_files(window, {QString::fromStdString(first), QString::fromStdString(second)});
    QCOMPARE(gui_interface().playlist().count(), size_t{2});
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
    QCOMPARE(gui_interface().playlist().current()->file_name, first);
    QTRY_COMPARE(window.panel()->painter().shown_text(PanelPainter::FILE_LINE),
                 QString::fromStdString(first));
  }

  void badDropsGiveTheirMessageAndTheWindowGoesOn() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    MainWindow window(gui_interface());
    window.show();
    Loop loop;
    // Writes the bytes to a file in the fixture's directory and gives its path, ready to be
    // dropped.
    const auto junk = [&](const std::string& name, const std::string& bytes) {
      std::ofstream((f.dir / name).string(), std::ios::binary) << bytes;
      return QString::fromStdString((f.dir / name).string());
    };
    std::filesystem::create_directories(f.dir / "a folder");
    std::ofstream((f.dir / "a folder" / "notes.txt").string()) << "not a song\n";
    std::ofstream((f.dir / "a folder" / ".hidden.mid").string()) << "MThd";
    drop_files(window, {junk("broken \xe6\x9b\xb2.mid", "MThd\x00\x00"),
                        QString::fromStdString((f.dir / "a folder").string()),
                        junk("archive.zip", std::string("PK\x03\x04\xff\xff", 6)),
                        QString::fromStdString((f.dir / "missing.mid").string())});
    // The folder gives its one ordinary file.
    QCOMPARE(gui_interface().playlist().count(), size_t{4});
    // missing.mid was dropped last, so once it is named the messages about the others are expected
    // to be there, and one snapshot of the text serves for all of them.
    QTRY_VERIFY_WITH_TIMEOUT(window.console_contents().contains("missing.mid"), 15000);
    const QString console = window.console_contents();
    QVERIFY(console.contains(QString::fromUtf8("broken \xe6\x9b\xb2.mid: Not a MIDI file!")));
    QVERIFY(console.contains("notes.txt: Not a MIDI file!"));
    QVERIFY(console.contains("archive.zip: Not a MIDI file!"));
    QVERIFY(!console.contains(".hidden.mid"));
    // Still usable: a real song dropped next plays.
    drop_files(window, {QString::fromStdString(f.write_long_song("good.mid"))});
    QTRY_COMPARE_WITH_TIMEOUT(player().play_state(), int(PLAY_PLAYING), 10000);
  }

  void aPlayingSongShowsItsTitleAndTime() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    UnopenableDevice unopenable;
    PacedDevice paced;
    selected_play_mode() = &unopenable;
    gui_interface().playlist().add_names({write_titled_song(f, "t.mid", "Evening Tune")});
    MainWindow window(gui_interface());
    window.show();
    Loop loop;
    QTRY_VERIFY_WITH_TIMEOUT(window.console_contents().contains("Couldn't open Audio device (`d')"),
                             10000);
    // A device that opens: the song plays in real time.
    selected_play_mode() = &paced;
    click_toolbar(window, CMD_PLAY);
    const PanelPainter& panel = window.panel()->painter();
    QTRY_COMPARE_WITH_TIMEOUT(panel.shown_text(PanelPainter::TITLE), QString("Evening Tune"),
                              10000);
    // PacedDevice makes each second of the song last a second, so this text stays up long enough
    // to be seen. The song's 2.94 s show as 00:00:02 because the rest is cut off, not rounded.
    QTRY_COMPARE_WITH_TIMEOUT(panel.shown_text(PanelPainter::TIME_VALUE),
                              QString("00:00:01/00:00:02"), 10000);
    QCOMPARE(panel.shown_text(PanelPainter::LIST_VALUE), QString("0001/0001"));
  }

  void titlesInEightBitCodesShowAsTheyRead() {
    const QString japanese = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe6\xad\x8c");
    // The title is the raw bytes in the song, output_code the setting. The code of the title has
    // to be found from the bytes alone: the same Shift_JIS bytes must read the same under all
    // three settings, and EUC-JP bytes must be known even when the setting says SJIS.
    const struct {
      const char* output_code;
      std::string title;
    } cases[] = {
        {"SJIS", "\x93\xfa\x96\x7b\x82\xcc\x89\xcc"},  // Shift_JIS
        {"SJIS", "\xc6\xfc\xcb\xdc\xa4\xce\xb2\xce"},  // EUC-JP
        {"EUC", "\x93\xfa\x96\x7b\x82\xcc\x89\xcc"},
        {"UTF8", "\x93\xfa\x96\x7b\x82\xcc\x89\xcc"},
    };
    for (const auto& c : cases) {
      GuiFixture f;
      settings().output_text_code = c.output_code;
      gui_interface().playlist().add_names({write_titled_song(f, "t.mid", c.title)});
      MainWindow window(gui_interface());
      // No player runs and the window is never shown: the title of the current entry is there as
      // soon as the window is built.
      QCOMPARE(window.panel()->painter().shown_text(PanelPainter::TITLE), japanese);
      QVERIFY(window.sub_windows().list_window().list_box()->item(0)->text().contains(japanese));
    }
  }

  void aWrdScriptShowsInTheConsoleWindow() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    // An empty configuration: the sine is the only instrument.
    const std::filesystem::path home = f.dir / "home";
    std::filesystem::create_directories(home / "ondalyre");
    std::ofstream((f.dir / "empty.cfg").string());
    std::ofstream((home / "ondalyre" / "ondagui.ini").string())
        << "[PLAYER]\nConfigFile=" << (f.dir / "empty.cfg").string() << "\n";
    // The directory, the settings file and this variable must all be in place before
    // load_early_settings() reads them.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    load_early_settings();
    const std::string song = f.write_long_song("sung.mid");
    // The script has the name of the song with another ending and lies beside it; the command line
    // names only the song. The bytes in its second line of text are Shift_JIS and must come out as
    // the two characters awaited below.
    std::ofstream((f.dir / "sung.wrd").string(), std::ios::binary)
        << "@STARTUP(427);\n@COLOR(17);\nHello\n\x93\xfa\x96\x7b\n@WAIT(10,0)@STOP()\n";
    MainWindow window(gui_interface());
    window.show();
    window.command(CMD_CONSOLE_WINDOW);
    std::vector<std::string> words = {"ondagui", "-Ww", "-Or", "-o", "/dev/null", song};
    // These pointers lead into the strings of words, so words must not change or go while the
    // start-up thread runs. The thread's holder is declared after both and joins before they are
    // destroyed.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Does for run_gui_startup what Loop does for player_loop. The variable is removed only after
    // the join, when the start-up can no longer read it.
    struct StartThread {
      std::thread thread;
      ~StartThread() {
        player().request_quit();
        thread.join();
        unsetenv("XDG_CONFIG_HOME");
      }
    } start{std::thread([&] { run_gui_startup(static_cast<int>(argv.size()), argv.data()); })};
    WrdScreenView* screen = window.sub_windows().console_window().screen_view();
    // The second row is written after the first, so waiting for it means that the row checked next
    // is complete as well.
    QTRY_VERIFY_WITH_TIMEOUT(
        screen->isVisible() && screen->row_text(2) == QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"),
        15000);
    QCOMPARE(screen->row_text(1), QString("Hello"));
    QCOMPARE(screen->screen().cell(1, 1).attribute & 0x0F, 12);  // code 17: red
  }

  void aFloodOfMessagesLeavesTheNewestInTheConsole() {
    GuiFixture f;
    MainWindow window(gui_interface());
    window.show();
    // The UI thread sits in join() meanwhile and handles no events, so all 200000 lines pile up
    // before the console can take any.
    std::thread flood([] {
      for (int i = 0; i < 200000; ++i)
        gui_interface().message(MSG_ERROR, LEVEL_NORMAL, "flood line %d of many", i);
    });
    flood.join();
    // Everything waits for the UI thread; only the newest text is kept.
    QTRY_VERIFY(window.console_contents().endsWith("flood line 199999 of many\n"));
    const QString shown = window.console_contents();
    QVERIFY(shown.size() <= TextArea::TEXT_MAX);
    // Dropping old text must not throw away too much: more than half of the room stays in use.
    QVERIFY(shown.size() > TextArea::TEXT_MAX / 2);
    // The lines that are shown follow each other without a gap.
    const QStringList lines = shown.split('\n', Qt::SkipEmptyParts);
    const int first = lines[1].section(' ', 2, 2).toInt();
    for (int i = 1; i < lines.size(); ++i)
      QCOMPARE(lines[i], QString("flood line %1 of many").arg(first + i - 1));
  }

  void minimisingHidesTheSubWindowsUntilRestored() {
    GuiFixture f;
    MainWindow window(gui_interface());
    window.show();
    window.command(CMD_CONSOLE_WINDOW);
    window.command(CMD_LIST_WINDOW);
    ListWindow& list = window.sub_windows().list_window();
    QVERIFY(window.console_visible() && list.isVisible());
    window.setWindowState(Qt::WindowMinimized);
    QVERIFY(!window.console_visible() && !list.isVisible());
    window.setWindowState(Qt::WindowNoState);
    // Both come back because both were visible when the window was minimised. The part below hides
    // the console first and checks that restoring does not bring it up.
    QVERIFY(window.console_visible() && list.isVisible());
    QVERIFY(window.action(CMD_CONSOLE_BUTTON)->isChecked());
    QVERIFY(window.action(CMD_LIST_BUTTON)->isChecked());
    window.command(CMD_LIST_WINDOW);
    // A console that was hidden stays hidden.
    window.command(CMD_CONSOLE_WINDOW);
    window.setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    QVERIFY(!window.console_visible());
  }

  void extremeSizesDrawOnlyInsideTheWidgets() {
    GuiFixture f;
    MainWindow window(gui_interface());
    window.show();
    // The panel and the canvas are resized themselves, as the layout of the window would not give
    // them such sizes.
    for (QSize size : {QSize(1, 1), QSize(4000, 3000), QSize(0, 0)}) {
      window.resize(size);
      window.panel()->resize(size);
      window.canvas()->resize(size);
      window.panel_update();
      window.display_reset();
      window.run_posted();
      const QImage panel = window.panel()->grab().toImage();
      // The picture is in device pixels and the widget's size in logical ones, so on a screen with
      // a ratio of 2 the picture is twice as wide and high.
      QCOMPARE(panel.size(), window.panel()->size() * panel.devicePixelRatio());
      QApplication::processEvents();
    }
    window.panel()->resize(3000, 700);
    window.display_reset();
    window.run_posted();
    const QImage panel = window.panel()->grab().toImage();
    // The picture stops at its largest size; beyond it the panel is the
    // window's colour.
    const int ratio = static_cast<int>(panel.devicePixelRatio());
    QCOMPARE(panel.pixelColor(2500 * ratio, 20 * ratio),
             window.panel()->palette().color(QPalette::Window));
    // This point is still inside the picture and has its background colour. With the points before
    // and after it, the right edge lies between 2000 and 2500 and the lower one above 600.
    QCOMPARE(panel.pixelColor(2000 * ratio, 40 * ratio), QColor(display_colour(0)));
    QCOMPARE(panel.pixelColor(20 * ratio, 600 * ratio),
             window.panel()->palette().color(QPalette::Window));
  }
};

}  // namespace

// The class is in the unnamed namespace, so other files can get the test only through here; the
// caller owns it.
std::unique_ptr<QObject> make_window_test() { return std::make_unique<WindowTest>(); }

// test_gui screenshots DIR SONG [options]: a real start-up playing SONG, the
// main window saved as DIR/idle.png, playing-meter.png, playing-keyboard.png
// and paused.png.
int take_screenshots(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: test_gui screenshots DIR SONG [options]\n", stderr);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(dir);
  GuiInterface& ui = gui_interface();
  selected_ctl() = &ui;
  load_early_settings();
  MainWindow window(ui);
  window.show();
  bool saved = true;
  const auto shot = [&](const char* name) {
    QApplication::processEvents();
    // save() stands first so that it runs even after an earlier picture failed, and one failure is
    // kept to the end.
    saved = window.grab().save(dir + "/" + name) && saved;
  };
  // Rebuilds the command line as the start-up expects it, with the options first and the song
  // last: "test_gui screenshots out a.mid -Ow" becomes "test_gui -Ow a.mid".
  std::vector<char*> words{argv[0]};
  for (int i = 4; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(argv[3]);
  // The start-up plays the song and so gets its own thread; the window and its events have to stay
  // on this one.
  std::thread start([&] { run_gui_startup(static_cast<int>(words.size()), words.data()); });
  const auto wait_state = [&](int state) {
    // Looks up to 200 times, 50 ms apart, so for about 10 s, and then goes on even if the state
    // was not reached. qWait keeps the event loop running, so the window goes on drawing.
    for (int i = 0; i < 200 && ui.player().play_state() != state; ++i) QTest::qWait(50);
  };
  wait_state(PLAY_PLAYING);
  QTest::qWait(3000);
  // Each double click moves the canvas on by one view, so the order of the pictures depends on the
  // clicks before them. The waits after it give the new view time to be drawn.
  QTest::mouseDClick(window.canvas(), Qt::LeftButton);  // level meter
  QTest::qWait(1500);
  shot("playing-meter.png");
  QTest::mouseDClick(window.canvas(), Qt::LeftButton);  // keyboard
  QTest::qWait(1500);
  shot("playing-keyboard.png");
  window.command(CMD_PAUSE);
  QTest::qWait(1000);
  shot("paused.png");
  window.command(CMD_STOP);
  wait_state(PLAY_IDLE);
  QTest::mouseDClick(window.canvas(), Qt::LeftButton);  // back to the logo
  QTest::qWait(1500);
  shot("idle.png");
  ui.player().request_quit();
  // The thread uses words and must have ended before this function returns; destroying a
  // std::thread that was not joined ends the program.
  start.join();
  return saved ? 0 : 1;
}

}  // namespace ondalyre::test

#include "window_test.moc"
