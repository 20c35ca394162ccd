#pragma once
// Output mode 'd': plays the engine's blocks on the audio device through the
// SDL2 audio queue. Each output_data call queues one chunk; at most
// parameters[0] chunks are queued at a time (the caller waits for the device
// beyond that). played_samples is exact: the frames handed to the device less
// the frames it still holds queued, so it never passes what was written.
// The device starts playing when the queue is full or holds half a second
// (or at drain or close), so that a song's first blocks never underrun.
// A device that is lost or stops taking data gives one message and sets
// output_failed(); later blocks of the song are dropped.

#include <memory>

#include "output/play_mode.h"

namespace ondalyre {

// A new, closed device mode (rate 22050, encoding 16-bit signed stereo,
// parameters[0] = 16 fragments).
std::unique_ptr<PlayMode> make_audio_device_mode();

// Makes every wait of the device mode (for room in the queue, drain, close)
// give up at once until the next open. Async-signal-safe: the interface calls
// it from its SIGINT and SIGTERM handlers so that quitting never waits for a
// device that blocks.
void interrupt_audio_device_waits();

}  // namespace ondalyre
