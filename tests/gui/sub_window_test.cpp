// The sub-windows: the rule for how many are on screen, the console window's
// messages by kind, level and switch, the text areas' limits, the list
// window's lines and input, the debug window's playlist dump, adding names
// through the open dialog's path, and a WRD script's text screen in the
// console window.

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "gui/about_boxes.h"
#include "gui/line_mailbox.h"
#include "gui/open_file_dialog.h"
#include "gui/screen_mailbox.h"
#include "gui/song_names.h"
#include "gui/sub_windows.h"
#include "gui/text_area.h"
#include "gui_fixture.h"
#include "gui_tests.h"
#include "version.h"

namespace ondalyre::test {
namespace {

// Hands the core's lines to the windows at once (the tests run on the UI
// thread, so nothing needs posting).
class DirectView : public GuiView {
 public:
  // Keeps only a reference, so the view must not outlive the windows; cleanup() frees it first.
  explicit DirectView(SubWindows& windows) : windows_(windows) {}
  void console_text(const std::string& text) override { windows_.console_text(text); }
  void debug_text(const std::string& text) override { windows_.debug_text(text); }

 private:
  SubWindows& windows_;
};

// The content is no song, which will do for tests that look only at names.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// Where a pixel lies between a background and an ink colour: `share` is how
// far towards the ink (0..1), `off` the largest channel difference from that
// blend of the two.
struct Blend {
  double share;
  int off;
};
Blend blend_of(const QColor& pixel, const QColor& background, const QColor& ink) {
  const int towards[3] = {ink.red() - background.red(), ink.green() - background.green(),
                          ink.blue() - background.blue()};
  const int seen[3] = {pixel.red() - background.red(), pixel.green() - background.green(),
                       pixel.blue() - background.blue()};
  double dot = 0;
  double norm = 0;
  for (int i = 0; i < 3; ++i) {
    dot += seen[i] * towards[i];
    norm += towards[i] * towards[i];
  }
  const double share = std::clamp(dot / norm, 0.0, 1.0);
  int off = 0;
  for (int i = 0; i < 3; ++i)
    off = std::max(off, static_cast<int>(std::lround(std::abs(seen[i] - share * towards[i]))));
  return {share, off};
}

// Empty parts are skipped, so the line end after the last line gives no extra entry; blank lines
// cannot be seen through this helper.
QStringList lines_of(TextArea* area) { return area->contents().split('\n', Qt::SkipEmptyParts); }

class SubWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Built in order of need: the fixture first, then the main widget that SubWindows is given, then
  // the view that refers to the windows. The interface hears of the view last, when it is ready to
  // take text.
  void init() {
    fixture_ = std::make_unique<GuiFixture>();
    main_ = std::make_unique<QWidget>();
    windows_ = std::make_unique<SubWindows>(gui_interface(), main_.get());
    view_ = std::make_unique<DirectView>(*windows_);
    gui_interface().set_view(view_.get());
  }
  // The reverse of init(). The interface holds a plain pointer to the view, so it has to let go
  // before the view is destroyed; the windows go before the main widget they were built with.
  void cleanup() {
    gui_interface().set_view(nullptr);
    view_.reset();
    windows_.reset();
    main_.reset();
    fixture_.reset();
  }

