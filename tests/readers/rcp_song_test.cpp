// RCP-family songs through read_song: sample times, titles, and the streams
// a song may come from (memory, a stream that cannot seek, gzip files).

#include <filesystem>
#include <fstream>

#include "readers/reader_fixture.h"
#include "streams/stream_test_util.h"
#include "support/deflate_bytes.h"
#include "support/rcp_builder.h"

namespace ondalyre::test {
namespace {

using Ev = std::tuple<int32_t, int, int, int, int>;  // sample, type, channel, a, b

std::vector<Ev> tuples(const std::vector<MidiEvent>& events) {
  std::vector<Ev> out;
  for (const MidiEvent& e : events) out.emplace_back(e.time, e.type, e.channel, e.a, e.b);
  return out;
}

// Two tracks with loops, a reference and a tempo change; the second track's
// size field is smaller than its header, so the third one starts inside it.
RcpBuilder busy_song(RcpKind kind) {
  RcpBuilder rcp(kind);
  rcp.title = "Busy";
  RcpTrackBuilder& a = rcp.track();
  const size_t measure = a.offset();
  a.note(60, 24, 12, 100).note(64, 24, 30, 90).measure_end();
  a.loop_start().note(67, 12, 6, 80).loop_end(3).tempo(128).same_measure(measure);
  RcpTrackBuilder& b = rcp.track();
  b.size_override = 10;
  RcpTrackBuilder& c = rcp.track();
  c.channel = 9;
  c.note(36, 48, 10, 127).note(38, 48, 10, 127);
  return rcp;
}

class RcpSongTest : public ReaderTest {
 protected:
  std::vector<MidiEvent> read_from(OpenedFile& file, const std::string& name) {
    int32_t count = 0;
    int32_t samples = 0;
    std::vector<MidiEvent> events = read_song(file, &count, &samples, name);
    EXPECT_EQ(count, static_cast<int32_t>(events.size()));
    return events;
  }
};

TEST_F(RcpSongTest, EventsInSamples) {
  // 120 beats per minute, 48 ticks a beat, 44100 Hz: 459.375 samples a tick.
  RcpBuilder rcp(RcpKind::Rcp);
  rcp.track().note(60, 48, 24, 100).tempo(128).note(62, 48, 24, 90);
  int32_t total = 0;
  const std::vector<MidiEvent> events = read_samples(rcp.build(), &total, "song.rcp");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().type, ME_NONE);
  EXPECT_EQ(events.back().type, ME_EOT);
  std::vector<Ev> notes;
  for (const MidiEvent& e : events) {
    if (e.type == ME_NOTEON || e.type == ME_NOTEOFF)
      notes.emplace_back(e.time, e.type, e.channel, e.a, e.b);
  }
  // The leading 99 ticks take no time; after the tempo change a tick is half as long.
  EXPECT_EQ(notes, (std::vector<Ev>{{0, ME_NOTEON, 0, 60, 100},
                                    {11025, ME_NOTEOFF, 0, 60, 0},
                                    {22050, ME_NOTEON, 0, 62, 90},
                                    {27562, ME_NOTEOFF, 0, 62, 0}}));
  EXPECT_EQ(total, 27562);
  EXPECT_EQ(get_song_info("song.rcp", false)->file_type, FILE_TYPE_RCP);
}

TEST_F(RcpSongTest, TitleFromTheHeader) {
  for (RcpKind kind : {RcpKind::Rcp, RcpKind::G36}) {
    RcpBuilder rcp(kind);
    rcp.title = "  An RCP title  ";
    rcp.track().note(60, 48, 24, 100);
    const std::string name = std::string("titled") + rcp.suffix();
    ASSERT_FALSE(read_samples(rcp.build(), nullptr, name).empty());
    EXPECT_EQ(get_song_title(get_song_info(name, false)), "  An RCP title");
  }
}

TEST_F(RcpSongTest, StreamThatCannotSeekReadsTheSameSong) {
  for (RcpKind kind : {RcpKind::R36, RcpKind::G18}) {
    const RcpBuilder rcp = busy_song(kind);
    const Bytes bytes = rcp.build();
    const std::string name = std::string("busy") + rcp.suffix();
    OpenedFilePtr memory = memory_file(bytes);
    const std::vector<MidiEvent> expected = read_from(*memory, name);
    ASSERT_GT(expected.size(), 20u);

    OpenedFile plain;
    plain.stream = plain_source(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(tuples(read_from(plain, name)), tuples(expected));
    EXPECT_EQ(plain.stream->type, URL_CACHE);
  }
}

TEST_F(RcpSongTest, GzipFileReadsTheSameSong) {
  TempDir dir;
  const RcpBuilder rcp = busy_song(RcpKind::G36);
  const Bytes bytes = rcp.build();
  OpenedFilePtr memory = memory_file(bytes);
  const std::vector<MidiEvent> expected = read_from(*memory, "busy.g18");
  const Bytes packed = deflate_bytes(bytes.data(), bytes.size(), 9, 31);
  const std::string path = dir.file("busy.g18.gz", std::string(packed.begin(), packed.end()));
  OpenedFilePtr file = open_file(path.c_str(), true, 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(tuples(read_from(*file, path)), tuples(expected));
  EXPECT_EQ(get_song_info(path, false)->file_type, FILE_TYPE_G18);
}

}  // namespace
}  // namespace ondalyre::test
