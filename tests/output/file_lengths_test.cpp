// The length fields of the file headers: on a full disk they count the whole
// frames that reached the file, and past what 32-bit fields hold they give
// the whole frames that fit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/byte_order.h"
#include "core/options.h"
#include "core/synth.h"
#include "output/file_writer.h"
#include "output/play_mode.h"
#include "support/script_ctl.h"

namespace ondalyre {
namespace {

TEST(FileLengths, FieldsHoldWholeFramesThatFit) {
  struct {
    uint64_t total;
    uint32_t header;
    int frame_bytes;
    uint32_t expected;
  } cases[] = {
      {1000, 36, 4, 1000},
      {0xFFFFFFFFu - 36, 36, 4, 0xFFFFFFFFu - 36},  // just fits, whatever the frame
      {uint64_t{1} << 32, 36, 4, 0xFFFFFFD8u},      // 4 GiB of 16-bit stereo in a WAVE
      {uint64_t{5} << 30, 46, 2, 0xFFFFFFD0u},      // 8-bit stereo in an AIFF
      {uint64_t{1} << 33, 0, 1, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    const uint32_t got = data_length32(c.total, c.header, c.frame_bytes);
    EXPECT_EQ(got, c.expected) << c.total << " bytes, header " << c.header;
    EXPECT_LE(uint64_t{got} + c.header, 0xFFFFFFFFu);
    if (c.total > got) {
      EXPECT_EQ(got % static_cast<uint32_t>(c.frame_bytes), 0u);
    }
  }
}

TEST(FileLengths, AFullDiskCountsTheWholeFramesWritten) {
  Synth synth;
  SynthBinding binding(synth);
  test::ScriptCtl ctl;
  ctl.install();
  const std::string name = std::filesystem::path(::testing::TempDir()) /
                           ("ondalyre_lengths_" + std::to_string(::getpid()) + ".wav");
  ASSERT_EQ(select_play_mode("w"), 0);
  PlayMode* mode = selected_play_mode();
  mode->output_name = name;
  ASSERT_EQ(mode->open(), 0);  // 16-bit stereo: 4-byte frames after a 44-byte header

  // The file may grow to the header, 100 frames and half a frame.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 44 + 100 * 4 + 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<int32_t> block(2 * 1000, 1000 << 13);
  mode->output_data(block.data(), 1000);
  const bool failed = mode->output_failed();
  mode->close();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(failed);
  std::ifstream in(name, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(name);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(load_le32(bytes.data() + 40), 400u) << "data length";
  EXPECT_EQ(load_le32(bytes.data() + 4), 436u) << "RIFF length";
}

}  // namespace
}  // namespace ondalyre