  void theRuleKeepsAtMostTheLimitOnScreen() {
    ConsoleWindow& console = windows_->console_window();
    ListWindow& list = windows_->list_window();
    windows_->rule().set_limit(2);
    windows_->toggle_console();
    windows_->toggle_list();
    QVERIFY(console.isVisible() && list.isVisible());
    // Age 1 is the window shown last, 2 the one shown before it, and 0 a window that is not on
    // screen.
    QCOMPARE(windows_->rule().age(&list), 1);
    QCOMPARE(windows_->rule().age(&console), 2);
    // Hiding the one shown last makes the older ones younger.
    windows_->toggle_list();
    QVERIFY(!list.isVisible());
    QCOMPARE(windows_->rule().age(&console), 1);
    QCOMPARE(windows_->rule().age(&list), 0);
    windows_->toggle_console();
    QCOMPARE(windows_->rule().age(&console), 0);

    windows_->rule().set_limit(1);
    // The console gets a place of its own, so that the list's position further down can only have
    // come from it.
    console.move(40, 50);
    windows_->toggle_console();
    const QPoint console_place = console.pos();
    // With a limit of 1, showing the list sends the console away and puts the list where the
    // console was.
    windows_->toggle_list();
    QVERIFY(!console.isVisible());
    QVERIFY(list.isVisible());
    QCOMPARE(list.pos(), console_place);
    QCOMPARE(windows_->rule().age(&console), 0);
    // The close box hides by the rule too.
    list.close();
    QVERIFY(!list.isVisible());
    QCOMPARE(windows_->rule().age(&list), 0);
    windows_->toggle_debug();
    QVERIFY(windows_->debug_window().isVisible());  // not in the managed set
    QVERIFY(!console.isVisible());
  }

  void theConsoleShowsMessagesByKindAndLevel() {
    GuiInterface& ui = gui_interface();
    ConsoleWindow& console = windows_->console_window();
    // A number typed in the box takes effect only when the button is pressed.
    console.number_box()->setText("3");
    QTest::mouseClick(console.verbosity_button(), Qt::LeftButton);
    QCOMPARE(ui.verbosity, 3);
    console.text_area()->clear_text();
    // At verbosity 3 a level 3 message passes for all five kinds, while level 4 passes only for
    // MSG_ERROR (2) and MSG_FATAL (3): 5 + 2 = 7 lines.
    for (int kind : {MSG_INFO, MSG_WARNING, MSG_TEXT, MSG_ERROR, MSG_FATAL})
      for (int level : {LEVEL_DEBUG, LEVEL_DEBUG_DETAIL})
        ui.message(kind, level, "k%d l%d", kind, level);
    QCOMPARE(lines_of(console.text_area()),
             QStringList({"k0 l3", "k1 l3", "k8 l3", "k2 l3", "k2 l4", "k3 l3", "k3 l4"}));

    // From 3, one step down gives 2, and the two steps up that follow give 4; the number box keeps
    // up with the setting.
    QTest::mouseClick(console.lower_button(), Qt::LeftButton);
    QCOMPARE(ui.verbosity, 2);
    QCOMPARE(console.number_box()->text(), QString("2"));
    QTest::mouseClick(console.raise_button(), Qt::LeftButton);
    QTest::mouseClick(console.raise_button(), Qt::LeftButton);
    QCOMPARE(console.number_box()->text(), QString("4"));
    console.number_box()->setText("");
    QTest::mouseClick(console.verbosity_button(), Qt::LeftButton);
    QCOMPARE(ui.verbosity, 4);  // an empty box changes nothing

    console.text_area()->clear_text();
    // A line break inside one message makes two lines. What is sent while the box is off is
    // dropped, not kept for when it is switched on again.
    ui.message(MSG_INFO, LEVEL_NORMAL, "one\ntwo");
    console.valid_box()->setChecked(false);
    ui.message(MSG_INFO, LEVEL_NORMAL, "while off");
    console.valid_box()->setChecked(true);
    ui.message(MSG_INFO, LEVEL_NORMAL, "three");
    QCOMPARE(lines_of(console.text_area()), QStringList({"one", "two", "three"}));
    QTest::mouseClick(console.clear_button(), Qt::LeftButton);
    QCOMPARE(console.text_area()->contents(), QString());
  }

