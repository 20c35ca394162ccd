// The INI file: the private-profile rules of the reader and writer, the
// round trip of both sections, the value encodings and limits, and bad
// files: missing, read-only, truncated, binary, and a disk that fills up.

#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "gui/ini_file.h"
#include "gui_fixture.h"
#include "gui_tests.h"

namespace ondalyre::test {
namespace {

// Reads the whole file as bytes; binary mode leaves zero bytes and line ends as they are. A file
// that cannot be opened gives an empty string rather than an error, so a check that finds some
// text also proves that the file is there.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text is flushed before the next line of a test reads it. The folder must exist already;
// ConfigHome makes the one that home.path needs.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Points the settings file at `dir` for the test.
struct ConfigHome {
  // The old value is copied before setenv() runs, because setenv() may invalidate the pointer from
  // getenv(). The folder is made here so that a test can write home.path at once, and
  // reset_ini_settings() comes last, when the variable already names the new place.
  explicit ConfigHome(const std::filesystem::path& dir) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) saved = old;
    had = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    path = (dir / "ondalyre" / "ondagui.ini").string();
    std::filesystem::create_directories(dir / "ondalyre");
    reset_ini_settings();
  }
  // An unset variable and one set to an empty string both leave `saved` empty. `had` tells them
  // apart, so that the variable is removed again only if it was not there before.
  ~ConfigHome() {
    if (had)
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  // `path` has to stay the same path that the settings code forms from XDG_CONFIG_HOME, or the
  // tests would write and check a file that the code under test never touches.
  std::string path, saved;
  bool had = false;
};

// Looks for a part of a line, so the tests need not know the rest of the message.
bool has_message(RecordingView& view, const std::string& part) {
  for (const std::string& line : view.console_lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. As the class is declared in a .cpp file, its moc output has to be
// included at the end of that file.
class IniTest : public QObject {
  Q_OBJECT
 private slots:
  void profileRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // "<absent>" for none
    // Stands for a key that get() does not find. It keeps that case apart from a key with an empty
    // value, which the "empty value" row expects as "".
    const QString a = "<absent>";
    QTest::newRow("plain") << "[S]\nk=v\n"
                           << "S"
                           << "k"
                           << "v";
    QTest::newRow("any case") << "[sEcT]\nKeY=1\n"
                              << "Sect"
                              << "key"
                              << "1";
    // Blanks go around the section name, the key and the value, and so does the "\r" of a DOS line
    // end. The blank inside "a b" stays.
    QTest::newRow("blanks dropped") << "  [ S ]  \n  k  =  a b  \r\n"
                                    << "S"
                                    << "k"
                                    << "a b";
    QTest::newRow("quotes dropped") << "[S]\nk=\"x y\"\n"
                                    << "S"
                                    << "k"
                                    << "x y";
    QTest::newRow("first key counts") << "[S]\nk=1\nk=2\n"
                                      << "S"
                                      << "k"
                                      << "1";
    QTest::newRow("first section counts") << "[S]\nk=1\n[S]\nk=2\n"
                                          << "S"
                                          << "k"
                                          << "1";
    // The key exists, but in [T]. The search must not run on into another section, even when the
    // right one is there and lacks the key.
    QTest::newRow("other section") << "[T]\nk=1\n[S]\nj=2\n"
                                   << "S"
                                   << "k" << a;
    // This text as a value makes the key count as absent, so a reader falls back as if the line
    // were not there. appliedValues() checks the same with capital letters.
    QTest::newRow("invalid parameter") << "[S]\nk=Invalid Parameter\n"
                                       << "S"
                                       << "k" << a;
    QTest::newRow("comment") << "[S]\n;k=1\n"
                             << "S"
                             << "k" << a;
    QTest::newRow("empty value") << "[S]\nk=\n"
                                 << "S"
                                 << "k"
                                 << "";
    // The last line has no newline, as when a file was cut short; what is there still counts.
    QTest::newRow("truncated last line") << "[S]\nk=12"
                                         << "S"
                                         << "k"
                                         << "12";
    QTest::newRow("no section") << "k=1\n"
                                << "S"
                                << "k" << a;
  }
  void profileRules() {
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    IniFile ini;
    ini.parse(text.toStdString());
    std::optional<std::string> got = ini.get(section.toStdString(), key.toStdString());
    // Both outcomes become a QString, so one comparison covers a found value and a missing key,
    // and a failure prints the two texts.
    QCOMPARE(got ? QString::fromStdString(*got) : QString("<absent>"), value);
  }

  void writingKeepsOtherLines() {
    IniFile ini;
    // The comment, the blank line and section [B] are there to show that set() leaves them where
    // they were.
    ini.parse("; mine\n[A]\nx=1\n\n[B]\ny=2\n");
    ini.set("a", "X", "5");     // replaced in place
    ini.set("A", "z", "6");     // appended to its section
    ini.set("C", "w", "7\nq");  // a new section; the value stays one line
    // Names match in any case, and the replaced line takes the caller's spelling, so "x=1" becomes
    // "X=5". The new key "z" goes above the blank line that ends [A], not below it. The new
    // section is set off by a blank line, and "7\nq" is cut at the line break, as "q" would
    // otherwise become a line of its own.
    QCOMPARE(QString::fromStdString(ini.text()),
             QString("; mine\n[A]\nX=5\nz=6\n\n[B]\ny=2\n\n[C]\nw=7\n"));
  }

  void roundTripOfBothSections() {
    GuiFixture f;
    ConfigHome home(f.dir);
    GuiSettings gui;
    // The values are picked for what could get lost on the way: a path, a semicolon, a blank, the
    // last index of an array, negative numbers, and letters stored as characters.
    gui.SubWindowMax = 7;
    gui.ConfigFile = "/some/where/ondalyre.cfg";
    gui.PlayerFont = "Serif";
    gui.DocFileExt = "doc;txt";
    PlayerSettings player;
    player.play_mode_id_character = 'w';
    player.OutputName = "/tmp/out file.wav";
    player.default_program[31] = 17;
    player.drumchannels = static_cast<int>(0x80000200u);  // bit 31 survives as a negative
    player.opt_default_mid_str = "gs";
    player.wrdt_id = '-';
    player.ns_tap = {1, -2, 3, -4};
    player.opt_chorus_control2[5] = 9;
    QVERIFY(write_settings_file(gui, player));
    // The raw text is checked as well, because an encoding mistake made in both the writer and the
    // reader would cancel out in the round trip. The string is stored two characters to a number,
    // low byte first: "gs" is 0x67 and 0x73, so 0x73 * 256 + 0x67 = 29543. The unused numbers up
    // to index 63 are written as 0.
    const std::string text = read_text(home.path);
    QVERIFY(text.find("opt_default_mid_str0=29543\n") != std::string::npos);
    QVERIFY(text.find("opt_default_mid_str63=0\n") != std::string::npos);
    QVERIFY(text.find("ctl_id_character=\n") != std::string::npos);  // 0: empty

    GuiSettings gui2;
    PlayerSettings player2;
    // Differs from the 7 that was saved, so the check below passes only if the file was really
    // read.
    gui2.SubWindowMax = 1;
    read_settings_file(gui2, player2);
    QCOMPARE(gui2.SubWindowMax, 7);
    QCOMPARE(gui2.ConfigFile, gui.ConfigFile);
    QCOMPARE(gui2.DocFileExt, gui.DocFileExt);
    QCOMPARE(player2.play_mode_id_character, int('w'));
    QCOMPARE(player2.OutputName, player.OutputName);
    QCOMPARE(player2.default_program[31], 17);
    QCOMPARE(player2.drumchannels, player.drumchannels);
    QCOMPARE(player2.opt_default_mid_str, std::string("gs"));
    QCOMPARE(player2.ns_tap, player.ns_tap);
    QCOMPARE(player2.opt_chorus_control2[5], 9);
    QCOMPARE(player2.wrdt_id, int('-'));
  }

  void aMissingFileIsCreatedWithEveryKey() {
    GuiFixture f;
    ConfigHome home(f.dir / "fresh");
    // ConfigHome has just made this folder. Removing it again means that the start-up has to
    // create the folder as well as the file.
    std::filesystem::remove_all(f.dir / "fresh");
    merge_settings_at_startup();
    const std::string text = read_text(home.path);
    IniFile ini;
    ini.parse(text);
    for (const char* key : {"InitMinimizeFlag", "SubWindowMax", "ConfigFile", "TracerFont",
                            "DocFileExt", "TracerFontSize"})
      QVERIFY2(ini.get("PLAYER", key).has_value(), key);
    for (const char* key :
         {"free_instruments_afterwards", "OutputName", "default_program0", "default_program31",
          "opt_chorus_control2_31", "opt_default_mid_str63", "ns_tap3", "noise_shap_type",
          "wrdt_open_opts", "pmp_id_character", "allocate_chace_size_string"}) {
      // An array key is the name followed directly by the index. For opt_chorus_control2 and index
      // 31 this gives "opt_chorus_control231", without the underscore used in the list above.
      const std::string k = key;
      if (k == "opt_chorus_control2_31") {
        QVERIFY(ini.get("ONDALYRE", "opt_chorus_control231").has_value());
        continue;
      }
      QVERIFY2(ini.get("ONDALYRE", key).has_value(), key);
    }
    // 43 keys of PLAYER; 49 keys of ONDALYRE, with 32 + 32 + 64 + 4 for the arrays.
    const auto lines = std::count(text.begin(), text.end(), '=');
    // Counting "=" counts the keys as long as no default value contains that sign. Four of the 49
    // names are arrays, which leaves 45 single keys; with 32 + 32 + 64 + 4 elements and the 43 of
    // PLAYER the file has 220. A new setting has to be added to this sum.
    QCOMPARE(lines, 43L + 45L + 32L + 32L + 64L + 4L);
    QCOMPARE(ini.get("ONDALYRE", "amplification").value(), std::string("70"));
    QCOMPARE(ini.get("ONDALYRE", "play_mode_id_character").value(), std::string("r"));
  }

  void valuesAreLimited_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("applied");
    QTest::newRow("SubWindowMax 0") << "[PLAYER]\nSubWindowMax=0"
                                    << "SubWindowMax" << 1;
    QTest::newRow("SubWindowMax 20") << "[PLAYER]\nSubWindowMax=20"
                                     << "SubWindowMax" << 10;
    QTest::newRow("flags are 0/1") << "[PLAYER]\nDocWndFlag=5"
                                   << "DocWndFlag" << 1;
    QTest::newRow("output_rate 100") << "[ONDALYRE]\noutput_rate=100"
                                     << "output_rate" << 4000;
    // The number does not fit into 32 bits. It must end at the upper limit and not wrap round to
    // some other rate.
    QTest::newRow("output_rate huge") << "[ONDALYRE]\noutput_rate=99999999999999"
                                      << "output_rate" << 65000;
    QTest::newRow("amplification") << "[ONDALYRE]\namplification=9999"
                                   << "amplification" << 800;
    QTest::newRow("voices") << "[ONDALYRE]\nvoices=-4"
                            << "voices" << 1;
    // Text without digits ends at the lower limit, just as -4 does in the row above.
    QTest::newRow("not a number") << "[ONDALYRE]\nvoices=lots"
                                  << "voices" << 1;
    // A plus sign is accepted, and reading stops at the first character that is not a digit, so
    // "+77abc" gives 77.
    QTest::newRow("leading digits") << "[ONDALYRE]\nvoices= +77abc"
                                    << "voices" << 77;
    QTest::newRow("fragments") << "[ONDALYRE]\nbuffer_fragments=2"
                               << "buffer_fragments" << 3;
    QTest::newRow("modify_release") << "[ONDALYRE]\nmodify_release=9"
                                    << "modify_release" << 3;
    QTest::newRow("presence_balance") << "[ONDALYRE]\npresence_balance=-7"
                                      << "presence_balance" << -1;
  }
  void valuesAreLimited() {
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(int, applied);
    GuiFixture f;
    ConfigHome home(f.dir);
    write_text(home.path, line.toStdString() + "\n");
    merge_settings_at_startup();
    const Settings& s = settings();
    // Takes the values from where the program uses them, not from the file. A new row needs its
    // key in this map, since at() throws for one that is missing. The map is built after the merge
    // because it copies the numbers.
    const std::map<QString, int> in_effect = {
        {"SubWindowMax", gui_variables().SubWindowMax},
        {"DocWndFlag", gui_variables().DocWndFlag},
        {"output_rate", selected_play_mode()->rate},
        {"amplification", s.amplification},
        {"voices", s.voices},
        {"buffer_fragments", selected_play_mode()->parameters[0]},
        {"modify_release", s.modify_release},
        {"presence_balance", s.presence_balance},
    };
    QCOMPARE(in_effect.at(key), applied);
    // The rate and the window settings are written as they were applied.
    if (key == "output_rate" || line.startsWith("[PLAYER]")) {
      IniFile ini;
      ini.parse(read_text(home.path));
      const char* section = line.startsWith("[PLAYER]") ? "PLAYER" : "ONDALYRE";
      QCOMPARE(ini.get(section, key.toStdString()).value_or("<absent>"), std::to_string(applied));
    }
  }

  void appliedValues() {
    GuiFixture f;
    ConfigHome home(f.dir);
    write_text(home.path,
               "[ONDALYRE]\noutput_rate=44100\ncontrol_ratio=0\nopt_default_mid=0\n"
               "opt_default_mid_str0=26488\ndefault_program3=5000\ndefault_tonebank=300\n"
               "ctl_trace_playing=7\nctl_verbosity=3\nplay_mode_encoding=255\n"
               "amplification=INVALID PARAMETER\n");
    // Set before the merge to a value that is neither the default of 70 nor in the file, so
    // finding 55 afterwards shows that the line was skipped and not replaced by the default.
    settings().amplification = 55;
    merge_settings_at_startup();
    QCOMPARE(selected_play_mode()->rate, 44100);
    // A control_ratio of 0 is not kept: at 44100 it comes out as 44, which is 44100 / 1000 cut to
    // a whole number.
    QCOMPARE(settings().control_ratio, 44);
    // 26488 is 0x6778, low byte first the letters "xg". The string decides here, although the file
    // also has opt_default_mid=0.
    QCOMPARE(settings().opt_default_mid, 0x43);
    QCOMPARE(settings().default_program[3], 127);
    QCOMPARE(settings().default_tonebank, 127);
    QCOMPARE(gui_interface().trace_playing, 1);
    QCOMPARE(gui_interface().verbosity, 3);
    // Of 255 only the low six bits remain, 0x3F; higher bits are dropped.
    QCOMPARE(selected_play_mode()->encoding, 0x3F);
    QCOMPARE(settings().amplification, 55);  // the key counts as absent
  }

  void chorusKeepsItsOwnValue() {
    // The chorus level comes from its own key, not from the reverb switch.
    GuiFixture f;
    ConfigHome home(f.dir);
    // The two values differ, so a level taken from the wrong key would show up as 1 instead of 40.
    write_text(home.path, "[ONDALYRE]\nopt_reverb_control=1\nopt_chorus_control=40\n");
    merge_settings_at_startup();
    QCOMPARE(settings().opt_reverb_control, 1);
    QCOMPARE(settings().opt_chorus_control, 40);
    IniFile ini;
    ini.parse(read_text(home.path));
    QCOMPARE(ini.get("ONDALYRE", "opt_chorus_control").value(), std::string("40"));
  }

  void unknownLettersKeepTheSelection() {
    GuiFixture f;
    ConfigHome home(f.dir);
    RecordingView view;
    // The view has to be in place before the merge, since the messages are sent while it runs.
    gui_interface().set_view(&view);
    write_text(home.path, "[ONDALYRE]\nplay_mode_id_character=Z\nctl_id_character=q\n");
    merge_settings_at_startup();
    QCOMPARE(selected_play_mode()->id_character, int('r'));
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(selected_ctl(), static_cast<CtlInterface*>(&gui_interface()));
    QCOMPARE(gui_interface().id_character, int('w'));
    QVERIFY(has_message(view, "Playmode `Z' is not compiled in."));
    QVERIFY(has_message(view, "Interface `q' is not compiled in."));
    gui_interface().set_view(nullptr);
  }

  void aReadOnlyFileIsReadAndLeftAlone() {
    GuiFixture f;
    ConfigHome home(f.dir);
    const std::string text = "[ONDALYRE]\namplification=120\n";
    write_text(home.path, text);
    std::filesystem::permissions(home.path, std::filesystem::perms::owner_read);
    RecordingView view;
    gui_interface().set_view(&view);
    // A start-up normally adds the missing keys to the file. The text below must be unchanged,
    // byte for byte, while the value in it still takes effect.
    merge_settings_at_startup();
    QCOMPARE(settings().amplification, 120);
    QCOMPARE(read_text(home.path), text);
    QVERIFY(has_message(view, "Cannot write"));
    gui_interface().set_view(nullptr);
  }

  void aFileWithoutWriteAccessIsLeftAlone() {
    // The same for root, who may write anything: a file that is not a
    // regular file's directory entry cannot be replaced.
    GuiFixture f;
    ConfigHome home(f.dir);
    std::filesystem::remove(home.path);
    std::filesystem::create_directories(home.path);  // a directory where the file goes
    RecordingView view;
    gui_interface().set_view(&view);
    merge_settings_at_startup();
    QVERIFY(std::filesystem::is_directory(home.path));
    QVERIFY(has_message(view, "Cannot read"));
    QVERIFY(has_message(view, "Cannot write"));
    QCOMPARE(settings().amplification, 70);
    gui_interface().set_view(nullptr);
  }

  void aBinaryFileStillStarts() {
    GuiFixture f;
    ConfigHome home(f.dir);
    std::string bytes;
    // 7919 is odd, so each run of 256 steps yields each byte value once, and 4096 bytes hold 16
    // such runs. Line breaks, brackets and equals signs therefore turn up among the noise.
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
    // The leading newline ends whatever line the noise left open, so the header starts a line of
    // its own.
    bytes += "\n[ONDALYRE]\nvoices=99\n";
    // The zero bytes come from the count constructor, because a literal would end at the first of
    // them.
    bytes += std::string(3, '\0') + "\xff\xfe=\x01\n";
    write_text(home.path, bytes);
    merge_settings_at_startup();
    QCOMPARE(settings().voices, 99);
    IniFile ini;
    ini.parse(read_text(home.path));
    QCOMPARE(ini.get("ONDALYRE", "voices").value(), std::string("99"));
    QVERIFY(ini.get("PLAYER", "SubWindowMax").has_value());
  }

  void aHugeFileIsNeitherReadNorWrittenOver() {
    GuiFixture f;
    ConfigHome home(f.dir);
    const std::string text =
        "[ONDALYRE]\nvoices=5\n" + std::string(IniFile::MAX_FILE_SIZE, ';') + "\n";
    write_text(home.path, text);
    RecordingView view;
    gui_interface().set_view(&view);
    merge_settings_at_startup();
    QCOMPARE(settings().voices, 32);
    QVERIFY(read_text(home.path) == text);
    QVERIFY(has_message(view, "Cannot read"));
    QVERIFY(has_message(view, "Cannot write"));
    gui_interface().set_view(nullptr);
  }

  void savingKeepsTheLinkAndTheMode() {
    GuiFixture f;
    ConfigHome home(f.dir);
    // The settings live in another folder, reached by a relative link.
    std::filesystem::create_directories(f.dir / "dotfiles");
    const std::filesystem::path real = f.dir / "dotfiles" / "ondagui.ini";
    write_text(real.string(), "[ONDALYRE]\nvoices=12\n");
    // Owner-only access is narrower than a new file usually gets, so a save that made a fresh file
    // without copying the mode would be noticed.
    std::filesystem::permissions(
        real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The link is relative to its own folder, so ".." leads from "ondalyre" up to f.dir and then
    // into "dotfiles".
    std::filesystem::create_symlink("../dotfiles/ondagui.ini", home.path);
    merge_settings_at_startup();
    // is_symlink() looks at the link itself and does not follow it, so this fails if the save put
    // a plain file in its place.
    QVERIFY(std::filesystem::is_symlink(home.path));
    QCOMPARE(std::filesystem::read_symlink(home.path).string(),
             std::string("../dotfiles/ondagui.ini"));
    IniFile ini;
    ini.parse(read_text(real.string()));
    QCOMPARE(ini.get("ONDALYRE", "voices").value(), std::string("12"));
    QVERIFY(ini.get("PLAYER", "SubWindowMax").has_value());
    QCOMPARE(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    QVERIFY(!std::filesystem::exists(real.string() + ".new"));
    // A link to a file not there yet: the file is made where it points.
    std::filesystem::remove(real);
    merge_settings_at_startup();
    QVERIFY(std::filesystem::is_symlink(home.path));
    QVERIFY(std::filesystem::is_regular_file(real));
  }

  void aFullDiskKeepsTheOldFile() {
    GuiFixture f;
    ConfigHome home(f.dir);
    const std::string text = "[ONDALYRE]\nvoices=12\n";
    write_text(home.path, text);
    RecordingView view;
    gui_interface().set_view(&view);
    // Writes past 200 bytes fail as on a full disk.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored, the
    // write returns an error that the program can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down. The hard limit stays, so the old value can be restored
    // without special rights. The 200 bytes leave room for the short file above but not for the
    // full set of keys.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    merge_settings_at_startup();
    // The limit applies to the whole process, and a failing check returns from the slot at once,
    // so both are restored before the first check.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(settings().voices, 12);
    QCOMPARE(read_text(home.path), text);
    QVERIFY(!std::filesystem::exists(home.path + ".new"));
    QVERIFY(has_message(view, "Cannot write"));
    gui_interface().set_view(nullptr);
  }
};

}  // namespace

// IniTest has no name outside this file, so the runner gets it through this function and owns the
// object.
std::unique_ptr<QObject> make_ini_test() { return std::make_unique<IniTest>(); }

}  // namespace ondalyre::test

#include "ini_test.moc"
