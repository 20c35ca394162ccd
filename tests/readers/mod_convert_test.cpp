// Module patterns as events: row timing, jumps and breaks, notes and the
// pitch wheel, portamento and vibrato, volumes, sample selection and offsets,
// channels beyond four and the song's end.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/note_freq.h"
#include "mod_fixture.h"

namespace ondalyre::test {
namespace {

// Builds small modules in memory, loads them and compares the resulting events with hand-computed
// ones. A Cell places one note, written as sample number, period, effect and effect parameter;
// module_of gathers cells into a four-channel module with a short sample 1. load_ticks gives event
// times in ticks, so row timing can be read off directly, while read_samples gives them in output
// samples. At the starting speed of 6 a row lasts six ticks and a 64-row pattern 384, the figures
// most expected times are built from.
struct Cell {
  int pattern;
  int row;
  int channel;
  ModNote note;
};

// Sample 1 is always present so that cells naming it can sound. A test that needs another volume,
// finetune or length sets sample 1 again on the returned builder before loading.
ModBuilder module_of(const std::vector<Cell>& cells, std::vector<uint8_t> order = {}) {
  ModBuilder mod(4);
  mod.sample(1, mod_sine(64, 4));
  mod.order = std::move(order);
  for (const Cell& c : cells) mod.cell(c.pattern, c.row, c.channel, c.note);
  return mod;
}

using TickNote = std::pair<int32_t, int>;

// Takes notes from all channels in list order, so tests that care about the channel must filter
// with on_channel instead.
std::vector<TickNote> note_ons(const std::vector<MidiEvent>& events) {
  std::vector<TickNote> out;
  for (const MidiEvent& e : events) {
    if (e.type == ME_NOTEON) out.emplace_back(e.time, e.a);
  }
  return out;
}

class ModConvertTest : public ModTest {};

TEST_F(ModConvertTest, EveryChannelStartsWithPatchPanMonoAndAWideWheelRange) {
  for (int channels : {4, 8, 32}) {
    SCOPED_TRACE(channels);
    const std::vector<MidiEvent> events = load_ticks(with_sample(channels));
    const std::vector<MidiEvent> tempo = of_type(events, ME_TEMPO);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].time, 0);
    // A tempo event spreads its 24-bit value over a, b and channel: 480000 is 7, 83 and 0, that is
    // 7 * 65536 + 83 * 256 + 0. It means 125 beats a minute, 60000000 / 125.
    EXPECT_EQ(tempo[0].a << 16 | tempo[0].b << 8 | tempo[0].channel, 480000);
    for (int j = 0; j < channels; ++j) {
      std::vector<int> types;
      std::vector<int> values;
      for (const MidiEvent& e : events) {
        // The tempo's low byte sits in the channel field and is 0 here, so without the type check
        // it would be taken for an event of channel 0.
        if (e.time == 0 && e.channel == j && e.type != ME_TEMPO) {
          types.push_back(e.type);
          values.push_back(e.a);
        }
      }
      EXPECT_EQ(types, (std::vector<int>{ME_SET_PATCH, ME_PAN, ME_MONO, ME_RPN_LSB, ME_RPN_MSB,
                                         ME_DATA_ENTRY_MSB}))
          << j;
      // Even channels are panned hard left and odd ones hard right. RPN 0,0 with data entry 60
      // sets a bend range of 60 semitones, so one semitone is 8192 / 60, about 136.5 wheel units;
      // the wheel values in the later tests rest on this.
      EXPECT_EQ(values, (std::vector<int>{1, j % 2 ? 127 : 0, 0, 0, 0, 60})) << j;
    }
  }
}

