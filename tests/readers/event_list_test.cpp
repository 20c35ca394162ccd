// The working list, its limit, controller translation and the text table.

#include <algorithm>

#include "readers/reader_fixture.h"

namespace ondalyre::test {
namespace {

// Drives the reader's working event list directly, without a file, and checks order, capacity,
// controller mapping, the text table and the title choice. The fixture makes a song current and
// starts a fresh list, which already holds one head event. Tests then call rewind_for_track to
// pick where a track begins and add_event or add_control_change to insert, and look at the result
// through working() or reader_state(). Because the head sits at index 0 and is counted, added
// events start at index 1 and counts are one higher than the number of adds.
class EventListTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    current_song_info() = get_song_info("list.mid", true);
    start_event_list();
  }
  static std::vector<MidiEvent> working() {
    std::vector<MidiEvent> v;
    for_each_working_event([&](MidiEvent& e) { v.push_back(e); });
    return v;
  }
};

// The a byte serves as a tag that tells events apart once the list has reordered them, so tests
// give each event its own value where order matters.
MidiEvent at(int32_t time, uint8_t a) {
  MidiEvent e;
  e.time = time;
  e.type = ME_PROGRAM;
  e.a = a;
  return e;
}

// Merging returns to time 0, while appending continues from the latest event. Tag 6 at time 5 goes
// between tags 4 and 2, and tag 7, appended at 20, follows tag 3 at the same time. The leading 0
// in the expected order is the head, which also makes the count 8 for seven adds.
TEST_F(EventListTest, KeepsTimeOrderAndInsertionOrderAtEqualTimes) {
  rewind_for_track(0, true);
  add_event(at(0, 1));
  add_event(at(10, 2));
  add_event(at(20, 3));
  EXPECT_EQ(rewind_for_track(1, true), 0);
  add_event(at(0, 4));
  add_event(at(10, 5));
  add_event(at(5, 6));  // out of order within a track still lands sorted
  EXPECT_EQ(rewind_for_track(2, false), 20);
  add_event(at(20, 7));
  std::vector<int> order;
  for (const MidiEvent& e : working()) order.push_back(e.a);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 4, 6, 2, 5, 3, 7}));
  EXPECT_EQ(reader_state().event_count, 8);
}

TEST_F(EventListTest, ManyMergedTracksKeepTheOrder) {
  // Thousands of short tracks merged at tick 0 (and one appended track) make
  // the list place events through its time index; the result must still be
  // the events sorted by time, equal times in the order they were added.
  struct Added {
    // Time is the sort key; track and n together identify the event, so a swap between two events
    // of equal time shows up.
    int32_t time;
    int track, n;
  };
  std::vector<Added> added;
  uint32_t seed = 1;
  // The fixed seed makes the run repeatable, and unsigned arithmetic wraps without undefined
  // behaviour.
  auto next_random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  constexpr int kTracks = 3000;
  for (int track = 0; track <= kTracks; ++track) {
    // The loop runs to kTracks inclusive, so 3000 tracks are merged and the last one is appended,
    // 18006 events in all.
    const bool append = track == kTracks;
    int32_t tick = rewind_for_track(track, !append);
    for (int n = 0; n < 6; ++n) {
      // Two draws in three on average add no time at all, which produces long runs of equal times
      // where insertion order decides.
      tick += static_cast<int32_t>(next_random() % 3 == 0 ? next_random() % 20 : 0);
      MidiEvent e;
      e.time = tick;
      e.type = ME_NOTEON;
      // The track number exceeds one byte, so it is split over channel and a: track 3000 is stored
      // as 184 and 11, and is put together again in the check below.
      e.channel = static_cast<uint8_t>(track & 0xFF);
      e.a = static_cast<uint8_t>(track >> 8);
      e.b = static_cast<uint8_t>(n);
      add_event(e);
      added.push_back({tick, track, n});
    }
  }
  // The reference order needs a stable sort; std::sort could exchange events of equal time and
  // make the expectation itself wrong.
  std::stable_sort(added.begin(), added.end(),
                   [](const Added& x, const Added& y) { return x.time < y.time; });
  std::vector<MidiEvent> list = working();
  ASSERT_EQ(list.size(), added.size() + 1);
  for (size_t i = 0; i < added.size(); ++i) {
    const MidiEvent& e = list[i + 1];
    ASSERT_EQ(e.time, added[i].time) << i;
    ASSERT_EQ(e.channel | (e.a << 8), added[i].track) << i;
    ASSERT_EQ(e.b, added[i].n) << i;
  }
}

TEST_F(EventListTest, LimitCountsTheHeadAndWarnsOnce) {
  // The head takes one place, so MAX_EVENTS - 1 adds fill the list exactly. Being full does not
  // set limit_reached; the first refused add does, and the second refusal adds no further message.
  for (int32_t i = 1; i < MAX_EVENTS; ++i) add_event(at(i, 0));
  EXPECT_EQ(reader_state().event_count, MAX_EVENTS);
  EXPECT_FALSE(reader_state().limit_reached);
  add_event(at(MAX_EVENTS, 0));
  add_event(at(MAX_EVENTS + 1, 0));
  EXPECT_TRUE(reader_state().limit_reached);
  EXPECT_EQ(reader_state().event_count, MAX_EVENTS);
  EXPECT_EQ(messages_with("Maxmum number of events is exceeded"), 1u);
}

