// The SMF reader: running status, meta events, track layout per format,
// divisions, port prefixes, texts, markers and karaoke.

#include <tuple>

#include "readers/reader_fixture.h"

namespace ondalyre::test {
namespace {

using Ev = std::tuple<int32_t, int, int, int, int>;  // time, type, channel, a, b

// Flattens events into tuples so that a whole list can be compared with one ==. Events that are
// not channel events are dropped, so the expected lists need not mention tempo, text or sysex. The
// order is kept, which the merge tests rely on.
std::vector<Ev> channel_events(const std::vector<MidiEvent>& events) {
  std::vector<Ev> out;
  for (const MidiEvent& e : events) {
    if (is_channel_event(e.type)) out.emplace_back(e.time, e.type, e.channel, e.a, e.b);
  }
  return out;
}

class SmfReaderTest : public ReaderTest {};

// Feeds raw track bytes to the reader, since these byte forms are the very thing under test. In
// the first case 00 3C 40 10 3E 00 reads as delta 0, key 60, velocity 64, then delta 16, key 62,
// velocity 0, with no status byte anywhere.
TEST_F(SmfReaderTest, RunningStatusAndNoteOffForms) {
  struct Case {
    const char* name;
    Bytes track;
    std::vector<Ev> expected;
  };
  // Delta 0, status F0, a length of 3, then three bytes that end with F7. The length byte counts
  // the F7.
  const Bytes sysex = {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7};
  const Bytes text = {0x00, 0xFF, 0x01, 0x02, 'h', 'i'};
  // In the last case the program byte 0x85 must lose its top bit and come out as 5. Controller 7
  // becomes ME_MAINVOLUME with its value, 100, in a. The pitch wheel keeps both data bytes, 127 in
  // a and 64 in b.
  std::vector<Case> cases = {
      {"running status at track start is a note off on channel 0",
       {0x00, 0x3C, 0x40, 0x10, 0x3E, 0x00},
       {{0, ME_NOTEOFF, 0, 60, 64}, {16, ME_NOTEOFF, 0, 62, 0}}},
      {"note-on with velocity 0 is a note off",
       {0x00, 0x92, 0x3C, 0x64, 0x05, 0x3C, 0x00},
       {{0, ME_NOTEON, 2, 60, 100}, {5, ME_NOTEOFF, 2, 60, 0}}},
      {"running status survives meta and sysex events",
       {},
       {{0, ME_NOTEON, 2, 60, 100}, {0, ME_NOTEON, 2, 62, 80}, {7, ME_NOTEOFF, 2, 60, 0}}},
      {"data bytes are masked and pitch wheel takes two",
       {0x00, 0xE1, 0x7F, 0x40, 0x00, 0xC3, 0x85, 0x00, 0xB4, 0x07, 0x64},
       {{0, ME_PITCHWHEEL, 1, 127, 64}, {0, ME_PROGRAM, 3, 5, 0}, {0, ME_MAINVOLUME, 4, 100, 0}}},
  };
  // Third case: note on, meta, sysex, then data bytes under the note-on status.
  Bytes& across = cases[2].track;
  across = {0x00, 0x92, 0x3C, 0x64};
  across.insert(across.end(), text.begin(), text.end());
  across.insert(across.end(), sysex.begin(), sysex.end());
  // Neither group has a status byte, so both depend on the 0x92 from before the meta and sysex
  // events: key 62 with velocity 80 at tick 0, then key 60 with velocity 0 at tick 7, which counts
  // as a note off on channel 2.
  across.insert(across.end(), {0x00, 0x3E, 0x50, 0x07, 0x3C, 0x00});

  for (const Case& c : cases) {
    SmfBuilder smf(0, 96);
    smf.track().raw(c.track);
    EXPECT_EQ(channel_events(read_ticks(smf.build())), c.expected) << c.name;
  }
}

// The first track declares 0 or 3 bytes, which is too few, or 0xFFFFFFFF, which is more than the
// file holds. In each round its two events and the second track must still be read, so the end of
// a track has to come from its events and not from the chunk header.
TEST_F(SmfReaderTest, ChunkLengthIsNotTrusted) {
  for (uint32_t length : {0u, 3u, 0xFFFFFFFFu}) {
    SmfBuilder smf(1, 96);
    SmfTrack& t0 = smf.track();
    t0.note_on(0, 0, 60, 100).note_off(10, 0, 60);
    t0.length_override = length;
    smf.track().note_on(20, 1, 64, 90);
    // Starts at -1 so that a reader which leaves the result unset fails the check for 0.
    int result = -1;
    auto events = channel_events(read_ticks(smf.build(), &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(events, (std::vector<Ev>{{0, ME_NOTEON, 0, 60, 100},
                                       {10, ME_NOTEOFF, 0, 60, 0},
                                       {20, ME_NOTEON, 1, 64, 90}}))
        << "length " << length;
  }
}

TEST_F(SmfReaderTest, TrackLayoutPerFormat) {
  // Format 1 merges tracks at tick 0 with the earlier track first at equal
  // ticks; format 2 appends each track after the last event so far; format 0
  // reads only the first track.
  struct Case {
    int format;
    std::vector<Ev> expected;
  };
  const std::vector<Case> cases = {
      {0, {{0, ME_PROGRAM, 0, 1, 0}, {100, ME_PROGRAM, 0, 2, 0}}},
      {1,
       {{0, ME_PROGRAM, 0, 1, 0},
        {0, ME_PROGRAM, 1, 3, 0},
        {100, ME_PROGRAM, 0, 2, 0},
        {100, ME_PROGRAM, 1, 4, 0}}},
      {2,
       {{0, ME_PROGRAM, 0, 1, 0},
        {100, ME_PROGRAM, 0, 2, 0},
        {100, ME_PROGRAM, 1, 3, 0},
        {200, ME_PROGRAM, 1, 4, 0}}},
  };
  for (const Case& c : cases) {
    SmfBuilder smf(c.format, 96);
    // The times are deltas, so the end of track lies at tick 150, 50 ticks after the last program
    // change. Format 2 still starts the second track at 100, because it counts from the last event
    // and not from the end mark; that track's own events then fall at 100 and 200.
    smf.track().program(0, 0, 1).program(100, 0, 2).end_of_track(50);
    smf.track().program(0, 1, 3).program(100, 1, 4);
    EXPECT_EQ(channel_events(read_ticks(smf.build())), c.expected) << "format " << c.format;
  }
}

TEST_F(SmfReaderTest, DivisionsIncludingSmpte) {
  // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
  // frame. 0xE728 is -25 and 40, hence 25 * 40 = 1000 divisions per second; 0xE250 is -30 and 80,
  // hence 2400. With the top bit clear, 480 is taken as it stands.
  const std::pair<uint16_t, int32_t> cases[] = {{480, 480}, {0xE728, 1000}, {0xE250, 30 * 80}};
  for (auto [field, divisions] : cases) {
    SmfBuilder smf(0, field);
    smf.track();
    read_ticks(smf.build());
    EXPECT_EQ(current_song_info()->divisions, divisions) << std::hex << field;
    EXPECT_EQ(current_song_info()->format, 0);
  }
}

TEST_F(SmfReaderTest, PortPrefixAddressesUpperChannels) {
  SmfBuilder smf(1, 96);
  smf.track().note_on(0, 0, 60, 100);
  // A port adds 16 to the channel for each step: channel 1 on port 1 becomes 17. Port 17 wraps to
  // port 1, so channel 2 becomes 18. All four notes lie at tick 0, so their place in the list is
  // the order of the tracks.
  smf.track().port(0, 1).note_on(0, 1, 62, 100).port(0, 17).note_on(0, 2, 64, 100);
  smf.track().note_on(0, 1, 65, 100);  // a new track starts at port 0
  auto events = channel_events(read_ticks(smf.build()));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::get<2>(events[1]), 17);
  EXPECT_EQ(std::get<2>(events[2]), 18);  // port numbers wrap at 16
  EXPECT_EQ(std::get<2>(events[3]), 1);
}

// An event has no field wide enough for a tempo, so its bytes are spread out: 0x12, the highest,
// in a, 0x34 in b and 0x56, the lowest, in channel. For this type channel is therefore no channel
// number, and tempo_of puts the three together again.
TEST_F(SmfReaderTest, TempoMetaIsStoredAsItsThreeBytes) {
  SmfBuilder smf(0, 96);
  smf.track().tempo(5, 0x123456).note_on(0, 0, 60, 1);
  auto tempos = of_type(read_ticks(smf.build()), ME_TEMPO);
  ASSERT_EQ(tempos.size(), 1u);
  EXPECT_EQ(tempos[0].time, 5);
  EXPECT_EQ(tempo_of(tempos[0]), 0x123456);
  EXPECT_EQ(tempos[0].channel, 0x56);
  EXPECT_EQ(tempos[0].a, 0x12);
  EXPECT_EQ(tempos[0].b, 0x34);
}

// A tempo event shorter than three bytes holds no tempo and must not take the
// bytes of the note after it.
TEST_F(SmfReaderTest, ShortTempoMetaKeepsTheNextEvent) {
  for (const Bytes& body : {Bytes{}, Bytes{0x07}, Bytes{0x07, 0xA1}}) {
    SCOPED_TRACE(body.size());
    SmfBuilder smf(0, 96);
    // With the empty body, a reader that took three bytes regardless would swallow the delta 10,
    // the note-on status and the key 60. The checks on time and key below would then fail.
    smf.track().meta(0, 0x51, body).note_on(10, 0, 60, 100).note_off(10, 0, 60);
    auto events = read_ticks(smf.build());
    EXPECT_TRUE(of_type(events, ME_TEMPO).empty());
    auto notes = channel_events(events);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(std::get<0>(notes[0]), 10);
    EXPECT_EQ(std::get<3>(notes[0]), 60);
  }
}

// Covers where each text type ends up and how blanks are cleaned. Titles and first texts have tabs
// and line ends turned into single spaces, and a title loses its outer blanks as well. Only the
// first track's name is the sequence title; the second track's name is just reported.
TEST_F(SmfReaderTest, TextsBecomeEventsOrTitles) {
  SmfBuilder smf(1, 96);
  smf.track()
      .text(0, 3, "  My\tSong  ")
      .text(0, 1, "first\r\ntext")
      .text(0, 5, "la")
      .text(0, 6, "")
      .text(0, 6, "   ")
      .text(0, 6, " verse  1 ");
  smf.track().text(0, 3, "Piano").text(0, 6, "not in the first track");
  auto events = read_ticks(smf.build());
  const SongInfo* info = current_song_info();
  EXPECT_EQ(info->sequence_title, "My Song");
  EXPECT_EQ(info->first_text, "first text");
  auto lyrics = of_type(events, ME_LYRIC);
  ASSERT_EQ(lyrics.size(), 1u);
  // The first character of a stored text is its event type, so the text itself starts at offset 1.
  EXPECT_STREQ(get_song_text(event_argument(lyrics[0])) + 1, "la");
  EXPECT_EQ(get_song_text(event_argument(lyrics[0]))[0], ME_LYRIC);
  std::vector<std::string> markers;
  for (const MidiEvent& e : of_type(events, ME_MARKER))
    markers.push_back(get_song_text(event_argument(e)) + 1);
  // Three marker texts in the first track give two events. The empty one is dropped, the one of
  // three blanks shrinks to a single blank, and the last keeps one blank at each end because
  // markers are not trimmed. The marker in the second track gives none.
  EXPECT_EQ(markers, (std::vector<std::string>{"( )", "( verse 1 )"}));
  EXPECT_EQ(messages_with("Sequence: My Song"), 1u);
  EXPECT_EQ(messages_with("Track name: Piano"), 1u);
}

TEST_F(SmfReaderTest, Latin1TextsAreShownInUtf8) {
  // Must be set before the file is read, because the texts are stored already converted. Each
  // Latin-1 byte here grows to two in UTF-8, as E4 does to C3 A4.
  settings().output_text_code = "utf8";
  SmfBuilder smf(1, 96);
  smf.track().text(0, 3, "Sp\xE4r 1").text(0, 5, "s\xFC\xDF");
  smf.track().text(0, 3, "Fl\xF6te");
  auto events = read_ticks(smf.build());
  EXPECT_EQ(current_song_info()->sequence_title, "Sp\xC3\xA4r 1");
  auto lyrics = of_type(events, ME_LYRIC);
  ASSERT_EQ(lyrics.size(), 1u);
  EXPECT_STREQ(get_song_text(event_argument(lyrics[0])) + 1, "s\xC3\xBC\xC3\x9F");
  EXPECT_EQ(messages_with("Track name: Fl\xC3\xB6te"), 1u);
}

TEST_F(SmfReaderTest, KaraokeFileTurnsSecondTrackTextsIntoLyrics) {
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "@KMIDI" : "no mark");
    // Song infos outlive a read, so the title found in the marked round would still be there in
    // the unmarked one and break its last check.
    reset_song_infos();
    SmfBuilder smf(1, 96);
    smf.track().tempo(0, 500000);
    smf.track().text(0, 1, marked ? "@KMIDI KARAOKE FILE" : "plain");
    smf.track().text(0, 1, "@TSong").text(0, 1, "@TSinger").text(10, 1, "\\Hel").text(5, 1, "lo");
    smf.track().text(0, 1, "after");
    auto events = read_ticks(smf.build());
    auto lyrics = of_type(events, ME_KARAOKE_LYRIC);
    // The four lyrics are the texts of the third track, the @T lines included, which puts "\\Hel"
    // at index 2. The text "after" in the fourth track is not counted.
    EXPECT_EQ(lyrics.size(), marked ? 4u : 0u);
    EXPECT_TRUE(of_type(events, ME_TEXT).empty());
    if (marked) {
      EXPECT_EQ(current_song_info()->karaoke_title, "Song Singer");
      EXPECT_STREQ(get_song_text(event_argument(lyrics[2])) + 1, "\\Hel");
    } else {
      EXPECT_FALSE(current_song_info()->karaoke_title.has_value());
    }
  }
}

// With -Et the texts of the first tracks are events too; the @KMIDI mark
// among them still makes the lyric track's texts karaoke lyrics.
TEST_F(SmfReaderTest, KaraokeMarkCountsWhenTextsAreEvents) {
  settings().opt_trace_text_meta_event = 1;
  SmfBuilder smf(1, 96);
  smf.track().tempo(0, 500000);
  smf.track().text(0, 1, "@KMIDI KARAOKE FILE");
  smf.track().text(0, 1, "@TSong").text(10, 1, "\\Hel").text(5, 1, "lo");
  const auto events = read_ticks(smf.build());
  // The three are the @T line and the two syllables. The mark stays an ordinary text event and is
  // not counted among them.
  EXPECT_EQ(of_type(events, ME_KARAOKE_LYRIC).size(), 3u);
  EXPECT_EQ(of_type(events, ME_TEXT).size(), 1u);  // the mark itself
  EXPECT_EQ(current_song_info()->karaoke_title, "Song");
}

TEST_F(SmfReaderTest, KaraokeTitleKnownBeforeIsNotExtended) {
  // The info is made before the read, under the name the fixture gives its file. Reading may then
  // neither replace the title nor extend it to "Known Other".
  SongInfo* info = get_song_info("test.mid", true);
  info->karaoke_title = "Known";
  SmfBuilder smf(1, 96);
  smf.track();
  smf.track().text(0, 1, "@KMIDI");
  smf.track().text(0, 1, "@TOther");
  read_ticks(smf.build());
  EXPECT_EQ(info->karaoke_title, "Known");
}

TEST_F(SmfReaderTest, ChorusTextsStartAfterVoiceReserveAndPartSlots) {
  SmfBuilder smf(0, 96);
  SmfTrack& t = smf.track();
  t.text(0, 1, "before");
  t.sysex(0, gs_data_set(0x400110, Bytes(18, 2)));
  // Eight messages, one for each address from 0x400138 to 0x40013F. Together with the 18 bytes
  // sent before them they are what switches the texts that follow over to chorus texts.
  for (int slot = 0; slot < 8; ++slot) {
    t.sysex(0, gs_data_set(0x400138 + slot, {1, 2, 3}));
  }
  t.text(0, 1, "sung");
  auto events = read_ticks(smf.build());
  EXPECT_EQ(of_type(events, ME_CHORUS_TEXT).size(), 1u);
  EXPECT_EQ(messages_with("Chorus text start"), 1u);
  // The text ahead of the sysex messages is still treated as a plain first text and gives no
  // chorus event.
  EXPECT_EQ(current_song_info()->first_text, "before");
}

TEST_F(SmfReaderTest, TraceTextOptionStoresTextsAsEvents) {
  settings().opt_trace_text_meta_event = 1;
  SmfBuilder smf(0, 96);
  smf.track().text(0, 1, "one").text(0, 2, "(c)");
  auto events = read_ticks(smf.build());
  // Only the type 1 text becomes an event; the type 2 text does not. Once stored as an event, the
  // text is no longer kept as the first text either.
  EXPECT_EQ(of_type(events, ME_TEXT).size(), 1u);
  EXPECT_FALSE(current_song_info()->first_text.has_value());
}

}  // namespace
}  // namespace ondalyre::test
