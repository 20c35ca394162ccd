// The conversion to sample time: the 16.16 step, tempo changes, leading
// silence, beat marks, channel mapping, bank tracking and instrument marking.

#include "readers/song_convert.h"
#include "readers/reader_fixture.h"

namespace ondalyre::test {
namespace {

// Apart from two tests that call the conversion code directly, songs here go through read_samples,
// so reading and conversion are tested together. The fixture fixes the rate at 44100, and a song
// without a tempo event runs at 500000 microseconds a quarter, which makes a quarter 22050
// samples.
class ConvertTest : public ReaderTest {};

// Keeps list order and does not sort, so a comparison with it also checks the order of the events.
std::vector<int32_t> times_of(const std::vector<MidiEvent>& events, int type) {
  std::vector<int32_t> t;
  for (const MidiEvent& e : events) {
    if (e.type == type) t.push_back(e.time);
  }
  return t;
}

TEST_F(ConvertTest, SamplesPerTick) {
  struct Case {
    int32_t tempo, divisions, rate;
    int64_t samples, fraction;
  };
  // A tick lasts tempo * rate / (divisions * 1000000) samples, and the fraction is in units of
  // 1/65536. First case: 500000 * 44100 / 480000000 = 45.9375, and 0.9375 * 65536 = 61440. The
  // last case has the longest tempo three bytes can hold; its product with the rate is far beyond
  // 32 bits, and its fraction, 63897.6, is cut and not rounded.
  const Case cases[] = {
      {500000, 480, 44100, 45, 61440},
      {500000, 96, 44100, 229, 45056},
      {250000, 480, 22050, 11, 31744},
      {0xFFFFFF, 1, 65000, 1090518, 63897},
  };
  for (const Case& c : cases) {
    const TickStep s = samples_per_tick(c.tempo, c.divisions, c.rate);
    EXPECT_EQ(s.samples, c.samples) << c.tempo << "/" << c.divisions << "/" << c.rate;
    EXPECT_EQ(s.fraction, c.fraction) << c.tempo << "/" << c.divisions << "/" << c.rate;
  }
}

TEST_F(ConvertTest, CarriedFractionDoesNotDrift) {
  // One note per tick for a long song: every note lands on the exact
  // truncation of tick * step, however many steps were summed before it.
  constexpr int kTicks = 60000;
  SmfBuilder smf(0, 7);
  SmfTrack& t = smf.track();
  // The first note has delta 0 and the rest delta 1, so note i sits at tick i and the index can
  // serve as the tick below.
  for (int i = 0; i < kTicks; ++i) t.note_on(i == 0 ? 0 : 1, 0, 60, 1);
  std::vector<MidiEvent> events = read_samples(smf.build());
  const TickStep s = samples_per_tick(500000, 7, 44100);
  // Whole samples sit above the 16 fraction bits. Needs 64 bits, since it is multiplied by tick
  // numbers up to 59999.
  const int64_t step = (s.samples << 16) | s.fraction;
  auto notes = times_of(events, ME_NOTEON);
  ASSERT_EQ(notes.size(), static_cast<size_t>(kTicks));
  for (int i = 0; i < kTicks; i += 997) {
    ASSERT_EQ(notes[static_cast<size_t>(i)], static_cast<int32_t>((i * step) >> 16))
        << "tick " << i;
  }
  // The loop above steps by 997 and its last index is 59820, so the final note needs a check of
  // its own.
  EXPECT_EQ(notes.back(), static_cast<int32_t>(((kTicks - 1) * step) >> 16));
}

TEST_F(ConvertTest, TempoAppliesFromItsTickAndSongLengthIsTheLastEvent) {
  SmfBuilder smf(1, 480);
  // Tempo changes sit in the first track and notes in the second. At equal ticks the earlier track
  // comes first in the merged list, so each change takes effect before the note on its tick.
  smf.track().tempo(480, 250000).tempo(480, 1000000);
  smf.track()
      .note_on(0, 0, 60, 100)
      .note_on(480, 0, 62, 100)
      .note_on(480, 0, 64, 100)
      .note_on(480, 0, 65, 100);
  int32_t total = 0;
  auto events = read_samples(smf.build(), &total);
  // 480 ticks at 120 bpm = 22050 samples; at 240 bpm 11025; at 60 bpm 44100.
  EXPECT_EQ(times_of(events, ME_NOTEON), (std::vector<int32_t>{0, 22050, 33075, 77175}));
  // The length is the time of the last note-on, with nothing added for its sound to fade: 22050 +
  // 11025 + 44100 = 77175.
  EXPECT_EQ(total, 77175);
  EXPECT_EQ(events.front().type, ME_NONE);
  EXPECT_EQ(events.back().type, ME_EOT);
  EXPECT_EQ(events.back().time, total);
  EXPECT_EQ(current_song_info()->samples, total);
  EXPECT_EQ(current_song_info()->loaded, 1);
}

TEST_F(ConvertTest, LeadingSilenceIsRemoved) {
  SmfBuilder smf(0, 480);
  // The first note is at tick 960 + 480 = 1440, yet its time is 0. The tempo change inside the
  // silence still applies: the next note comes 480 ticks later at half the default tempo value,
  // after 11025 samples.
  smf.track().program(0, 0, 5).tempo(960, 250000).note_on(480, 0, 60, 100).note_on(480, 0, 62, 100);
  auto events = read_samples(smf.build());
  EXPECT_EQ(times_of(events, ME_PROGRAM), (std::vector<int32_t>{0}));
  EXPECT_EQ(times_of(events, ME_NOTEON), (std::vector<int32_t>{0, 11025}));
  // Beat marks before the first note are dropped; the first one kept is the
  // one at the note's tick.
  auto beats = of_type(events, ME_NOTE_STEP);
  ASSERT_FALSE(beats.empty());
  // The number counts quarters from the start of the file and not from the first note: 1440 / 480
  // = 3.
  EXPECT_EQ(event_argument(beats[0]), 3);
  EXPECT_EQ(beats[0].time, 0);
}

TEST_F(ConvertTest, TextStartsTimeWhenTracing) {
  // Has to be set before reading, as it decides whether a text ends the leading silence. Here the
  // lyric at tick 480 takes time 0, and the note follows one quarter later.
  ctl.trace_playing = 1;
  SmfBuilder smf(0, 480);
  smf.track().text(480, 5, "la").note_on(480, 0, 60, 100);
  auto events = read_samples(smf.build());
  EXPECT_EQ(times_of(events, ME_LYRIC), (std::vector<int32_t>{0}));
  EXPECT_EQ(times_of(events, ME_NOTEON), (std::vector<int32_t>{22050}));
}

TEST_F(ConvertTest, BeatMarksNumberEveryQuarter) {
  SmfBuilder smf(0, 96);
  // The last event is at tick 293, so marks fall at 0, 96, 192 and 288, and none is made for the
  // quarter that would begin at 384.
  smf.track().note_on(0, 0, 60, 1).note_off(96 * 3 + 5, 0, 60);
  auto beats = of_type(read_samples(smf.build()), ME_NOTE_STEP);
  ASSERT_EQ(beats.size(), 4u);
  for (size_t i = 0; i < beats.size(); ++i)
    EXPECT_EQ(event_argument(beats[i]), static_cast<int>(i));
}

TEST_F(ConvertTest, SampleCounterOverflowFailsTheSong) {
  SmfBuilder smf(0, 1);
  // The first note is needed: without it the long delta would be leading silence and would be
  // removed instead of counted. One tick here is about 739875 samples, so 0x0FFFFFFF of them run
  // far past a 32-bit counter.
  smf.track().tempo(0, 0xFFFFFF).note_on(0, 0, 60, 1).note_on(0x0FFFFFFF, 0, 60, 1);
  int32_t total = -1;
  EXPECT_TRUE(read_samples(smf.build(), &total).empty());
  EXPECT_EQ(total, 0);
  EXPECT_EQ(messages_with("Overflow the sample counter"), 1u);
}

TEST_F(ConvertTest, ChannelMapping) {
  struct Case {
    const char* name;
    std::vector<int> channels;  // as read: port * 16 + channel
    std::vector<int> mapped;
    int max_channel;
  };
  // Numbers count from 0, so 17 is channel 1 on port 1. A channel from 16 up tries the same
  // channel on lower ports: 33 tries 1, then 17. If 1 is used, 17 stays where it is and 33 moves
  // to 17; 49 finds no free place and shares 17.
  const Case cases[] = {
      {"low channels stay", {0, 9, 15}, {0, 9, 15}, 15},
      {"17 takes the free 1", {0, 17}, {0, 1}, 1},
      {"17 keeps itself when 1 is used", {1, 17}, {1, 17}, 17},
      {"33 takes 17 when 1 is used", {1, 33}, {1, 17}, 17},
      {"49 mixes into 17 when 1 and 33's targets are taken", {1, 33, 49}, {1, 17, 17}, 17},
      // 17 keeping itself does not take 17 away from 33, whichever comes first.
      {"33 joins 17 that kept itself", {1, 17, 33}, {1, 17, 17}, 17},
      {"17 keeps itself after 33 took it", {1, 33, 17}, {1, 17, 17}, 17},
  };
  for (const Case& c : cases) {
    SmfBuilder smf(1, 96);
    // Each channel gets a track of its own with one note at tick 0. Tracks merge in file order at
    // equal ticks, so the notes come out in the order of c.channels, which is also the order in
    // which places are taken.
    for (int ch : c.channels) smf.track().port(0, ch / 16).note_on(0, ch % 16, 60, 1);
    auto notes = of_type(read_samples(smf.build()), ME_NOTEON);
    std::vector<int> got;
    for (const MidiEvent& e : notes) got.push_back(e.channel);
    EXPECT_EQ(got, c.mapped) << c.name;
    // This is the highest channel after mapping, so a song that uses 33 can still end with 17.
    EXPECT_EQ(current_song_info()->max_channel, c.max_channel) << c.name;
  }
  // The messages are not cleared between cases, so these counts cover all the songs above.
  EXPECT_EQ(messages_with("channel 17 => 1"), 1u);
  EXPECT_EQ(messages_with("channel 49 => 17 (mixed)"), 1u);
  EXPECT_EQ(messages_with("channel 33 => 1 (mixed)"), 0u);
}

TEST_F(ConvertTest, QuietChannelsAreDropped) {
  settings().quietchannels = channel_bit(1);
  SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, 60, 1).note_on(0, 1, 60, 1);
  auto notes = of_type(read_samples(smf.build()), ME_NOTEON);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].channel, 0);
}

