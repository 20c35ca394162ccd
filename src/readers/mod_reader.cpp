// Loading MOD modules: header, pattern data and samples.

#include "readers/mod_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "core/misc_util.h"
#include "core/note_freq.h"
#include "core/text_code.h"
#include "instruments/special_patch.h"
#include "output/ctl_interface.h"
#include "readers/mod_convert.h"
#include "readers/mod_format.h"
#include "readers/song_info.h"
#include "streams/file_open.h"

namespace ondalyre {

namespace {

// Recognises a module by its file name and loads it from an open file. Loading runs in file order:
// header, patterns, then sample data, which becomes special patches numbered like the samples. The
// patterns are converted last, since reading the samples may shorten the lengths that the
// conversion relies on. A loader's result steers the retry: 1 means the data is no such module and
// may be tried again behind a MacBinary header, 2 means it is one but is incomplete, and 0 means
// success.
constexpr int kModDivisions = 24;
constexpr int32_t kModSampleRate = 133814;  // note 108 at this rate is note 60 at 8363 Hz
constexpr int kModRootNote = 108;
constexpr long kMacBinaryRest = 127;  // a 128-byte header after its first byte
constexpr int kSpecialPatchType = 2;

// Reads up to `n` bytes; the buffer grows only as data arrives, so a header
// that promises more than the file holds costs no memory.
size_t read_up_to(OpenedFile& file, size_t n, std::vector<uint8_t>* out) {
  constexpr size_t kChunk = 65536;
  out->clear();
  while (out->size() < n) {
    const size_t at = out->size();
    const size_t want = std::min(kChunk, n - at);
    out->resize(at + want);
    const long got = file_read(out->data() + at, 1, static_cast<long>(want), &file);
    // An error result counts as no data. Any short read ends the loop, and the buffer is cut to
    // the bytes that really arrived.
    const size_t kept = got > 0 ? static_cast<size_t>(got) : 0;
    if (kept < want) {
      out->resize(at + kept);
      break;
    }
  }
  return out->size();
}

std::string display_text(const std::string& raw) { return convert_text(raw.c_str()); }

std::string ascii_name(const std::string& raw) {
  std::vector<char> in(raw.begin(), raw.end());
  // The raw name carries no terminator in the vector, so one is added for the C-style conversion;
  // the output buffer has the same size.
  in.push_back('\0');
  std::vector<char> out(in.size());
  to_printable_ascii(in.data(), out.data(), out.size());
  return std::string(out.data());
}

// The special patch of one sample: 8-bit data widened to 16 bits, looping
// when the loop is longer than 2 bytes, the loop kept inside the data.
std::unique_ptr<SpecialPatch> make_patch(const ModSampleHeader& h,
                                         const std::vector<uint8_t>& data) {
  auto patch = std::make_unique<SpecialPatch>();
  patch->type = kSpecialPatchType;
  patch->name = ascii_name(h.name);
  Sample& s = patch->samples.emplace_back();
  const int64_t length = static_cast<int64_t>(data.size());
  allocate_sample_data(s, data.size());
  // The bytes are signed: 0x80 becomes -32768 and 0x7F becomes 32512.
  for (size_t k = 0; k < data.size(); ++k)
    s.data[k] = static_cast<int16_t>(static_cast<int8_t>(data[k]) * 256);
  // Both loop ends are limited to the data. With 1000 bytes, a loop from 600 of length 800 ends at
  // 1000; one starting at 1200 shrinks to nothing and is not played as a loop.
  const int64_t loop_start = std::min<int64_t>(h.loop_start, length);
  const int64_t loop_end = std::min<int64_t>(int64_t{h.loop_start} + h.loop_length, length);
  s.data_end = length << FRACTION_BITS;
  s.loop_start = loop_start << FRACTION_BITS;
  s.loop_end = loop_end << FRACTION_BITS;
  s.mode_flags = h.loop_length > 2 && loop_end - loop_start > 2 ? MODES_LOOPING : 0;
  s.sample_rate = kModSampleRate;
  // The full frequency and velocity ranges let this single sample serve every note of the patch.
  s.low_frequency = 0;
  s.high_frequency = std::numeric_limits<int32_t>::max();
  s.root_frequency = note_to_frequency(kModRootNote);
  s.pan = 64;
  s.volume = 1.0;
  s.low_velocity = 0;
  s.high_velocity = 127;
  return patch;
}

// Reads every sample with a length; a sample the file cuts short keeps what
// is there (its header length becomes that, 0 when nothing is left).
void load_samples(OpenedFile& file, ModModule& m, std::vector<std::unique_ptr<SpecialPatch>>* out) {
  std::vector<uint8_t> data;
  for (int i = 0; i < MOD_SAMPLES; ++i) {
    ModSampleHeader& h = m.samples[i];
    // Sample data lies back to back in the file, so the samples must be read in order; an empty
    // one takes up no bytes.
    if (h.length <= 0) continue;
    message(MSG_INFO, LEVEL_DEBUG, "MOD Sample %d (%.22s):len=%d ls=%d le=%d tune=%d v=%d", i,
            ascii_name(h.name).c_str(), h.length, h.loop_start, h.loop_length, h.finetune,
            h.volume);
    const size_t got = read_up_to(file, static_cast<size_t>(h.length), &data);
    if (got < static_cast<size_t>(h.length)) {
      message(MSG_WARNING, LEVEL_VERBOSE, "%s: MOD Sample %d is cut short (%zu of %d bytes)",
              current_song_name(), i, got, h.length);
      // The converter tests this length to see whether a sample is present. Once the file has
      // ended, the later samples get 0 here as well.
      h.length = static_cast<int32_t>(got);
      if (got == 0) continue;
    }
    (*out)[i + 1] = make_patch(h, data);
  }
}

int load_mod(OpenedFile& file) {
  uint8_t header[MOD_HEADER_SIZE];
  // Result 1 is given only before the song info or the patches are touched, so a second attempt
  // starts clean.
  if (file_read(header, 1, MOD_HEADER_SIZE, &file) != static_cast<long>(MOD_HEADER_SIZE)) return 1;
  ModModule m;
  if (!parse_mod_header(header, &m)) return 1;

  SongInfo* info = current_song_info();
  if (info != nullptr) {
    info->file_type = FILE_TYPE_MOD;
    // A title that is already set is kept.
    if (!info->sequence_title) info->sequence_title = display_text(m.title);
    info->divisions = kModDivisions;
  }
  // Four channels make 1024 bytes a pattern, so 10 patterns need 10240 bytes.
  const size_t pattern_bytes = static_cast<size_t>(m.pattern_count) * m.pattern_size();
  if (read_up_to(file, pattern_bytes, &m.patterns) < pattern_bytes) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: MOD pattern data is cut short (%d patterns)",
            current_song_name(), m.pattern_count);
    return 2;
  }
  // Index 0 stays empty so that the index equals the patch number. The patches are collected here
  // first and the old ones freed only afterwards, so a module with incomplete patterns leaves the
  // old ones in place.
  std::vector<std::unique_ptr<SpecialPatch>> patches(MOD_SAMPLES + 1);
  load_samples(file, m, &patches);
  free_special_patches();
  for (int n = 1; n <= MOD_SAMPLES; ++n) {
    // Ownership passes to the patch table; numbers without sample data get no patch.
    if (patches[n]) install_special_patch(n, std::move(patches[n]));
  }
  convert_mod_patterns(m);
  return 0;
}

