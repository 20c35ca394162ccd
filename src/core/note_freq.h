#pragma once
// Equal-tempered note frequencies in thousandths of a hertz (note 69 =
// 440000).

#include <cstdint>

namespace ondalyre {

// Exact frequency of a MIDI key; keys outside 0..127 continue the scale from
// the end keys by octaves.
double note_frequency(int key);

// Frequency of MIDI note n (0..127), rounded to an integer. Notes outside
// 0..127 are clamped.
int32_t note_to_frequency(int note);

}  // namespace ondalyre
