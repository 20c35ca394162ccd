// The GUI's start-up: the INI step after the options and the configuration
// file (a setting in the INI file wins over the configuration file, the
// command line over both for its run without being written back; the
// configuration file wins over the command line), the configuration file the
// INI names, the PLAYER keys in the windows built before the start thread,
// the output chosen on the command line, the banks named before the songs,
// the built-in polyphony, and quitting while a song plays.

#include <QTest>

#include <fstream>

#include "gui/gui_startup.h"
#include "gui/ini_file.h"
#include "gui/main_window.h"
#include "gui/play_state.h"
#include "gui_fixture.h"
#include "gui_tests.h"
#include "instruments/soundfont.h"
#include "output/control_codes.h"
#include "support/argv_words.h"
#include "support/sf2_banks.h"
#include "support/sf2_writer.h"

namespace ondalyre::test {
namespace {

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the start thread's body until the player loop is idle (or plays),
// then quits it.
class StartThread {
 public:
  explicit StartThread(std::vector<std::string> words) : words_(std::move(words)) {
    thread_ = std::thread([this] { status_ = run_gui_startup(words_.argc(), words_.argv.data()); });
  }
  ~StartThread() { quit(); }
  void quit() {
    if (!thread_.joinable()) return;
    gui_interface().player().request_quit();
    thread_.join();
  }

 private:
  Words words_;
  std::thread thread_;
  int status_ = 0;
};

class StartupTest : public QObject {
  Q_OBJECT

  struct Home {
    explicit Home(const std::filesystem::path& dir) {
      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
      std::filesystem::create_directories(dir / "ondalyre");
      ini = (dir / "ondalyre" / "ondagui.ini").string();
      cfg = (dir / "test.cfg").string();
    }
    ~Home() { unsetenv("XDG_CONFIG_HOME"); }
    std::string ini, cfg;
  };

  // Start-up with `words`, the INI text and the configuration text. Quitting
  // is asked for at once: start-up runs to its end, then the loop returns.
  static void start_up(GuiFixture& f, Home& home, std::vector<std::string> words,
                       const std::string& ini_text, const std::string& cfg_text) {
    write_text(home.cfg, cfg_text);
    write_text(home.ini, "[PLAYER]\nConfigFile=" + home.cfg + "\n" + ini_text);
    load_early_settings();
    words.insert(words.begin(), "ondagui");
    StartThread start(words);
    start.quit();
    (void)f;
  }

 private slots:
  void settingsEndWithTheLastSource_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("cfg");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QList<int>>("in_effect");  // amplification, voices
    QTest::addColumn<QList<int>>("in_file");    // -1: not in the file
    QTest::newRow("defaults") << QStringList{} << ""
                              << "" << QList<int>{70, 256} << QList<int>{70, 256};
    // The command line holds for its run; the file keeps what it had.
    QTest::newRow("command line") << QStringList{"-A", "90", "-p", "64"} << ""
                                  << "" << QList<int>{90, 64} << QList<int>{70, 256};
    QTest::newRow("the command line over the file") << QStringList{"-A", "100", "-p", "128"} << ""
                                                    << "[ONDALYRE]\namplification=120\nvoices=64\n"
                                                    << QList<int>{100, 128} << QList<int>{120, 64};
    QTest::newRow("the file for what the command line leaves")
        << QStringList{"-p", "128"} << ""
        << "[ONDALYRE]\namplification=120\nvoices=64\n"
        << QList<int>{120, 128} << QList<int>{120, 64};
    QTest::newRow("configuration over the command line")
        << QStringList{"-p", "64"} << "opt -p 48\n"
        << "" << QList<int>{70, 48} << QList<int>{70, 256};
    QTest::newRow("the file over the configuration") << QStringList{} << "opt -p 48\n"
                                                     << "[ONDALYRE]\nvoices=100\n"
                                                     << QList<int>{70, 100} << QList<int>{70, 100};
    QTest::newRow("an invalid value leaves the option")
        << QStringList{"-A", "90"} << ""
        << "[ONDALYRE]\namplification=INVALID PARAMETER\n"
        << QList<int>{90, 256} << QList<int>{70, 256};
  }
  void settingsEndWithTheLastSource() {
    QFETCH(QStringList, words);
    QFETCH(QString, cfg);
    QFETCH(QString, ini);
    QFETCH(QList<int>, in_effect);
    QFETCH(QList<int>, in_file);
    GuiFixture f;
    Home home(f.dir);
    std::vector<std::string> w;
    for (const QString& word : words) w.push_back(word.toStdString());
    start_up(f, home, w, ini.toStdString(), cfg.toStdString());
    QCOMPARE((QList<int>{settings().amplification, settings().voices}), in_effect);
    // The panel and the volume bar show what the run uses.
    QCOMPARE(
        (QList<int>{current_player_settings().amplification, current_player_settings().voices}),
        in_effect);
    IniFile file;
    std::string error;
    QVERIFY(file.load(home.ini, &error));
    QCOMPARE((QList<int>{std::stoi(file.get("ONDALYRE", "amplification").value()),
                         std::stoi(file.get("ONDALYRE", "voices").value())}),
             in_file);
    QCOMPARE(file.get("PLAYER", "ConfigFile").value(), home.cfg);
  }

