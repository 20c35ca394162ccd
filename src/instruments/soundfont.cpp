// SoundFont entries, their indexing into PresetRecords and SampleLayers, and
// the loading of instruments from the index.

#include "instruments/soundfont.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <unordered_set>

#include "core/byte_order.h"
#include "core/settings.h"
#include "core/synth.h"
#include "instruments/antialiasing.h"
#include "instruments/sample_store.h"
#include "instruments/sf2_entry.h"
#include "instruments/sf2_generators.h"
#include "instruments/sf2_lowpass.h"
#include "instruments/sf2_reader.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "output/output_rate.h"

namespace ondalyre {
namespace {

// Turns registered SoundFont files into instruments in two phases. Registering an entry and adding
// rules only stores settings; init_soundfonts then reads each named file's description and runs an
// Indexer, which combines preset and instrument zones into SampleLayers filed in the entry's
// hashed PresetRecords. A later request looks up a record by bank, preset, keynote and order,
// builds a SampleKey for each layer, checks the load budget, and takes the data from the sample
// store or reads and filters it. Rules, amp and filter flags are applied while indexing, so they
// must be set before it.
constexpr uint32_t kReadPiece = 1u << 20;
constexpr int64_t kMinimumLoadBudget = int64_t{64} << 20;  // bytes

// The entries are held through unique_ptr, so `current`, a plain pointer to one of them, stays
// valid when the vector grows or shifts its elements.
struct SoundFontState {
  std::vector<std::unique_ptr<SoundFontEntry>> entries;  // newest first
  SoundFontEntry* current = nullptr;
};

SoundFontState& state() { return synth_state<SoundFontState>(); }

SoundFontEntry* find_entry(const char* name) {
  for (auto& e : state().entries)
    if (e->has_name && e->name == name) return e.get();
  return nullptr;
}

// Empties an entry; it keeps its place in the list.
void remove_entry(SoundFontEntry& e) {
  // Records, names and rules go together with the file, so a PresetRecord pointer taken from this
  // entry is invalid afterwards. The order, filter flags and amp are left as they are;
  // register_soundfont sets them again when it reuses the entry.
  e.file.reset();
  e.has_name = false;
  e.name.clear();
  e.identity.clear();
  for (auto& bucket : e.preset_index) {
    bucket.clear();
    bucket.shrink_to_fit();
  }
  e.preset_count = 0;
  e.preset_names = {};
  e.exclude_rules = {};
  e.order_rules = {};
  e.file_position = 0;
  // Rules must not be added to an emptied entry: with no current entry, add_exclude_rule and
  // add_order_rule return 1.
  if (state().current == &e) state().current = nullptr;
}

// The bank must be equal, while -1 in the rule's preset or keynote matches anything. Rule (0, -1,
// -1) covers all of bank 0; rule (128, 0, 36) covers just note 36 of drum set 0. A rule with a
// fixed keynote never matches a tone preset, whose keynote is -1.
bool rule_matches(int rule_bank, int rule_preset, int rule_keynote, int bank, int preset,
                  int keynote) {
  return rule_bank == bank && (rule_preset == -1 || rule_preset == preset) &&
         (rule_keynote == -1 || rule_keynote == keynote);
}

bool is_excluded(const SoundFontEntry& e, int bank, int preset, int keynote) {
  for (auto it = e.exclude_rules.rbegin(); it != e.exclude_rules.rend(); ++it)
    if (rule_matches(it->bank, it->preset, it->keynote, bank, preset, keynote)) return true;
  return false;
}

// Rules are searched from the last added, so a later rule overrides an earlier one. After (bank 0,
// any preset, order 1) and then (bank 0, preset 5, order 0), preset 5 gets 0 and the other presets
// of bank 0 get 1.
int order_for(const SoundFontEntry& e, int bank, int preset, int keynote) {
  for (auto it = e.order_rules.rbegin(); it != e.order_rules.rend(); ++it)
    if (rule_matches(it->bank, it->preset, it->keynote, bank, preset, keynote)) return it->order;
  return e.default_order;
}

// Indexing of one entry's description.
class Indexer {
 public:
  // The output rate and control ratio are read once here and go into every layer's converted
  // parameters, which is why indexing has to wait until the output mode is chosen.
  Indexer(SoundFontEntry& entry, const SoundFontDescription& sf) : entry_(entry), sf_(sf) {
    context_.version = sf.version;
    context_.amp = entry.amp;
    context_.cutoff_allowed = entry.cutoff_allowed;
    context_.resonance_allowed = entry.resonance_allowed;
    context_.sample_data_position = sf.sample_data_position;
    context_.sample_data_size = sf.sample_data_size;
    context_.output_rate = output_rate();
    context_.control_ratio = control_ratio();
    context_.fast_decay = settings().fast_decay != 0;
  }

