// PanelData after scripted engine reports: time fields, the time heard rather
// than rendered, voice counts, notes
// and levels, programs, panning and sustain bits, what stays empty without
// tracing, and the channel rewrite of reset_display.

#include <QTest>

#include "gui_fixture.h"
#include "gui_tests.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

GuiInterface& ui() { return gui_interface(); }
// Returns a copy, so a PanelData kept by a test does not change with later reports and can be
// compared with a newer one.
PanelData panel() { return ui().panel().snapshot(); }

// Puts voice `slot` into the engine with these four bytes and reports it.
void report_voice(int slot, uint8_t status, uint8_t channel, uint8_t note, uint8_t velocity) {
  VoiceState& v = engine().voices[static_cast<size_t>(slot)];
  v.status = status;
  v.channel = channel;
  v.note = note;
  v.velocity = velocity;
  engine().song.voices_in_use = std::max(engine().song.voices_in_use, slot + 1);
  ui().show_voice(slot);
}

// A device that has played `played` frames, whatever was written.
class HeardMode : public PlayMode {
 public:
  HeardMode() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Heard device", 'h', "") {}
  int open() override { return 0; }
  void close() override {}
  void output_data(int32_t*, int32_t) override {}
  bool has_played_samples() const override { return played >= 0; }
  int32_t played_samples() override { return played; }
  int32_t played = -1;
};

class PanelTest : public QObject {
  Q_OBJECT
 private slots:
  void theTimeShownIsTheTimeHeard() {
    GuiFixture f;
    HeardMode mode;
    // 22000 / 100 gives 220 samples a centisecond, so the expected times come out without
    // rounding.
    constexpr int kRate = 22000;  // a whole number of samples a centisecond
    mode.rate = kRate;
    selected_play_mode() = &mode;
    ui().show_file_name("song.mid");
    // The length has to be known first, as the last step relies on it: 12 s played of a 10 s song
    // shows 1000.
    ui().show_total_time(10 * kRate);
    const struct {
      const char* what;
      int32_t played;  // -1: the mode cannot tell
      int32_t rendered;
      bool paused;
      int32_t shown_cs;
    } steps[] = {
        {"the device lags the render", 1 * kRate, 5 * kRate, false, 100},
        {"a mode that cannot tell", -1, 5 * kRate, false, 500},
        {"heard after a seek", 2 * kRate, 2 * kRate, false, 200},
        {"paused: the time stays", 3 * kRate, 6 * kRate, true, 200},
        {"past the end: the length", 12 * kRate, 10 * kRate, false, 1000},
    };
    // The order of the steps matters. The paused step expects 200 although 3 s were played, and
    // that 200 is what the step before it left on display.
    for (const auto& step : steps) {
      mode.played = step.played;
      engine().song.paused = step.paused;
      ui().show_current_time(step.rendered);
      QVERIFY2(panel().current_time.centiseconds == step.shown_cs,
               (std::string(step.what) + ": " + std::to_string(panel().current_time.centiseconds))
                   .c_str());
    }
    // While this is set the time stands still, so the check after it would see an old value.
    engine().song.paused = false;
    // The song's tail: the engine only polls while the device plays it.
    mode.played = 7 * kRate;
    int32_t value = 0;
    // No show_current_time() comes before this; reading a command has to bring the time up to date
    // by itself. 7 s played gives 700.
    ui().read_command(&value);
    QCOMPARE(panel().current_time.centiseconds, 700);
  }