using ModuleLoader = int (*)(OpenedFile&);

struct ModuleKind {
  int type;
  ModuleLoader load;
};

constexpr ModuleKind kModuleKinds[] = {{FILE_TYPE_MOD, load_mod}};

}  // namespace

// Besides the suffix, the "mod.title" style of naming is accepted. The part after the first '#'
// and then after the last '/' is tested, so "a.zip#dir/mod.song" is checked as "mod.song". The
// result 0 means no module.
int mod_type_of(const std::string& name) {
  if (has_suffix(name, ".mod", true)) return FILE_TYPE_MOD;
  std::string_view base = name;
  if (const size_t hash = base.find('#'); hash != std::string_view::npos)
    base = base.substr(hash + 1);
  if (const size_t slash = base.rfind('/'); slash != std::string_view::npos)
    base = base.substr(slash + 1);
  if (base.starts_with("mod.") || base.starts_with("MOD.")) return FILE_TYPE_MOD;
  return 0;
}

int load_module(OpenedFile& file, int type) {
  const ModuleKind* kind = nullptr;
  for (const ModuleKind& k : kModuleKinds) {
    if (k.type == type) kind = &k;
  }
  if (kind == nullptr) return 1;
  const int result = kind->load(file);
  if (result != 1) return result;
  stream_rewind(file.stream.get());
  // A MacBinary header begins with a zero byte. Reading that byte and skipping 127 more puts the
  // second attempt at byte 128.
  if (stream_getc(file.stream.get()) != 0) return 1;
  skip(&file, kMacBinaryRest);
  return kind->load(file);
}

}  // namespace ondalyre