  void parse_preset(int index);

 private:
  int parse_layer(const GeneratorSet& p, int depth);
  void make_layer(const GeneratorSet& set);
  // Adds the layer of `keynote` (-1 for a tone preset); false when no more
  // layers of this zone can be made.
  bool add_layer(const GeneratorSet& set, const SampleHeader& h, int keynote);

  SoundFontEntry& entry_;
  const SoundFontDescription& sf_;
  LayerContext context_;
  int preset_index_ = 0;
  int bank_ = 0;
  int preset_ = 0;
  int layers_ = 0;      // made so far in this file
  int64_t visits_ = 0;  // instrument zones looked at so far
};

// The layer that is a header's global layer, or null.
template <typename Header>
const Sf2Layer* global_layer(const Header& h) {
  // Callers must have checked that the header has layers, since front() needs one. Only the first
  // layer can be global, and only when it names neither an instrument nor a sample.
  const Sf2Layer& first = h.layers.front();
  if (!has_generator(first, SF_INSTRUMENT) && !has_generator(first, SF_SAMPLE_ID)) return &first;
  return nullptr;
}

// Each zone starts from an empty GeneratorSet, takes the global zone's generators first and then
// its own as local ones, so nothing carries over from the zone before. A global zone is not played
// itself, hence the start at 1.
void Indexer::parse_preset(int index) {
  const PresetHeader& ph = sf_.presets[static_cast<size_t>(index)];
  if (ph.layers.empty()) return;
  preset_index_ = index;
  bank_ = ph.bank;
  preset_ = ph.preset;
  const Sf2Layer* global = global_layer(ph);
  for (size_t l = global != nullptr ? 1 : 0; l < ph.layers.size(); ++l) {
    GeneratorSet p;
    if (global != nullptr) add_layer_generators(p, *global, SF_SET_GLOBAL);
    add_layer_generators(p, ph.layers[l], SF_SET_LOCAL);
    // Only result 1 (nesting too deep or zone limit reached) ends the preset; 0 and 2 let the next
    // zone be tried.
    if (parse_layer(p, 0) == 1) return;
  }
}

// Walks the zones of the instrument that `p` names. Returns 0 when they were gone through, 2 when
// this zone has nothing usable and is skipped, and 1 when the caller must stop.
int Indexer::parse_layer(const GeneratorSet& p, int depth) {
  // Depth 0 is an instrument named by a preset zone and depth 1 one named by an instrument zone.
  // Refusing depth 2 also ends the recursion when instruments name each other in a circle.
  if (depth >= 2) {
    std::fprintf(stderr, "parse_layer: too deep instrument level\n");
    return 1;
  }
  if (!p.is_set(SF_INSTRUMENT)) return 2;
  int32_t i = p.value[SF_INSTRUMENT];
  // In bank 128, a zone of a preset other than 0 that names instrument 0 is skipped without a
  // message.
  if (bank_ == 128 && preset_ != 0 && i == 0) return 2;
  if (i < 0 || static_cast<size_t>(i) >= sf_.instruments.size()) {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: preset %d uses instrument %d of %d",
            entry_.name.c_str(), preset_, i, static_cast<int>(sf_.instruments.size()));
    return 2;
  }
  const InstrumentHeader& ih = sf_.instruments[static_cast<size_t>(i)];
  if (ih.layers.empty()) return 2;
  const Sf2Layer* global = global_layer(ih);
  for (size_t l = global != nullptr ? 1 : 0; l < ih.layers.size(); ++l) {
    // The count runs over all presets of the file, because many presets can name the same large
    // instrument and multiply the work. It keeps rising past the limit, so the test for limit + 1
    // is true once and the warning appears once.
    if (++visits_ > SF_MAX_ZONE_VISITS) {
      if (visits_ == SF_MAX_ZONE_VISITS + 1)
        message(MSG_WARNING, LEVEL_NORMAL, "%s: too many zones, the rest are not indexed",
                entry_.name.c_str());
      return 1;
    }
    GeneratorSet set;
    if (global != nullptr) add_layer_generators(set, *global, SF_SET_GLOBAL);
    add_layer_generators(set, ih.layers[l], SF_SET_LOCAL);
    if (set.is_set(SF_SAMPLE_ID)) {
      // Defaults are filled in before the preset's generators are merged, and version 1 values are
      // converted only after the merge. The ranges are tested last, because the merge can leave a
      // key or velocity range that is not valid.
      apply_defaults(set, sf_.version);
      merge_generators(set, p, sf_.version);
      if (sf_.version == 1) convert_version1(set);
      if (range_valid(set.value[SF_KEY_RANGE]) && range_valid(set.value[SF_VEL_RANGE]))
        make_layer(set);
    } else {
      // A zone without a sample may name a further instrument. Its merged set becomes the `p` of
      // the next level and gets no defaults here; they are applied where a zone with a sample is
      // reached.
      merge_generators(set, p, sf_.version);
      if (range_valid(set.value[SF_KEY_RANGE]) && range_valid(set.value[SF_VEL_RANGE])) {
        int result = parse_layer(set, depth + 1);
        if (result != 0 && result != 2) return result;
      }
    }
  }
  return 0;
}

void Indexer::make_layer(const GeneratorSet& set) {
  int32_t sample_index = set.value[SF_SAMPLE_ID];
  // The index comes from the file, so it is checked before it is used on sample_headers.
  if (sample_index < 0 || static_cast<size_t>(sample_index) >= sf_.sample_headers.size()) {
    message(MSG_WARNING, LEVEL_VERBOSE, "%s: preset %d uses sample %d of %d", entry_.name.c_str(),
            preset_, sample_index, static_cast<int>(sf_.sample_headers.size()));
    return;
  }
  const SampleHeader& h = sf_.sample_headers[static_cast<size_t>(sample_index)];
  if (h.sample_type & SF2_ROM_SAMPLE) {
    message(MSG_INFO, LEVEL_DEBUG, "preset %d is ROM sample: 0x%x", preset_, h.sample_type);
    return;
  }
  if (bank_ != 128) {
    add_layer(set, h, -1);
    return;
  }
  // A drum zone answers every key of its range, each at its own keynote.
  const int high = std::min(range_high(set.value[SF_KEY_RANGE]), 127);
  // A range of 35 to 37 makes three calls, for keynotes 35, 36 and 37. False ends the loop, since
  // the layer limit or unusable sample positions would stop the remaining keys as well.
  for (int key = range_low(set.value[SF_KEY_RANGE]); key <= high; ++key) {
    if (!add_layer(set, h, key)) return;
  }
}

bool Indexer::add_layer(const GeneratorSet& set, const SampleHeader& h, int keynote) {
  message(MSG_INFO, LEVEL_DEBUG_DETAIL, "SF make inst pridx=%d bank=%d preset=%d keynote=%d",
          preset_index_, bank_, preset_, keynote);
  if (is_excluded(entry_, bank_, preset_, keynote)) {
    message(MSG_INFO, LEVEL_DEBUG_DETAIL, " * Excluded");
    // An excluded key counts as handled: returning true lets make_layer go on with the other keys
    // of the zone.
    return true;
  }
  if (layers_ >= SF_MAX_LAYERS) {
    // The post-increment moves the count past the limit the first time, so the warning is given
    // once for the file while every later call still returns false.
    if (layers_++ == SF_MAX_LAYERS)
      message(MSG_WARNING, LEVEL_NORMAL, "%s: more than %d layers, the rest are skipped",
              entry_.name.c_str(), SF_MAX_LAYERS);
    return false;
  }
  int order = order_for(entry_, bank_, preset_, keynote);
  SampleLayer layer;
  if (!make_sample_layer(set, h, keynote, context_, entry_.name.c_str(), layer)) return false;

  auto& bucket = entry_.preset_index[preset_bucket(bank_, preset_, keynote)];
  PresetRecord* record = nullptr;
  // Zones with the same bank, preset and keynote share one record, even when they come from
  // different presets of the file. The record then keeps the order and preset number of the zone
  // that created it.
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
    if ((*it)->bank == bank_ && (*it)->preset == preset_ && (*it)->keynote == keynote) {
      record = it->get();
      break;
    }
  }
  if (record == nullptr) {
    auto fresh = std::make_unique<PresetRecord>();
    fresh->bank = bank_;
    fresh->preset = preset_;
    fresh->keynote = keynote;
    fresh->preset_number = preset_index_;
    fresh->order = order;
    record = fresh.get();
    bucket.push_back(std::move(fresh));
  }
  // Layers stay sorted by file offset, and equal offsets keep the order they were added in.
  // Loading then reads the file forward, which matters for a stream that cannot seek, where going
  // back means opening the file again.
  auto at =
      std::upper_bound(record->layers.begin(), record->layers.end(), layer.file_offset,
                       [](int64_t offset, const SampleLayer& l) { return offset < l.file_offset; });
  record->layers.insert(at, std::move(layer));
  ++record->layer_count;
  ++layers_;
  return true;
}