TEST_F(ConvertTest, InstrumentsTheSongNeedsAreMarked) {
  // Defines bank 8 before the song is read, so that the select of bank 8 finds it. Bank 5 is left
  // undefined on purpose.
  alloc_instrument_bank(false, 8);
  SmfBuilder smf(0, 96);
  smf.track()
      .note_on(0, 0, 60, 1)  // program 0, bank 0
      .control(0, 1, 0, 8)
      .program(0, 1, 20)
      .note_on(0, 1, 60, 1)  // bank 8 program 20
      .control(0, 2, 0, 5)
      .program(0, 2, 30)
      .note_on(0, 2, 60, 1)  // bank 5 is undefined
      .control(0, 3, 0, 5)
      .program(0, 3, 31)
      .note_on(0, 3, 60, 1)
      .note_on(0, 9, 36, 1)  // drum set 0, note 36
      .program(0, 9, 40)
      .note_on(0, 9, 38, 1);  // drum set 40 is undefined
  read_samples(smf.build());
  // A bank that does not exist counts as not pending, so a missing bank fails the check instead of
  // crashing the test.
  auto pending = [](bool drum, int bank, int index) {
    ToneBank* b = find_bank(drum, bank);
    return b != nullptr && b->tone[index].instrument == INSTRUMENT_PENDING;
  };
  EXPECT_TRUE(pending(false, 0, 0));
  EXPECT_TRUE(pending(false, 8, 20));
  // Programs 30 and 31 were asked for in bank 5, which is undefined, so they are marked in bank 0.
  // The warning comes once although two channels select that bank. Drum set 40 falls back to set 0
  // in the same way.
  EXPECT_TRUE(pending(false, 0, 30));
  EXPECT_TRUE(pending(false, 0, 31));
  EXPECT_TRUE(pending(true, 0, 36));
  EXPECT_TRUE(pending(true, 0, 38));
  EXPECT_FALSE(pending(false, 0, 1));
  EXPECT_EQ(messages_with("Tone bank 5 is undefined"), 1u);
  EXPECT_EQ(messages_with("Drum set 40 is undefined"), 1u);
}