TEST_F(EventListTest, ControllerTranslation) {
  struct Case {
    int controller, value;
    int type, a, b;  // type 0: no event
  };
  // The cases run in order on one channel, and the order matters for portamento: controller 37
  // sets a and controller 5 sets b, each event carrying both. After 37 = 20, 5 = 10 gives (20,
  // 10), then 37 = 30 gives (30, 10). Values are masked to seven bits, so 0xC5 arrives as 0x45,
  // and switches turn on at 64.
  const Case cases[] = {
      {0, 3, ME_TONE_BANK_MSB, 3, 0},
      {32, 2, ME_TONE_BANK_LSB, 2, 0},
      {1, 0xC5, ME_MODULATION_WHEEL, 0x45, 0},
      {7, 100, ME_MAINVOLUME, 100, 0},
      {10, 64, ME_PAN, 64, 0},
      {11, 90, ME_EXPRESSION, 90, 0},
      {64, 63, ME_SUSTAIN, 0, 0},
      {64, 64, ME_SUSTAIN, 1, 0},
      {65, 127, ME_PORTAMENTO, 1, 0},
      {37, 20, ME_PORTAMENTO_TIME, 20, 0},
      {5, 10, ME_PORTAMENTO_TIME, 20, 10},
      {37, 30, ME_PORTAMENTO_TIME, 30, 10},
      {6, 12, ME_DATA_ENTRY_MSB, 12, 0},
      {91, 40, ME_REVERB_EFFECT, 40, 0},
      {93, 41, ME_CHORUS_EFFECT, 41, 0},
      {98, 8, ME_NRPN_LSB, 8, 0},
      {99, 1, ME_NRPN_MSB, 1, 0},
      {100, 0, ME_RPN_LSB, 0, 0},
      {101, 0, ME_RPN_MSB, 0, 0},
      {96, 0, ME_RPN_INC, 0, 0},
      {97, 0, ME_RPN_DEC, 0, 0},
      {120, 0, ME_ALL_SOUNDS_OFF, 0, 0},
      {121, 0, ME_RESET_CONTROLLERS, 0, 0},
      {123, 0, ME_ALL_NOTES_OFF, 0, 0},
      {126, 1, ME_MONO, 1, 0},
      {127, 0, ME_POLY, 0, 0},
      {3, 9, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t before = reader_state().event_count;
    add_control_change(7, 4, c.controller, c.value);
    if (c.type == 0) {
      EXPECT_EQ(reader_state().event_count, before) << "controller " << c.controller;
      continue;
    }
    ASSERT_EQ(reader_state().event_count, before + 1) << "controller " << c.controller;
    const MidiEvent& e = reader_state().nodes[reader_state().last].event;
    EXPECT_EQ(e.type, c.type) << "controller " << c.controller;
    EXPECT_EQ(e.channel, 4);
    EXPECT_EQ(e.time, 7);
    EXPECT_EQ(e.a, c.a) << "controller " << c.controller;
    EXPECT_EQ(e.b, c.b) << "controller " << c.controller;
  }
  EXPECT_EQ(messages_with("(Control ch=4 3: 9)"), 1u);
  EXPECT_EQ(messages_with("Mono channel 4 (1)"), 1u);
}

// Controller 5 leaves 9 in the remembered b byte. If start_event_list did not clear it, the later
// controller 37 event would carry 9 from the previous song.
TEST_F(EventListTest, PortamentoBytesAreClearedForANewSong) {
  add_control_change(0, 0, 5, 9);
  start_event_list();
  add_control_change(0, 0, 37, 1);
  EXPECT_EQ(working()[1].b, 0);
}

TEST_F(EventListTest, TextTableLimit) {
  MidiEvent e;
  // Starts at 1 because entry 0 is already taken and counts towards the limit; the stored event's
  // argument is the index of its text.
  for (int i = 1; i < SONG_TEXT_LIMIT; ++i) {
    ASSERT_NE(store_text(ME_LYRIC, "x", &e, false), nullptr);
    ASSERT_EQ(event_argument(e), i);
  }
  EXPECT_EQ(song_text_count(), SONG_TEXT_LIMIT);
  // A full table still gives the event its type but sets its argument to 0, so a lookup lands on
  // the reserved entry instead of on an earlier lyric or outside the table.
  EXPECT_EQ(store_text(ME_LYRIC, "over", &e, false), nullptr);
  EXPECT_EQ(e.type, ME_LYRIC);
  EXPECT_EQ(event_argument(e), 0);
  EXPECT_STREQ(get_song_text(0), "");
  EXPECT_EQ(get_song_text(SONG_TEXT_LIMIT), nullptr);
  EXPECT_EQ(get_song_text(-1), nullptr);
}

TEST_F(EventListTest, SongTitleChoice) {
  struct Case {
    int format;
    std::optional<std::string> sequence, karaoke, first;
    std::optional<std::string> expected;
  };
  // Format 1 with both titles present takes the sequence title, format 2 the karaoke title. A
  // sequence title of blanks yields no title at all: it does not fall through to the karaoke title
  // or the first text.
  const Case cases[] = {
      {1, "Seq", "Kara", "Text", "Seq"},
      {2, "Seq", "Kara", "Text", "Kara"},
      {0, std::nullopt, std::nullopt, "Text", "Text"},
      {1, " \t ", "Kara", "Text", std::nullopt},
      {1, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SongInfo info;
    info.format = static_cast<int16_t>(c.format);
    info.sequence_title = c.sequence;
    info.karaoke_title = c.karaoke;
    info.first_text = c.first;
    EXPECT_EQ(get_song_title(&info), c.expected);
  }
}

}  // namespace
}  // namespace ondalyre::test
