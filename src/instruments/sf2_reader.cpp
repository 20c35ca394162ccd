// SoundFont structure reader: the chunk walk and the building of layers.

#include "instruments/sf2_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"

namespace ondalyre {
namespace {

// Walks the nested chunks of a bank from front to back, then joins what it gathered into layers.
// run() checks the form, read_list() hands each sub-chunk to the handler for its list type, and
// the handlers fill the description or the reader's own bag and generator lists. Layers wait until
// the walk is over, since headers point to bags and bags to generators by index. The version must
// be known before the sample names and headers are reached, because it selects their layout. All
// reading and skipping goes through read() and skip_bytes(), which keep pos_ current.
constexpr uint32_t kPieceSize = 1u << 20;  // bytes read at a time

// Chunk ids carry no terminator, so exactly four bytes are compared; both arguments must have that
// many.
bool same_id(const char* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

// A fixed 20-byte name: at most 19 characters, trailing spaces removed.
std::string record_name(const uint8_t* p) {
  // The field may be full without a zero byte, hence the limit of 19. "Piano" followed by two
  // spaces and a zero counts to 7, then drops back to 5.
  size_t n = 0;
  while (n < 19 && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

int verbosity() {
  CtlInterface* ctl = selected_ctl();
  return ctl != nullptr ? ctl->verbosity : 0;
}

// A bag stores just where its generators start; they end where the next bag's start. With indices
// 0, 5 and 9, bag 0 has generators 0..4 and bag 1 has 5..8.
struct Bag {
  uint16_t generator_index;
};

// Serves one run() over one file. It owns neither the description, the file nor the name, so all
// three must outlive it.
class Reader {
 public:
  Reader(SoundFontDescription& sf, OpenedFile* file, const char* name)
      : sf_(sf), file_(file), name_(name) {}

  int run();

 private:
  bool read(void* buffer, uint32_t n);
  void skip_bytes(uint32_t n);
  bool read_header(char id[4], uint32_t& size);
  // Reads a chunk's bytes in pieces, so that memory follows the real data.
  bool read_bytes(uint32_t size, std::vector<uint8_t>& out);
  uint32_t clamp_to_file(const char* id, uint32_t size);

  bool read_list(const char* type, uint32_t body);
  bool read_info_chunk(const char* id, uint32_t size);
  bool read_sdta_chunk(const char* id, uint32_t size);
  bool read_pdta_chunk(const char* id, uint32_t size);
  void read_names(const std::vector<uint8_t>& bytes);
  void read_sample_headers(const std::vector<uint8_t>& bytes);
  template <typename Header>
  void build_layers(std::vector<Header>& headers, const std::vector<Bag>& bags,
                    const std::vector<Sf2Generator>& gens);

  SoundFontDescription& sf_;
  OpenedFile* file_;
  const char* name_;
  // Counts from 0 when the stream cannot tell its position; the positions put into the description
  // are then relative to where reading began.
  int64_t pos_ = 0;
  int64_t file_size_ = -1;  // -1: the stream cannot tell
  std::vector<Bag> preset_bags_, instrument_bags_;
  std::vector<Sf2Generator> preset_gens_, instrument_gens_;
  // Kept apart from the lists themselves because a chunk that is present but empty still counts as
  // found.
  bool have_pbag_ = false, have_pgen_ = false, have_ibag_ = false, have_igen_ = false;
};

// A short read still moves pos_ by the bytes that arrived, but returns false, which the callers
// treat as the end of the walk.
bool Reader::read(void* buffer, uint32_t n) {
  if (n == 0) return true;
  long got = file_read(buffer, 1, static_cast<long>(n), file_);
  if (got > 0) pos_ += got;
  return got == static_cast<long>(n);
}

void Reader::skip_bytes(uint32_t n) {
  if (n == 0) return;
  skip(file_, static_cast<long>(n));
  pos_ += n;
}

bool Reader::read_header(char id[4], uint32_t& size) {
  uint8_t b[8];
  if (!read(b, 8)) return false;
  std::memcpy(id, b, 4);
  size = load_le32(b + 4);
  return true;
}

// A size of 2,500,000 is read as two pieces of 1,048,576 bytes and one of 402,848. After a failure
// `out` holds incomplete data, so callers must not use it.
bool Reader::read_bytes(uint32_t size, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t done = 0;
  while (done < size) {
    uint32_t piece = std::min(kPieceSize, size - done);
    out.resize(static_cast<size_t>(done) + piece);
    if (!read(out.data() + done, piece)) return false;
    done += piece;
  }
  return true;
}

// At position 1000 of a 1500-byte file, a claim of 800 is cut to 500. When the file size is
// unknown the claim stands, and a short read shows the real end.
uint32_t Reader::clamp_to_file(const char* id, uint32_t size) {
  if (file_size_ < 0 || pos_ + static_cast<int64_t>(size) <= file_size_) return size;
  // The cast loses nothing: this point is reached only when the remaining bytes are fewer than the
  // 32-bit size.
  uint32_t left = file_size_ > pos_ ? static_cast<uint32_t>(file_size_ - pos_) : 0;
  message(MSG_WARNING, LEVEL_NORMAL, "%s: *** chunk %4.4s claims %u bytes, the file holds %u",
          name_, id, size, left);
  return left;
}

int Reader::run() {
  UrlStream* stream = file_->stream.get();
  if (stream != nullptr && stream->has_seek && stream->has_tell) {
    long here = file_tell(file_);
    if (here >= 0 && file_seek(file_, 0, SEEK_END) >= 0) {
      long end = file_tell(file_);
      // The size is taken only after the stream is back at its starting point; otherwise
      // file_size_ stays -1 and no clamping happens.
      if (file_seek(file_, here, SEEK_SET) >= 0 && end >= here) {
        file_size_ = end;
        pos_ = here;
      }
    }
  }
  char id[4];
  uint32_t size = 0;
  if (!read_header(id, size) || !same_id(id, "RIFF")) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: *** not a RIFF file", name_);
    return -1;
  }
  char form[4];
  if (!read(form, 4) || !same_id(form, "sfbk")) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: *** not a SoundFont file", name_);
    return -1;
  }

  // The size in the RIFF header is not consulted: the walk goes on until eight more bytes cannot
  // be read.
  while (read_header(id, size)) {
    if (!same_id(id, "LIST")) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** illegal id in level 0: %4.4s %4d", name_, id,
              static_cast<int>(size));
      skip_bytes(clamp_to_file(id, size));
      continue;
    }
    size = clamp_to_file(id, size);
    // A list needs four bytes for its type. Leaving the loop here, as on a failed read, still lets
    // layers be built from what has been gathered.
    if (size < 4) break;
    char type[4];
    if (!read(type, 4)) break;
    message(MSG_INFO, LEVEL_DEBUG, "%c%c%c%c:", type[0], type[1], type[2], type[3]);
    uint32_t body = size - 4;
    if (same_id(type, "INFO") || same_id(type, "sdta") || same_id(type, "pdta")) {
      if (same_id(type, "INFO")) {
        // pos_ is already past the type, so this marks the first sub-chunk header, and the size
        // leaves out the four type bytes.
        sf_.info_position = pos_;
        sf_.info_size = body;
      }
      if (!read_list(type, body)) break;
    } else {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** illegal id in level 1: %4.4s", name_, type);
      skip_bytes(body);
    }
  }