TEST_F(ConvertTest, DefaultInstrumentChannelsKeepTheirFirstProgramChangeOut) {
  // With -1 for each channel, the first program change is taken out of the event list, but program
  // 7 is still marked for loading because the second note uses it. The later change to 8 stays in
  // the list.
  settings().default_program.fill(-1);
  SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, 60, 1).program(0, 0, 7).note_on(0, 0, 62, 1).program(0, 0, 8);
  auto events = read_samples(smf.build());
  auto programs = of_type(events, ME_PROGRAM);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].a, 8);
  EXPECT_EQ(find_bank(false, 0)->tone[7].instrument, INSTRUMENT_PENDING);
}

TEST_F(ConvertTest, XgBankSelectSwitchesDrumRoleAndMap) {
  SmfBuilder smf(0, 96);
  smf.track()
      .sysex(0, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
      // The kit select makes channel 3 a drum channel, but this program
      // change still picks a tone bank; the next one picks the drum set.
      .control(0, 3, 0, 127)
      .program(0, 3, 25)
      .note_on(0, 3, 36, 1)
      .control(0, 9, 0, 0)
      .program(0, 9, 0)
      .note_on(0, 9, 40, 1);
  read_samples(smf.build());
  // Shows that program 25 was not looked up as a drum set, although the channel had just become a
  // drum channel. Its note 36 then goes to drum set 0.
  EXPECT_EQ(messages_with("Drum set 25 is undefined"), 0u);
  EXPECT_TRUE(channel_in(settings().drumchannels, 3));
  EXPECT_FALSE(channel_in(settings().drumchannels, 9));
  EXPECT_EQ(play_system_mode(), XG_SYSTEM_MODE);
  EXPECT_EQ(messages_with("(XG ch=3 Drum kit)"), 1u);
  EXPECT_EQ(find_bank(true, 0)->tone[36].instrument, INSTRUMENT_PENDING);
  // Bank select 0 turns channel 9 into a melodic channel, so its note marks program 0 of tone bank
  // 0 and not a drum.
  EXPECT_EQ(find_bank(false, 0)->tone[0].instrument, INSTRUMENT_PENDING);
}

TEST_F(ConvertTest, GsBankLsbPicksTheModelMap) {
  alloc_instrument_bank(false, 3);
  // Sends bank 0 program 10 to bank 3 program 11, but just in the SC-88 map. Both channels ask for
  // program 10, so the instrument that gets marked tells which map was used.
  set_program_map(SC_88_TONE_MAP, 0, 10, 3, 11);
  SmfBuilder smf(0, 96);
  smf.track()
      .sysex(0, gs_data_set(0x40007F, {0}))
      .control(0, 0, 32, 2)
      .program(0, 0, 10)
      .note_on(0, 0, 60, 1)  // SC-88 map
      .control(0, 1, 32, 9)
      .program(0, 1, 10)
      .note_on(0, 1, 60, 1);  // no such model
  read_samples(smf.build());
  EXPECT_EQ(find_bank(false, 3)->tone[11].instrument, INSTRUMENT_PENDING);
  // The unknown LSB 9 is reported, and the program is then used unmapped in bank 0.
  EXPECT_EQ(find_bank(false, 0)->tone[10].instrument, INSTRUMENT_PENDING);
  EXPECT_EQ(messages_with("(GS ch=0 SC-88 MAP)"), 1u);
  EXPECT_EQ(messages_with("(GS: ch=1 Strange bank LSB 9)"), 1u);
}

TEST_F(ConvertTest, GsDrumPartChangesTheChannelUnlessTheUserFixedIt) {
  // The mask marks channel 2 as decided by the user. The same message then changes channel 1 but
  // not channel 2, whose note 38 is therefore not marked as a drum.
  settings().default_drumchannel_mask = channel_bit(2);
  SmfBuilder smf(0, 96);
  smf.track()
      .sysex(0, gs_data_set(0x401215, {1}))  // part 2 -> channel 1
      .sysex(0, gs_data_set(0x401315, {1}))  // part 3 -> channel 2, fixed by the user
      .note_on(0, 1, 36, 1)
      .note_on(0, 2, 38, 1);
  read_samples(smf.build());
  EXPECT_TRUE(channel_in(settings().drumchannels, 1));
  EXPECT_FALSE(channel_in(settings().drumchannels, 2));
  EXPECT_EQ(find_bank(true, 0)->tone[36].instrument, INSTRUMENT_PENDING);
  EXPECT_NE(find_bank(true, 0)->tone[38].instrument, INSTRUMENT_PENDING);
}

TEST_F(ConvertTest, TextWithoutTableEntryIsDropped) {
  current_song_info() = get_song_info("t.mid", true);
  // The list is built by hand and passed to the conversion directly, so the song record and the
  // list head that reading would provide are made here first.
  start_event_list();
  MidiEvent e;
  store_text(ME_LYRIC, "kept", &e, false);
  e.time = 0;
  add_event(e);
  MidiEvent dropped;
  // A default event carries argument 0, which is no valid text index. The conversion has to drop
  // it, or a later lookup would fetch a text that was never stored for it.
  dropped.type = ME_LYRIC;  // index 0: the table was full
  add_event(dropped);
  int32_t total = 0;
  auto events = convert_event_list(96, 44100, &total);
  EXPECT_EQ(of_type(events, ME_LYRIC).size(), 1u);
}

}  // namespace
}  // namespace ondalyre::test
