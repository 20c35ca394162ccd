// The RCP-family reader: notes and the note queue, loops, measure
// references, tempo, offsets, exclusives, comments, the header, both
// layouts, and bad files.

#include "readers/rcp_reader.h"

#include <functional>
#include <tuple>

#include "readers/reader_fixture.h"
#include "support/rcp_builder.h"

namespace ondalyre::test {
namespace {

using Ev = std::tuple<int32_t, int, int, int, int>;  // tick, type, channel, a, b
using Evs = std::vector<Ev>;

// Describes songs with RcpBuilder, reads the bytes with read_rcp and compares the working list
// with a full expected list, order included. RcpKindTest runs the same descriptions through four
// file kinds, so an expectation there holds for both layouts; the RcpReaderTest cases cover what
// depends on layout or name, and the limits. Warnings are read back from ctl, which a loop over
// cases clears when it counts them. Times are ticks: the track's offset is added to 99, so -99 is
// the lowest offset that does not go below tick 0.
constexpr int S = 99;  // where a track with time offset 0 starts

Ev on(int32_t tick, int note, int velocity, int channel = 0) {
  return {tick, ME_NOTEON, channel, note, velocity};
}
Ev off(int32_t tick, int note, int channel = 0) { return {tick, ME_NOTEOFF, channel, note, 0}; }
// A tempo is split over three fields: the low byte in channel, the high byte in a, the middle one
// in b. 1000000 us is 0x0F4240, so channel 0x40, a 0x0F and b 0x42.
Ev tempo(int32_t tick, int32_t us) {
  return {tick, ME_TEMPO, us & 0xFF, (us >> 16) & 0xFF, (us >> 8) & 0xFF};
}

const char* kind_name(RcpKind kind) {
  switch (kind) {
    case RcpKind::Rcp:
      return "Rcp";
    case RcpKind::R36:
      return "R36";
    case RcpKind::G18:
      return "G18";
    case RcpKind::G36:
      return "G36";
  }
  return "?";
}

// The loop count that means repeat without end is the largest value of one byte in the older
// layout and of two bytes in the newer. The reader plays such a loop once.
int endless(RcpKind kind) { return rcp_new_layout(kind) ? 65535 : 255; }

class RcpReaderTest : public ReaderTest {
 protected:
  // Reads the file with read_rcp (as read_song does after the first four
  // bytes) and returns the working list without its head.
  std::vector<MidiEvent> read_rcp_ticks(const Bytes& bytes, const std::string& name,
                                        int* result = nullptr) {
    // The reader stores what it finds in the current song info, and the name takes part in
    // choosing the file kind, so this must come before the read.
    current_song_info() = get_song_info(name, true);
    OpenedFilePtr file = memory_file(bytes);
    // Zeroed, so that a file of fewer than four bytes still gives a defined magic.
    char magic[4] = {};
    file_read(magic, 1, 4, file.get());
    start_event_list();
    const int r = read_rcp(*file, magic);
    if (result != nullptr) *result = r;
    std::vector<MidiEvent> events;
    for_each_working_event([&](MidiEvent& e) { events.push_back(e); });
    events.erase(events.begin());
    return events;
  }

  // The suffix matters: G18 and G36 share a layout, and the reader tells them apart by name.
  Evs read_events(const RcpBuilder& rcp, int* result = nullptr) {
    return tuples(read_rcp_ticks(rcp.build(), std::string("song") + rcp.suffix(), result));
  }

  // The messages that show a comment.
  std::vector<std::string> comments() const {
    std::vector<std::string> out;
    for (const std::string& m : ctl.messages) {
      if (m.starts_with("Comment: ")) out.push_back(m);
    }
    return out;
  }