  // All four lists are needed to resolve the indices. Without them the headers remain but get no
  // layers, and the result is still 0.
  if (have_pbag_ && have_pgen_ && have_ibag_ && have_igen_) {
    build_layers(sf_.presets, preset_bags_, preset_gens_);
    build_layers(sf_.instruments, instrument_bags_, instrument_gens_);
  } else {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: *** illegal bags / gens", name_);
  }
  preset_bags_ = {};
  instrument_bags_ = {};
  preset_gens_ = {};
  instrument_gens_ = {};
  return 0;
}

// `body` is what remains of the list. A handler that returns true must have consumed exactly
// `size` bytes, or the count and the file position drift apart. With 100 left, a sub-chunk of 40
// leaves 100 - 8 - 40 = 52.
bool Reader::read_list(const char* type, uint32_t body) {
  while (body >= 8) {
    char id[4];
    uint32_t size = 0;
    if (!read_header(id, size)) return false;
    body -= 8;
    if (size > body) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** chunk %4.4s claims %u bytes, its list holds %u",
              name_, id, size, body);
      size = body;
    }
    message(MSG_INFO, LEVEL_DEBUG, " %c%c%c%c:", id[0], id[1], id[2], id[3]);
    // The last branch takes every other type, which is sound because run() passes only these
    // three.
    bool ok = same_id(type, "INFO")   ? read_info_chunk(id, size)
              : same_id(type, "sdta") ? read_sdta_chunk(id, size)
                                      : read_pdta_chunk(id, size);
    if (!ok) return false;
    body -= size;
  }
  // Fewer than eight bytes cannot hold a header; skipping them puts the stream at the end of the
  // list.
  skip_bytes(body);
  return true;
}

