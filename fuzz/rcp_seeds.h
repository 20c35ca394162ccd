/*
 * Builds sixteen named inputs, four for each of the four file kinds: a plain song, a dense one
 * under two selectors, and one with unbalanced loops and overridden track sizes. Each song is
 * described on an RcpBuilder, and a shared lambda serializes it behind its selector byte. The
 * result pairs each name with its bytes.
 */
#pragma once
// The seed songs of rcp_fuzz, built with the RCP builder; each starts with
// the harness's selector byte (kind of name, stream that cannot seek,
// comments as text events).

#include <string>
#include <utility>
#include <vector>

#include "support/rcp_builder.h"

namespace ondalyre::test {

inline std::vector<std::pair<std::string, Bytes>> rcp_seeds() {
  struct Kind {
    RcpKind kind;
    const char* name;
    int selector;
  };
  // The selector is the index of the matching file name in the harness, so this order must follow
  // kNames or a song would be read under another kind's extension.
  const Kind kinds[] = {{RcpKind::Rcp, "rcp", 0},
                        {RcpKind::R36, "r36", 1},
                        {RcpKind::G18, "g18", 2},
                        {RcpKind::G36, "g36", 3}};
  std::vector<std::pair<std::string, Bytes>> out;
  const auto add = [&out](const std::string& name, int selector, const RcpBuilder& rcp) {
    Bytes bytes{static_cast<uint8_t>(selector)};
    const Bytes song = rcp.build();
    bytes.insert(bytes.end(), song.begin(), song.end());
    out.emplace_back(name, std::move(bytes));
  };
  for (const Kind& k : kinds) {
    {
      RcpBuilder rcp(k.kind);
      rcp.title = "Seed song";
      rcp.memo = {"a memo line"};
      rcp.track().program(5).control(7, 100).note(60, 48, 24, 100).note(64, 48, 60, 90);
      add(std::string("notes_") + k.name, k.selector, rcp);
    }
    {
      RcpBuilder rcp(k.kind);
      rcp.tempo = 96;
      rcp.play_bias = 3;
      rcp.templates[0] = {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x80, 0x15, 0x81, 0x84, 0xF7};
      // Each track is completed before track() is called again, so no earlier reference is used
      // after the builder has grown.
      RcpTrackBuilder& a = rcp.track();
      a.name = "Lead";
      a.key_offset = 0x74;
      // Taken before the notes are added, so that same_measure can point back to their start.
      const size_t measure = a.offset();
      a.note(60, 24, 30, 100).note(62, 24, 12, 90).measure_end();
      a.loop_start().loop_start().note(64, 12, 6, 80).loop_end(3).tempo(80, 6).loop_end(2);
      const size_t reference = a.offset();
      // The second reference points at the first one, giving a reference to a reference.
      a.same_measure(measure).same_measure(reference);
      a.user_exclusive(0, 0x11, 1, 4).comment("a comment carried by 2nd events");
      a.channel_exclusive({0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x00, 0x7F, 0x00, 0x84, 0xF7}, 0, 0,
                          2);
      a.event(0xDF, 0, 0x10, 0x42).event(0xDD, 0, 0x40, 0x11).event(0xDE, 4, 0x15, 0x01);
      a.event(0xD2, 0, 0x10, 0x4C)
          .event(0xD0, 0, 0, 0)
          .event(0xD1, 0, 0x7E, 0)
          .event(0xD3, 0, 1, 2);
      a.event(0xE2, 0, 3, 1).event(0xEA, 0, 40, 0).event(0xED, 0, 60, 20).event(0xEE, 0, 0, 64);
      a.channel_change(3).note(67, 24, 24, 70).event(0xC1, 2, 0, 0).event(0xE5, 2, 1, 1);
      RcpTrackBuilder& b = rcp.track();
      b.channel = 9;
      b.time_offset = -40;
      b.loop_start().note(36, 12, 6, 127).note(42, 12, 6, 90).loop_end(8);
      rcp.track().skip = 1;
      RcpTrackBuilder& d = rcp.track();
      d.channel = 17;
      d.time_offset = 60;
      d.note(48, 96, 200, 80);
      add(std::string("busy_") + k.name, k.selector, rcp);
      // The same song again with only the selector changed: for g18, 2 | 4 | 8 is 14, which still
      // picks name 2 but adds the one-way stream and text events.
      add(std::string("busy_plain_text_") + k.name, k.selector | 4 | 8, rcp);
    }
    {
      RcpBuilder rcp(k.kind);
      RcpTrackBuilder& a = rcp.track();
      // 17 starts meet 18 ends (2 + 15 + 1), so the last end has no open loop.
      for (int i = 0; i < 17; ++i) a.loop_start();
      a.note(60, 4, 2, 100).loop_end(3).loop_end(3);
      for (int i = 0; i < 15; ++i) a.loop_end(1);
      a.loop_end(2);
      RcpTrackBuilder& b = rcp.track();
      b.size_override = 10;
      RcpTrackBuilder& c = rcp.track();
      // 65520, set on a track that is given a single note.
      c.size_override = 0xFFF0;
      c.note(60, 4, 2, 100);
      add(std::string("odd_") + k.name, k.selector | 4, rcp);
    }
  }
  return out;
}

}  // namespace ondalyre::test