TEST_F(ModConvertTest, RowsLastTheSpeedInTicks) {
  struct Case {
    const char* what;
    int effect_row;
    ModNote effect;
    std::vector<int32_t> ticks;   // of the notes on rows 0..3
    std::vector<int32_t> tempos;  // microseconds a quarter, in order
  };
  // Effect 0xF takes small parameters as ticks a row and larger ones as beats a minute. A new
  // speed already applies to its own row: speed 1 on row 1 leaves row 0 at six ticks, then gives
  // 6, 7, 8. Tempo 50 is 60000000 / 50 = 1200000 microseconds and leaves the tick numbers alone.
  const Case cases[] = {
      {"six ticks a row", 0, {}, {0, 6, 12, 18}, {480000}},
      {"speed 3", 0, {0, 0, 0xF, 0x03}, {0, 3, 6, 9}, {480000}},
      {"speed 1 from row 1", 1, {0, 0, 0xF, 0x01}, {0, 6, 7, 8}, {480000}},
      {"odd speed 5", 0, {0, 0, 0xF, 0x05}, {0, 5, 10, 15}, {480000}},
      {"speed 0 is ignored", 0, {0, 0, 0xF, 0x00}, {0, 6, 12, 18}, {480000}},
      {"the same tempo adds nothing", 0, {0, 0, 0xF, 125}, {0, 6, 12, 18}, {480000}},
      {"tempo 50", 1, {0, 0, 0xF, 50}, {0, 6, 12, 18}, {480000, 1200000}},
      {"tempo 250", 2, {0, 0, 0xF, 250}, {0, 6, 12, 18}, {480000, 240000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Cell> cells;
    for (int row = 0; row < 4; ++row) cells.push_back({0, row, 0, {1, kC2}});
    // The effect goes on channel 1 so that it does not replace the note on channel 0, whose ticks
    // are measured.
    cells.push_back({0, c.effect_row, 1, c.effect});
    const std::vector<MidiEvent> events = load_ticks(module_of(cells));
    std::vector<int32_t> ticks;
    for (const auto& [tick, note] : note_ons(events)) ticks.push_back(tick);
    EXPECT_EQ(ticks, c.ticks);
    std::vector<int32_t> tempos;
    for (const MidiEvent& e : of_type(events, ME_TEMPO)) {
      tempos.push_back(e.a << 16 | e.b << 8 | e.channel);
      // The first tempo is the one at the song's start. Cases with a second one keep speed 6, so
      // its row begins at effect_row * 6.
      if (tempos.size() > 1) {
        EXPECT_EQ(e.time, c.effect_row * 6);
      }
    }
    EXPECT_EQ(tempos, c.tempos);
  }
}

TEST_F(ModConvertTest, TempoChangesMoveTheLaterRowsInSamples) {
  // 125 beats a minute: a tick of 20 ms, 882 samples; 50: 50 ms, 2205.
  std::vector<Cell> cells;
  for (int row = 0; row < 4; ++row) cells.push_back({0, row, 0, {1, kC2}});
  cells.push_back({0, 2, 1, {0, 0, 0xF, 50}});
  int32_t total = 0;
  const std::vector<MidiEvent> events = read_samples(module_of(cells).build(), &total, "t.mod");
  std::vector<int32_t> times;
  for (const MidiEvent& e : of_type(events, ME_NOTEON)) times.push_back(e.time);
  // Rows 0 and 1 last 6 * 882 = 5292 samples each, so row 2 starts at 10584. The new tempo holds
  // from row 2 itself, which lasts 6 * 2205 = 13230 and puts row 3 at 23814. The total adds the 62
  // rows from row 2 on at the slower tick.
  EXPECT_EQ(times, (std::vector<int32_t>{0, 5292, 10584, 23814}));
  EXPECT_EQ(total, 10584 + 62 * 6 * 2205);
}

TEST_F(ModConvertTest, BreaksAndJumpsChooseTheNextRowAndPosition) {
  const ModNote A{1, kC2}, B{1, kCs2}, C{1, kD2};
  struct Case {
    const char* what;
    std::vector<uint8_t> order;
    std::vector<Cell> cells;
    std::vector<TickNote> notes;
    int32_t end;
  };
  // A row with a break or jump still lasts its six ticks, so one on row 1 moves on at tick 12. The
  // break parameter is read as two decimal digits: 0x32 is row 32, leaving 32 rows to play, and
  // 0x70 is row 70, past the last row 63. For the jump back, position 1 starts at 384 and returns
  // at 390, again at 774 and 780; at 1164 the jump is ignored and the pattern runs its full 384
  // ticks.
  const Case cases[] = {
      {"break 0x32 goes on at row 32 of the next position",
       {0, 1},
       {{0, 0, 0, A}, {0, 1, 0, {0, 0, 0xD, 0x32}}, {1, 31, 0, B}, {1, 32, 0, C}},
       {{0, 60}, {12, 62}},
       12 + 32 * 6},
      {"a break beyond the pattern goes to row 0",
       {0, 1},
       {{0, 0, 0, A}, {0, 1, 0, {0, 0, 0xD, 0x70}}, {1, 0, 0, B}},
       {{0, 60}, {12, 61}},
       12 + 64 * 6},
      {"a jump forward skips a position",
       {0, 1, 2},
       {{0, 0, 0, A}, {0, 1, 0, {0, 0, 0xB, 2}}, {1, 0, 0, B}, {2, 0, 0, C}},
       {{0, 60}, {12, 62}},
       12 + 64 * 6},
      {"a jump beyond the song is ignored",
       {0, 1},
       {{0, 0, 0, A}, {0, 1, 0, {0, 0, 0xB, 5}}, {1, 0, 0, B}},
       {{0, 60}, {384, 61}},
       2 * 384},
      {"a jump back is taken twice, then ignored",
       {0, 1},
       {{0, 0, 0, A}, {1, 0, 0, {1, kCs2, 0xB, 0}}},
       {{0, 60}, {384, 61}, {390, 60}, {774, 61}, {780, 60}, {1164, 61}},
       1164 + 384},
      {"a position jumping to itself ends too",
       {0},
       {{0, 0, 0, {1, kC2, 0xB, 0}}},
       {{0, 60}, {6, 60}, {12, 60}},
       12 + 384},
      {"the channels after a break are not read",
       {0, 1},
       {{0, 0, 0, {0, 0, 0xD, 0}}, {0, 0, 1, A}, {1, 0, 1, B}},
       {{6, 61}},
       6 + 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MidiEvent> events = load_ticks(module_of(c.cells, c.order));
    EXPECT_EQ(note_ons(events), c.notes);
    const std::vector<MidiEvent> ends = of_type(events, ME_ALL_NOTES_OFF);
    // Each of the four channels gets its own closing event. The short sample adds no tail, so the
    // time is the end of the last row played.
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[0].time, c.end);
  }
}

TEST_F(ModConvertTest, PeriodsBecomeNotesAndWheelOffsets) {
  struct Case {
    int period;
    int finetune;
    int note;   // -1: none
    int wheel;  // -1: no pitch-wheel event
  };
  // Wheel offsets are fractions of a semitone times 8192 / 60, cut towards zero: 133/256 gives
  // 70.9, so 70. Finetune leaves the note number alone and moves just the wheel: -1 is 17.07 down,
  // so -17, and -8 from 133/256 leaves -123/256, which is -65.6, so -65. A pitch exactly on its
  // note needs no wheel event.
  const Case cases[] = {
      {428, 0, 60, -1},          // on the table
      {440, 0, 59, 8192 + 70},   // 133/256 above note 59
      {1712, 0, 36, -1},         // the lowest note
      {56, 0, 95, -1},           // the highest
      {58, 0, 94, 8192 + 68},    // half-way between 60 and 56
      {1713, 0, -1, -1},         // beyond the table
      {55, 0, -1, -1},           //
      {428, -1, 60, 8192 - 17},  // finetune 0xF: an eighth of a semitone down
      {428, 7, 60, 8192 + 119},  // seven eighths up
      {440, -8, 59, 8192 - 65},  // a semitone down from 133/256 above 59
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " tune " << c.finetune);
    // The note is on channel 2, so the filters below also show that the note and its bend land on
    // the cell's own channel.
    ModBuilder mod = module_of({{0, 0, 2, {1, c.period}}});
    mod.sample(1, mod_sine(64, 4)).finetune = c.finetune;
    const std::vector<MidiEvent> events = load_ticks(mod);
    const std::vector<MidiEvent> on = on_channel(events, ME_NOTEON, 2);
    const std::vector<MidiEvent> bends = on_channel(events, ME_PITCHWHEEL, 2);
    if (c.note < 0) {
      EXPECT_TRUE(on.empty());
    } else {
      ASSERT_EQ(on.size(), 1u);
      EXPECT_EQ(on[0].a, c.note);
      EXPECT_EQ(on[0].b, 127);
    }
    if (c.wheel < 0) {
      EXPECT_TRUE(bends.empty());
    } else {
      ASSERT_EQ(bends.size(), 1u);
      EXPECT_EQ(wheel(bends[0]), c.wheel);
      EXPECT_EQ(bends[0].time, 0);
    }
  }
}

TEST_F(ModConvertTest, PortamentoAndVibratoBendTheSoundingNote) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<TickNote> notes;
    std::vector<std::pair<int32_t, int>> wheels;
  };
  // Wheel values are relative to the note that was struck, since portamento does not strike again.
  // At 4 a tick and two ticks a step the period moves 8 each step, and three steps cover the
  // semitone: 45, 90, 136. Downwards at 8 a tick the second step stops at the target instead of
  // overshooting. From 59 plus 70 the target 60 is 136, a semitone above the struck 59. When
  // vibrato ends, the next row puts the wheel back to the centre.
  const Case cases[] = {
      {"tone portamento up by 4 a tick, two ticks a step",
       {{0, 0, 0, {1, kC2}}, {0, 1, 0, {0, kCs2, 3, 4}}, {0, 2, 0, {0, 0, 3, 0}}},
       {{0, 60}},
       {{6, 8192 + 45}, {8, 8192 + 90}, {10, 8192 + 136}}},
      {"tone portamento down",
       {{0, 0, 0, {1, kCs2}}, {0, 1, 0, {0, kC2, 3, 8}}},
       {{0, 61}},
       {{6, 8192 - 91}, {8, 8192 - 136}}},
      {"the target keeps the pitch it has as a note",
       {{0, 0, 0, {1, 440}}, {0, 1, 0, {0, kC2, 3, 0x10}}},
       {{0, 59}},
       {{0, 8192 + 70}, {6, 8192 + 136}}},
      {"without a sounding note the period starts one",
       {{0, 0, 0, {1, kCs2, 3, 4}}},
       {{0, 61}},
       {}},
      {"vibrato of speed 8, depth 8 swings round the note and comes back",
       {{0, 0, 0, {1, kC2}}, {0, 1, 0, {0, 0, 4, 0x88}}, {0, 2, 0, {}}},
       {{0, 60}},
       {{6, 8192 - 82}, {8, 8192}, {10, 8192 + 85}, {12, 8192}}},
      {"vibrato keeps its speed and depth",
       {{0, 0, 0, {1, kC2}}, {0, 1, 0, {0, 0, 4, 0x88}}, {0, 2, 0, {0, 0, 4, 0}}},
       {{0, 60}},
       {{6, 8192 - 82}, {8, 8192}, {10, 8192 + 85}, {12, 8192}, {14, 8192 - 82}, {16, 8192}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MidiEvent> events = load_ticks(module_of(c.cells));
    EXPECT_EQ(note_ons(events), c.notes);
    std::vector<std::pair<int32_t, int>> wheels;
    for (const MidiEvent& e : on_channel(events, ME_PITCHWHEEL, 0))
      wheels.emplace_back(e.time, wheel(e));
    EXPECT_EQ(wheels, c.wheels);
  }
}

TEST_F(ModConvertTest, VolumesBecomeExpression) {
  struct Case {
    const char* what;
    int sample_volume;
    std::vector<Cell> cells;
    std::vector<std::pair<int32_t, int>> expression;
  };
  // Expression is twice the volume, capped at 127: 32 gives 64 and 64 gives 127. The channel
  // starts at full volume, so a cell that leaves it there produces no event. The slide by 1 goes
  // 64 to 63 at the row, then loses 2 for each two-tick step: 61, 59, 57, which gives 126, 122,
  // 118, 114. When a sample and a set-volume effect share a cell, a single event with the effect's
  // volume results.
  const Case cases[] = {
      {"set volume 32", 64, {{0, 0, 0, {1, kC2, 0xC, 0x20}}}, {{0, 64}}},
      {"set volume 64 after 16",
       64,
       {{0, 0, 0, {1, kC2, 0xC, 0x10}}, {0, 1, 0, {0, 0, 0xC, 0x40}}},
       {{0, 32}, {6, 127}}},
      {"set volume above 64 is 64",
       64,
       {{0, 0, 0, {1, kC2, 0xC, 0x10}}, {0, 1, 0, {0, 0, 0xC, 0x7F}}},
       {{0, 32}, {6, 127}}},
      {"slide down 1: once at the row, then for every tick",
       64,
       {{0, 0, 0, {1, kC2, 0xA, 0x01}}},
       {{0, 126}, {0, 122}, {2, 118}, {4, 114}}},
      {"slide up stops at 64", 64, {{0, 0, 0, {1, kC2, 0xA, 0x10}}}, {}},
      {"slide down stops at 0",
       64,
       {{0, 0, 0, {1, kC2, 0xC, 10}}, {0, 1, 0, {0, 0, 0xA, 0x0F}}},
       {{0, 20}, {6, 0}}},
      {"a sample brings its volume", 16, {{0, 0, 0, {1, kC2}}}, {{0, 32}}},
      {"a sample volume above 64 is 64", 80, {{0, 0, 0, {1, kC2}}}, {}},
      {"a cell with only a sample number sets its volume",
       20,
       {{0, 0, 0, {0, kC2, 0xC, 0x30}}, {0, 1, 0, {1, 0}}},
       {{0, 96}, {6, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModBuilder mod = module_of(c.cells);
    // Replaces sample 1 from module_of, because the volume belongs to the sample and not to the
    // cells.
    mod.sample(1, mod_sine(64, 4)).volume = c.sample_volume;
    std::vector<std::pair<int32_t, int>> expression;
    for (const MidiEvent& e : on_channel(load_ticks(mod), ME_EXPRESSION, 0))
      expression.emplace_back(e.time, e.a);
    EXPECT_EQ(expression, c.expression);
  }
}

TEST_F(ModConvertTest, SampleNumbersSelectPatchesOrSilenceTheChannel) {
  ModBuilder mod = module_of({{0, 0, 0, {1, kC2}},
                              {0, 1, 0, {2, kCs2}},
                              {0, 2, 0, {2, kD2}},
                              {0, 3, 0, {3, kC2}},
                              {0, 4, 0, {2, kC2}},
                              {0, 5, 0, {32, kC2}},
                              {0, 6, 0, {0, kCs2}}});
  mod.sample(2, mod_sine(32, 2));
  // Sample 3 has no data: like a sample number above 31, it ends the note.
  const std::vector<MidiEvent> events = load_ticks(mod);
  std::vector<std::pair<int32_t, int>> patches;
  for (const MidiEvent& e : on_channel(events, ME_SET_PATCH, 0)) patches.emplace_back(e.time, e.a);
  // A patch event appears just when the sample changes. Row 2 repeats sample 2, and row 4 returns
  // to it after the silence without needing a new one, since the silencing cells leave the
  // selected patch alone.
  EXPECT_EQ(patches, (std::vector<std::pair<int32_t, int>>{{0, 1}, {6, 2}}));
  // Row 3 (tick 18) and row 5 (tick 30) start nothing. Row 6 has no sample number, yet its note
  // sounds at 36 with the patch last selected.
  EXPECT_EQ(note_ons(events),
            (std::vector<TickNote>{{0, 60}, {6, 61}, {12, 62}, {24, 60}, {36, 61}}));
  std::vector<TickNote> offs;
  for (const MidiEvent& e : on_channel(events, ME_NOTEOFF, 0)) offs.emplace_back(e.time, e.a);
  // A new note first ends the sounding one, and the silencing rows end theirs at 18 and 30.
  // Nothing is switched off at 24 or 36 because the channel is already silent there.
  EXPECT_EQ(offs, (std::vector<TickNote>{{6, 60}, {12, 61}, {18, 62}, {30, 60}}));
}

TEST_F(ModConvertTest, SampleOffsetsGoToThePatchForTheirNoteOnly) {
  ModBuilder mod = module_of({{0, 0, 0, {1, kC2, 9, 0x02}},
                              {0, 1, 0, {0, kC2}},
                              {0, 2, 0, {0, kC2}},
                              {0, 3, 0, {1, kC2, 9, 0x01}},
                              {0, 4, 1, {1, kC2}}});
  struct Offset {
    int32_t time;
    int patch;
    int offset;
    // The comparison of whole vectors below needs this equality operator.
    bool operator==(const Offset&) const = default;
  };
  std::vector<Offset> offsets;
  const std::vector<MidiEvent> events = load_ticks(mod);
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].type != ME_PATCH_OFFS) continue;
    // For this event type the channel field holds the patch number, not a channel, and the offset
    // is split into a low byte a and a high byte b. Parameter 2 means 2 * 256 = 512, stored as a =
    // 0 and b = 2.
    offsets.push_back({events[i].time, events[i].channel, events[i].a + events[i].b * 256});
    // Before the note it starts.
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1].type, ME_NOTEON);
  }
  // Row 4: another channel's note without an offset resets the shared patch.
  EXPECT_EQ(offsets, (std::vector<Offset>{{0, 1, 512}, {6, 1, 0}, {18, 1, 256}, {24, 1, 0}}));
}

