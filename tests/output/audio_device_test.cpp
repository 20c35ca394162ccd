// The device mode runs headless here: SDL's disk driver writes what the
// device would play into a file, the dummy driver consumes the queue at the
// device's pace without a sound card.

#include "output/audio_device.h"

#include <SDL.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/control_codes.h"
#include "output/play_mode.h"
#include "output/sample_convert.h"
#include "support/fresh_synth.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mixed values over the whole range, past both clipping limits included.
std::vector<int32_t> mix_values(size_t count, uint32_t seed) {
  std::vector<int32_t> v(count);
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<int32_t>(seed) >> 2;  // about +-2^29
  }
  v[0] = 1 << 28;
  v[1] = -(1 << 28) - 1;
  v[count - 1] = 12345 << 13;  // ends on a value that is not silence
  return v;
}

// Plays `blocks` through a mode; every block is copied since output_data
// converts in place.
void play(PlayMode& mode, const std::vector<std::vector<int32_t>>& blocks) {
  for (const std::vector<int32_t>& block : blocks) {
    std::vector<int32_t> copy = block;
    mode.output_data(copy.data(), static_cast<int32_t>(copy.size()) / mode.channels());
  }
}

// The waits of the device read the selected interface, as the engine's poll
// does; no display updates are queued.
int read_selected_ctl() {
  int32_t value = 0;
  return selected_ctl()->read_command(&value);
}

DrainHooks poll_only() {
  DrainHooks hooks;
  hooks.poll_command = &read_selected_ctl;
  return hooks;
}

// Display updates that remain for the first three looks.
int updates_runs = 0;
int three_rounds_of_updates() { return ++updates_runs <= 3 ? 1 : 0; }

class AudioDevice : public ::testing::Test {
 protected:
  void use_driver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  test::FreshSynth synth_;
  test::ScriptCtl ctl;
};

struct DiskCase {
  const char* name;
  int encoding;
  uint8_t silence;
};

TEST_F(AudioDevice, DiskDriverGetsTheBytesOfTheRawWriter) {
  ctl.install();
  const DiskCase cases[] = {
      {"16-bit stereo", PE_16BIT | PE_SIGNED, 0x00},
      {"16-bit mono, u-law and swap asked", PE_16BIT | PE_MONO | PE_ULAW | PE_BYTESWAP, 0x00},
      {"8-bit stereo, signed asked", PE_SIGNED, 0x80},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string disk_path =
        ::testing::TempDir() + "ondalyre-disk-" + std::to_string(getpid()) + ".raw";
    const std::string raw_path =
        ::testing::TempDir() + "ondalyre-raw-" + std::to_string(getpid()) + ".raw";
    use_driver("disk");
    setenv("SDL_DISKAUDIOFILE", disk_path.c_str(), 1);

    std::unique_ptr<PlayMode> device = make_audio_device_mode();
    device->encoding = c.encoding;
    const int channels = (c.encoding & PE_MONO) ? 1 : 2;
    std::vector<std::vector<int32_t>> blocks;
    for (uint32_t b = 0; b < 3; ++b) blocks.push_back(mix_values(1000 * channels, 7 + b));

    reset_noise_shaping();
    ASSERT_EQ(device->open(), 0);
    EXPECT_EQ(device->encoding & (PE_ULAW | PE_ALAW | PE_BYTESWAP), 0);
    EXPECT_EQ((device->encoding & PE_SIGNED) != 0, (device->encoding & PE_16BIT) != 0);
    play(*device, blocks);
    EXPECT_EQ(device->drain(poll_only()), 0);
    device->close();

    PlayMode* raw = find_play_mode('r');
    ASSERT_NE(raw, nullptr);
    raw->encoding = device->encoding;
    raw->rate = device->rate;
    raw->output_name = raw_path;
    reset_noise_shaping();
    ASSERT_EQ(raw->open(), 0);
    play(*raw, blocks);
    raw->close();

    std::vector<unsigned char> disk = read_file(disk_path);
    std::vector<unsigned char> expected = read_file(raw_path);
    ASSERT_EQ(expected.size(), 3000u * channels * ((device->encoding & PE_16BIT) ? 2 : 1));
    // The device plays silence before the first and after the last block.
    auto at = std::search(disk.begin(), disk.end(), expected.begin(), expected.end());
    ASSERT_NE(at, disk.end()) << "the written bytes are not in the device's stream";
    EXPECT_TRUE(std::all_of(disk.begin(), at, [&](unsigned char x) { return x == c.silence; }));
    EXPECT_TRUE(std::all_of(at + static_cast<long>(expected.size()), disk.end(),
                            [&](unsigned char x) { return x == c.silence; }));
    std::remove(disk_path.c_str());
    std::remove(raw_path.c_str());
  }
}