bool Reader::read_info_chunk(const char* id, uint32_t size) {
  if (same_id(id, "ifil")) {
    uint8_t b[4];
    // Too short to hold both numbers: the version keeps its earlier value, 0 in a fresh
    // description, which selects the 46-byte sample records.
    if (size < 4) {
      skip_bytes(size);
      return true;
    }
    if (!read(b, 4)) return false;
    skip_bytes(size - 4);
    sf_.version = load_le16(b);
    sf_.minor_version = load_le16(b + 2);
    message(MSG_INFO, LEVEL_DEBUG, "  version %d, minor %d", sf_.version, sf_.minor_version);
    return true;
  }
  if (same_id(id, "INAM")) {
    std::vector<uint8_t> bytes;
    if (!read_bytes(size, bytes)) return false;
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0) ++n;
    sf_.name.assign(reinterpret_cast<const char*>(bytes.data()), n);
    sf_.has_name = true;
    message(MSG_INFO, LEVEL_DEBUG, "  name %s", sf_.name.c_str());
    return true;
  }
  if (verbosity() >= 3) {
    uint32_t shown = std::min<uint32_t>(size, 96);
    // Room for 96 bytes, the three dots and a final zero. The array starts zeroed, so the text is
    // terminated at any length.
    char text[100] = {};
    if (!read(text, shown)) return false;
    if (size > 96) std::memcpy(text + 96, "...", 3);
    skip_bytes(size - shown);
    message(MSG_INFO, LEVEL_DEBUG, "  %s", text);
    return true;
  }
  skip_bytes(size);
  return true;
}

bool Reader::read_sdta_chunk(const char* id, uint32_t size) {
  if (same_id(id, "snam")) {
    // Read even when version 2 then discards it, so that the chunk's bytes are consumed either
    // way.
    std::vector<uint8_t> bytes;
    if (!read_bytes(size, bytes)) return false;
    if (sf_.version > 1) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** version 2 has obsolete format??", name_);
      return true;
    }
    read_names(bytes);
    return true;
  }
  if (same_id(id, "smpl")) {
    // Only the place and size are noted; the samples themselves are skipped.
    sf_.sample_data_position = pos_;
    sf_.sample_data_size = size;
  }
  skip_bytes(size);
  return true;
}

void Reader::read_names(const std::vector<uint8_t>& bytes) {
  size_t count = bytes.size() / 20;
  // The names may come before or after the sample headers. If headers exist already, the counts
  // must agree, or the names are dropped.
  if (!sf_.sample_headers.empty() && sf_.sample_headers.size() != count) {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: *** different # of samples ?? (%d : %d)\n", name_,
            static_cast<int>(sf_.sample_headers.size()), static_cast<int>(count));
    return;
  }
  sf_.sample_headers.resize(count);
  for (size_t i = 0; i < count; ++i) sf_.sample_headers[i].name = record_name(&bytes[i * 20]);
}

