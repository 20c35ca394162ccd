#pragma once
// Output mode 'd': plays the engine's blocks on the audio device through the
// SDL2 audio queue. Each output_data call queues one chunk; at most
// parameters[0] chunks are queued at a time (the caller waits for the device
// beyond that). played_samples is exact: the frames handed to the device less
// the frames it still holds queued, so it never passes what was written.

#include <memory>

#include "output/play_mode.h"

namespace ondalyre {

// A new, closed device mode (rate 22050, encoding 16-bit signed stereo,
// parameters[0] = 16 fragments).
std::unique_ptr<PlayMode> make_audio_device_mode();

}  // namespace ondalyre