void index_entry(SoundFontEntry& e) {
  message(MSG_INFO, LEVEL_NOISY, "Init soundfonts `%s'", e.name.c_str());
  OpenedFilePtr file = open_file(e.name.c_str(), true, 2);
  if (file == nullptr) {
    // The message comes before remove_entry because that clears the name it prints.
    message(MSG_ERROR, LEVEL_NORMAL, "Can't open soundfont file %s", e.name.c_str());
    remove_entry(e);
    return;
  }
  e.identity = file_identity(e.name);
  SoundFontDescription sf;
  if (read_soundfont(sf, file.get(), e.name.c_str()) != 0) {
    remove_entry(e);
    return;
  }
  // Version 1 loop points are shifted before the Indexer sees the headers: a loop of 100 to 200
  // becomes 101 to 202.
  if (sf.version == 1) {
    for (SampleHeader& h : sf.sample_headers) {
      h.loop_start += 1;
      h.loop_end += 2;
    }
  }
  // Each entry read successfully becomes current in turn, so rules added after start-up would go
  // to the last one indexed rather than the last one registered.
  state().current = &e;
  for (auto& bucket : e.preset_index) bucket.clear();
  Indexer indexer(e, sf);
  for (size_t i = 0; i < sf.presets.size(); ++i) {
    const PresetHeader& ph = sf.presets[i];
    // Bank 128 holds the drum sets, with the preset as set number. alloc_instrument_bank keeps
    // only the low 7 bits of its number, so higher banks and drum sets above 127 are skipped here
    // instead of wrapping onto another bank.
    if (ph.bank > 128) continue;
    if (ph.bank == 128) {
      if (ph.preset > 127) continue;
      alloc_instrument_bank(true, ph.preset);
    } else {
      // An exclusion of the whole tone preset is tested before the bank is made, so it creates no
      // empty bank. Drum exclusions can name single keys and are left to add_layer.
      if (is_excluded(e, ph.bank, ph.preset, -1)) continue;
      alloc_instrument_bank(false, ph.bank);
    }
    indexer.parse_preset(static_cast<int>(i));
  }
  e.version = sf.version;
  e.minor_version = sf.minor_version;
  e.sample_data_position = sf.sample_data_position;
  e.sample_data_size = sf.sample_data_size;
  e.preset_count = static_cast<int>(sf.presets.size());
  e.preset_names.clear();
  // Names of skipped presets are stored too, because PresetRecord::preset_number is an index into
  // the full preset list.
  for (const PresetHeader& ph : sf.presets) e.preset_names.push_back(ph.name);
  // Only a seekable file stays open for loading. Another one has already been read past its start,
  // so it is closed and load_soundfont_instrument opens it afresh at position 0.
  UrlStream* stream = file->stream.get();
  if (stream != nullptr && stream->has_seek) {
    e.file = std::move(file);
  } else {
    close_file(std::move(file));
  }
}

