#pragma once
// A synthesizer of its own, bound to the calling thread while this lives:
// every record starts in its built-in state and goes with the object. As the
// first member of a fixture it is made before the other members and goes
// after them, so what they select or install lives in it; as a local it
// starts one case of a loop over.

#include "core/synth.h"

namespace ondalyre::test {

class FreshSynth {
 public:
  FreshSynth() = default;
  FreshSynth(const FreshSynth&) = delete;
  FreshSynth& operator=(const FreshSynth&) = delete;

 private:
  Synth synth_;
  SynthBinding binding_{synth_};
};

}  // namespace ondalyre::test
