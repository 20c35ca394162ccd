// The pre-resampling cache's budget, its hash of (sample, note) pairs, the
// counting of the silent pass and the lookup on note-on.

#include "engine/resample_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/note_freq.h"
#include "core/settings.h"
#include "core/synth.h"
#include "engine/resample_cache_state.h"
#include "engine/voice_util.h"
#include "output/ctl_interface.h"
#include "output/output_rate.h"

namespace ondalyre {
namespace {

void empty_counts(ResampleCacheState& c) {
  c.used = 0;
  c.buckets.fill(nullptr);
  for (auto& row : c.open)
    for (ResampleCacheState::OpenNote& open : row) open.nodes.clear();
  c.open_count.fill(0);
  c.nodes.clear();
  c.entries.clear();
}

// The one allocation of the run. The block is not cleared: only the values
// handed to entries are ever written or read, so a large budget costs the
// memory the entries take.
void allocate_budget(ResampleCacheState& c) {
  c.allocated = true;
  const int64_t bytes = settings().allocate_cache_size;
  const int64_t even = bytes > 0 ? bytes & ~int64_t{1} : 0;
  if (even < 2) {
    c.unavailable = true;
    return;
  }
  void* block = std::malloc(static_cast<size_t>(even));
  if (block == nullptr) {
    message(MSG_WARNING, LEVEL_NORMAL,
            "Can't allocate %lld bytes for the pre-resampling cache; playing without it",
            static_cast<long long>(even));
    c.unavailable = true;
    return;
  }
  c.buffer.reset(static_cast<int16_t*>(block));
  c.capacity = static_cast<size_t>(even) / sizeof(int16_t);
}

CacheNode* find_node(const Sample* sample, int note) {
  for (CacheNode* n = cache_state().buckets[cache_bucket(sample, note)]; n != nullptr; n = n->next)
    if (n->note == note && n->sample == sample) return n;
  return nullptr;
}

// Output samples a sample that does not loop sounds at `note`; -1 when it
// loops (no cap).
int64_t playing_time(const Sample& s, int note) {
  if (s.mode_flags & MODES_LOOPING) return -1;
  const double r = cache_pitch_ratio(s, note);
  if (!(r > 0.0)) return 0;
  const double t = static_cast<double>(cache_data_end(s)) / 4096.0 / r;
  return t < 9.0e18 ? static_cast<int64_t>(t) : INT64_MAX;
}

}  // namespace

ResampleCacheState& cache_state() { return synth_state<ResampleCacheState>(); }

double cache_pitch_ratio(const Sample& s, int note) {
  return sample_pitch_ratio(s, note_to_frequency(note), output_rate());
}

int64_t cache_data_end(const Sample& s) {
  if (s.data == nullptr) return 0;
  return std::clamp<int64_t>(s.data_end, 0, usable_values(s) << FRACTION_BITS);
}

bool setup_resample_cache() {
  ResampleCacheState& c = cache_state();
  if (!c.allocated) allocate_budget(c);
  empty_counts(c);
  return !c.unavailable;
}

void cache_note_start(int slot, int32_t time) {
  if (!valid_slot(slot)) return;
  const VoiceState& v = engine().voices[slot];
  const Sample* s = v.sample;
  if (s == nullptr || v.status == VOICE_IDLE || !valid_channel(v.channel)) return;
  const ChannelState& ch = engine().channels[v.channel];
  // Only a voice at exactly its note's own pitch can play an entry. A voice
  // whose pitch comes from elsewhere (a fixed note, a note clamped at the
  // keyboard's end) is keyed by a note it does not sound.
  if (v.vibrato.rate != 0 || ch.portamento || (s->mode_flags & MODES_PINGPONG) ||
      v.frequency != v.base_frequency || s->sample_rate == 0 ||
      v.base_frequency != note_to_frequency(v.note))
    return;
  ResampleCacheState& c = cache_state();
  const int note = v.note & 127;
  ResampleCacheState::OpenNote& open = c.open[v.channel][note];
  // The layers of one note-on join its count; a later note-on of the same
  // key ends it.
  if (!open.nodes.empty() && open.start != time) cache_note_end(v.channel, note, time);
  CacheNode* node = find_node(s, note);
  if (node == nullptr) {
    CacheNode& made = c.nodes.emplace_back();
    made.serial = static_cast<int32_t>(c.nodes.size());
    made.note = note;
    made.sample = s;
    CacheNode*& head = c.buckets[cache_bucket(s, note)];
    made.next = head;
    head = &made;
    node = &made;
  }
  if (open.nodes.empty()) {
    open.start = time;
    ++c.open_count[v.channel];
  }
  if (std::find(open.nodes.begin(), open.nodes.end(), node) == open.nodes.end())
    open.nodes.push_back(node);
}

void cache_note_end(int channel, int note, int32_t time) {
  if (!valid_channel(channel) || note < 0 || note > 127) return;
  ResampleCacheState& c = cache_state();
  ResampleCacheState::OpenNote& open = c.open[channel][note];
  if (open.nodes.empty()) return;
  const int64_t length = int64_t{time} - open.start;
  for (CacheNode* node : open.nodes) {
    if (length < 0 || node->sample->sample_rate == 0) continue;
    const int64_t cap = playing_time(*node->sample, note);
    const int64_t heard = cap >= 0 ? std::min(length, cap) : length;
    node->heard = heard > INT64_MAX - node->heard ? INT64_MAX : node->heard + heard;
  }
  open.nodes.clear();
  --c.open_count[channel];
}

void cache_channel_end(int channel, int32_t time) {
  if (!valid_channel(channel)) return;
  for (int n = 0; n < 128 && cache_state().open_count[channel] > 0; ++n)
    cache_note_end(channel, n, time);
}

const CacheNode* find_cached_sample(const Sample* sample, int note) {
  if (sample == nullptr || sample->vibrato_ctl_ratio != 0 ||
      (sample->mode_flags & MODES_PINGPONG) || sample->sample_rate == 0)
    return nullptr;
  const CacheNode* node = find_node(sample, note);
  return node != nullptr && node->resampled != nullptr ? node : nullptr;
}

void clear_resample_cache() { empty_counts(cache_state()); }

void reset_resample_cache() {
  ResampleCacheState& c = cache_state();
  empty_counts(c);
  c.buffer.reset();
  c.capacity = 0;
  c.allocated = false;
  c.unavailable = false;
}

const CacheNode* resample_cache_node(const Sample* sample, int note) {
  return find_node(sample, note);
}

int resample_cache_node_count() {
  int n = 0;
  for (const CacheNode* head : cache_state().buckets)
    for (const CacheNode* node = head; node != nullptr; node = node->next) ++n;
  return n;
}

size_t resample_cache_capacity() { return cache_state().capacity; }
size_t resample_cache_used() { return cache_state().used; }

}  // namespace ondalyre