// Positions the entry's file at `offset`: a seek when the stream can, else
// reading forward (reopening the file to go back).
bool position_file(SoundFontEntry& e, int64_t offset) {
  UrlStream* stream = e.file->stream.get();
  if (stream->has_seek) return file_seek(e.file.get(), static_cast<long>(offset), SEEK_SET) >= 0;
  // With the stream at 1000, a request for 400 reopens the file and skips 400 bytes, while a
  // request for 1600 skips 600. When reopening fails, e.file is left null, so callers must test it
  // before using it.
  if (offset < e.file_position) {
    close_file(std::move(e.file));
    e.file = open_file(e.name.c_str(), true, 2);
    e.file_position = 0;
    if (e.file == nullptr) return false;
  }
  if (offset > e.file_position) skip(e.file.get(), static_cast<long>(offset - e.file_position));
  e.file_position = offset;
  return true;
}

// Reads the layer's 16-bit little-endian data into a new buffer with one
// zero value past the end, for interpolation that looks ahead. Null when the
// file holds less.
SampleDataPtr read_layer_data(SoundFontEntry& e, const SampleLayer& layer) {
  if (!position_file(e, layer.file_offset)) return nullptr;
  const int64_t count = layer.byte_size / 2;
  // The buffer has one value more than the layer, and that extra zero is not part of `count`, so
  // neither the reading nor the filters touch it.
  SampleDataPtr data = new_sample_data(static_cast<size_t>(count) + 1);
  data->values()[count] = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(data->values());
  const int64_t size = count * 2;
  int64_t done = 0;
  while (done < size) {
    // Data is read in pieces of at most 1 MiB (1 << 20 bytes): a layer of 2.5 MiB takes three
    // reads, the last of 0.5 MiB.
    const int64_t piece = std::min<int64_t>(kReadPiece, size - done);
    long got = file_read(bytes + done, 1, static_cast<long>(piece), e.file.get());
    if (got > 0) {
      done += got;
      // Counted even for a short read, so that file_position still tells where a stream without
      // seek stands.
      e.file_position += got;
    }
    if (got != piece) return nullptr;
  }
  if constexpr (std::endian::native != std::endian::little) {
    int16_t* values = data->values();
    // The conversion can run in place because value i is read from the same two bytes it is then
    // written to.
    for (int64_t i = 0; i < count; ++i) values[i] = static_cast<int16_t>(load_le16(bytes + 2 * i));
  }
  return data;
}