TEST_F(ModConvertTest, ChannelsBeyondFourPlayOnTheirOwnChannels) {
  struct Case {
    int channels;
    const char* id;
  };
  for (const Case& c : {Case{6, "6CHN"}, Case{8, "FLT8"}, Case{16, "16CN"}, Case{32, "32CN"}}) {
    SCOPED_TRACE(c.id);
    ModBuilder mod(c.channels, c.id);
    mod.sample(1, mod_sine(64, 4));
    // A diagonal of notes: channel j plays on row j with the j-th period of the table. Each
    // channel thus has its own time and pitch, and a mix-up of channels shows in either.
    for (int j = 0; j < c.channels; ++j) mod.cell(0, j, j, {1, kModPeriods[j]});
    int32_t total = 0;
    const std::vector<MidiEvent> events = read_samples(mod.build(), &total, "wide.mod");
    ASSERT_FALSE(events.empty());
    const std::vector<MidiEvent> on = of_type(events, ME_NOTEON);
    // Stops the test on a wrong count, since the loop below indexes the list by channel.
    ASSERT_EQ(on.size(), static_cast<size_t>(c.channels));
    for (int j = 0; j < c.channels; ++j) {
      EXPECT_EQ(on[j].channel, j);
      EXPECT_EQ(on[j].a, 36 + j);
      // Times are in output samples here: six ticks a row at 882 samples a tick.
      EXPECT_EQ(on[j].time, j * 6 * 882);
    }
  }
}