  static Evs tuples(const std::vector<MidiEvent>& events) {
    Evs out;
    for (const MidiEvent& e : events) out.emplace_back(e.time, e.type, e.channel, e.a, e.b);
    return out;
  }
};

// The same descriptions in every kind give the same events.
class RcpKindTest : public RcpReaderTest, public ::testing::WithParamInterface<RcpKind> {
 protected:
  RcpKind kind() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, RcpKindTest,
                         ::testing::Values(RcpKind::Rcp, RcpKind::R36, RcpKind::G18, RcpKind::G36),
                         [](const auto& info) { return kind_name(info.param); });

// note takes key, step, gate and velocity: the step moves the track on, the gate sets how long the
// note sounds. A key struck again while it sounds gives no second note-on; its end moves to the
// new start + gate, as S + 10 + 30 = S + 40, or S + 12 for the shorter gate. Across a loop end the
// rule is the same: the second round at S + 10 with gate 25 ends at S + 35.
TEST_P(RcpKindTest, NotesAndLoops) {
  struct Case {
    const char* name;
    std::function<void(RcpTrackBuilder&)> track;
    Evs expected;
  };
  const int forever = endless(kind());
  const Case cases[] = {
      {"a gate longer than the following steps ends at start + gate",
       [](RcpTrackBuilder& t) { t.note(60, 10, 30, 100).note(64, 10, 5, 90).note(67, 20, 10, 80); },
       {on(S, 60, 100), on(S + 10, 64, 90), off(S + 15, 64), on(S + 20, 67, 80), off(S + 30, 60),
        off(S + 30, 67)}},
      {"a note repeated while it sounds only gets the new gate",
       [](RcpTrackBuilder& t) { t.note(60, 10, 30, 100).note(60, 10, 30, 90).note(62, 5, 2, 70); },
       {on(S, 60, 100), on(S + 20, 62, 70), off(S + 22, 62), off(S + 40, 60)}},
      {"a repeated note may also end sooner",
       [](RcpTrackBuilder& t) { t.note(60, 10, 30, 100).note(60, 5, 2, 90); },
       {on(S, 60, 100), off(S + 12, 60)}},
      {"a gate of 0 makes no note but takes its step",
       [](RcpTrackBuilder& t) { t.note(60, 10, 0, 100).note(62, 10, 5, 100); },
       {on(S + 10, 62, 100), off(S + 15, 62)}},
      {"a note still sounding at the end of the track ends at start + gate",
       [](RcpTrackBuilder& t) { t.note(60, 5, 200, 100); },
       {on(S, 60, 100), off(S + 200, 60)}},
      {"a loop with count 3 plays its body three times, later in time",
       [](RcpTrackBuilder& t) {
         t.loop_start().note(60, 10, 5, 100).loop_end(3).note(62, 10, 5, 100);
       },
       {on(S, 60, 100), off(S + 5, 60), on(S + 10, 60, 100), off(S + 15, 60), on(S + 20, 60, 100),
        off(S + 25, 60), on(S + 30, 62, 100), off(S + 35, 62)}},
      {"an endless loop plays once",
       [forever](RcpTrackBuilder& t) {
         // Played as written the loop would never reach the next note, so it is left after one
         // round.
         t.loop_start().note(60, 10, 5, 100).loop_end(forever).note(62, 10, 5, 100);
       },
       {on(S, 60, 100), off(S + 5, 60), on(S + 10, 62, 100), off(S + 15, 62)}},
      {"counts 0 and 1 play once",
       [](RcpTrackBuilder& t) {
         t.loop_start().note(60, 10, 5, 100).loop_end(0);
         t.loop_start().note(62, 10, 5, 100).loop_end(1);
       },
       {on(S, 60, 100), off(S + 5, 60), on(S + 10, 62, 100), off(S + 15, 62)}},
      {"nested loops repeat the inner loop each time round",
       [](RcpTrackBuilder& t) {
         // One outer round lasts 30 ticks: the inner note twice, then note 62 at S + 20 and again
         // at S + 50.
         t.loop_start().loop_start().note(60, 10, 5, 1).loop_end(2).note(62, 10, 5, 2).loop_end(2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60), on(S + 20, 62, 2),
        off(S + 25, 62), on(S + 30, 60, 1), off(S + 35, 60), on(S + 40, 60, 1), off(S + 45, 60),
        on(S + 50, 62, 2), off(S + 55, 62)}},
      {"a gate sounding across a loop end keeps its length",
       [](RcpTrackBuilder& t) { t.loop_start().note(60, 10, 25, 100).loop_end(2); },
       {on(S, 60, 100), off(S + 35, 60)}},
      {"end of track ends the track",
       [](RcpTrackBuilder& t) { t.note(60, 10, 5, 100).end_of_track().note(62, 10, 5, 100); },
       {on(S, 60, 100), off(S + 5, 60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    c.track(rcp.track());
    ctl.clear_calls();
    int result = -1;
    EXPECT_EQ(read_events(rcp, &result), c.expected);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messages_with("RCP"), 0u) << "no warning for a well-formed track";
  }
}

// Data bytes are masked to 7 bits: 0x85 gives pan 5 and 0x8A program 10. A command's step delays
// what follows, even for unsupported device commands; the step field of key changes, stray 2nd
// events and unknown commands is not added to the time.
TEST_P(RcpKindTest, ChannelCommandsAndTranspose) {
  struct Case {
    const char* name;
    std::function<void(RcpTrackBuilder&)> track;
    Evs expected;
  };
  const Case cases[] = {
      {"controllers, program, bank and pressure commands",
       [](RcpTrackBuilder& t) {
         // One 0xE2 makes two events, the bank from b (3) and then the program from a (5), in that
         // order because a program change uses the bank set before it.
         t.control(7, 100).control(10, 0x85).program(0x8A).event(0xE2, 0, 5, 3);
         t.event(0xEA, 0, 0xC0, 0).event(0xED, 0, 60, 0x90).event(0xEE, 0, 0x7F, 0xC0);
       },
       {{S, ME_MAINVOLUME, 0, 100, 0},
        {S, ME_PAN, 0, 5, 0},
        {S, ME_PROGRAM, 0, 10, 0},
        {S, ME_TONE_BANK_MSB, 0, 3, 0},
        {S, ME_PROGRAM, 0, 5, 0},
        {S, ME_CHANNEL_PRESSURE, 0, 0x40, 0},
        {S, ME_KEYPRESSURE, 0, 60, 0x10},
        {S, ME_PITCHWHEEL, 0, 0x7F, 0x40}}},
      {"commands take their steps",
       [](RcpTrackBuilder& t) { t.control(7, 90, 12).program(3, 7).note(60, 1, 1, 9); },
       {{S, ME_MAINVOLUME, 0, 90, 0},
        {S + 12, ME_PROGRAM, 0, 3, 0},
        on(S + 19, 60, 9),
        off(S + 20, 60)}},
      {"a channel change moves the following events",
       [](RcpTrackBuilder& t) { t.note(60, 4, 2, 100).channel_change(18).note(62, 4, 2, 100); },
       {on(S, 60, 100), off(S + 2, 60), on(S + 4, 62, 100, 17), off(S + 6, 62, 17)}},
      {"a channel change to no channel silences the track",
       [](RcpTrackBuilder& t) {
         // Channel numbers in the change count from 1, so 0 is no channel and 2 is channel 1. The
         // silent note still takes its 4 steps.
         t.channel_change(0).note(60, 4, 2, 100).control(7, 1).channel_change(2).note(62, 4, 2, 9);
       },
       {on(S + 4, 62, 9, 1), off(S + 6, 62, 1)}},
      {"key change, 2nd events on their own and unknown commands take no time",
       [](RcpTrackBuilder& t) {
         t.event(0xF5, 30, 1, 1).event(0xF7, 30, 1, 1).event(0xE0, 30, 1, 1).note(60, 4, 2, 100);
       },
       {on(S, 60, 100), off(S + 2, 60)}},
      {"unsupported device commands take their step",
       [](RcpTrackBuilder& t) {
         t.event(0xC0, 10, 1, 2).event(0xDC, 10, 0, 0).event(0xE1, 10, 0, 0).note(60, 4, 2, 100);
       },
       {on(S + 30, 60, 100), off(S + 32, 60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    c.track(rcp.track());
    EXPECT_EQ(read_events(rcp), c.expected);
  }

  // One note of 4 steps with gate 2, moved by the track's key offset and the
  // song's play bias.
  struct Transpose {
    const char* name;
    // A 7-bit signed value: 0x74 is 116, above 64, and counts as 116 - 128 = -12. With a play bias
    // of 5 note 60 becomes 53.
    int key_offset;
    int play_bias;
    int note;
    // Taken modulo 128: 120 + 10 = 130 plays as 2.
    int played;
  };
  const Transpose transposes[] = {
      {"a key offset transposes", 12, 0, 60, 72},
      {"a key offset above 64 counts as negative", 0x74, 0, 60, 48},
      {"the play bias adds to the key offset", 0x74, 5, 60, 53},
      {"notes wrap around 128", 10, 0, 120, 2},
  };
  for (const Transpose& c : transposes) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    rcp.play_bias = c.play_bias;
    RcpTrackBuilder& t = rcp.track();
    t.key_offset = c.key_offset;
    t.note(c.note, 4, 2, 100);
    EXPECT_EQ(read_events(rcp), (Evs{on(S, c.played, 100), off(S + 2, c.played)}));
  }
}

// Tracks end up in one list sorted by time; at equal ticks the earlier track comes first, as 60
// before 69 at S. The last track is there to show that reading goes on after a track that is off
// or skipped.
TEST_P(RcpKindTest, TracksMergeAtTheirTimeOffsets) {
  RcpBuilder rcp(kind());
  rcp.track().note(60, 10, 5, 1);
  RcpTrackBuilder& early = rcp.track();
  // 99 - 99 = 0, the earliest start; with 99 the late track starts at 198. Both limits are in
  // range and give no warning.
  early.time_offset = -99;
  early.channel = 1;
  early.note(62, 10, 5, 2);
  RcpTrackBuilder& late = rcp.track();
  late.time_offset = 99;
  late.channel = 2;
  late.note(64, 10, 5, 3);
  RcpTrackBuilder& off_track = rcp.track();
  off_track.channel = 255;
  off_track.note(65, 10, 5, 4);
  RcpTrackBuilder& skipped = rcp.track();
  skipped.skip = 1;
  skipped.note(67, 10, 5, 5);
  rcp.track().note(69, 10, 5, 6);
  EXPECT_EQ(read_events(rcp),
            (Evs{on(0, 62, 2, 1), off(5, 62, 1), on(S, 60, 1), on(S, 69, 6), off(S + 5, 60),
                 off(S + 5, 69), on(198, 64, 3, 2), off(203, 64, 2)}));
  EXPECT_EQ(messages_with("Invalid time offset"), 0u);
}

// -120 is held at -99 and 127 at 99, which gives the starts 0 and 198; the warning names the value
// as found in the file.
TEST_P(RcpKindTest, TimeOffsetsOutsideTheRangeAreClamped) {
  for (const auto& [offset, start] : {std::pair{-120, 0}, std::pair{127, 198}}) {
    RcpBuilder rcp(kind());
    rcp.track().time_offset = offset;
    rcp.track(0).note(60, 10, 5, 1);
    ctl.clear_calls();
    EXPECT_EQ(read_events(rcp), (Evs{on(start, 60, 1), off(start + 5, 60)}));
    EXPECT_EQ(messages_with("RCP: Invalid time offset: " + std::to_string(offset)), 1u);
  }
}

// A tempo event holds 60000000 / beats per minute. A change is a share of the header tempo in
// 64ths, not of the tempo in force: with 100 in the header 128 gives 300000 and 64 goes back to
// 600000. 120 is the default and needs no event. What exceeds three bytes is held at 0xFFFFFF: 8
// beats per minute at 1/64 would need 480000000.
TEST_P(RcpKindTest, HeaderTempoAndTempoChanges) {
  struct Case {
    const char* name;
    int header_tempo;
    std::function<void(RcpTrackBuilder&)> track;
    Evs expected;
    const char* warning;
  };
  const Case cases[] = {
      {"120 beats per minute needs no event",
       120,
       [](RcpTrackBuilder& t) { t.note(60, 4, 2, 100); },
       {on(S, 60, 100), off(S + 2, 60)},
       ""},
      {"the header tempo holds from tick 0",
       60,
       [](RcpTrackBuilder& t) { t.note(60, 4, 2, 100); },
       {tempo(0, 1000000), on(S, 60, 100), off(S + 2, 60)},
       ""},
      {"a header tempo out of range counts as 120",
       251,
       [](RcpTrackBuilder& t) { t.note(60, 4, 2, 100); },
       {on(S, 60, 100), off(S + 2, 60)},
       ""},
      {"32/64 halves the tempo and the change takes its step",
       120,
       [](RcpTrackBuilder& t) { t.tempo(32, 10).note(60, 4, 2, 100); },
       {tempo(S, 1000000), on(S + 10, 60, 100), off(S + 12, 60)},
       ""},
      {"a change is a share of the header tempo",
       100,
       [](RcpTrackBuilder& t) { t.tempo(128).tempo(64); },
       {tempo(0, 600000), tempo(S, 300000), tempo(S, 600000)},
       ""},
      {"0 counts as 64",
       120,
       [](RcpTrackBuilder& t) { t.tempo(0); },
       {tempo(S, 500000)},
       "Invalid tempo change"},
      {"a graduation is not played but takes its step",
       120,
       [](RcpTrackBuilder& t) { t.tempo(32, 6, 10).note(60, 4, 2, 100); },
       {on(S + 6, 60, 100), off(S + 8, 60)},
       "tempo graduation is not supported: (32,10)"},
      {"a very slow change is held at the slowest tempo an event holds",
       8,
       [](RcpTrackBuilder& t) { t.tempo(1); },
       {tempo(0, 7500000), tempo(S, 0xFFFFFF)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    rcp.tempo = c.header_tempo;
    c.track(rcp.track());
    ctl.clear_calls();
    EXPECT_EQ(read_events(rcp), c.expected);
    // An empty string means the messages are not looked at, not that there must be none.
    if (*c.warning) {
      EXPECT_EQ(messages_with(c.warning), 1u);
    }
  }
}

// The header tempo belongs to the song, so its event must not depend on track 0 being played; the
// second call of track() makes the track with the note.
TEST_P(RcpKindTest, HeaderTempoHoldsWhenTheFirstTrackIsNotPlayed) {
  RcpBuilder rcp(kind());
  rcp.tempo = 60;
  rcp.track().channel = 255;
  rcp.track().note(60, 4, 2, 100);
  EXPECT_EQ(read_events(rcp), (Evs{tempo(0, 1000000), on(S, 60, 100), off(S + 2, 60)}));
}

// A reference names an event by its offset in the track, plays from there to the end of the
// measure and goes on after the reference itself. offset() gives the place of the next event to be
// added, so it is taken just before the event it is to name. The bad references here are skipped
// with a warning and the track goes on.
TEST_P(RcpKindTest, MeasureReferences) {
  struct Case {
    const char* name;
    std::function<void(RcpTrackBuilder&)> track;
    Evs expected;
    const char* warning;
  };
  const Case cases[] = {
      {"a reference plays the measure up to its end and goes on after itself",
       [](RcpTrackBuilder& t) {
         const size_t measure = t.offset();
         t.note(60, 10, 5, 1).measure_end().same_measure(measure).note(62, 10, 5, 2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60), on(S + 20, 62, 2),
        off(S + 25, 62)},
       ""},
      {"a reference to a reference follows the chain",
       [](RcpTrackBuilder& t) {
         const size_t measure = t.offset();
         t.note(60, 10, 5, 1).measure_end();
         const size_t first = t.offset();
         // The second reference points at the first, which points at the measure; following the
         // chain, it plays note 60 again at S + 20.
         t.same_measure(measure).same_measure(first).note(62, 10, 5, 2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60), on(S + 20, 60, 1),
        off(S + 25, 60), on(S + 30, 62, 2), off(S + 35, 62)},
       ""},
      {"a loop end closes the reference it is met in",
       [](RcpTrackBuilder& t) {
         const size_t measure = t.offset();
         // The loop end is met twice: first in plain play, where no loop is open and it does
         // nothing but warn, then inside the reference, where it takes the place of a measure end.
         t.note(60, 10, 5, 1).loop_end(4).same_measure(measure).note(62, 10, 5, 2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60), on(S + 20, 62, 2),
        off(S + 25, 62)},
       "Misplaced loop end"},
      {"a reference met inside a reference ends it",
       [](RcpTrackBuilder& t) {
         const size_t measure = t.offset();
         // With no measure end the reference runs into itself. Taking it up again would never
         // finish, so it ends there and note 62 follows.
         t.note(60, 10, 5, 1).same_measure(measure).note(62, 10, 5, 2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60), on(S + 20, 62, 2),
        off(S + 25, 62)},
       ""},
      {"a reference before the first event is ignored",
       [](RcpTrackBuilder& t) { t.event(0xFC, 0, 0, 0).note(62, 10, 5, 2); },
       {on(S, 62, 2), off(S + 5, 62)},
       "RCP Invalid same measure: "},
      {"a reference past the track end is ignored",
       [](RcpTrackBuilder& t) {
         t.same_measure(t.offset() + 60 * t.event_size()).note(62, 10, 5, 2);
       },
       {on(S, 62, 2), off(S + 5, 62)},
       "RCP Invalid same measure: "},
      {"a chain that comes back to itself ends the reference",
       [](RcpTrackBuilder& t) {
         t.note(60, 10, 5, 1);
         const size_t a = t.offset();
         const size_t b = a + t.event_size();
         // a points at b and b at a, so neither leads to a note; both are skipped and take no
         // time.
         t.same_measure(b).same_measure(a).note(62, 10, 5, 2);
       },
       {on(S, 60, 1), off(S + 5, 60), on(S + 10, 62, 2), off(S + 15, 62)},
       "RCP Same measure chain returns to itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    c.track(rcp.track());
    ctl.clear_calls();
    int result = -1;
    EXPECT_EQ(read_events(rcp, &result), c.expected);
    EXPECT_EQ(result, 0);
    if (*c.warning) {
      EXPECT_GE(messages_with(c.warning), 1u);
    } else {
      EXPECT_EQ(messages_with("RCP"), 0u);
    }
  }
}

TEST_P(RcpKindTest, SeventeenNestedLoops) {
  // Sixteen loops of count 1 around a loop of count 3 around a 17th loop,
  // which is too deep: it plays once each time round, and the loop ends
  // still pair up, so the note after them plays once.
  RcpBuilder rcp(kind());
  RcpTrackBuilder& t = rcp.track();
  for (int i = 0; i < 17; ++i) t.loop_start();
  t.note(60, 10, 5, 1);
  t.loop_end(3);  // the 17th: ignored
  t.loop_end(3);  // the 16th: three times
  for (int i = 0; i < 15; ++i) t.loop_end(1);
  // A loop start still open here would be closed by this loop end and repeat; that it is misplaced
  // instead shows that the pairs came out even.
  t.note(62, 10, 5, 2).loop_end(2);
  EXPECT_EQ(read_events(rcp),
            (Evs{on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60),
                 on(S + 20, 60, 1), off(S + 25, 60), on(S + 30, 62, 2), off(S + 35, 62)}));
  const auto nested = ctl.messages_containing("Too deeply nested");
  // One message for each of the three rounds of the 16th loop, which meets the 17th start again
  // every time.
  ASSERT_EQ(nested.size(), 3u);
  for (const std::string& m : nested)
    EXPECT_EQ(m, "Too deeply nested 16 (ch=0, Ignored this loop)");
  EXPECT_EQ(messages_with("Misplaced loop end (ch=0)"), 1u);
}

TEST_P(RcpKindTest, LoopsStopAfterSixHundredSeconds) {
  // 120 beats per minute and 48 ticks a beat: 600 s are 57600 ticks. A body
  // of 240 ticks repeats until the loop has run longer than that: 241 times.
  RcpBuilder rcp(kind());
  RcpTrackBuilder& t = rcp.track();
  // The largest finite count of the kind, 254 or 65534, both more than the 241 rounds that are
  // played.
  t.loop_start().note(60, 240, 10, 1).loop_end(endless(kind()) - 1).note(62, 10, 5, 2);
  const Evs events = read_events(rcp);
  int notes = 0;
  for (const Ev& e : events) notes += std::get<1>(e) == ME_NOTEON && std::get<3>(e) == 60;
  EXPECT_EQ(notes, 241);
  // After 240 rounds exactly 57600 ticks have passed, which is not yet longer, so one more round
  // is played; note 62 then starts at S + 57840.
  EXPECT_EQ(events.back(), off(S + 241 * 240 + 5, 62));
  EXPECT_EQ(messages_with("Loop time exceeded (ch=0)"), 1u);
}

// The expected lists hold no raw bytes: a message is put together, with a and b filled in from the
// track command, and then turned into the event it means.
TEST_P(RcpKindTest, ExclusiveMessages) {
  struct Case {
    const char* name;
    std::function<void(RcpBuilder&, RcpTrackBuilder&)> song;
    Evs expected;
    std::vector<const char*> warnings;
  };
  const Case cases[] = {
      {"a user template with a, b and a checksum",
       [](RcpBuilder& rcp, RcpTrackBuilder& t) {
         // Filled in, the address and data are 40 11 15 02: the second byte selects channel 0 and
         // the last one is the value 2.
         rcp.templates[2] = {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x80, 0x15, 0x81, 0x84, 0xF7};
         t.user_exclusive(2, 0x11, 0x02, 7).note(60, 4, 2, 100);
       },
       {{S, ME_DRUMPART, 0, 2, 0}, on(S + 7, 60, 100), off(S + 9, 60)},
       {}},
      {"a user template without F7 ends after its 24 bytes",
       [](RcpBuilder& rcp, RcpTrackBuilder& t) {
         // Eight bytes that matter, then zeros up to the full template size of 24, so no F7 ends
         // it.
         Bytes full = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00};
         full.resize(24, 0x00);
         rcp.templates[7] = full;
         t.user_exclusive(7, 0, 0);
       },
       {{S, ME_RESET, 0, 2, 0}},
       {}},
      {"a channel exclusive carried by 2nd events",
       [](RcpBuilder&, RcpTrackBuilder& t) {
         t.channel = 3;
         // The channel of the event comes from the address, 0x12 giving channel 1, while 0x82 puts
         // the track's channel 3 in as the value.
         t.channel_exclusive({0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x80, 0x15, 0x82, 0x84, 0xF7},
                             0x12, 0, 3)
             .note(60, 4, 2, 100);
       },
       {{S, ME_DRUMPART, 1, 3, 0}, on(S + 3, 60, 100, 3), off(S + 5, 60, 3)},
       {}},
      {"Roland device, base and parameter",
       [](RcpBuilder&, RcpTrackBuilder& t) {
         // Three commands build one message: device and model, then the upper address, then the
         // lower address with its value. Only the last one sends it, hence S + 2 after two steps
         // of 1.
         t.event(0xDF, 1, 0x10, 0x42).event(0xDD, 1, 0x40, 0x11).event(0xDE, 1, 0x15, 0x01);
       },
       {{S + 2, ME_DRUMPART, 0, 1, 0}},
       {}},
      {"a Roland parameter before its base and device warns and uses the defaults",
       [](RcpBuilder&, RcpTrackBuilder& t) { t.event(0xDE, 0, 0x15, 0x01); },
       {},
       {"RolPara used before initializing RolBase", "RolPara used before initializing RolDev#"}},
      {"a Yamaha parameter before its base and device warns",
       [](RcpBuilder&, RcpTrackBuilder& t) { t.event(0xD1, 0, 0, 0).event(0xD1, 0, 0, 0); },
       {},
       {"YamPara used before initializing YamBase", "YamPara used before initializing YamDev#"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    c.song(rcp, rcp.track());
    ctl.clear_calls();
    EXPECT_EQ(read_events(rcp), c.expected);
    // Exactly once: the Yamaha case sends the parameter twice, but the warning must not repeat.
    for (const char* w : c.warnings) EXPECT_EQ(messages_with(w), 1u) << w;
  }
}

// The maker is read from the header templates; the track uses none of them. The universal id 0x7E
// names no maker and is passed over, and 0x43 is taken although a 0x41 follows.
TEST_P(RcpKindTest, ExclusiveDataSetsTheSystemMaker) {
  RcpBuilder rcp(kind());
  rcp.templates[0] = {0x7E, 0x7F, 0xF7};
  rcp.templates[1] = {0x43, 0x10, 0xF7};
  rcp.templates[2] = {0x41, 0x10, 0xF7};
  rcp.track().note(60, 4, 2, 100);
  read_events(rcp);
  EXPECT_EQ(get_song_info(std::string("song") + rcp.suffix(), false)->system_maker, 0x43);
}

// A comment longer than one event is continued in 2nd events, and the comment must use them up.
// With text tracing on it becomes an ME_TEXT event at its tick; with it off it is shown while
// reading and leaves no event.
TEST_P(RcpKindTest, Comments) {
  const std::string text = "A comment of three 2nd events";
  for (int trace : {0, 1}) {
    SCOPED_TRACE(trace);
    settings().opt_trace_text_meta_event = trace;
    RcpBuilder rcp(kind());
    rcp.track().comment(text).note(60, 4, 2, 100);
    ctl.clear_calls();
    const std::vector<MidiEvent> events =
        read_rcp_ticks(rcp.build(), std::string("song") + rcp.suffix());
    EXPECT_EQ(messages_with("2nd Event is appeared"), 0u);
    if (trace) {
      ASSERT_EQ(events.size(), 3u);
      EXPECT_EQ(events[0].type, ME_TEXT);
      EXPECT_EQ(events[0].time, S);
      // The first byte of the stored text is not part of the comment and is skipped.
      EXPECT_STREQ(get_song_text(event_argument(events[0])) + 1, text.c_str());
      EXPECT_TRUE(comments().empty());
    } else {
      EXPECT_EQ(tuples(events), (Evs{on(S, 60, 100), off(S + 2, 60)}));
      EXPECT_EQ(comments(), std::vector<std::string>{"Comment: " + text});
    }
  }
}

TEST_P(RcpKindTest, HeaderTitleMemoAndTrackNames) {
  RcpBuilder rcp(kind());
  rcp.title = "Song of the Sea";
  rcp.memo = {"first memo line", "", "third line"};
  // 480 is 0x1E0, so a time base read from a single byte would come out wrong.
  rcp.divisions = 480;
  RcpTrackBuilder& t = rcp.track();
  t.name = "Piano";
  t.note(60, 4, 2, 100);
  const std::string name = std::string("dir/song") + rcp.suffix();
  read_rcp_ticks(rcp.build(), name);
  const SongInfo* info = get_song_info(name, false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(get_song_title(info), "Song of the Sea");
  EXPECT_EQ(info->format, 1);
  EXPECT_EQ(info->divisions, 480);
  EXPECT_EQ(info->tracks, rcp.track_count);
  EXPECT_EQ(ctl.messages_containing("RCP Track name: "),
            std::vector<std::string>{"RCP Track name: Piano"});
  const auto memo = ctl.messages_containing("Memo: ");
  // The newer layout shows the memo as one message, the older as one message per line and leaves
  // out the empty second line.
  if (rcp_new_layout(kind())) {
    ASSERT_EQ(memo.size(), 1u);
    EXPECT_NE(memo[0].find("first memo line"), std::string::npos);
    EXPECT_NE(memo[0].find("third line"), std::string::npos);
  } else {
    EXPECT_EQ(memo, (std::vector<std::string>{"Memo: first memo line", "Memo: third line"}));
  }
  EXPECT_EQ(messages_with("divisions 480"), 1u);
}

// Damage in a track is not an error of the song: the result stays 0, what could be read is kept,
// and in some cases a message tells of it.
TEST_P(RcpKindTest, BadTracks) {
  struct Case {
    const char* name;
    std::function<void(RcpBuilder&)> song;
    Evs expected;
    const char* message;
  };
  const Case cases[] = {
      {"a loop end without a start",
       [](RcpBuilder& rcp) { rcp.track().loop_end(3).note(60, 4, 2, 100); },
       {on(S, 60, 100), off(S + 2, 60)},
       "Misplaced loop end (ch=0)"},
      {"a channel above 31 is kept for the channel mapping",
       [](RcpBuilder& rcp) {
         RcpTrackBuilder& t = rcp.track();
         t.channel = 40;
         t.note(60, 4, 2, 100);
       },
       {on(S, 60, 100, 40), off(S + 2, 60, 40)},
       "RCP: Invalid channel: 40"},
      {"a channel change above 31",
       [](RcpBuilder& rcp) { rcp.track().channel_change(200).note(60, 4, 2, 100); },
       {on(S, 60, 100, 199), off(S + 2, 60, 199)},
       "RCP: Invalid channel: 199"},
      {"a track size smaller than its header reads the next track at the same place",
       [](RcpBuilder& rcp) {
         RcpTrackBuilder& t = rcp.track();
         t.size_override = 0;
         t.note(60, 4, 2, 100);
       },
       {},
       ""},
      {"a track size beyond the file plays what is there",
       [](RcpBuilder& rcp) {
         // Without filler tracks the file ends with this one, so the claimed size runs past the
         // end.
         rcp.fill_tracks = false;
         RcpTrackBuilder& t = rcp.track();
         t.size_override = 0xFFF0;
         t.auto_end = false;
         // Nothing ends the track but the end of the file; the gate of 20 still counts, and note
         // 62 stops at S + 24.
         t.note(60, 4, 2, 100).note(62, 4, 20, 100);
       },
       {on(S, 60, 100), off(S + 2, 60), on(S + 4, 62, 100), off(S + 24, 62)},
       "RCP track 0 is cut short"},
      {"part of an event before the track end is left out",
       [](RcpBuilder& rcp) {
         RcpTrackBuilder& t = rcp.track();
         t.auto_end = false;
         // Two stray bytes, fewer than an event needs in either layout. They belong to the track's
         // size, so the next track is still found behind them.
         t.note(60, 4, 2, 100).raw({0x3E, 0x04});
         rcp.track().note(64, 4, 2, 100);
       },
       {on(S, 60, 100), on(S, 64, 100), off(S + 2, 60), off(S + 2, 64)},
       ""},
      {"a channel exclusive at the end of the track",
       [](RcpBuilder& rcp) {
         RcpTrackBuilder& t = rcp.track();
         t.auto_end = false;
         t.note(60, 4, 2, 100).event(0x98, 0, 0, 0);
       },
       {on(S, 60, 100), off(S + 2, 60)},
       ""},
      {"a channel exclusive longer than a message may be",
       [](RcpBuilder& rcp) {
         // No event comes of it; the message shows that 2nd events are then met without an
         // exclusive to belong to.
         Bytes data(3000, 0x41);
         rcp.track().channel_exclusive(data, 0, 0).note(60, 4, 2, 100);
       },
       {on(S, 60, 100), off(S + 2, 60)},
       "2nd Event is appeared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(kind());
    c.song(rcp);
    ctl.clear_calls();
    int result = -1;
    EXPECT_EQ(read_events(rcp, &result), c.expected);
    EXPECT_EQ(result, 0);
    if (*c.message) {
      EXPECT_GE(messages_with(c.message), 1u) << c.message;
    }
  }
}

TEST_P(RcpKindTest, BadHeaders) {
  RcpBuilder rcp(kind());
  rcp.track().note(60, 4, 2, 100);
  const Bytes good = rcp.build();
  // Size of everything in front of the first track; one byte less is too short.
  const size_t header = rcp_new_layout(kind()) ? 3224 : 1414;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  Bytes bad_magic = good;
  // Byte 20 lies past the four bytes handed over as magic, so the reader has to compare the rest
  // from the file.
  bad_magic[20] ^= 0x20;
  Bytes no_divisions = good;
  no_divisions[rcp_new_layout(kind()) ? 522 : 448] = 0;
  const Case cases[] = {
      {"only the magic's first bytes", Bytes(good.begin(), good.begin() + 10), "Not a MIDI file!"},
      {"a wrong magic", bad_magic, "Not a MIDI file!"},
      {"a header cut short", Bytes(good.begin(), good.begin() + static_cast<long>(header) - 1),
       "RCP file header is too short"},
      {"no time base", no_divisions, "RCP file division 0 is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.clear_calls();
    int result = -1;
    EXPECT_TRUE(read_rcp_ticks(c.bytes, std::string("song") + rcp.suffix(), &result).empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(messages_with(c.message), 1u);
  }
  // The header alone is a song without tracks.
  ctl.clear_calls();
  // A whole header is enough for result 0; the lacking tracks only give the message.
  int result = -1;
  EXPECT_TRUE(read_rcp_ticks(rcp.header(), std::string("song") + rcp.suffix(), &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(messages_with("RCP track 0 is cut short"), 1u);
}

TEST_F(RcpReaderTest, FileTypeComesFromLayoutAndName) {
  struct Case {
    RcpKind layout;
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {RcpKind::Rcp, "a.rcp", FILE_TYPE_RCP},    {RcpKind::Rcp, "a.R36", FILE_TYPE_R36},
      {RcpKind::Rcp, "a.r36.gz", FILE_TYPE_R36}, {RcpKind::Rcp, "a.g18", FILE_TYPE_RCP},
      {RcpKind::G36, "a.g36", FILE_TYPE_G36},    {RcpKind::G36, "a.G18.GZ", FILE_TYPE_G18},
      {RcpKind::G36, "a.rcp", FILE_TYPE_G36},    {RcpKind::G36, "g18", FILE_TYPE_G36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcpBuilder rcp(c.layout);
    rcp.track().note(60, 4, 2, 100);
    read_rcp_ticks(rcp.build(), c.name);
    EXPECT_EQ(get_song_info(c.name, false)->file_type, c.type);
  }
}

TEST_F(RcpReaderTest, OlderLayoutReferencesPointAtEventsOnly) {
  // b * 256 + a: a pointer whose low bits are set is no event and ignored.
  RcpBuilder rcp(RcpKind::Rcp);
  // Events start at byte 44 and are 4 bytes long, so 45 points inside the first note. Such a
  // pointer is passed over without a warning.
  rcp.track().note(60, 10, 5, 1).measure_end().event(0xFC, 0, 45, 0).note(62, 10, 5, 2);
  EXPECT_EQ(read_events(rcp),
            (Evs{on(S, 60, 1), off(S + 5, 60), on(S + 10, 62, 2), off(S + 15, 62)}));
  EXPECT_EQ(messages_with("RCP Invalid same measure"), 0u);
}

TEST_F(RcpReaderTest, NewerLayoutReferencesCountByKind) {
  // Events at 46 (note 60), 52 (measure end), 58 (note 64), 64 (measure end),
  // then a reference whose gate field is `gate`: a G36 file points to
  // gate * 6 - 242, a G18 file to gate - (gate + 2) mod 6.
  struct Case {
    const char* name;
    int gate;
    int played;
  };
  const Case cases[] = {
      {"song.g36", 50, 64},     // 58
      {"song.g18", 50, 60},     // 46
      {"song.g18", 58, 64},     // 58
      {"song.g36", 48, 60},     // 46
      {"SONG.G18.gz", 61, 64},  // 58
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.gate));
    RcpBuilder rcp(RcpKind::G36);
    rcp.track()
        .note(60, 10, 5, 1)
        .measure_end()
        .note(64, 10, 5, 2)
        .measure_end()
        .event(0xFC, 0, c.gate, 0)
        .note(67, 10, 5, 3);
    const Evs events = tuples(read_rcp_ticks(rcp.build(), c.name));
    ASSERT_EQ(events.size(), 8u);
    // The third note-on is the one the reference plays; its velocity, 1 or 2, confirms which
    // measure it came from.
    EXPECT_EQ(events[4], on(S + 20, c.played, c.played == 60 ? 1 : 2));
    EXPECT_EQ(events[6], on(S + 30, 67, 3));
  }
}

TEST_F(RcpReaderTest, OlderLayoutEndOfTrackPattern) {
  RcpBuilder rcp(RcpKind::Rcp);
  // These four bytes end the track without an end-of-track command, so note 62 must not play. The
  // reader reports them as an unknown command as well.
  rcp.track().note(60, 4, 2, 100).raw({0xE9, 0xF0, 0xE0, 0x80}).note(62, 4, 2, 100);
  EXPECT_EQ(read_events(rcp), (Evs{on(S, 60, 100), off(S + 2, 60)}));
  EXPECT_EQ(messages_with("RCP e9 f0 e0 80 is end of track ??"), 1u);
  EXPECT_EQ(messages_with("RCP Unknown Command: 0xe9 0xf0 0xe0 0x80 (ch=0)"), 1u);
}

TEST_F(RcpReaderTest, OlderLayoutLoopStartWithStep255IsIgnored) {
  RcpBuilder rcp(RcpKind::Rcp);
  // If the second loop start counted, loop_end(2) would close that one instead of the outer loop
  // and note 60 would play only once.
  rcp.track().loop_start().note(60, 10, 5, 1).event(0xF9, 255, 0, 0).loop_end(2);
  EXPECT_EQ(read_events(rcp),
            (Evs{on(S, 60, 1), off(S + 5, 60), on(S + 10, 60, 1), off(S + 15, 60)}));
}

// A trace line gives the event's offset in brackets, then its tick. sp is the number of loops open
// before the command is carried out, so a loop end still shows 1; its count stands in the step
// field.
TEST_F(RcpReaderTest, TraceNamesEachCommand) {
  RcpBuilder rcp(RcpKind::Rcp);
  rcp.track().note(60, 10, 5, 100).loop_start().control(7, 90, 3).loop_end(1).event(0xE0, 1, 2, 3);
  RcpBuilder g36(RcpKind::G36);
  g36.track().note(60, 300, 280, 100);
  read_events(rcp);
  read_events(g36);
  EXPECT_EQ(messages_with("[44] 99 NoteOn 60: ch=0 step=10 a=5 b=100 sp=0"), 1u);
  EXPECT_EQ(messages_with("[52] 109 ControlChange: ch=0 step=3 a=7 b=90 sp=1"), 1u);
  EXPECT_EQ(messages_with("[56] 112 LoopEnd: ch=0 step=1 a=0 b=0 sp=1"), 1u);
  EXPECT_EQ(messages_with("[60] 112 Unknown: ch=0 step=1 a=2 b=3 sp=0"), 1u);
  // The newer step and gate fields are two bytes wide; a is the low byte of the gate, 280 - 256 =
  // 24.
  EXPECT_EQ(messages_with("[46] 99 NoteOn 60: ch=0 step=300 gate=280 a=24 b=100 sp=0"), 1u);
}

TEST_F(RcpReaderTest, ReadingStopsAtTheEventLimit) {
  // A long loop of notes fills the list; the track ends there, keeps what it
  // played and no later track is read.
  RcpBuilder rcp(RcpKind::G36);
  rcp.divisions = 30000;  // so that 600 seconds are many ticks
  RcpTrackBuilder& t = rcp.track();
  t.loop_start().loop_start().note(60, 1, 1, 100).loop_end(1000).loop_end(1000);
  rcp.track().note(70, 1, 1, 100);
  ctl.verbosity = LEVEL_NORMAL;
  int result = -1;
  const std::vector<MidiEvent> events = read_rcp_ticks(rcp.build(), "big.g36", &result);
  EXPECT_EQ(result, 0);
  // The list holds MAX_EVENTS with its head, which read_rcp_ticks has taken off.
  EXPECT_EQ(static_cast<int32_t>(events.size()), MAX_EVENTS - 1);
  EXPECT_EQ(messages_with("Maxmum number of events is exceeded"), 1u);
  for (const MidiEvent& e : events) {
    ASSERT_NE(e.a, 70);
  }
}

TEST_F(RcpReaderTest, CommandsThatRepeatWithoutEndAreBounded) {
  // Sixteen nested loops of 65534 rounds around nothing would run for ever
  // without time passing or events being made.
  RcpBuilder rcp(RcpKind::G36);
  RcpTrackBuilder& t = rcp.track();
  t.note(60, 4, 2, 100);
  // Sixteen is the deepest nesting that is played, so none of these loops is ignored.
  for (int i = 0; i < 16; ++i) t.loop_start();
  for (int i = 0; i < 16; ++i) t.loop_end(65534);
  rcp.track().note(62, 4, 2, 100);
  ctl.verbosity = LEVEL_NORMAL;
  int result = -1;
  // Note 60 was played before the loops and stays; note 62 of the second track is never reached,
  // since the limit ends the song and not only the track.
  EXPECT_EQ(tuples(read_rcp_ticks(rcp.build(), "spin.g36", &result)),
            (Evs{on(S, 60, 100), off(S + 2, 60)}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(messages_with("commands played; the rest of the song is left out"), 1u);
}

}  // namespace
}  // namespace ondalyre::test
