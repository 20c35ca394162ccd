// The playlist: adding names, stepping with wrap-around and the remembered
// direction, selecting, and the limits of a stored name.

#include <QTest>

#include "gui/playlist.h"
#include "gui_tests.h"

namespace ondalyre::test {
namespace {

// Exercises Playlist alone, on local lists with no player or interface behind them. Two numberings
// meet here: add_names() and select_index() use positions from 0, while current_index() counts
// from 1 and gives 0 for an empty list. The names belong to no real songs, as the list stores
// entries without needing to read them.
class PlaylistTest : public QObject {
  Q_OBJECT
 private slots:
  void addNamesMakesTheFirstAddedCurrent() {
    Playlist list;
    QCOMPARE(list.add_names({}), std::optional<size_t>());
    QCOMPARE(list.current_index(), size_t{0});
    list.add_names({"/none/a.mid", "/none/b.mid"});
    // The result is the position of the first name added: c.mid is at 2, which current_index()
    // reports as 3.
    QCOMPARE(list.add_names({"/none/c.mid", "/none/d.mid"}), std::optional<size_t>(2));
    QCOMPARE(list.current_index(), size_t{3});
    QCOMPARE(list.count(), size_t{4});
    QCOMPARE(list.current()->file_name, std::string("/none/c.mid"));
    QCOMPARE(list.current()->title, std::string());  // unreadable: no title
  }

  void stepsWrapAndRememberTheirDirection() {
    Playlist list;
    list.add_names({"0", "1", "2"});
    list.move_current(-1);
    QCOMPARE(list.current_index(), size_t{3});  // before the first: the last
    QCOMPARE(list.last_direction(), -1);
    // A step of 0 repeats the last direction, here -1, and so goes from 3 to 2.
    list.move_current(0);  // the last used direction
    QCOMPARE(list.current_index(), size_t{2});
    list.move_current(1);
    list.move_current(1);
    QCOMPARE(list.current_index(), size_t{1});  // past the last: the first
    QVERIFY(list.can_step(1));
    QCOMPARE(list.last_direction(), 1);
  }

  void oneEntryNeverStepsAway() {
    Playlist list;
    list.add_names({"only"});
    QVERIFY(!list.can_step(1));
    QVERIFY(!list.can_step(-1));
    list.move_current(1);
    QCOMPARE(list.current_index(), size_t{1});
    Playlist empty;
    QVERIFY(!empty.can_step(1));
    // Stepping in an empty list does nothing, and the index stays 0.
    empty.move_current(1);
    QCOMPARE(empty.current_index(), size_t{0});
  }

  void selectIndexIgnoresPositionsPastTheEnd() {
    Playlist list;
    list.add_names({"a", "b"});
    list.select_index(1);
    QCOMPARE(list.current_index(), size_t{2});
    // With two entries the last valid position is 1, so 2 leaves the selection alone.
    list.select_index(2);
    QCOMPARE(list.current_index(), size_t{2});
  }

  void longNamesAreCut() {
    Playlist list;
    list.add_entry(std::string(600, 'x'));
    QCOMPARE(list.current()->file_name.size(), PLAYLIST_NAME_MAX);
  }
};

}  // namespace

std::unique_ptr<QObject> make_playlist_test() { return std::make_unique<PlaylistTest>(); }

}  // namespace ondalyre::test

#include "playlist_test.moc"