// The pointer refers to the entry's own string and is valid only until the entry is indexed again
// or removed. A number beyond the list gives an empty name.
const char* preset_name_of(const SoundFontEntry& e, const PresetRecord& rec) {
  return rec.preset_number < static_cast<int>(e.preset_names.size())
             ? e.preset_names[static_cast<size_t>(rec.preset_number)].c_str()
             : "";
}

void report_loading(const PresetRecord& rec, const char* preset_name) {
  // progbase only shifts the number shown: with progbase 1, program 0 is reported as 1.
  const int progbase = instrument_tables().progbase;
  if (rec.bank == 128) {
    message(MSG_INFO, LEVEL_NOISY, "Loading SF Drumset %d %d: %s", rec.preset + progbase,
            rec.keynote, preset_name);
  } else {
    message(MSG_INFO, LEVEL_NOISY, "Loading SF Tonebank %d %d: %s", rec.bank, rec.preset + progbase,
            preset_name);
  }
}

// The store key of a layer's data as it is loaded now: the filters that will
// run on it and the rate they run at.
SampleKey layer_key(const SoundFontEntry& e, const SampleLayer& layer, bool antialiasing) {
  SampleKey key;
  key.file = e.identity;
  key.offset = layer.file_offset;
  key.size = layer.byte_size;
  const int32_t rate = layer.sample.sample_rate;
  // Without a cutoff the resonance stays out of the key, so layers that differ only in an unused
  // resonance share one piece of data.
  if (layer.cutoff > 0) {
    key.cutoff = layer.cutoff;
    key.resonance = layer.resonance;
    key.filter_rate = rate;
  }
  // Only samples above the output rate are filtered: at 44100 Hz output, a 48000 Hz sample gets an
  // antialias rate in its key and a 22050 Hz one does not.
  if (antialiasing && rate > output_rate()) {
    key.antialias_rate = output_rate();
    key.filter_rate = rate;
  }
  return key;
}