  void aFloodKeepsTheNewestTextWithinTheLimit() {
    TextArea area;
    const QString line = QString(70, 'a') + '\n';
    // 20000 lines of 71 characters are 1,420,000 in all. The flush after each 1000 mixes text
    // already in the area with text still waiting.
    for (int i = 0; i < 20000; ++i) {
      area.append_text(line);
      if (i % 1000 == 999) area.flush();
    }
    area.append_text("last\n");
    // Read without a flush, so contents() has to count the waiting text as well.
    const QString text = area.contents();
    QVERIFY(text.size() <= TextArea::TEXT_MAX);
    // Dropping whole lines can leave the text up to a line short of the limit; two lines, 142
    // characters, is the slack allowed before too much counts as cut.
    QVERIFY(text.size() > TextArea::TEXT_MAX - 2 * line.size());
    QVERIFY(text.endsWith("last\n"));
    QVERIFY(text.startsWith(line));  // whole lines went, not parts of one

    // One append keeps 1022 characters, a line end counting two.
    QCOMPARE(cut_for_append(QString(2000, 'b')).size(), qsizetype{TextArea::APPEND_MAX});
    // With each line end counted twice, 1022 / 2 = 511 of the 1000 are kept.
    QCOMPARE(cut_for_append(QString(1000, '\n')).size(), qsizetype{TextArea::APPEND_MAX / 2});
    // A single line longer than the area loses its start.
    TextArea one_line;
    // 100,000 characters without a line end to cut at, so what is left is exactly TEXT_MAX long.
    for (int i = 0; i < 100; ++i) one_line.append_text(QString(1000, 'c'));
    QCOMPARE(one_line.contents().size(), qsizetype{TextArea::TEXT_MAX});
  }

  void theListWindowFollowsTheCurrentSong() {
    Playlist& list = gui_interface().playlist();
    const std::string titled = fixture_->dir.string() + "/titled.mid";
    {
      SmfBuilder smf(0, 480);
      // The two spaces before the title must be gone from the line in the list.
      smf.track().meta(0, 3, "  My Song").note_on(0, 0, 60, 100).note_off(480, 0, 60);
      QVERIFY(smf.write(titled));
    }
    windows_->open_names({titled, "/gone/b.mid", "/gone/c.mid"});
    QListWidget* box = windows_->list_window().list_box();
    QCOMPARE(box->count(), 3);
    // A line is a four-digit number, a * for the current entry or a space for another, the title,
    // and the file name in brackets. Dashes stand where no title could be read.
    QCOMPARE(box->item(0)->text(),
             QString("0001*My Song (%1)").arg(QString::fromStdString(titled)));
    QCOMPARE(box->item(1)->text(), QString("0002  --------  (/gone/b.mid)"));
    QCOMPARE(box->currentRow(), 0);
    // Kept to show that a refresh changes the text of the items and does not make new ones.
    QListWidgetItem* third = box->item(2);
    // One step back from the first entry goes round to the last.
    list.move_current(-1);
    windows_->refresh_list();
    QCOMPARE(box->currentRow(), 2);
    QCOMPARE(box->item(2)->text(), QString("0003* --------  (/gone/c.mid)"));
    QVERIFY(box->item(0)->text().startsWith("0001 My Song"));
    QCOMPARE(box->item(2), third);  // lines are rewritten in place

    // A window on its own with its own handler, so the keys can be watched without a playlist or
    // player acting on them.
    ListWindow lone;
    std::vector<size_t> played;
    lone.set_play_line([&](size_t row) { played.push_back(row); });
    lone.refresh(list.entries(), 1);
    lone.list_box()->setCurrentRow(1);
    QTest::keyClick(lone.list_box(), Qt::Key_Return);
    QTest::keyClick(lone.list_box(), Qt::Key_Down);
    // Return was pressed on row 1 and Enter on row 2; both hand over the row counted from 0, not
    // the number shown in the line.
    QTest::keyClick(lone.list_box(), Qt::Key_Enter);
    QCOMPARE(played, std::vector<size_t>({1, 2}));
  }

