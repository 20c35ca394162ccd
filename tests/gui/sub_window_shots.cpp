// test_gui sub-window-shots DIR: the list, console and debug windows filled
// as a session leaves them, and the About and Version boxes, saved as PNG
// files for a look.

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <cstdio>

#include "gui/about_boxes.h"
#include "gui/sub_windows.h"
#include "gui_fixture.h"
#include "gui_tests.h"

namespace ondalyre::test {

// Fills the sub-windows through the calls a session would make, then grabs each one to a PNG under
// argv[2]. It returns 2 without a directory argument, 1 when a picture could not be saved and 0
// otherwise. Seven one-note songs are written to the fixture's directory; six are opened and the
// last is added as a drop. The console is shot twice, the second time after it was given a WRD
// screen, so the order of the shots matters.
int take_sub_window_shots(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: test_gui sub-window-shots DIR\n", stderr);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[2]);
  GuiFixture f;
  Playlist& list = gui_interface().playlist();
  QWidget main;
  SubWindows windows(gui_interface(), &main);
  const char* titles[] = {"Prelude in C",       "Nocturne", "", "Gymnopedie No.1", "Canon in D", "",
                          "Air on the G String"};
  std::vector<std::string> names;
  int n = 0;
  // n goes up before use, so the files are song1.mid to song7.mid. An empty title writes no name
  // event, which leaves song3.mid and song6.mid untitled in the list.
  for (const char* title : titles) {
    SmfBuilder smf(0, 480);
    SmfTrack& t = smf.track();
    if (*title != '\0') t.meta(0, 3, title);
    t.note_on(0, 0, 60, 100).note_off(480, 0, 60);
    const std::string path = (f.dir / ("song" + std::to_string(++n) + ".mid")).string();
    smf.write(path);
    names.push_back(path);
  }
  const std::string dropped = names.back();
  names.pop_back();
  windows.open_names(names);
  windows.debug_text("MidiPlayThread : Start.\nMidiPlayThread : rc 0 \nMidiPlayThread : End.\n");
  windows.add_dropped({dropped});
  list.select_index(3);
  // The selection was made on the playlist itself, so the list window has to be told.
  windows.refresh_list();
  for (const char* line : {"Playing song1.mid", "Format 0, 1 track, division 480",
                           "Warning: song2.mid: 2 notes left sounding at the end",
                           "Playing song3.mid", "song3.mid: not a song file", "Playing song4.mid"})
    windows.console_text(line);

  bool saved = true;
  const auto shoot = [&](QWidget& w, const char* name) {
    w.show();
    // The window needs time in the event loop to be laid out and painted before it is grabbed.
    QTest::qWait(100);
    QApplication::processEvents();
    const bool ok = w.grab().save(dir + '/' + name);
    if (!ok) std::fprintf(stderr, "test_gui: cannot write %s/%s\n", argv[2], name);
    // A failed picture is remembered but does not stop the later ones.
    saved = saved && ok;
    w.hide();
  };
  shoot(windows.list_window(), "list-window.png");
  shoot(windows.console_window(), "console-window.png");
  // A WRD script's screen: a coloured title, lyrics, two-byte characters.
  TextScreen screen;
  const auto line = [&screen](int y, uint16_t attribute, const char* text) {
    screen.set_cursor(3, y);
    screen.set_attribute(attribute);
    screen.write(text);
  };
  line(2, 0x1F, " Evening Tune ");
  line(4, 0x0E, "Verse 1");
  line(6, 0x07, "The lamps are lit along the road,");
  line(7, 0x0B, "and every window glows.");
  line(9, 0x0A, "\x97\x5b\x8f\xc4\x82\xaf \x8f\xac\x8f\xc4\x82\xaf");
  line(11, 0x0407, "(chorus)");
  screen.set_attribute(0x07);
  screen.set_cursor(3, 12);
  windows.wrd_screen(screen);
  shoot(windows.console_window(), "console-window-wrd.png");
  shoot(windows.debug_window(), "debug-window.png");
  std::unique_ptr<QMessageBox> about = make_about_box(nullptr);
  shoot(*about, "about-box.png");
  std::unique_ptr<QMessageBox> version = make_version_box(nullptr);
  shoot(*version, "version-box.png");
  return saved ? 0 : 1;
}

}  // namespace ondalyre::test