// Layers may name the same data many times over, or overlapping parts of
// it: what the instruments of one file hold together (each distinct key
// once) stays within a multiple of the file's sample data.
bool within_load_budget(const SoundFontEntry& e, const PresetRecord& rec,
                        const std::vector<SampleKey>& keys, const char* preset_name) {
  int64_t total = 0;
  std::unordered_set<SampleKey, SampleKeyHash> seen;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (!seen.insert(keys[k]).second) continue;
    // keys[k] belongs to rec.layers[k]. Data already in the store adds nothing here, because it is
    // counted in sample_store_bytes_of below.
    if (find_sample_data(keys[k]) == nullptr) total += rec.layers[k].byte_size;
  }
  // An instrument whose data is all in the store needs no new memory and passes even when the
  // budget is used up.
  if (total == 0) return true;
  // With 10 MiB of sample data the budget is 160 MiB; with 1 MiB, 16 MiB would be below the
  // minimum, so 64 MiB applies. The product is computed in 64 bits and cannot overflow.
  const int64_t budget = std::max<int64_t>(int64_t{16} * e.sample_data_size, kMinimumLoadBudget);
  const int64_t left = budget - static_cast<int64_t>(sample_store_bytes_of(e.identity));
  if (total <= left) return true;
  message(MSG_ERROR, LEVEL_NORMAL,
          "%s: %s needs %lld bytes of sample data, more than %lld; not loaded", e.name.c_str(),
          preset_name, static_cast<long long>(total),
          static_cast<long long>(std::max<int64_t>(left, 0)));
  return false;
}