  void openingFilesKeepsWhatPlays() {
    Playlist& list = gui_interface().playlist();
    const std::filesystem::path songs = fixture_->dir / "songs";
    std::filesystem::create_directories(songs / "deeper");
    std::filesystem::create_directories(songs / ".hidden");
    std::filesystem::create_directories(fixture_->dir / "empty");
    // Neither sorted nor all wanted: the names must come out in order, those in deeper/ after the
    // folder's own, and without the dot file or anything inside the dot folder.
    for (const char* name : {"b.mid", "a.mid", ".secret.mid", "deeper/c.mid", ".hidden/d.mid"})
      touch(songs / name);

    // With nothing current the first added becomes current.
    QVERIFY(windows_->open_names({"/gone/first.mid", "/gone/second.mid"}));
    // current_index() counts from 1; 0 means that no entry is current.
    QCOMPARE(list.current_index(), size_t{1});
    list.move_current(1);
    // Something is current this time, so the added songs go to the end and entry 2 stays current.
    QVERIFY(windows_->open_names({songs.string()}));
    QCOMPARE(list.current_index(), size_t{2});
    std::vector<std::string> names;
    for (const PlaylistEntry& e : list.entries()) names.push_back(e.file_name);
    QCOMPARE(names, std::vector<std::string>(
                        {"/gone/first.mid", "/gone/second.mid", (songs / "a.mid").string(),
                         (songs / "b.mid").string(), (songs / "deeper/c.mid").string()}));
    // A directory without songs adds nothing and changes nothing.
    QVERIFY(!windows_->open_names({(fixture_->dir / "empty").string()}));
    QCOMPARE(list.count(), size_t{5});
    QCOMPARE(list.current_index(), size_t{2});
  }

  void droppedNamesBecomeCurrentAndTheDebugWindowListsThem() {
    Playlist& list = gui_interface().playlist();
    windows_->open_names({"/x/one.mid"});
    windows_->debug_window().text_area()->clear_text();
    QVERIFY(windows_->add_dropped({"/x/two.mid", "/x/three.mid"}));
    QCOMPARE(list.current_index(), size_t{2});
    QCOMPARE(lines_of(windows_->debug_window().text_area()),
             QStringList({"+/x/one.mid", "*/x/two.mid", "/x/three.mid"}));
    // Names that expand to nothing leave no current entry.
    QVERIFY(!windows_->add_dropped({(fixture_->dir).string()}));
    QCOMPARE(list.current_index(), size_t{0});
    QCOMPARE(list.count(), size_t{3});
    // A list longer than one append still gives one whole line per entry.
    std::vector<std::string> many;
    QStringList expected{"+/x/one.mid", "/x/two.mid", "/x/three.mid"};
    for (int i = 0; i < 40; ++i) {
      many.push_back("/a/rather/long/folder/of/songs/number/" + std::to_string(i) + ".mid");
      expected.push_back((i == 0 ? "*" : "") + QString::fromStdString(many.back()));
    }
    windows_->debug_window().text_area()->clear_text();
    QVERIFY(windows_->add_dropped(many));
    QCOMPARE(lines_of(windows_->debug_window().text_area()), expected);
    windows_->debug_window().valid_box()->setChecked(false);
    windows_->debug_window().text_area()->clear_text();
    windows_->add_dropped({"/x/four.mid"});
    QCOMPARE(windows_->debug_window().text_area()->contents(), QString());
  }

