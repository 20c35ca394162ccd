// SoundFont bank writer for fixtures.

#include "support/sf2_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"

namespace ondalyre::test {
namespace {

// Serialises a bank description into a RIFF SoundFont file of version 1 or 2. Chunk bodies are
// built in separate little-endian byte buffers, then nested from the inside out, because a chunk's
// size precedes its body and must be known first. Sample data comes before the preset tables, as
// the sample headers need the start points found while laying it out. The zone methods keep
// generators in the order the format demands, and the writer copies that order as it stands.
class Bytes {
 public:
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint32_t v) {
    // Grow first and take the pointer afterwards, since resize may move the storage.
    b_.resize(b_.size() + 2);
    store_le16(b_.data() + b_.size() - 2, v);
  }
  void u32(uint32_t v) {
    b_.resize(b_.size() + 4);
    store_le32(b_.data() + b_.size() - 4, v);
  }
  void id(const char* four) { b_.insert(b_.end(), four, four + 4); }
  void name20(const std::string& name) {
    char field[20] = {};
    // A name of 20 characters or more fills the field and leaves no terminating zero.
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 20));
    b_.insert(b_.end(), field, field + 20);
  }
  void append(const std::vector<uint8_t>& more) { b_.insert(b_.end(), more.begin(), more.end()); }
  // A chunk: identifier, size, body.
  void chunk(const char* four, const Bytes& body) {
    id(four);
    u32(static_cast<uint32_t>(body.b_.size()));
    append(body.b_);
  }
  void list(const char* type, const Bytes& body) {
    id("LIST");
    // The list type counts towards the size, hence the 4 extra bytes.
    u32(static_cast<uint32_t>(body.b_.size() + 4));
    id(type);
    append(body.b_);
  }
  size_t size() const { return b_.size(); }
  std::vector<uint8_t>& data() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Writes the bag and generator chunks of a header kind.
template <typename Spec>
void write_zones(const std::vector<Spec>& headers, Bytes& bags, Bytes& gens,
                 std::vector<uint16_t>& bag_starts) {
  uint32_t bag = 0, gen = 0;
  for (const Spec& h : headers) {
    // Each header stores the index of its first bag, and its zones run up to the next header's
    // index. Headers with 2 and 1 zones give 0, 2 and, from the closing entry below, 3.
    bag_starts.push_back(static_cast<uint16_t>(bag));
    for (const Sf2Zone& z : h.zones) {
      bags.u16(gen);
      // The modulator index stays 0 because the modulator chunks hold nothing but their terminal
      // record.
      bags.u16(0);
      ++bag;
      for (const Sf2Gen& g : z.generators) {
        gens.u16(g.number);
        gens.u16(static_cast<uint16_t>(g.amount));
        ++gen;
      }
    }
  }
  bag_starts.push_back(static_cast<uint16_t>(bag));
  bags.u16(gen);  // terminal bag
  bags.u16(0);
  gens.u32(0);  // terminal generator
}

}  // namespace

Sf2Zone& Sf2Zone::set(int number, int amount) {
  generators.push_back({static_cast<uint16_t>(number), static_cast<int16_t>(amount)});
  return *this;
}
Sf2Zone& Sf2Zone::key_range(int low, int high) {
  // The format wants the key range first in a zone, so it goes to the front whenever it is set.
  // The low key sits in the low byte: 36 to 60 gives 36 + 60 * 256 = 15396.
  generators.insert(generators.begin(), {43, static_cast<int16_t>(low | (high << 8))});
  return *this;
}
Sf2Zone& Sf2Zone::vel_range(int low, int high) {
  auto at = generators.begin();
  // The velocity range may be preceded by the key range alone; together with the front insertion
  // there, this lets the two be set in either order.
  if (at != generators.end() && at->number == 43) ++at;
  generators.insert(at, {44, static_cast<int16_t>(low | (high << 8))});
  return *this;
}
// This and sample() append, and the format expects the link to close the zone, so call them after
// the last set(). The range methods may still follow, as they insert at the front.
Sf2Zone& Sf2Zone::instrument(int index) { return set(41, index); }
Sf2Zone& Sf2Zone::sample(int index) { return set(53, index); }

