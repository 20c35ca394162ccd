// The player loop with the real engine and the raw writer: songs that end,
// fail or are stopped and the play states they leave (a list of songs that
// all fail is gone through once), the step through the playlist, Next
// pressed several times, a one-entry list, an empty list, an output mode
// that cannot open, and quitting while a song plays.

#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/play_state.h"
#include "gui_fixture.h"
#include "gui_tests.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

// An audio device that cannot be opened.
class UnopenableMode : public PlayMode {
 public:
  UnopenableMode() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Audio device", 'd', "") {}
  int open() override { return -1; }
  void close() override {}
  void output_data(int32_t*, int32_t) override {}
};

// A device that takes every frame at once and counts them.
class CountingDevice : public PlayMode {
 public:
  CountingDevice() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Counting device", 'c', "") {}
  int open() override { return 0; }
  void close() override {}
  void output_data(int32_t*, int32_t n) override { frames += n; }
  std::atomic<int64_t> frames{0};
};

// The RIFF and data sizes of a WAVE file and its length.
struct WaveSizes {
  uint32_t riff = 0, data = 0;
  uintmax_t file = 0;
};
WaveSizes wave_sizes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 44> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  auto le32 = [&h](size_t at) {
    return uint32_t{h[at]} | uint32_t{h[at + 1]} << 8 | uint32_t{h[at + 2]} << 16 |
           uint32_t{h[at + 3]} << 24;
  };
  return {le32(4), le32(40), std::filesystem::file_size(path)};
}

class PlayerTest : public QObject {
  Q_OBJECT

  // Runs the player loop with autostart on its own thread, as the start
  // thread does, and stops it at the end of the test.
  struct Loop {
    explicit Loop(RecordingView& view) {
      gui_interface().set_view(&view);
      thread = std::thread([] { gui_interface().player().player_loop(true); });
    }
    ~Loop() { quit(); }
    void quit() {
      if (!thread.joinable()) return;
      gui_interface().player().request_quit();
      thread.join();
    }
    std::thread thread;
  };

  static Player& player() { return gui_interface().player(); }
  static Playlist& playlist() { return gui_interface().playlist(); }

 private slots:
  void finishedFailedAndStoppedSongs() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    const std::string a = f.write_song("a.mid", 2);
    const std::string b = f.write_song("b.mid", 3);
    const std::string long_song = f.write_long_song("long.mid");
    const std::string missing = (f.dir / "missing.mid").string();
    find_play_mode('r')->output_name = "/dev/null";
    playlist().add_names({a, missing, b, long_song});
    RecordingView view;
    Loop loop(view);

    // a ends, the missing file fails and is skipped forwards, b ends, then
    // the long song plays until it is stopped.
    QVERIFY(wait_for([&] { return view.return_codes().size() >= 3; }));
    QVERIFY(wait_for([&] {
      return player().play_state() == PLAY_PLAYING &&
             gui_interface().panel().snapshot().file_name == long_song;
    }));
    QCOMPARE(playlist().current_index(), size_t{4});
    QCOMPARE(view.return_codes(), (std::vector<int>{CTL_TUNE_END, -1, CTL_TUNE_END}));
    const std::vector<int> states = view.state_changes();
    auto after = [&](int first, int then) {
      for (size_t i = 0; i + 1 < states.size(); ++i)
        if (states[i] == first && states[i + 1] == then) return true;
      return false;
    };
    QVERIFY(after(PLAY_PLAYING, PLAY_FINISHED));
    QVERIFY(after(PLAY_PLAYING, PLAY_FAILED));
    QCOMPARE(std::count(states.begin(), states.end(), int(PLAY_FAILED)), 1L);