  void theCommandLineHoldsFromTheSecondRunOn() {
    GuiFixture f;
    Home home(f.dir);
    start_up(f, home, {}, "", "");  // the first run writes every key
    IniFile file;
    std::string error;
    QVERIFY(file.load(home.ini, &error));
    const std::string first = file.text();
    QVERIFY(file.get("ONDALYRE", "ctl_trace_playing").has_value());
    f.reset_process();
    write_text(home.cfg, "");
    load_early_settings();
    StartThread({"ondagui", "-p", "128", "-A", "100", "-iwt"}).quit();
    QCOMPARE(current_player_settings().voices, 128);
    QCOMPARE(current_player_settings().amplification, 100);
    QCOMPARE(gui_interface().trace_playing, 1);  // the level meter
    QVERIFY(file.load(home.ini, &error));
    QCOMPARE(file.text(), first);
  }

  void thePlayerKeysReachTheWindows() {
    GuiFixture f;
    Home home(f.dir);
    write_text(home.cfg, "");
    write_text(home.ini, "[PLAYER]\nConfigFile=" + home.cfg +
                             "\nPlayerFont=Panel Face\nSubWindowMax=4\nDebugWndFlag=0\n"
                             "ConsoleWndFlag=0\n");
    // The program's order: the early read, the windows, then the start thread.
    load_early_settings();
    MainWindow window(gui_interface());
    StartThread start({"ondagui"});
    start.quit();
    for (PanelPainter::Item item : {PanelPainter::TITLE, PanelPainter::FILE_LINE,
                                    PanelPainter::TIME_LABEL, PanelPainter::TIME_VALUE})
      QCOMPARE(window.panel()->painter().font_of(item).family(), QString("Panel Face"));
    SubWindows& windows = window.sub_windows();
    QCOMPARE(windows.rule().limit(), 4);
    QVERIFY(!windows.debug_window().valid());
    QVERIFY(!windows.console_window().valid());
  }

  void theCommandLineChoosesTheOutput() {
    GuiFixture f;
    Home home(f.dir);
    const std::string wav = (f.dir / "out.wav").string();
    start_up(f, home, {"-Ow", "-o", wav, "-s", "32000"},
             "[ONDALYRE]\nplay_mode_id_character=d\nOutputName=elsewhere\noutput_rate=11025\n", "");
    QCOMPARE(selected_play_mode()->id_character, int('w'));
    QCOMPARE(selected_play_mode()->output_name, wav);
    QCOMPARE(selected_play_mode()->rate, 32000);
    // The file keeps its own output for the runs without output options.
    IniFile file;
    std::string error;
    QVERIFY(file.load(home.ini, &error));
    QCOMPARE(file.get("ONDALYRE", "play_mode_id_character").value(), std::string("d"));
    QCOMPARE(file.get("ONDALYRE", "OutputName").value(), std::string("elsewhere"));
    QCOMPARE(file.get("ONDALYRE", "output_rate").value(), std::string("11025"));
  }

  void withoutOutputOptionsTheFileChooses() {
    GuiFixture f;
    Home home(f.dir);
    start_up(f, home, {}, "[ONDALYRE]\nplay_mode_id_character=u\noutput_rate=11025\n", "");
    QCOMPARE(selected_play_mode()->id_character, int('u'));
    QCOMPARE(selected_play_mode()->rate, 11025);
  }

  void banksBeforeTheSongsAreTheRunsSoundFonts() {
    GuiFixture f;
    Home home(f.dir);
    const std::string bank = (f.dir / "bank.sf2").string();
    QVERIFY(write_sf2_file(bank, single_layer_bank(Sf2Zone(), sine_wave(100, 1, 20000))));
    const std::string song = f.write_song("song.mid", 1);
    start_up(f, home, {bank, song}, "", "");
    Playlist& list = gui_interface().playlist();
    QCOMPARE(list.count(), size_t{1});
    QCOMPARE(list.entries().front().file_name, song);
    QVERIFY(soundfont_before_patch(false, 0, 0) != nullptr);
  }

  void quitWhilePlayingReturnsWithinASecond() {
    GuiFixture f;
    Home home(f.dir);
    QVERIFY(f.install_sine());
    const std::string song = f.write_long_song("long.mid");
    // An empty configuration: the sine is the only instrument, and no bank
    // need be built.
    write_text(home.cfg, "");
    write_text(home.ini, "[PLAYER]\nConfigFile=" + home.cfg + "\n");
    load_early_settings();
    StartThread start({"ondagui", "-Or", "-o", "/dev/null", song});
    QVERIFY(wait_for([] { return gui_interface().player().play_state() == PLAY_PLAYING; }));
    gui_interface().player().stop_player(CTL_STOP);
    const auto began = std::chrono::steady_clock::now();
    start.quit();
    const auto took = std::chrono::steady_clock::now() - began;
    QVERIFY2(took < std::chrono::seconds(1),
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())
                 .c_str());
    QVERIFY(gui_interface().player().idle_slots());
    QCOMPARE(gui_interface().opened, 0);  // start-up closed the interface
    IniFile file;
    std::string error;
    QVERIFY(file.load(home.ini, &error));
    QVERIFY(file.get("PLAYER", "SubWindowMax").has_value());
    QVERIFY(file.get("ONDALYRE", "ns_tap3").has_value());
  }
};

}  // namespace

std::unique_ptr<QObject> make_startup_test() { return std::make_unique<StartupTest>(); }

}  // namespace ondalyre::test

#include "startup_test.moc"
