// The media-player interface driven from outside over the session bus with
// dbus-send, as a desktop's media keys do: Play, Pause, PlayPause, Next,
// Seek and Stop reach the player, and PlaybackStatus, Metadata and Position
// read back follow the song, and song names become absolute file URLs.

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <fstream>

#include "gui/mpris_service.h"
#include "gui/play_state.h"
#include "gui_fixture.h"
#include "gui_tests.h"

namespace ondalyre::test {
namespace {

// The test thread runs the Qt event loop that answers the bus, a second thread runs the player
// loop, and each call or property read starts a dbus-send process whose printed reply is searched
// as text. Playback changes come from the other thread, so they are polled for with a timeout. The
// service has to exist before the first send(), and the player loop is joined before the view and
// the service go away.
constexpr qlonglong kSecond = 1000000;  // microseconds

class MprisTest : public QObject {
  Q_OBJECT

  // dbus-send's reply, run while the event loop serves the bus.
  QString send(const QStringList& args) {
    QProcess process;
    process.start("dbus-send",
                  QStringList{"--session", "--print-reply", "--dest=" + service_->service_name(),
                              "/org/mpris/MediaPlayer2"} +
                      args);
    // The service answers from this thread's event loop, so a blocking waitForFinished() here
    // would leave dbus-send waiting for a reply that cannot come. qWaitFor() keeps handling
    // events; after 10 s the process is killed and the text returned matches no expected reply.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
      process.kill();
      process.waitForFinished();
      return "timed out";
    }
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  }
  QString call(const QString& method, const QStringList& args = {}) {
    return send(QStringList{"org.mpris.MediaPlayer2.Player." + method} + args);
  }
  QString property(const QString& name) {
    return send({"org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                 "string:" + name});
  }
  bool status_becomes(const QString& status) {
    // The quotes make the whole value match. Each poll runs a fresh dbus-send, so a slow call can
    // stretch the wait past 10 s.
    return QTest::qWaitFor([&] { return property("PlaybackStatus").contains('"' + status + '"'); },
                           10000);
  }
  static Player& player() { return gui_interface().player(); }

 private slots:
  void initTestCase() {
    // A skip in initTestCase() skips the whole class, so a machine without a bus or dbus-send
    // reports no failure.
    if (!QDBusConnection::sessionBus().isConnected())
      QSKIP("no session bus (run the test under dbus-run-session)");
    if (QStandardPaths::findExecutable("dbus-send").isEmpty()) QSKIP("dbus-send is not installed");
  }

  void songUrlsAreAbsoluteFileUrls() {
    GuiFixture f;
    const QString dir = QString::fromStdString(f.dir.string());
    std::ofstream((f.dir / "box.zip").string()) << "PK";
    const QString here = QDir::currentPath();
    QCOMPARE(song_url("relative song.mid"), "file://" + here + "/relative%20song.mid");
    QCOMPARE(song_url((f.dir / "a#b.mid").string()), "file://" + dir + "/a%23b.mid");
    // The `#` inside a plain file name is escaped, but after the box.zip written above it stays
    // bare, as the separator between archive and member.
    QCOMPARE(song_url((f.dir / "box.zip#songs/one.mid").string()),
             "file://" + dir + "/box.zip#songs/one.mid");
  }

  void theBusDrivesThePlayerAndReadsTheSongBack() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    const std::string first = f.write_long_song("first.mid");
    const std::string second = f.write_long_song("second.mid");
    gui_interface().playlist().add_names({first, second});
    service_ = std::make_unique<MprisService>(gui_interface());
    QVERIFY(service_->start());
    RecordingView view;
    gui_interface().set_view(&view);
    std::thread loop([] { gui_interface().player().player_loop(false); });
    gui_interface().playlist().select_first();

    QVERIFY(property("PlaybackStatus").contains("\"Stopped\""));
    // The volume set while nothing plays is the next song's.
    send({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
          "string:Volume", "variant:double:0.9"});
    // Volume is a fraction on the bus and a percentage in the settings: 0.9 becomes 90.
    QCOMPARE(settings().amplification, 90);
    QVERIFY(property("Volume").contains("0.9"));
    call("Play");
    QVERIFY(status_becomes("Playing"));
    QVERIFY(QTest::qWaitFor([&] { return property("Metadata").contains("mpris:length"); }, 10000));
    const QString meta = property("Metadata");
    QVERIFY2(meta.contains("file://" + QString::fromStdString(first)), qPrintable(meta));
    QVERIFY(meta.contains("/org/ondalyre/track/1"));

    call("Pause");
    QVERIFY(status_becomes("Paused"));
    QVERIFY(player().paused());
    call("PlayPause");
    QVERIFY(status_becomes("Playing"));
    // A jump queued behind the resume would give way to it in the ring.
    QVERIFY(QTest::qWaitFor([] { return gui_interface().ring().count() == 0; }, 10000));

    // The long song lasts hours; a seek far ahead shows in the position.
    call("Seek", {"int64:" + QString::number(10000 * kSecond)});
    // Seek is relative and in microseconds; the panel counts centiseconds, so 10000 s shows as at
    // least 1000000.
    QVERIFY(QTest::qWaitFor(
        [&] { return gui_interface().panel().snapshot().current_time.centiseconds >= 10000 * 100; },
        10000));
    // dbus-send prints the value as `int64 N`. Without a match the capture is empty, toLongLong()
    // gives 0 and the check below fails.
    static const QRegularExpression number(R"(int64 (\d+))");
    const qlonglong position = number.match(property("Position")).captured(1).toLongLong();
    QVERIFY2(position >= 10000 * kSecond, qPrintable(QString::number(position)));

    call("Next");
    QVERIFY(QTest::qWaitFor(
        [&] { return property("Metadata").contains(QString::fromStdString(second)); }, 10000));
    QVERIFY(status_becomes("Playing"));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return std::filesystem::path(gui_interface().panel().snapshot().file_name).filename() ==
                 "second.mid";
        },
        10000));

    call("Stop");
    QVERIFY(status_becomes("Stopped"));
    // The loop thread may use the view until it ends, so the join comes before the local view is
    // detached.
    player().request_quit();
    loop.join();
    gui_interface().set_view(nullptr);
    service_.reset();
  }

 private:
  // Null except during the bus test; send() dereferences it for the destination name.
  std::unique_ptr<MprisService> service_;
};

}  // namespace

std::unique_ptr<QObject> make_mpris_test() { return std::make_unique<MprisTest>(); }

}  // namespace ondalyre::test

#include "mpris_test.moc"
