// mkregressions DIR: writes the inputs of tests/regressions/ into
// DIR/<harness>/<name>, each named after the fault it once caused, built with
// the test builders so the bytes that matter are visible here. The files are
// kept in the tree; this program shows how they were made and can remake
// them. An input the harness takes as a file gets its harness's knob byte
// last: 0 for the SoundFont harness means order 0, no filter, no
// antialiasing.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "instruments/sf2_generators.h"
#include "support/archive_builder.h"
#include "support/fixture_files.h"
#include "support/rcp_builder.h"
#include "support/sf2_banks.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

using namespace ondalyre;
using namespace ondalyre::test;

namespace {

namespace fs = std::filesystem;

// `points` points of a sawtooth of period 100, the sample of every bank here.
std::vector<int16_t> sawtooth(size_t points = 1000) {
  std::vector<int16_t> data(points);
  for (size_t i = 0; i < points; ++i) data[i] = static_cast<int16_t>((i % 100) * 200 - 10000);
  return data;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> soundfont_inputs() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  {
    // Version 1 amounts whose logarithm does not exist: attenuation and the
    // LFO frequencies negative. Each once became a NaN cast to an integer.
    Sf2Spec spec = single_layer_bank(Sf2Zone().set(SF_ATTENUATION, -1), sawtooth());
    spec.version = 1;
    spec.minor_version = 0;
    spec.instruments[0].zones.push_back(Sf2Zone().set(SF_ATTENUATION, -32768).sample(0));
    spec.instruments[0].zones.push_back(
        Sf2Zone().set(SF_MOD_LFO_TO_VOLUME, 60).set(SF_FREQ_MOD_LFO, -7).sample(0));
    spec.instruments[0].zones.push_back(
        Sf2Zone().set(SF_VIB_LFO_TO_PITCH, 50).set(SF_FREQ_VIB_LFO, -32768).sample(0));
    out.push_back({"version1_amounts_without_logarithm.sf2", write_sf2(spec)});
  }
  {
    // LFO frequencies of preset and instrument add up to 65534 cents: the
    // rate overflowed a 64-bit cast.
    out.push_back({"summed_lfo_frequencies_overflow_the_rate.sf2",
                   write_sf2(summed_lfo_frequency_bank(sawtooth()))});
  }
  {
    // 520 preset zones over an instrument of 520 zones: 270400 layers asked
    // for by a file of 12 kB.
    Sf2Spec spec = single_layer_bank(Sf2Zone(), sawtooth());
    spec.instruments[0].zones.assign(520, Sf2Zone().sample(0));
    spec.presets[0].zones.assign(520, Sf2Zone().instrument(0));
    out.push_back({"zones_multiply_into_too_many_layers.sf2", write_sf2(spec)});
  }
  {
    // 3000 preset zones over 3000 instrument zones whose key ranges never
    // meet: nine million pairs looked at for no layer at all.
    Sf2Spec spec = single_layer_bank(Sf2Zone(), sawtooth());
    spec.instruments[0].zones.assign(3000, Sf2Zone().key_range(0, 9).sample(0));
    spec.presets[0].zones.assign(3000, Sf2Zone().key_range(20, 29).instrument(0));
    out.push_back({"zone_pairs_without_a_layer_keep_indexing_busy.sf2", write_sf2(spec)});
  }
  {
    // 700 zones, each starting one point later in a sample of 128 kB, so no
    // two share data: one instrument would read 90 MB from a 140 kB file.
    Sf2Spec spec = single_layer_bank(Sf2Zone(), sawtooth(65536));
    spec.samples[0].loop_start = spec.samples[0].loop_end = 0;
    spec.instruments[0].zones.clear();
    for (int i = 0; i < 700; ++i)
      spec.instruments[0].zones.push_back(Sf2Zone().set(SF_START_OFFSET, i).sample(0));
    out.push_back({"one_instrument_reads_its_sample_700_times.sf2", write_sf2(spec)});
  }
  {
    // 1000 preset headers alternating between bag 0 and bag 500: every
    // second header claimed the same 500 bags and copied them again.
    Sf2Spec spec = single_layer_bank(Sf2Zone(), sawtooth());
    spec.presets[0].zones.assign(500, Sf2Zone().instrument(0));
    for (int p = 1; p < 1000; ++p)
      spec.presets.push_back({"p" + std::to_string(p),
                              static_cast<uint16_t>(p % 128),
                              static_cast<uint16_t>(p / 128),
                              {}});
    std::vector<uint8_t> bytes = write_sf2(spec);
    size_t phdr = 0;
    while (std::memcmp(&bytes[phdr], "phdr", 4) != 0) ++phdr;
    // Records of 38 bytes after the chunk header; the bag index at 24. The
    // terminal record keeps its index 500.
    for (int p = 0; p < 1000; ++p) {
      const int bag = p % 2 == 0 ? 0 : 500;
      bytes[phdr + 8 + 38 * p + 24] = static_cast<uint8_t>(bag & 0xFF);
      bytes[phdr + 8 + 38 * p + 25] = static_cast<uint8_t>(bag >> 8);
    }
    out.push_back({"preset_headers_overlapping_bag_ranges.sf2", bytes});
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> config_inputs() {
  return {
      // progbase plus 127 in the range message overflowed an int.
      {"progbase_at_int_max.cfg", bytes_of_text("progbase 2147483647\nbank 0\n0 p\n")},
      // "opt" and "-h" apart by a no-break space ask for the usage, which
      // ends the program: the harness must see the 0xA0 as a separator.
      {"opt_help_after_no_break_space.cfg", bytes_of_text("opt\xA0-h\n")},
  };
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> smf_inputs() {
  // A track name that declares 256 MB in a file of 40 bytes: the title scan
  // allocated the declared length.
  SmfBuilder lying(1, 96);
  lying.track().meta_with_length(0, 3, 0x0FFFFFFF, {'A', 'b'});
  return {{"title_longer_than_the_file.mid", lying.build()}};
}

// The RCP harness takes a selector byte first: bits 0-1 the kind of name
// (.rcp .r36 .g18 .g36), bit 2 a stream that cannot seek.
std::vector<uint8_t> rcp_input(int selector, const RcpBuilder& rcp) {
  std::vector<uint8_t> out{static_cast<uint8_t>(selector)};
  const Bytes song = rcp.build();
  out.insert(out.end(), song.begin(), song.end());
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> rcp_inputs() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  {
    // Two measure references that point at each other: following the chain
    // never ends unless it is bounded.
    RcpBuilder rcp(RcpKind::Rcp);
    RcpTrackBuilder& t = rcp.track();
    t.note(60, 10, 5, 100);
    const size_t first = t.offset();
    t.same_measure(first + t.event_size()).same_measure(first).note(62, 10, 5, 100);
    out.emplace_back("same_measure_chain_returns_to_itself.rcp", rcp_input(0, rcp));
  }
  {
    // Sixteen nested loops of 65534 rounds around nothing: no time passes
    // and no event is made, so neither the loop-time bound nor the event
    // limit ends them.
    RcpBuilder rcp(RcpKind::G36);
    RcpTrackBuilder& t = rcp.track();
    for (int i = 0; i < 16; ++i) t.loop_start();
    for (int i = 0; i < 16; ++i) t.loop_end(65534);
    out.emplace_back("loops_around_nothing.g36", rcp_input(3, rcp));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path top = argv[1];
  bool ok = true;
  for (const auto& [name, bytes] : soundfont_inputs())
    ok &= write_fixture_file(top / "soundfont_fuzz", name, bytes);
  for (const auto& [name, bytes] : config_inputs())
    ok &= write_fixture_file(top / "config_fuzz", name, bytes);
  for (const auto& [name, bytes] : smf_inputs())
    ok &= write_fixture_file(top / "smf_fuzz", name, bytes);
  for (const auto& [name, bytes] : rcp_inputs())
    ok &= write_fixture_file(top / "rcp_fuzz", name, bytes);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the inputs under %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