std::vector<uint8_t> write_sf2(const Sf2Spec& spec, Sf2Layout* layout) {
  const bool v1 = spec.version == 1;

  Bytes info;
  Bytes ifil;
  ifil.u16(static_cast<uint32_t>(spec.version));
  ifil.u16(static_cast<uint32_t>(spec.minor_version));
  info.chunk("ifil", ifil);
  Bytes inam;
  for (char c : spec.name) inam.u8(static_cast<uint8_t>(c));
  inam.u8(0);
  // chunk() adds no pad byte, so the name is made even here: "ab" and its zero take 3 bytes and
  // get a fourth.
  if (inam.size() & 1) inam.u8(0);
  info.chunk("INAM", inam);
  for (const auto& [id, body] : spec.extra_info_chunks) {
    Bytes b;
    b.append(body);
    info.chunk(id.c_str(), b);
  }

  Bytes smpl;
  std::vector<uint32_t> starts;
  for (const Sf2SampleSpec& s : spec.samples) {
    // Starts count sample points, not bytes: after a first sample of 1000 points with a padding of
    // 46, the second starts at 1046.
    starts.push_back(static_cast<uint32_t>(smpl.size() / 2));
    for (int16_t v : s.data) smpl.u16(static_cast<uint16_t>(v));
    for (uint32_t i = 0; i < spec.sample_padding; ++i) smpl.u16(0);
  }
  Bytes sdta;
  size_t extra_sdta = 0;
  for (const auto& [id, body] : spec.extra_sdta_chunks) {
    Bytes b;
    b.append(body);
    sdta.chunk(id.c_str(), b);
    // Each extra chunk adds its 8-byte header and its body; the sum is needed below to locate the
    // sample data.
    extra_sdta += 8 + body.size();
  }
  if (v1) {
    Bytes snam;
    for (const Sf2SampleSpec& s : spec.samples) snam.name20(s.name);
    sdta.chunk("snam", snam);
  }
  sdta.chunk("smpl", smpl);

  Bytes phdr, pbag, pgen, inst, ibag, igen, shdr, mods;
  std::vector<uint16_t> preset_bags, instrument_bags;
  write_zones(spec.presets, pbag, pgen, preset_bags);
  write_zones(spec.instruments, ibag, igen, instrument_bags);
  // One pass more than there are presets writes the terminal record, whose bag index closes the
  // last preset's zones. The bag list has that extra entry too.
  for (size_t i = 0; i <= spec.presets.size(); ++i) {
    bool terminal = i == spec.presets.size();
    phdr.name20(terminal ? "EOP" : spec.presets[i].name);
    phdr.u16(terminal ? 0 : spec.presets[i].preset);
    phdr.u16(terminal ? 0 : spec.presets[i].bank);
    phdr.u16(preset_bags[i]);
    phdr.u32(0);
    phdr.u32(0);
    phdr.u32(0);
  }
  for (size_t i = 0; i <= spec.instruments.size(); ++i) {
    bool terminal = i == spec.instruments.size();
    inst.name20(terminal ? "EOI" : spec.instruments[i].name);
    inst.u16(instrument_bags[i]);
  }
  for (size_t i = 0; i < spec.samples.size(); ++i) {
    const Sf2SampleSpec& s = spec.samples[i];
    // Overrides are written as given, counted from the start of the sample data, while the spec's
    // own loop points are relative to their sample: loop start 100 in a sample starting at 1046
    // becomes 1146.
    uint32_t start = s.start.value_or(starts[i]);
    uint32_t end = s.end.value_or(starts[i] + static_cast<uint32_t>(s.data.size()));
    uint32_t loop_start = s.header_loop_start.value_or(starts[i] + s.loop_start);
    uint32_t loop_end = s.header_loop_end.value_or(starts[i] + s.loop_end);
    if (!v1) shdr.name20(s.name);
    shdr.u32(start);
    shdr.u32(end);
    shdr.u32(loop_start);
    shdr.u32(loop_end);
    // Version 1 headers end after the four positions, 16 bytes in all; the names went into the
    // snam chunk instead.
    if (v1) continue;
    shdr.u32(s.sample_rate);
    shdr.u8(s.root_key);
    shdr.u8(static_cast<uint8_t>(s.correction));
    shdr.u16(0);
    shdr.u16(s.type);
  }
  if (!v1) {
    shdr.name20("EOS");
    // With the 20-byte name this makes 46 bytes, the length of a version 2 sample header.
    for (int i = 0; i < 26; ++i) shdr.u8(0);
  }
  // One all-zero modulator record of 10 bytes serves as the terminal of both pmod and imod.
  for (int i = 0; i < 10; ++i) mods.u8(0);

  Bytes pdta;
  pdta.chunk("phdr", phdr);
  pdta.chunk("pbag", pbag);
  pdta.chunk("pmod", mods);
  pdta.chunk("pgen", pgen);
  pdta.chunk("inst", inst);
  pdta.chunk("ibag", ibag);
  pdta.chunk("imod", mods);
  pdta.chunk("igen", igen);
  pdta.chunk("shdr", shdr);

  Bytes form;
  form.id("sfbk");
  form.list("INFO", info);
  // Must be computed while `form` holds just its type and the INFO list. Added to that are the
  // RIFF header (8), the sdta list header (12), the extra chunks, snam in version 1 and the smpl
  // header (8).
  uint32_t smpl_offset = static_cast<uint32_t>(8 + form.size() + 12 + extra_sdta +
                                               (v1 ? 8 + spec.samples.size() * 20 : 0) + 8);
  form.list("sdta", sdta);
  form.list("pdta", pdta);
  Bytes file;
  file.chunk("RIFF", form);
  // Added after the RIFF chunk is closed, so its size field does not count these bytes.
  file.append(spec.trailing_bytes);
  if (layout != nullptr) {
    layout->sample_data_offset = smpl_offset;
    layout->sample_starts = starts;
  }
  return std::move(file.data());
}

bool write_sf2_file(const std::string& path, const Sf2Spec& spec) {
  std::vector<uint8_t> bytes = write_sf2(spec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports errors from flushing buffered data.
  return std::fclose(f) == 0 && ok;
}

}  // namespace ondalyre::test
