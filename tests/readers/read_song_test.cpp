// read_song on good and bad files: recognition, MacBinary headers, and files
// that are cut short or lie about their lengths.

#include <chrono>

#include "readers/reader_fixture.h"
#include "streams/stream_test_util.h"
#include "support/deflate_bytes.h"
#include "support/mod_builder.h"
#include "support/rcp_builder.h"

namespace ondalyre::test {
namespace {

class ReadSongTest : public ReaderTest {};

// Holds a single note, on at tick 0 and off 96 ticks, one beat, later. A complete read therefore
// gives exactly one ME_NOTEON.
Bytes two_note_track() {
  SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, 60, 100).note_off(96, 0, 60);
  return smf.build();
}

TEST_F(ReadSongTest, Recognition) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool read;
    const char* message;
  };
  // A MacBinary header is 128 bytes long; zeros are enough here for the reader to skip it and look
  // for the magic behind it.
  Bytes macbinary(128, 0);
  const Bytes smf = two_note_track();
  macbinary.insert(macbinary.end(), smf.begin(), smf.end());
  // Two blocks of 128 zeros: after skipping the first as a header, the reader meets zeros again
  // and must give up instead of skipping on.
  Bytes zero_garbage(256, 0);
  const auto one_note = [](RcpKind kind) {
    RcpBuilder rcp(kind);
    rcp.track().note(60, 48, 24, 100);
    return rcp.build();
  };
  const Bytes rcp = one_note(RcpKind::Rcp);
  Bytes macbinary_rcp(128, 0);
  macbinary_rcp.insert(macbinary_rcp.end(), rcp.begin(), rcp.end());
  const Case cases[] = {
      {"plain SMF", smf, true, nullptr},
      {"after a MacBinary header", macbinary, true, nullptr},
      {"zero bytes twice", zero_garbage, false, "Not a MIDI file!"},
      {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}, false, "Not a MIDI file!"},
      {"empty file", {}, false, "Not a MIDI file!"},
      {"RCP file", rcp, true, nullptr},
      {"G36 file", one_note(RcpKind::G36), true, nullptr},
      {"RCP file after a MacBinary header", macbinary_rcp, true, nullptr},
      {"RCP magic cut short", {'R', 'C', 'M', '-', 'P', 'C', '9', '8'}, false, "Not a MIDI file!"},
      {"COME without the rest of the magic",
       {'C', 'O', 'M', 'E', ' ', 'O', 'N'},
       false,
       "Not a MIDI file!"},
  };
  for (const Case& c : cases) {
    ctl.clear_calls();
    // The case name serves as the song name and has no file extension, so recognition rests on the
    // bytes alone.
    auto events = read_samples(c.bytes, nullptr, c.name);
    EXPECT_EQ(!events.empty(), c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(of_type(events, ME_NOTEON).size(), 1u) << c.name;
    }
    if (c.message != nullptr) {
      EXPECT_EQ(messages_with(c.message), 1u) << c.name;
    }
  }
}