  void timeFields_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<int>>("fields");  // cs, h, m, s, hundredths
    QTest::newRow("zero") << 0 << 22050 << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("1.5 s") << 33075 << 22050 << QList<int>{150, 0, 0, 1, 50};
    // 1 h 2 min 3.45 s at 44100 Hz.
    QTest::newRow("an hour") << 372345 * 441 << 44100 << QList<int>{372345, 1, 2, 3, 45};
    // At 8000 Hz a centisecond is 80 samples. One more would carry into the minutes, so this is
    // the largest value with 0 minutes.
    QTest::newRow("59.99 s") << 5999 * 80 << 8000 << QList<int>{5999, 0, 0, 59, 99};
  }
  void timeFields() {
    QFETCH(int, samples);
    QFETCH(int, rate);
    QFETCH(QList<int>, fields);
    GuiFixture f;
    selected_play_mode()->rate = rate;
    // Puts a time other than zero on display at each of the rates used, for instance 777 / 441 = 1
    // centisecond at 44100 Hz. Without it the check for 0 below would prove nothing.
    ui().show_current_time(777);
    ui().show_total_time(samples);
    const PanelData p = panel();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{p.total_time.centiseconds, p.total_time.hours, p.total_time.minutes,
                         p.total_time.seconds, p.total_time.hundredths}),
             fields);
    QCOMPARE(p.current_time.centiseconds, 0);  // the total time starts the song over
    ui().show_current_time(samples);
    QCOMPARE(panel().current_time.seconds, fields[3]);
  }

  void countsVoicesBelowTheBound() {
    GuiFixture f;
    settings().voices = 48;
    EngineState& e = engine();
    e.voices[0].status = VOICE_KEY_DOWN;
    e.voices[2].status = VOICE_RELEASING;
    e.voices[3].status = VOICE_IDLE;
    e.voices[9].status = VOICE_KEY_DOWN;  // beyond the bound: not counted
    // The bound covers slots 0 to 4. Slots 0 and 2 count, a releasing voice included, and the idle
    // slot 3 does not, which gives 2.
    e.song.voices_in_use = 5;
    ui().show_current_time(100);
    const PanelData p = panel();
    QCOMPARE(p.voices_in_use, 2);
    QCOMPARE(p.voice_limit, 48);
    QCOMPARE(p.voice_slots, 5);
  }

  void notesAndLevels() {
    GuiFixture f;
    ui().trace_playing = 1;
    // Volume and expression are reported before the note because its level is worked out from
    // them.
    ui().show_volume(0, 100);
    ui().show_expression(0, 127);
    report_voice(3, VOICE_KEY_DOWN, 0, 60, 100);
    PanelData p = panel();
    QVERIFY(p.note_sounds(0, 60));
    QCOMPARE(int(p.note_state[0]), int(PANEL_NOTE_SOUNDING));
    QCOMPARE(int(p.last_note[0]), 60);
    QCOMPARE(int(p.velocity[0]), 100);
    // The level is velocity * volume * expression / (127 * 127), cut to a whole number: 1270000 /
    // 16129 gives 78.
    QCOMPARE(int(p.level[0]), 100 * 100 * 127 / 16129);

    // A softer note does not take over the level; a louder one does.
    report_voice(4, VOICE_KEY_DOWN, 0, 64, 50);
    QCOMPARE(int(panel().last_note[0]), 60);
    QVERIFY(panel().note_sounds(0, 64));
    report_voice(5, VOICE_KEY_DOWN, 0, 67, 120);
    QCOMPARE(int(panel().last_note[0]), 67);
    QCOMPARE(int(panel().level[0]), 120 * 100 * 127 / 16129);

    // Releasing the last note: released, velocity 0, its bit gone.
    report_voice(5, VOICE_RELEASING, 0, 67, 120);
    p = panel();
    QVERIFY(!p.note_sounds(0, 67));
    QVERIFY(p.note_sounds(0, 60));
    QCOMPARE(int(p.note_state[0]), int(PANEL_NOTE_RELEASED));
    QCOMPARE(int(p.velocity[0]), 0);

    // The next note's level follows a volume change.
    ui().show_volume(0, 50);
    QCOMPARE(int(panel().channel[0].volume), 50);
    report_voice(3, VOICE_KEY_DOWN, 0, 62, 90);
    // 571500 / 16129 gives 35. That is below the earlier 94, but that note has been released by
    // now.
    QCOMPARE(int(panel().level[0]), 90 * 50 * 127 / 16129);
    QCOMPARE(int(panel().last_note[0]), 62);

    // Notes past 127 count as 127; channels past 31 are ignored.
    report_voice(6, VOICE_KEY_DOWN, 1, 200, 10);
    QVERIFY(panel().note_sounds(1, 127));
    // Channels 0 to 31 exist. The state is kept here so that the reports for channels 40 and 32
    // can be shown to change neither notes nor levels.
    const PanelData before = panel();
    report_voice(7, VOICE_KEY_DOWN, 40, 60, 100);
    ui().show_volume(32, 100);
    QCOMPARE(panel().sounding_notes, before.sounding_notes);
    QCOMPARE(panel().level, before.level);
  }

  void programPanningSustain() {
    GuiFixture f;
    ui().trace_playing = 1;
    instrument_tables().progbase = 1;
    ui().show_program(2, 40);
    // progbase is added to the reported program, 40 + 1 = 41. A special_patch is shown as it is,
    // so channel 3 gets 7.
    QCOMPARE(int(panel().channel[2].program), 41);
    QCOMPARE(int(panel().changed[2]), int(PANEL_CHANGED_PROGRAM));
    engine().channels[3].special_patch = 7;  // a module's own instrument
    ui().show_program(3, 40);
    QCOMPARE(int(panel().channel[3].program), 7);
    ui().show_panning(2, 20);
    ui().show_sustain(2, 127);
    const PanelData p = panel();
    QCOMPARE(int(p.channel[2].panning), 20);
    QCOMPARE(int(p.channel[2].sustain), 127);
    // The bits add up over several reports, and taking a snapshot does not clear them: the program
    // bit is still set after the earlier calls of panel().
    QCOMPARE(int(p.changed[2]),
             int(PANEL_CHANGED_PROGRAM | PANEL_CHANGED_PANNING | PANEL_CHANGED_SUSTAIN));
  }

  void withoutTracingOnlyTheSongFieldsChange() {
    GuiFixture f;
    // The file name, total time and master volume must get through regardless; the reports for a
    // single channel or voice must not.
    ui().trace_playing = 0;
    ui().show_file_name("song.mid");
    ui().show_total_time(22050 * 3);
    ui().show_master_volume(85);
    ui().show_volume(0, 100);
    ui().show_program(0, 5);
    report_voice(0, VOICE_KEY_DOWN, 0, 60, 100);
    const PanelData p = panel();
    QCOMPARE(p.file_name, std::string("song.mid"));
    QCOMPARE(p.total_time.seconds, 3);
    QCOMPARE(p.master_volume, 85);
    QCOMPARE(int(p.channel[0].volume), 0);
    QCOMPARE(int(p.channel[0].program), 0);
    QCOMPARE(int(p.changed[0]), 0);
    QVERIFY(!p.note_sounds(0, 60));
  }

  void longFileNamesAreCut() {
    GuiFixture f;
    const std::string name(400, 'n');
    ui().show_file_name(name.c_str());
    QCOMPARE(panel().file_name, std::string(260, 'n'));
  }

  void resetDisplayRewritesTheChannels() {
    GuiFixture f;
    ui().trace_playing = 1;
    EngineState& e = engine();
    e.channels[0].program = 12;
    e.channels[0].main_volume = 80;
    e.channels[0].expression = 100;
    e.channels[0].pan = 30;
    e.channels[9].bank = 3;  // a drum channel shows its bank
    e.channels[9].program = 25;
    // Leaves a sounding note and, with the next line, a waiting command, so that the reset has
    // something to clear. The voice stays down in the engine, yet the panel has to show the note
    // as released.
    report_voice(0, VOICE_KEY_DOWN, 0, 60, 100);
    ui().ring().enqueue(CTL_CHANGE_VOLUME, 5);
    ui().reset_display();
    const PanelData p = panel();
    QCOMPARE(ui().ring().count(), 0);
    QCOMPARE(p.busy, 0);
    QCOMPARE(int(p.channel[0].program), 12);
    QCOMPARE(int(p.channel[0].volume), 80);
    QCOMPARE(int(p.channel[0].expression), 100);
    QCOMPARE(int(p.channel[0].panning), 30);
    QCOMPARE(int(p.channel[9].program), 3);
    QCOMPARE(int(p.note_state[0]), int(PANEL_NOTE_RELEASED));
    QCOMPARE(int(p.velocity[0]), 0);
  }

  void openClearsAndCloseEmptiesTheRing() {
    GuiFixture f;
    ui().show_file_name("x.mid");
    // Queued before open(), so it must be gone afterwards, like the file name. The same command
    // queued after open() is delivered, and close() drops the last one.
    ui().ring().enqueue(CTL_FORWARD, 1);
    QCOMPARE(ui().open(false, false), 0);
    QCOMPARE(ui().opened, 1);
    QCOMPARE(panel().file_name, std::string());
    QCOMPARE(ui().ring().count(), 0);
    ui().ring().enqueue(CTL_FORWARD, 1);
    int32_t value = 0;
    QCOMPARE(ui().read_command(&value), int(CTL_FORWARD));
    QCOMPARE(value, 1);
    ui().ring().enqueue(CTL_FORWARD, 1);
    ui().close();
    QCOMPARE(ui().opened, 0);
    QCOMPARE(ui().read_command(&value), int(CTL_NONE));
  }

  void messagesFollowTheVerbosity() {
    GuiFixture f;
    RecordingView view;
    ui().set_view(&view);
    // At this setting LEVEL_VERBOSE passes and LEVEL_NOISY does not. An error is shown whatever
    // its level, which leaves three of the five messages.
    ui().verbosity = 1;
    ui().message(MSG_INFO, LEVEL_VERBOSE, "shown %d", 1);
    ui().message(MSG_INFO, LEVEL_NOISY, "dropped");
    ui().message(MSG_TEXT, LEVEL_NOISY, "dropped");
    ui().message(MSG_ERROR, LEVEL_DEBUG, "errors always show");
    const std::string huge(20000, 'z');
    ui().message(MSG_WARNING, LEVEL_NORMAL, "%s", huge.c_str());
    const std::vector<std::string> lines = view.console_lines();
    QCOMPARE(lines.size(), size_t{3});
    QCOMPARE(lines[0], std::string("shown 1"));
    QCOMPARE(lines[1], std::string("errors always show"));
    // The 20000 characters are cut to MESSAGE_MAX and still arrive as one line.
    QCOMPARE(lines[2].size(), GuiInterface::MESSAGE_MAX);
    ui().set_view(nullptr);
  }
};

}  // namespace

// Hands the runner the test object; the class itself is local to this file.
std::unique_ptr<QObject> make_panel_test() { return std::make_unique<PanelTest>(); }

}  // namespace ondalyre::test

#include "panel_test.moc"
