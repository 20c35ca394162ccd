#pragma once
// A song rendered in parts as well as whole: each voice is mixed into the
// buffer of its stem (its channel, or its channel's program with the drums
// apart, as the note started), the stems are summed into the mix, and at
// each output the stems' values go to a sink. The mix is the sum of the
// stems, value for value; effects that act on the whole mix (reverb,
// presence balance) are not in the stems. Off (and free) unless a sink is
// set.

#include <cstddef>
#include <cstdint>

namespace ondalyre {

enum : int { STEMS_OFF = 0, STEMS_BY_CHANNEL = 1, STEMS_BY_PROGRAM = 2 };
constexpr int MAX_STEMS = 129;  // 128 programs and the drums; channels use 0..31
constexpr int DRUM_STEM = 128;

class StemSink {
 public:
  virtual ~StemSink() = default;
  // `frames` frames of mixed values of `stem`, which has sounded since the
  // song began; `frames_before` frames of the song were output before them
  // (silence for a stem that has not been given any yet).
  virtual void output(int stem, int32_t* values, int32_t frames, int64_t frames_before) = 0;
};

// Routes the current synthesizer's voices by `kind` to `sink` from now on
// (STEMS_OFF or a null sink: no stems).
void set_stems(int kind, StemSink* sink);
bool stems_on();
// The stem of a voice starting now on `channel`.
int stem_for_channel(int channel);
// Makes sure `stem` has a buffer; the stem sounds from now on.
void open_stem(int stem);
// The buffer of `stem` at value `offset` of the mixing buffer.
int32_t* stem_values(int stem, ptrdiff_t offset);
// Zeroes `values` values of every open stem from `offset`.
void clear_stems(ptrdiff_t offset, int32_t values);
// Adds `values` values of every open stem from `offset` into `mix`.
void add_stems_into(int32_t* mix, ptrdiff_t offset, int32_t values);
// Hands `frames` frames from the mixing buffer's start of every open stem
// to the sink, and counts them.
void output_stems(int32_t frames, int channels);
// The song ends: no stem is open any more and the count starts again.
void end_stems();

}  // namespace ondalyre