  void theOpenDialogFiltersSongsArchivesAndAll() {
    std::unique_ptr<QFileDialog> dialog =
        make_open_file_dialog(nullptr, QString::fromStdString(fixture_->dir));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->directory().absolutePath(), QString::fromStdString(fixture_->dir.string()));
    QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().front());
    for (const char* name :
         {"a.mid", "B.SMF", "c.rcp", "d.R36", "e.g18", "f.g36", "g.zip", "h.lzh", "i.gz", "j.txt"})
      touch(fixture_->dir / name);
    // The patterns of each filter, as the dialog matches them.
    QStringList shown;
    static const QRegularExpression patterns(R"(\((.*)\))");
    for (const QString& filter : dialog->nameFilters()) {
      // A filter reads like "name (*.a *.b)". What is between the brackets is split at the spaces
      // and run over the dialog's directory, which gives one comma-joined string for each filter.
      const QStringList globs = patterns.match(filter).captured(1).split(' ');
      // QDir compares names without regard to case unless told otherwise, so B.SMF and d.R36 are
      // found too.
      QStringList files = dialog->directory().entryList(globs, QDir::Files);
      // Not one of the files made above; where it is present, the last filter would list it.
      files.removeAll("out.raw");
      shown << files.join(',');
    }
    QCOMPARE(shown, QStringList({"a.mid,B.SMF,c.rcp,d.R36,e.g18,f.g36", "g.zip,h.lzh,i.gz",
                                 "a.mid,B.SMF,c.rcp,d.R36,e.g18,f.g36,g.zip,h.lzh,i.gz,j.txt"}));
    QVERIFY(dialog->nameFilters()[0].startsWith("midi file"));
    QVERIFY(dialog->nameFilters()[1].startsWith("archive file"));
    QVERIFY(dialog->nameFilters()[2].startsWith("all files"));
  }

  void theConsoleShowsTheWrdScreen() {
    TextScreen screen;
    screen.set_attribute(0x1C);  // bright red on blue
    screen.write("Hi");
    screen.set_attribute(0x0407);  // underlined
    screen.write("\x93\xfa\x96\x7b\x1b");
    screen.set_cursor(1, 3);
    ConsoleWindow& console = windows_->console_window();
    WrdScreenView* view = console.screen_view();
    console.resize(300, 200);
    console.show();
    QVERIFY(view->isHidden());
    // Off: nothing is shown.
    console.valid_box()->setChecked(false);
    windows_->wrd_screen(screen);
    QVERIFY(view->isHidden());
    console.valid_box()->setChecked(true);
    windows_->wrd_screen(screen);
    QVERIFY(view->isVisible());
    QCOMPARE(view->row_text(1), QString::fromUtf8("Hi\xe6\x97\xa5\xe6\x9c\xac\xe2\x86\x90"));
    QCOMPARE(view->row_text(2), QString());
    // The window made room for the whole screen.
    QApplication::processEvents();
    QCOMPARE(view->size(), view->sizeHint());
    QVERIFY(console.width() >= view->sizeHint().width());
    QVERIFY(view->sizeHint().width() > 80 * 4 && view->sizeHint().height() > 25 * 6);

    // The cells' colours: the first cell's background is blue with red ink
    // on it; the cursor's bar sits in the first column of row 3. Which pixels
    // the glyph covers, and how much, depends on the machine's font, so the
    // cell is checked for what it must show whatever the font: its corners
    // blue, every pixel a blend of the blue and the red (an antialiased
    // edge), and ink at least half strength somewhere.
    const QImage image = view->grab().toImage();
    const QSize cell((view->width() - 8) / 80, (view->height() - 8) / 25);
    const QColor blue = console_colour(1);
    const QColor red = console_colour(12);
    QCOMPARE(image.pixelColor(4, 4), blue);
    QCOMPARE(image.pixelColor(4 + cell.width() - 1, 4 + cell.height() - 1), blue);
    int inked = 0;
    int worst_off = 0;
    for (int y = 4; y < 4 + cell.height(); ++y) {
      for (int x = 4; x < 4 + cell.width(); ++x) {
        const Blend blend = blend_of(image.pixelColor(x, y), blue, red);
        worst_off = std::max(worst_off, blend.off);
        if (blend.share >= 0.5) ++inked;
      }
    }
    QVERIFY2(worst_off <= 6, qPrintable(QString("a pixel %1 off the blend").arg(worst_off)));
    QVERIFY(inked > 0);
    QVERIFY(inked < cell.width() * cell.height() / 2);
    QCOMPARE(QColor(image.pixel(4 + cell.width() / 2, 4 + cell.height() * 3 - 1)),
             console_colour(7));
    QCOMPARE(QColor(image.pixel(4 + cell.width() / 2, 4 + cell.height() * 4 - 1)),
             console_colour(0));
  }

  void theMailboxKeepsTheNewestScreenAndAddsTheBells() {
    ScreenMailbox box;
    QVERIFY(!box.take());
    TextScreen screen;
    // put() answers true when the box was empty and false when it replaced a waiting screen; after
    // a take() it is true again.
    QVERIFY(box.put(screen, 1));
    for (int i = 0; i < 1000; ++i) {
      screen.write("x");
      QVERIFY(!box.put(screen, 1));
    }
    std::optional<ScreenMailbox::Letter> letter = box.take();
    QVERIFY(letter);
    // One bell from the first put and 1000 from the loop: the screens replace each other, the
    // bells add up.
    QCOMPARE(letter->bells, 1001);
    // Twelve rows of 80 take 960 of the characters, and the other 40 reach into row 13.
    QCOMPARE(letter->screen.cell(1, 13).byte, uint8_t('x'));  // 1000 cells on: row 13
    QVERIFY(!box.take());
    QVERIFY(box.put(screen, 0));
  }

  void theLineMailboxKeepsTheNewestLinesWithinItsLimit() {
    LineMailbox box(20);
    QVERIFY(box.take().empty());
    QVERIFY(box.put("one"));
    QVERIFY(!box.put("two"));
    QVERIFY(!box.put("three"));
    QCOMPARE(box.take(), std::vector<std::string>({"one", "two", "three"}));
    // Still in the box when the next three arrive. With its line end it makes 2 + 12 + 9 = 23, and
    // dropping it leaves 21, still over 20, so "first line!" goes as well; the last two make 18
    // and fit.
    QVERIFY(box.put("a"));
    // Each line counts with its line end: 12 + 9 + 9 characters are more
    // than 20, so the oldest goes.
    for (const char* line : {"first line!", "2nd line", "3rd line"}) box.put(line);
    QCOMPARE(box.take(), std::vector<std::string>({"2nd line", "3rd line"}));
    // A line longer than the limit still comes through, alone.
    box.put("short");
    box.put(std::string(50, 'x'));
    QCOMPARE(box.take(), std::vector<std::string>({std::string(50, 'x')}));
  }

  void theBoxesHaveTheirTitlesAndOneButton() {
    // Both makers have the same signature, so one loop can call them through a function pointer.
    for (auto make : {make_about_box, make_version_box}) {
      std::unique_ptr<QMessageBox> box = make(nullptr);
      QCOMPARE(box->standardButtons(), QMessageBox::Ok);
      QVERIFY(box->text().contains(QString::fromLatin1(ondalyre_version)));
    }
    QCOMPARE(make_about_box(nullptr)->windowTitle(), QString("Ondalyre"));
    QCOMPARE(make_version_box(nullptr)->windowTitle(), QString("Version"));
    QVERIFY(make_version_box(nullptr)->informativeText().contains(gui_release_tag));
  }

 private:
  // Declared in the order they are built. Members are destroyed in reverse, so the view still goes
  // before the windows, and these before the main widget, should cleanup() not have run.
  std::unique_ptr<GuiFixture> fixture_;
  std::unique_ptr<QWidget> main_;
  std::unique_ptr<SubWindows> windows_;
  std::unique_ptr<DirectView> view_;
};

}  // namespace

// The class is local to this file, so the runner gets it as a plain QObject. The .moc include at
// the end belongs to it, as its Q_OBJECT is in a source file and not in a header.
std::unique_ptr<QObject> make_sub_window_test() { return std::make_unique<SubWindowTest>(); }

}  // namespace ondalyre::test

#include "sub_window_test.moc"