// Version 1 records are four 32-bit words, so the rate, pitch and type are filled in here. Other
// versions use 46-byte records that carry all of these and the name.
void Reader::read_sample_headers(const std::vector<uint8_t>& bytes) {
  if (sf_.version == 1) {
    size_t count = bytes.size() / 16;
    // Only ever grows the list, so names stored earlier by read_names() survive.
    if (sf_.sample_headers.size() < count) sf_.sample_headers.resize(count);
    bool all_rom = true;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &bytes[i * 16];
      SampleHeader& h = sf_.sample_headers[i];
      h.start = load_le32(p);
      h.end = load_le32(p + 4);
      h.loop_start = load_le32(p + 8);
      h.loop_end = load_le32(p + 12);
      h.sample_rate = 44100;
      h.recorded_pitch = 60;
      h.pitch_correction = 0;
      h.sample_link = 0;
      // Samples count as ROM until the first one that starts at 0, and none after it do. Starts of
      // 500, 900, 0 and 300 give types 0x8001, 0x8001, 1 and 1.
      if (h.start == 0) all_rom = false;
      h.sample_type = all_rom ? 0x8001 : 1;
    }
    return;
  }
  size_t count = bytes.size() / 46;
  sf_.sample_headers.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[i * 46];
    SampleHeader& h = sf_.sample_headers[i];
    h.name = record_name(p);
    h.start = load_le32(p + 20);
    h.end = load_le32(p + 24);
    h.loop_start = load_le32(p + 28);
    h.loop_end = load_le32(p + 32);
    h.sample_rate = load_le32(p + 36);
    h.recorded_pitch = p[40];
    // The byte is signed: 0xFB becomes -5.
    h.pitch_correction = static_cast<int8_t>(p[41]);
    h.sample_link = load_le16(p + 42);
    h.sample_type = load_le16(p + 44);
  }
}

bool Reader::read_pdta_chunk(const char* id, uint32_t size) {
  bool known = same_id(id, "phdr") || same_id(id, "inst") || same_id(id, "pbag") ||
               same_id(id, "ibag") || same_id(id, "pgen") || same_id(id, "igen") ||
               same_id(id, "shdr");
  // Tested before any reading, so an unknown chunk is skipped without being held in memory.
  if (!known) {
    skip_bytes(size);
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!read_bytes(size, bytes)) return false;
  if (same_id(id, "phdr")) {
    size_t count = bytes.size() / 38;
    sf_.presets.assign(count, PresetHeader{});
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &bytes[i * 38];
      PresetHeader& h = sf_.presets[i];
      h.name = record_name(p);
      h.preset = load_le16(p + 20);
      h.bank = load_le16(p + 22);
      h.bag_index = load_le16(p + 24);
      // progbase shifts only the number shown; h.preset keeps the file's value.
      message(MSG_INFO, LEVEL_DEBUG, "  Preset %d (%s) index=%d bank=%d preset=%d",
              static_cast<int>(i), h.name.c_str(), h.bag_index, h.bank,
              h.preset + instrument_tables().progbase);
    }
  } else if (same_id(id, "inst")) {
    size_t count = bytes.size() / 22;
    sf_.instruments.assign(count, InstrumentHeader{});
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &bytes[i * 22];
      InstrumentHeader& h = sf_.instruments[i];
      h.name = record_name(p);
      h.bag_index = load_le16(p + 20);
      message(MSG_INFO, LEVEL_DEBUG, "  InstHdr %d (%s) bagNdx=%d", static_cast<int>(i),
              h.name.c_str(), h.bag_index);
    }
  } else if (same_id(id, "pbag") || same_id(id, "ibag")) {
    std::vector<Bag>& bags = same_id(id, "pbag") ? preset_bags_ : instrument_bags_;
    size_t count = bytes.size() / 4;
    bags.resize(count);
    for (size_t i = 0; i < count; ++i) bags[i].generator_index = load_le16(&bytes[i * 4]);
    (same_id(id, "pbag") ? have_pbag_ : have_ibag_) = true;
  } else if (same_id(id, "pgen") || same_id(id, "igen")) {
    std::vector<Sf2Generator>& gens = same_id(id, "pgen") ? preset_gens_ : instrument_gens_;
    size_t count = bytes.size() / 4;
    gens.resize(count);
    for (size_t i = 0; i < count; ++i) {
      gens[i].number = load_le16(&bytes[i * 4]);
      // The 16 bits are kept and read as signed, so 0xFFFF becomes -1. Range generators pass
      // through the same way and are split into bytes later.
      gens[i].amount = static_cast<int16_t>(load_le16(&bytes[i * 4 + 2]));
    }
    (same_id(id, "pgen") ? have_pgen_ : have_igen_) = true;
  } else {
    // Only "shdr" is left here, since the other known ids were handled above.
    read_sample_headers(bytes);
  }
  return true;
}