// An error in the middle of a track does not discard the song: the note before the damage is
// returned, together with one message naming the fault.
TEST_F(ReadSongTest, BadInputKeepsWhatWasRead) {
  struct Case {
    const char* name;
    Bytes tail;            // bytes of track 0 after one note-on at tick 0
    bool second_track_ok;  // a valid track follows
    const char* message;
  };
  // Lengths and delta times carry seven bits a byte, four bytes at most. The sysex claims 0x87
  // 0x68 = 7 * 128 + 104 = 1000 bytes, the text 0x8F 0x7F = 15 * 128 + 127 = 2047, and the skipped
  // meta the largest value, 268435455, all far past the end of the file. The five-byte delta
  // breaks the limit itself, and the note-on behind it must not appear.
  const Case cases[] = {
      {"cut inside an event", {0x00, 0x90, 0x3E}, false, "Too shorten midi file."},
      {"cut inside a delta time", {0x81}, false, "Too shorten midi file."},
      {"delta time of five bytes",
       {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x40, 0x40},
       true,
       "Illigal Variable-length quantity format."},
      {"sysex longer than the file",
       {0x00, 0xF0, 0x87, 0x68, 0x41, 0x10},
       false,
       "Too shorten midi file."},
      {"meta text longer than the file",
       {0x00, 0xFF, 0x05, 0x8F, 0x7F, 'a'},
       false,
       "Too shorten midi file."},
      {"huge skipped meta",
       {0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01},
       false,
       "Too shorten midi file."},
  };
  for (const Case& c : cases) {
    ctl.clear_calls();
    SmfBuilder smf(1, 96);
    SmfTrack& t = smf.track();
    t.note_on(0, 0, 60, 100).raw(c.tail);
    // An end-of-track event after the tail would supply bytes to the very event that is meant to
    // be cut short.
    t.auto_end = false;
    if (c.second_track_ok) smf.track().note_on(0, 1, 61, 100);
    auto events = read_samples(smf.build(), nullptr, c.name);
    ASSERT_FALSE(events.empty()) << c.name;
    auto notes = of_type(events, ME_NOTEON);
    ASSERT_EQ(notes.size(), 1u) << c.name;  // the failing track stops the reading
    EXPECT_EQ(notes[0].a, 60) << c.name;
    EXPECT_EQ(messages_with(c.message), 1u) << c.name;
  }
}

// Messages pile up across these blocks, since nothing clears them, so each block that checks one
// looks for a text of its own.
TEST_F(ReadSongTest, BadChunksAndHeaders) {
  {
    SmfBuilder smf(1, 96);
    smf.track().note_on(0, 0, 60, 100);
    // The bad chunk stands between two good ones. One note in the result means the first track is
    // kept and the third is not reached.
    smf.track().chunk_id = "XFIH";
    smf.track().note_on(0, 2, 62, 100);
    auto events = read_samples(smf.build());
    EXPECT_EQ(of_type(events, ME_NOTEON).size(), 1u);
    EXPECT_EQ(messages_with("Corrupt MIDI file."), 1u);
  }
  {
    SmfBuilder smf(1, 96);
    smf.track().note_on(0, 0, 60, 100);
    smf.track_count_field = 65535;  // only one is there
    auto events = read_samples(smf.build());
    EXPECT_EQ(of_type(events, ME_NOTEON).size(), 1u);
    EXPECT_EQ(messages_with("Can't read track header."), 1u);
    // The record keeps the count the header claims, not the number of tracks found.
    EXPECT_EQ(current_song_info()->tracks, 65535);
  }
  {
    SmfBuilder smf(3, 96);
    smf.track();
    EXPECT_TRUE(read_samples(smf.build()).empty());
    EXPECT_EQ(messages_with("Unknown MIDI file format 3"), 1u);
  }
  {
    SmfBuilder smf(0, 96);
    // Four bytes more than the usual 6. They must be skipped for the track to be found, and
    // header_size counts the 8 bytes of id and length too: 8 + 10 = 18.
    smf.header_length = 10;
    smf.track().note_on(0, 0, 60, 100);
    EXPECT_EQ(of_type(read_samples(smf.build()), ME_NOTEON).size(), 1u);
    EXPECT_EQ(messages_with("MIDI file header size 10 bytes"), 1u);
    EXPECT_EQ(current_song_info()->header_size, 18);
  }
  {
    // With a division of 0 there are no ticks in a beat to time events by, so the song is refused
    // although its track is good.
    SmfBuilder smf(0, 0);
    smf.track().note_on(0, 0, 60, 100);
    EXPECT_TRUE(read_samples(smf.build(), nullptr, "zero.mid").empty());
  }
  {
    // The magic matches, but the data ends after 2 of the 6 header bytes it announces.
    const Bytes cut = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    EXPECT_TRUE(read_samples(cut, nullptr, "cut.mid").empty());
  }
}

