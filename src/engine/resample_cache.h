#pragma once
// The pre-resampling cache: notes rendered at their pitch before a song
// plays.
//
// Before a song plays, one silent pass over its events (no sound, no
// interface calls) counts for every (sample, note) pair how many output
// samples it sounds. The pairs that save the most interpolation per stored
// value are then rendered, with cubic interpolation, at the frequency of
// their note and at the output rate into one budget of 16-bit values. A voice
// that starts at exactly its note's pitch (no bend, tuning, vibrato,
// portamento or ping-pong loop) plays such an entry by straight copying at
// the unity step; when its pitch later leaves the note, it goes on through
// the interpolating resampler with the entry's sample.
//
// The budget is allocated once, on the first set-up, with
// allocate_cache_size bytes rounded down to an even number, and kept for the
// run; a budget the machine cannot give leaves the cache off for the run
// with a warning. Entries live until the next set-up (the next song's pass),
// or until clear_resample_cache for a song that plays without a pass.
// Everything runs on the engine's thread.

#include <cstddef>
#include <cstdint>

#include "readers/midi_event.h"

namespace ondalyre {

struct Sample;

constexpr int CACHE_HASH_SIZE = 251;
// Loops shorter than this many output samples are unrolled in an entry.
constexpr int CACHE_MIN_LOOP = 1024;

// One (sample, note) pair met during the pass.
struct CacheNode {
  int note = 0;                    // the voice's note, 0..127
  const Sample* sample = nullptr;  // the instrument's sample; part of the key
  int64_t heard = 0;               // output samples the pair sounded in the pass
  double ratio = 0.0;              // entry length / heard: the choice's key
  Sample* resampled = nullptr;     // the entry, none until rendered
  CacheNode* next = nullptr;       // next node of the same bucket
  int32_t serial = 0;              // made as the pass's serial-th pair (ties in the choice)
};

// Where an entry's values lie (20.12 fixed point); length 0 = not cacheable.
struct CacheGeometry {
  double step = 0.0;       // source samples per output value, in 1/4096
  int64_t loop_start = 0;  // whole samples
  int64_t loop_end = 0;    // whole samples
  int64_t length = 0;      // whole samples
};

// Empties the counts, the entries and the open notes, and allocates the
// budget on the first call. False when there is no budget (size 0 or 1,
// or the allocation failed): then no pass runs and no entry is ever found.
bool setup_resample_cache();

// The pass over a finished sample-timed event array (ME_EOT last, or the
// array's end), followed by building the cache. Leaves the channel state
// behind (play_event_list resets it).
void collect_cache_statistics(const MidiEvent* events, int32_t count);

// The counting steps of the pass. A voice started: its pair opens for its
// channel and note, unless its pitch is not its note's own; the voices of
// one note-on (the instrument's layers) count together, and a later
// note-on of the same key ends the earlier count. A note ended: each of its
// pairs gains the time since it opened (for a sample that does not loop, at
// most the time it plays at that note). Every note of a channel ended.
void cache_note_start(int slot, int32_t time);
void cache_note_end(int channel, int note, int32_t time);
void cache_channel_end(int channel, int32_t time);

// Chooses and renders the entries from the counts: pairs never heard or not
// cacheable are dropped; when the entries of the others do not all fit the
// budget they are made in ascending ratio (shortest entry per heard sample
// first), each one that does not fit skipped; pairs left without an entry
// are dropped. Reports "No pre-resampling cache hit" or its statistics.
void build_resample_cache();

// The geometry of the entry of `sample` at `note`: the sample transposed
// at the interpolating resampler's step for the note; a loop shorter than
// CACHE_MIN_LOOP output samples repeated until it is longer, by the count of
// passes (up to twice the least) that comes closest to a whole number of
// samples. Length 0 for a record that gives no usable ratio, loop points
// outside the data, or more than 2^19 values.
CacheGeometry cached_sample_length(const Sample& sample, int note);

// Renders the node's entry into the budget; false when it cannot be made or
// does not fit.
bool make_cache_entry(CacheNode& node);

// Smooths an entry's loop seam: the last values before `loop_end` fade
// towards the values before `loop_start` (whole samples; `values` holds at
// least `loop_end` values).
void loop_crossfade(int16_t* values, int64_t loop_start, int64_t loop_end);

// The node of (sample, note) when it has an entry; none otherwise, and
// always none for a sample with vibrato, a ping-pong loop or data already
// at the output rate.
const CacheNode* find_cached_sample(const Sample* sample, int note);

// Forgets every count and entry (a song that plays without the pass).
void clear_resample_cache();

// Back to a freshly started program: also frees the budget (tests).
void reset_resample_cache();

// ---- Inspection (tests, statistics) ------------------------------------------

// The node of (sample, note), with or without an entry; none when the pair
// was not counted or was dropped by the build.
const CacheNode* resample_cache_node(const Sample* sample, int note);
int resample_cache_node_count();
// The budget and what the entries take of it, in 16-bit values.
size_t resample_cache_capacity();
size_t resample_cache_used();

}  // namespace ondalyre