// Waits (bounded) until played_samples reaches `frames`; checks on the way
// that it never goes back and never passes what was written.
int32_t wait_played(PlayMode& mode, int32_t frames, int32_t written) {
  int32_t last = 0;
  for (int i = 0; i < 5000; ++i) {
    int32_t p = mode.played_samples();
    EXPECT_GE(p, last);
    EXPECT_LE(p, written);
    last = p;
    if (p >= frames) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return last;
}

TEST_F(AudioDevice, FragmentLimitPlayedSamplesAndPurge) {
  ctl.install();
  use_driver("dummy");
  std::unique_ptr<PlayMode> device = make_audio_device_mode();
  device->parameters[0] = 3;
  ASSERT_TRUE(device->has_played_samples());
  ASSERT_EQ(device->open(), 0);
  const std::vector<int32_t> block = mix_values(4096 * 2, 3);

  play(*device, {block});
  EXPECT_EQ(device->played_samples(), 0);  // nothing heard yet
  play(*device, {block, block});
  EXPECT_LE(device->played_samples(), 3 * 4096);
  // The fourth block finds three queued and waits for the first to finish.
  play(*device, {block});
  EXPECT_GE(device->played_samples(), 4096);
  int32_t grown = wait_played(*device, 2 * 4096, 4 * 4096);
  EXPECT_GE(grown, 2 * 4096);

  device->purge();
  EXPECT_EQ(device->played_samples(), 0);
  play(*device, {block});
  EXPECT_LE(device->played_samples(), 4096);
  EXPECT_EQ(wait_played(*device, 4096, 4096), 4096);

  // Everything played: drain waits for it and starts the count again.
  play(*device, {block});
  EXPECT_EQ(device->drain(poll_only()), 0);
  EXPECT_EQ(device->played_samples(), 0);
  device->close();
  EXPECT_EQ(device->file_handle, -1);
}

TEST_F(AudioDevice, DrainReturnsAStopCommandAfterPurging) {
  use_driver("dummy");
  std::unique_ptr<PlayMode> device = make_audio_device_mode();
  ASSERT_EQ(device->open(), 0);
  const std::vector<int32_t> block = mix_values(4096 * 2, 5);
  play(*device, {block, block, block, block, block, block});

  ctl.push(CTL_CHANGE_VOLUME, 10);  // not a stop: the wait goes on
  ctl.push(CTL_NEXT);
  ctl.install();
  EXPECT_EQ(device->drain(poll_only()), CTL_NEXT);
  EXPECT_EQ(device->played_samples(), 0);
  EXPECT_EQ(ctl.pending_commands(), 0u);
  // The queue is empty: closing does not wait for the six blocks.
  device->close();

  // The updates run until none remain, and a stop between them is taken.
  ASSERT_EQ(device->open(), 0);
  play(*device, {block});
  DrainHooks hooks = poll_only();
  hooks.run_due_updates = &three_rounds_of_updates;
  updates_runs = 0;
  EXPECT_EQ(device->drain(hooks), 0);
  EXPECT_EQ(updates_runs, 4);
  play(*device, {block, block});
  updates_runs = 0;
  ctl.push(CTL_QUIT);
  EXPECT_EQ(device->drain(hooks), CTL_QUIT);
  EXPECT_EQ(updates_runs, 1);
  EXPECT_EQ(device->played_samples(), 0);
  device->close();
}

TEST_F(AudioDevice, OpenFailures) {
  use_driver("no-such-driver");
  std::unique_ptr<PlayMode> device = make_audio_device_mode();
  ctl.install();
  EXPECT_EQ(device->open(), -1);
  EXPECT_EQ(device->file_handle, -1);
  EXPECT_EQ(ctl.messages_containing("No audio devices present!").size(), 1u);

  use_driver("dummy");
  device->rate = 0;
  EXPECT_EQ(device->open(), -1);
  EXPECT_EQ(ctl.messages_containing("Format not supported!").size(), 1u);
  device->rate = 22050;
  EXPECT_EQ(device->open(), 0);
  device->close();
}

// A quit request while the device holds a full queue: output_data and close
// return at once instead of waiting for the device.
TEST_F(AudioDevice, InterruptedWaitsReturn) {
  ctl.install();
  use_driver("dummy");
  std::unique_ptr<PlayMode> device = make_audio_device_mode();
  device->parameters[0] = 2;
  ASSERT_EQ(device->open(), 0);
  const std::vector<int32_t> block = mix_values(44100 * 2, 9);  // two seconds each
  play(*device, {block, block});
  interrupt_audio_device_waits();
  play(*device, {block});  // would wait two seconds
  EXPECT_LE(device->played_samples(), 2 * 44100);
  device->close();
  EXPECT_EQ(device->file_handle, -1);
}

// A device that stops taking data (its thread is held here) must not hang
// the engine: one message, output_failed, and later blocks are dropped.
TEST_F(AudioDevice, StalledDeviceIsGivenUp) {
  ctl.install();
  use_driver("dummy");
  std::unique_ptr<PlayMode> device = make_audio_device_mode();
  device->parameters[0] = 2;
  ASSERT_EQ(device->open(), 0);
  const std::vector<int32_t> block = mix_values(4096 * 2, 11);
  play(*device, {block, block});
  // Holding the device lock keeps the audio thread from taking data; the
  // device ids SDL hands out are small numbers.
  for (SDL_AudioDeviceID id = 1; id < 16; ++id) SDL_LockAudioDevice(id);
  play(*device, {block, block, block});
  EXPECT_TRUE(device->output_failed());
  EXPECT_EQ(ctl.messages_containing("Audio device stopped playing").size(), 1u);
  EXPECT_EQ(device->drain(poll_only()), 0);
  for (SDL_AudioDeviceID id = 1; id < 16; ++id) SDL_UnlockAudioDevice(id);
  device->close();
  // The next open starts afresh.
  ASSERT_EQ(device->open(), 0);
  EXPECT_FALSE(device->output_failed());
  device->close();
}

}  // namespace
}  // namespace ondalyre