TEST_F(ModConvertTest, TheSongEndsAfterATailForLowNotesOfLongSamples) {
  struct Case {
    int length;  // bytes of sample 1
    int period;
    int32_t tail;  // ticks
  };
  // The tail is added to the full pattern's 384 ticks. An octave down doubles it, 191 to 382, and
  // note 72 gets none although its sample is just as long.
  const Case cases[] = {
      {16000, 856, 382},  // note 48: twice as long as at note 60
      {16000, kC2, 191},  //
      {16000, 214, 0},    // note 72
      {64, kC2, 0},       // shorter than a tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.period);
    ModBuilder mod = module_of({{0, 0, 0, {1, c.period}}});
    // The sample's contents do not matter to the tail; its length and the pitch decide.
    mod.sample(1, std::vector<int8_t>(static_cast<size_t>(c.length), 10));
    const std::vector<MidiEvent> ends = of_type(load_ticks(mod), ME_ALL_NOTES_OFF);
    ASSERT_EQ(ends.size(), 4u);
    // The tail delays the closing event on all four channels, including the three that never
    // played a note.
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(ends[j].channel, j);
      EXPECT_EQ(ends[j].time, 384 + c.tail);
    }
  }
  // Confirms the factor behind the first two cases: note 48 has half the frequency of note 60, so
  // the same sample takes twice as long.
  EXPECT_EQ(note_to_frequency(60) / note_to_frequency(48), 2);
}

}  // namespace
}  // namespace ondalyre::test
