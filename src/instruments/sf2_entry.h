#pragma once
// The configured SoundFonts and their index: one SoundFontEntry per
// `soundfont` line, newest first, each holding its rules and, once indexed,
// its PresetRecords (127 buckets keyed by bank, preset and keynote) with their
// SampleLayers sorted by file offset. The functions of soundfont.h work on
// these; tests and diagnostics may read them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/sf2_sample_layer.h"
#include "streams/file_open.h"

namespace ondalyre {

inline constexpr int SF_PRESET_BUCKETS = 127;
// Layers one SoundFont may index. Every preset zone multiplies the zones of
// its instrument, so a small file could otherwise ask for gigabytes of
// layers; real banks stay far below this.
inline constexpr int SF_MAX_LAYERS = 1 << 18;
// Pairs of preset zone and instrument zone one SoundFont may look at while
// indexing; past this the rest of the file is not indexed.
inline constexpr int64_t SF_MAX_ZONE_VISITS = int64_t{1} << 22;

struct ExcludeRule {
  int bank = -1;
  int preset = -1;   // -1: any
  int keynote = -1;  // -1: any
};

struct OrderRule {
  int bank = -1;
  int preset = -1;
  int keynote = -1;
  int order = 0;
};

struct PresetRecord {
  int bank = 0;
  int preset = 0;
  int keynote = -1;       // -1 for tone presets, the drum note for drum kits
  int preset_number = 0;  // index into the entry's preset_names
  int layer_count = 0;
  int order = 0;
  std::vector<SampleLayer> layers;  // sorted by file offset
};

struct SoundFontEntry {
  OpenedFilePtr file;     // kept open between loads when it can seek
  bool has_name = false;  // false: the entry was removed
  std::string name;
  std::string identity;  // of the file when it was indexed (file_identity)
  int default_order = 0;
  bool cutoff_allowed = false;
  bool resonance_allowed = false;
  double amp = 1.0;
  int version = 0;
  int minor_version = 0;
  int64_t sample_data_position = 0;
  uint32_t sample_data_size = 0;
  // Each bucket newest record last.
  std::vector<std::unique_ptr<PresetRecord>> preset_index[SF_PRESET_BUCKETS];
  int preset_count = 0;
  std::vector<std::string> preset_names;
  // Newest rule last.
  std::vector<ExcludeRule> exclude_rules;
  std::vector<OrderRule> order_rules;
  // Read position of `file` when its stream cannot seek.
  int64_t file_position = 0;
};

// The list, newest first.
std::vector<std::unique_ptr<SoundFontEntry>>& soundfont_entries();
// The SoundFont that `font` lines apply to, or null.
SoundFontEntry* current_soundfont();

// Bucket of (bank, preset, keynote), on unsigned 32-bit values.
int preset_bucket(int bank, int preset, int keynote);
// The newest record matching bank, preset and order, and keynote (a keynote
// of -1 matches any); null when none.
const PresetRecord* find_preset_record(const SoundFontEntry& entry, int bank, int preset,
                                       int keynote, int order);

}  // namespace ondalyre