    player().stop_player(CTL_STOP);
    QVERIFY(wait_for([&] { return view.return_codes().size() == 4; }));
    QCOMPARE(view.return_codes().back(), int(CTL_STOP));
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    // Stopped means stopped: nothing starts again by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    QCOMPARE(player().play_state(), int(PLAY_IDLE));
    QCOMPARE(view.lines_starting("MidiPlayThread : Start."), 4);
    QCOMPARE(view.lines_starting("MidiPlayThread : End."), 4);
    loop.quit();
  }

  void aListOfFailingSongsIsTriedOnceRound() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    const std::string good = f.write_song("good.mid", 2);
    playlist().add_names({(f.dir / "gone1.mid").string(), (f.dir / "gone2.mid").string(),
                          (f.dir / "gone3.mid").string()});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return view.return_codes().size() >= 3; }));
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QCOMPARE(view.return_codes(), (std::vector<int>{-1, -1, -1}));
    QCOMPARE(player().play_state(), int(PLAY_IDLE));
    QCOMPARE(playlist().current_index(), size_t{3});
    // Play tries the list again from where it stopped; a song that plays
    // starts the count over.
    playlist().add_names({good});
    playlist().select_index(0);
    player().play_or_resume();
    QVERIFY(wait_for([&] { return view.return_codes().size() >= 7; }));
    std::vector<int> codes = view.return_codes();
    codes.resize(7);
    QCOMPARE(codes, (std::vector<int>{-1, -1, -1, -1, -1, -1, CTL_TUNE_END}));
    loop.quit();
  }

  void aSongThatEndsPlaysItsAudio() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    CountingDevice device;
    selected_play_mode() = &device;
    playlist().add_names({f.write_song("one.mid", 2)});
    RecordingView view;
    Loop loop(view);
    // On a device a one-entry list plays its song again after it ends.
    QVERIFY(wait_for([&] { return view.return_codes().size() >= 2; }));
    QCOMPARE(view.return_codes()[0], int(CTL_TUNE_END));
    QCOMPARE(view.return_codes()[1], int(CTL_TUNE_END));
    QCOMPARE(playlist().current_index(), size_t{1});
    loop.quit();
    // 1 s at 22050 Hz a time, plus the release tail.
    QVERIFY2(device.frames.load() >= 2 * 22050, std::to_string(device.frames.load()).c_str());
    selected_play_mode() = find_play_mode('r');
  }

  void aFileOutputHoldsTheListOnce() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    PlayMode* wave = find_play_mode('w');
    const std::string wav = (f.dir / "out.wav").string();
    wave->output_name = wav;
    wave->rate = 22050;
    selected_play_mode() = wave;
    playlist().add_names({f.write_song("a.mid", 2), f.write_song("b.mid", 3)});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return view.return_codes().size() >= 2; }));
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    // Once through, then idle with the file complete: nothing starts over.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QCOMPARE(view.return_codes(), (std::vector<int>{CTL_TUNE_END, CTL_TUNE_END}));
    QCOMPARE(player().play_state(), int(PLAY_IDLE));
    QVERIFY2(player().note().find("out.wav is complete") != std::string::npos,
             player().note().c_str());
    // Both songs (1 s and 1.5 s at 22050 Hz, 16-bit stereo) in one file whose
    // header counts them.
    const WaveSizes sizes = wave_sizes(wav);
    QVERIFY2(sizes.data >= 22050u * 4u * 5u / 2u, std::to_string(sizes.data).c_str());
    QCOMPARE(uintmax_t{sizes.riff} + 8, sizes.file);
    QCOMPARE(uintmax_t{sizes.data} + 44, sizes.file);
    loop.quit();
    selected_play_mode() = find_play_mode('r');
  }

  void nextPressedFiveTimesStartsOneSong() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    std::vector<std::string> songs;
    for (int i = 0; i < 8; ++i)
      songs.push_back(f.write_long_song("s" + std::to_string(i) + ".mid"));
    playlist().add_names(songs);
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_PLAYING; }));
    for (int i = 0; i < 5; ++i) player().play_next();
    QCOMPARE(playlist().current_index(), size_t{6});
    QVERIFY(wait_for([&] { return view.lines_starting("MidiPlayThread : Start.") == 2; }));
    QVERIFY(wait_for(
        [&] { return view.return_codes().size() == 1 && player().play_state() == PLAY_PLAYING; }));
    // Next, or the stop the new thread sends while it waits for the engine.
    const int rc = view.return_codes()[0];
    QVERIFY2(rc == CTL_NEXT || rc == CTL_STOP, std::to_string(rc).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCOMPARE(view.lines_starting("MidiPlayThread : Start."), 2);
    QCOMPARE(playlist().current_index(), size_t{6});
    QVERIFY(wait_for([&] {
      return std::filesystem::path(gui_interface().panel().snapshot().file_name).filename() ==
             "s5.mid";
    }));
    QCOMPARE(view.lines_starting("MidiPlayThread : Start."), 2);
  }

  void previousFromTheFirstGoesToTheLast() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    playlist().add_names(
        {f.write_long_song("p0.mid"), f.write_long_song("p1.mid"), f.write_long_song("p2.mid")});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_PLAYING; }));
    player().play_previous();
    QCOMPARE(playlist().current_index(), size_t{3});
    QVERIFY(wait_for([&] { return view.return_codes().size() == 1; }));
    const int rc = view.return_codes()[0];
    QVERIFY2(rc == CTL_PREVIOUS || rc == CTL_STOP, std::to_string(rc).c_str());
    QVERIFY(wait_for([&] {
      return std::filesystem::path(gui_interface().panel().snapshot().file_name).filename() ==
             "p2.mid";
    }));
  }

  void emptyListStaysIdle() {
    GuiFixture f;
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    player().play_or_resume();
    QVERIFY(wait_for([&] { return view.lines_starting("MidiPlayThread : Start.") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCOMPARE(player().play_state(), int(PLAY_IDLE));
    QVERIFY(view.return_codes().empty());
  }

  void anOutputThatCannotOpenLeavesTheLoopIdle() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    UnopenableMode broken;
    selected_play_mode() = &broken;
    playlist().add_names({f.write_song("x.mid", 2), f.write_song("y.mid", 2)});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] {
      for (const std::string& line : view.console_lines())
        if (line == "Couldn't open Audio device (`d')") return true;
      return false;
    }));
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Not the next entry: the loop waits for the user.
    QCOMPARE(player().play_state(), int(PLAY_IDLE));
    QCOMPARE(playlist().current_index(), size_t{1});
    QVERIFY(view.return_codes().empty());
    QCOMPARE(gui_interface().panel().snapshot().file_name, std::string());
    // Said where the user looks, with the way out; the alert comes once.
    QCOMPARE(player().note(), std::string("No audio device: try -Ow -o FILE.wav"));
    const std::vector<std::string> console = view.console_lines();
    QVERIFY(std::find(console.begin(), console.end(),
                      "To write a file instead, use -Ow -o FILE.wav") != console.end());
    player().play_or_resume();
    QVERIFY(wait_for([&] { return view.lines_starting("MidiPlayThread : End.") == 2; }));
    QCOMPARE(view.alert_texts().size(), size_t{1});
    QVERIFY(view.alert_texts()[0].find("-Ow -o FILE.wav") != std::string::npos);
    loop.quit();
    selected_play_mode() = find_play_mode('r');
  }

  void quittingWhileASongPlaysReturnsSoon() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    find_play_mode('r')->output_name = "/dev/null";
    playlist().add_names({f.write_long_song("long.mid")});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_PLAYING; }));
    const auto start = std::chrono::steady_clock::now();
    loop.quit();
    const auto took = std::chrono::steady_clock::now() - start;
    QVERIFY2(took < std::chrono::seconds(1),
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())
                 .c_str());
    QVERIFY(player().idle_slots());
    QCOMPARE(view.return_codes(), std::vector<int>{CTL_QUIT});
  }

  void pauseTogglesOnlyWhilePlaying() {
    GuiFixture f;
    QVERIFY(f.install_sine());
    QCOMPARE(player().toggle_pause(), 0);  // idle: nothing to pause
    QCOMPARE(gui_interface().ring().count(), 0);
    find_play_mode('r')->output_name = "/dev/null";
    playlist().add_names({f.write_long_song("long.mid")});
    RecordingView view;
    Loop loop(view);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_PLAYING; }));
    QCOMPARE(player().toggle_pause(), 1);
    QVERIFY(player().paused());
    player().resume_play();
    QVERIFY(!player().paused());
    player().stop_player(CTL_STOP);
    QVERIFY(wait_for([&] { return player().play_state() == PLAY_IDLE; }));
    QCOMPARE(player().toggle_pause(), 0);
  }
};

}  // namespace

std::unique_ptr<QObject> make_player_test() { return std::make_unique<PlayerTest>(); }

}  // namespace ondalyre::test

#include "player_test.moc"
