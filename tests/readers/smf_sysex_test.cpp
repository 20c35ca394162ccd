// System exclusive messages that produce events.

#include "readers/reader_fixture.h"

namespace ondalyre::test {
namespace {

// Messages go straight to parse_sysex, with no file or track around them. What the reader would
// have prepared has to be set up by hand: a current song record, which parsing updates, and a
// started event list.
class SysexTest : public ReaderTest {
 protected:
  void SetUp() override {
    // Has to come first: it resets the song records and frees the event list, which would undo the
    // two steps after it.
    ReaderTest::SetUp();
    current_song_info() = get_song_info("sysex.mid", true);
    start_event_list();
  }
};

Bytes without_f0(Bytes b) { return b; }

TEST_F(SysexTest, MessagesAndTheirEvents) {
  struct Case {
    const char* name;
    int port;
    Bytes body;  // after F0, with the final F7
    // Zero means that the message yields no event; type, channel and value are then not compared.
    int produced;
    int type, channel, value;  // value: a + 256 b
  };
  // The third hex digit from the right in a GS part address selects the part, and 0 stands for
  // part 10: 0x401115 is channel 0, 0x401015 channel 9 and 0x401A15 channel 10. Port 1 adds 16. GS
  // master volume spreads 0 to 127 over 0 to 65535, so 64 gives 64 * 65535 / 127 = 33025 with the
  // remainder dropped. For universal volume, device 0x7F means the whole output, while device 3
  // sets the volume of channel 3.
  const Case cases[] = {
      {"GS drum part, part 1", 0, gs_data_set(0x401115, {2}), 1, ME_DRUMPART, 0, 2},
      {"GS drum part, part 10", 0, gs_data_set(0x401015, {1}), 1, ME_DRUMPART, 9, 1},
      {"GS drum part, part 11", 0, gs_data_set(0x401A15, {1}), 1, ME_DRUMPART, 10, 1},
      {"GS drum part on port 1", 1, gs_data_set(0x401115, {1}), 1, ME_DRUMPART, 16, 1},
      {"GS key shift", 0, gs_data_set(0x401216, {0x44}), 1, ME_KEYSHIFT, 1, 0x44},
      {"GS part pan gives random pan", 0, gs_data_set(0x40131C, {0x40}), 1, ME_RANDOM_PAN, 2, 0},
      {"GS master volume 127", 0, gs_data_set(0x400004, {0x7F}), 1, ME_MASTER_VOLUME, 0, 65535},
      {"GS master volume 64", 0, gs_data_set(0x400004, {0x40}), 1, ME_MASTER_VOLUME, 0, 33025},
      {"GS master volume 0", 0, gs_data_set(0x400004, {0x00}), 1, ME_MASTER_VOLUME, 0, 0},
      {"GS reset", 0, gs_data_set(0x40007F, {0x00}), 1, ME_RESET, 0, GS_SYSTEM_MODE},
      {"GS ignored part address", 0, gs_data_set(0x401119, {1}), 0, 0, 0, 0},
      {"GS ignored effect block", 0, gs_data_set(0x402A10, {1}), 0, 0, 0, 0},
      {"XG system on",
       0,
       {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
       1,
       ME_RESET,
       0,
       XG_SYSTEM_MODE},
      {"universal master volume",
       0,
       {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7},
       1,
       ME_MASTER_VOLUME,
       0,
       32771},
      {"universal volume of device 3",
       0,
       {0x7F, 0x03, 0x04, 0x01, 0x00, 0x40, 0xF7},
       1,
       ME_MAINVOLUME,
       3,
       128},
      {"GM system on", 0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}, 1, ME_RESET, 0, GM_SYSTEM_MODE},
      {"GM system off", 0, {0x7E, 0x7F, 0x09, 0x00, 0xF7}, 1, ME_RESET, 0, DEFAULT_SYSTEM_MODE},
      {"cut universal volume", 0, {0x7F, 0x7F, 0x04, 0x01, 0x00}, 0, 0, 0, 0},
      {"unknown maker", 0, {0x10, 0x01, 0x02, 0xF7}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Set for each case, because the port outlives a message: the port 1 case would otherwise
    // shift the channels of those after it.
    reader_state().midi_port = c.port;
    const Bytes body = without_f0(c.body);
    // A copy of exactly the message's size, so reads past it are caught.
    std::vector<uint8_t> exact(body.begin(), body.end());
    MidiEvent e;
    const int produced = parse_sysex(exact.data(), static_cast<int32_t>(exact.size()), &e);
    EXPECT_EQ(produced, c.produced) << c.name;
    // The event is compared only if one was both expected and produced; a mismatch in the count
    // has already been reported above.
    if (produced == 1 && c.produced == 1) {
      EXPECT_EQ(e.type, c.type) << c.name;
      EXPECT_EQ(e.channel, c.channel) << c.name;
      EXPECT_EQ(event_argument(e), c.value) << c.name;
    }
  }
}

// The order of the three messages matters. GM comes under the universal id 0x7E, so it holds the
// place only until a real maker id appears; GS then replaces it, and the later XG message no
// longer can.
TEST_F(SysexTest, FirstMakerBelowUniversalIsKept) {
  SongInfo* info = current_song_info();
  MidiEvent e;
  const Bytes gm = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  parse_sysex(gm.data(), static_cast<int32_t>(gm.size()), &e);
  EXPECT_EQ(info->system_maker, MAKER_GM);
  const Bytes gs = gs_data_set(0x40007F, {0});
  parse_sysex(gs.data(), static_cast<int32_t>(gs.size()), &e);
  EXPECT_EQ(info->system_maker, MAKER_GS);
  const Bytes xg = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  parse_sysex(xg.data(), static_cast<int32_t>(xg.size()), &e);
  EXPECT_EQ(info->system_maker, MAKER_GS);
}

TEST_F(SysexTest, DisplayTextBecomesInsertText) {
  // The text follows seven bytes of header. The closing 0x00 and 0xF7 are not part of the string
  // expected below.
  Bytes body = {0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 'H', 'e', 'l', 'l', 'o', 0x00, 0xF7};
  MidiEvent e;
  ASSERT_EQ(parse_sysex(body.data(), static_cast<int32_t>(body.size()), &e), 1);
  EXPECT_EQ(e.type, ME_INSERT_TEXT);
  EXPECT_STREQ(get_song_text(event_argument(e)) + 1, "Hello");
}

}  // namespace
}  // namespace ondalyre::test