// Header i owns the bags from its own index up to the next header's. With indices 0, 2 and 5,
// header 0 gets bags 0 and 1 and header 1 gets 2 to 4; the last header only marks the end and gets
// no layers.
template <typename Header>
void Reader::build_layers(std::vector<Header>& headers, const std::vector<Bag>& bags,
                          const std::vector<Sf2Generator>& gens) {
  // In a sound file every bag belongs to one header and every generator to
  // one bag. Headers whose bag ranges overlap could make each of thousands of
  // headers copy every bag; what is copied stays within the lists' sizes.
  size_t bags_left = bags.size();
  size_t gens_left = gens.size();
  for (size_t i = 0; i + 1 < headers.size(); ++i) {
    Header& h = headers[i];
    int from = h.bag_index;
    int to = headers[i + 1].bag_index;
    int count = to - from;
    if (count < 0) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: illegal layer numbers %d", name_, count);
      // Only this header goes without layers; the following ones are still tried.
      continue;
    }
    // A bag j needs bag j + 1 to end its generator list.
    if (static_cast<size_t>(to) >= bags.size()) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** bag index %d out of range (%d bags)", name_, to,
              static_cast<int>(bags.size()));
      continue;
    }
    if (static_cast<size_t>(count) > bags_left) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: *** %s uses bags %d..%d again", name_, h.name.c_str(),
              from, to);
      continue;
    }
    // Charged before the bags are examined, and not given back if the loop below stops early.
    bags_left -= static_cast<size_t>(count);
    h.layers.reserve(static_cast<size_t>(count));
    for (int j = from; j < to; ++j) {
      int gen_from = bags[static_cast<size_t>(j)].generator_index;
      // j + 1 is at most `to`, which was checked to be inside the list.
      int gen_to = bags[static_cast<size_t>(j) + 1].generator_index;
      int length = gen_to - gen_from;
      if (length < 0) {
        message(MSG_WARNING, LEVEL_NORMAL, "%s: illegal list numbers %d", name_, length);
        break;
      }
      // gen_to is an exclusive end, so it may equal the list size. gen_from is not above it and
      // needs no check of its own.
      if (static_cast<size_t>(gen_to) > gens.size()) {
        message(MSG_WARNING, LEVEL_NORMAL,
                "%s: *** generator index %d out of range (%d generators)", name_, gen_to,
                static_cast<int>(gens.size()));
        break;
      }
      if (static_cast<size_t>(length) > gens_left) {
        message(MSG_WARNING, LEVEL_NORMAL, "%s: *** %s uses generators %d..%d again", name_,
                h.name.c_str(), gen_from, gen_to);
        break;
      }
      gens_left -= static_cast<size_t>(length);
      Sf2Layer layer;
      layer.generators.assign(gens.begin() + gen_from, gens.begin() + gen_to);
      h.layers.push_back(std::move(layer));
    }
    // After an early break this counts just the layers completed before the bad bag.
    h.layer_count = static_cast<int>(h.layers.size());
  }
}

}  // namespace

// Fields whose chunks are absent are left as they came in, so `sf` should be freshly constructed.
int read_soundfont(SoundFontDescription& sf, OpenedFile* file, const char* file_name) {
  Reader reader(sf, file, file_name);
  return reader.run();
}

}  // namespace ondalyre