// The readers stop at the end of the song; the rest of the gzip data is
// read all the same, and a trailer that does not match fails the song.
TEST_F(ReadSongTest, DamagedGzipDataFailsTheSong) {
  Bytes smf = two_note_track();
  smf.resize(smf.size() + 20000, 0x55);  // more than the reader asks for
  ModBuilder mod(4);
  mod.sample(1, mod_sine(64, 4));
  // One cell with sample 1 and a period gives the module a note, so an empty result can only mean
  // that the song failed.
  mod.cell(0, 0, 0, {1, 428});
  struct Case {
    const char* name;
    Bytes song;
  };
  const Case songs[] = {{"song.mid.gz", smf}, {"song.mod.gz", mod.build()}};
  TempDir dir;
  for (const Case& c : songs) {
    for (bool damaged : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (damaged ? ", CRC changed" : ""));
      ctl.clear_calls();
      // 31 is 15 + 16 in zlib's window-bits convention: the largest window with a gzip header and
      // trailer.
      Bytes gz = deflate_bytes(c.song.data(), c.song.size(), 9, 31);
      // The gzip trailer is 8 bytes, the CRC and then the length, so this flips one bit in the
      // CRC's first byte. The compressed data still unpacks in full and just the check at the end
      // fails.
      if (damaged) gz[gz.size() - 8] ^= 0x10;
      const std::string name = dir.file(c.name, std::string(gz.begin(), gz.end()));
      OpenedFilePtr file = open_file(name.c_str(), true, 0);
      ASSERT_TRUE(file);
      int32_t count = 0;
      int32_t samples = 0;
      const std::vector<MidiEvent> events = read_song(*file, &count, &samples, name);
      EXPECT_EQ(events.empty(), damaged);
      EXPECT_EQ(messages_with(name + ": gzip data is damaged (CRC mismatch)"), damaged ? 1u : 0u);
    }
  }
}

// 65535 is the largest count the header's 16-bit field can hold. Tracks without notes are no
// error, and the one note among them must still be found.
TEST_F(ReadSongTest, ManyEmptyTracks) {
  SmfBuilder smf(1, 96);
  for (int i = 0; i < 65535; ++i) smf.track();
  smf.track(100).note_on(0, 3, 60, 100);
  auto events = read_samples(smf.build());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(of_type(events, ME_NOTEON).size(), 1u);
  EXPECT_EQ(current_song_info()->tracks, 65535);
}

TEST_F(ReadSongTest, EventLimitStopsReadingButKeepsTheSong) {
  SmfBuilder smf(1, 96);
  SmfTrack& t = smf.track();
  // 11 of these notes find no place, as MAX_EVENTS - 1 come back, yet the limit is reported once.
  // The second track's note would raise the count if it were read.
  for (int i = 0; i < MAX_EVENTS + 10; ++i) t.note_on(1, 0, 60, 100);
  smf.track().note_on(0, 1, 61, 100);
  auto events = read_samples(smf.build());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(of_type(events, ME_NOTEON).size(), static_cast<size_t>(MAX_EVENTS - 1));
  EXPECT_EQ(messages_with("Maxmum number of events is exceeded"), 1u);
  // The reading stopped there: no later track header was looked for.
  EXPECT_EQ(messages_with("Corrupt MIDI file."), 0u);
}

TEST_F(ReadSongTest, SongRecordKeepsDrumChannelsAndFirstText) {
  // Bit 9 is channel 10 counted from 1. Only this bit is set, so the bit 25 = 9 + 16 checked at
  // the end must have been added while reading.
  settings().default_drumchannels = channel_bit(9);
  auto events = read_samples(two_note_track(), nullptr, "drums.mid");
  ASSERT_FALSE(events.empty());
  const SongInfo* info = get_song_info("drums.mid", false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(current_song_info(), info);
  // The song has no text event, and the record shows that as an empty string.
  EXPECT_EQ(info->first_text, "");
  EXPECT_EQ(info->file_type, FILE_TYPE_SMF);
  // Channel 26 copies channel 10 for the song.
  EXPECT_TRUE(channel_in(settings().drumchannels, 25));
}

}  // namespace
}  // namespace ondalyre::test