// The layer's data from the store, or read and filtered and put there; null
// (after its message) when the data cannot be read. A file that cannot seek
// is closed then.
SampleDataPtr layer_data(SoundFontEntry& e, const SampleLayer& layer, const SampleKey& key) {
  if (SampleDataPtr shared = find_sample_data(key)) {
    message(MSG_INFO, LEVEL_DEBUG, " * Cached");
    return shared;
  }
  const Sample& s = layer.sample;
  message(MSG_INFO, LEVEL_DEBUG_DETAIL, "Data: %d %d V=%g, envofs: %d %d %d %d %d %d",
          static_cast<int>(layer.file_offset), static_cast<int>(layer.byte_size), s.volume,
          s.stage_level[0] >> 22, s.stage_level[1] >> 22, s.stage_level[2] >> 22,
          s.stage_level[3] >> 22, s.stage_level[4] >> 22, s.stage_level[5] >> 22);
  SampleDataPtr data = read_layer_data(e, layer);
  if (data == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: can't read %lld bytes of sample data at %lld",
            e.name.c_str(), static_cast<long long>(layer.byte_size),
            static_cast<long long>(layer.file_offset));
    // position_file may already have lost the file, hence the null test. Closing the stream makes
    // the next request start again from a known position.
    if (e.file != nullptr && !e.file->stream->has_seek) {
      close_file(std::move(e.file));
      e.file_position = 0;
    }
    return nullptr;
  }
  const int64_t count = layer.byte_size / 2;
  // The key decides which filters run, so the stored data matches the key it is filed under. The
  // low-pass runs before the antialiasing filter.
  if (key.cutoff > 0) {
    message(MSG_INFO, LEVEL_DEBUG, " * Filter: cutoff=%dHz resonance=%g", layer.cutoff,
            layer.resonance);
    lowpass_filter(data->values(), count, s.sample_rate, layer.cutoff, layer.resonance);
  }
  if (key.antialias_rate > 0) antialias(data->values(), count, s.sample_rate, key.antialias_rate);
  return store_sample_data(key, std::move(data));
}

std::unique_ptr<Instrument> build_instrument(SoundFontEntry& e, const PresetRecord& rec) {
  const char* preset_name = preset_name_of(e, rec);
  report_loading(rec, preset_name);
  const bool antialiasing = settings().antialiasing_allowed != 0;
  std::vector<SampleKey> keys;
  keys.reserve(rec.layers.size());
  for (const SampleLayer& layer : rec.layers) keys.push_back(layer_key(e, layer, antialiasing));
  // Checked for the whole instrument before anything is read, so a refused one costs no file
  // access.
  if (!within_load_budget(e, rec, keys, preset_name)) return nullptr;
  auto inst = make_instrument(INSTRUMENT_SOUNDFONT, static_cast<int32_t>(rec.layers.size()));
  for (size_t k = 0; k < rec.layers.size(); ++k) {
    const SampleLayer& layer = rec.layers[k];
    const Sample& p = layer.sample;
    message(MSG_INFO, LEVEL_DEBUG, "[%d] Rate=%d LV=%d HV=%d Low=%d Hi=%d Root=%d Pan=%d",
            static_cast<int>(layer.file_offset), p.sample_rate, p.low_velocity, p.high_velocity,
            p.low_frequency, p.high_frequency, p.root_frequency, p.pan);
    Sample& s = inst->samples[k];
    // The parameters are copied without the data, which is attached below once it has been loaded.
    copy_sample_parameters(s, p);
    SampleDataPtr data = layer_data(e, layer, keys[k]);
    if (data == nullptr) return nullptr;
    // A kit layer with a fixed note keeps the stored data: it is shared with
    // every layer, kit and tone of the same sample, and a copy converted to
    // its note would be one more piece of data per layer. It plays through
    // the resampler.
    attach_sample_data(s, std::move(data));
  }
  return inst;
}

}  // namespace

std::vector<std::unique_ptr<SoundFontEntry>>& soundfont_entries() { return state().entries; }
SoundFontEntry* current_soundfont() { return state().current; }

int preset_bucket(int bank, int preset, int keynote) {
  // A tone preset's keynote of -1 becomes a large unsigned number, so the remainder is never
  // negative and always a valid bucket index.
  uint32_t key =
      static_cast<uint32_t>(bank) ^ static_cast<uint32_t>(preset) ^ static_cast<uint32_t>(keynote);
  return static_cast<int>(key % SF_PRESET_BUCKETS);
}

const PresetRecord* find_preset_record(const SoundFontEntry& entry, int bank, int preset,
                                       int keynote, int order) {
  // The bucket is computed from the keynote as passed, -1 included, which is the bucket add_layer
  // files tone records in. The order must match too, so a record of order 1 is not found by a
  // request for order 0.
  const auto& bucket = entry.preset_index[preset_bucket(bank, preset, keynote)];
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
    const PresetRecord& r = **it;
    if (r.bank == bank && r.preset == preset && (keynote == -1 || r.keynote == keynote) &&
        r.order == order)
      return &r;
  }
  return nullptr;
}

void register_soundfont(const char* name, int order, int cutoff, int reso, int amp) {
  SoundFontEntry* e = find_entry(name);
  if (e == nullptr) {
    for (auto& candidate : state().entries) {
      if (!candidate->has_name) {
        e = candidate.get();
        break;
      }
    }
    if (e == nullptr) {
      // A new entry goes to the front and is asked first. An emptied entry that is reused keeps
      // its older place behind newer ones.
      state().entries.insert(state().entries.begin(), std::make_unique<SoundFontEntry>());
      e = state().entries.front().get();
    }
    remove_entry(*e);
    e->has_name = true;
    e->name = name;
    e->default_order = 0;
    e->cutoff_allowed = false;
    e->resonance_allowed = false;
    e->amp = 1.0;
  }
  // An argument of -1 leaves the entry's value alone, so naming a file again changes only what is
  // given. An amp of 50 is stored as 0.5.
  if (order != -1) e->default_order = order;
  if (cutoff != -1) e->cutoff_allowed = cutoff > 0;
  if (reso != -1) e->resonance_allowed = reso > 0;
  if (amp != -1) e->amp = amp / 100.0;
  state().current = e;
}

void unregister_soundfont(const char* name) {
  SoundFontEntry* e = find_entry(name);
  if (e != nullptr) remove_entry(*e);
}

int add_exclude_rule(int bank, int preset, int keynote) {
  SoundFontEntry* e = state().current;
  if (e == nullptr) return 1;
  e->exclude_rules.push_back({bank, preset, keynote});
  return 0;
}

int add_order_rule(int bank, int preset, int keynote, int order) {
  SoundFontEntry* e = state().current;
  if (e == nullptr) return 1;
  e->order_rules.push_back({bank, preset, keynote, order});
  return 0;
}

void init_soundfonts() {
  for (auto& e : state().entries)
    if (e->has_name) index_entry(*e);
}

std::unique_ptr<Instrument> load_soundfont_instrument(int order, int bank, int preset,
                                                      int keynote) {
  for (auto& ep : state().entries) {
    SoundFontEntry& e = *ep;
    if (!e.has_name) continue;
    if (e.file == nullptr) {
      e.file = open_file(e.name.c_str(), true, 2);
      e.file_position = 0;
      if (e.file == nullptr) {
        message(MSG_ERROR, LEVEL_NORMAL, "Can't open soundfont file %s", e.name.c_str());
        remove_entry(e);
        continue;
      }
    }
    const PresetRecord* rec = find_preset_record(e, bank, preset, keynote, order);
    if (rec == nullptr || rec->layers.empty()) continue;
    // The first entry with a matching record decides: if its data cannot be loaded, the result is
    // null and older entries are not tried.
    return build_instrument(e, *rec);
  }
  return nullptr;
}

std::unique_ptr<Instrument> soundfont_before_patch(bool is_drum, int bank, int program) {
  // For drums the set number moves to the preset place and the note to the keynote: set 0, note 36
  // becomes (0, 128, 0, 36). Tone bank 8, program 40 becomes (0, 8, 40, -1).
  return is_drum ? load_soundfont_instrument(0, 128, bank, program)
                 : load_soundfont_instrument(0, bank, program, -1);
}

std::unique_ptr<Instrument> soundfont_after_patch(bool is_drum, int bank, int program) {
  return is_drum ? load_soundfont_instrument(1, 128, bank, program)
                 : load_soundfont_instrument(1, bank, program, -1);
}

void reset_soundfonts() {
  state().entries.clear();
  state().current = nullptr;
}

}  // namespace ondalyre
