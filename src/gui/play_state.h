#pragma once
// The player's states. Any other value is taken as idle by the player loop.

namespace ondalyre {

enum : int {
  PLAY_IDLE = 1,
  PLAY_PLAYING = 3,
  PLAY_STARTING = 4,
  PLAY_START_REQUESTED = 5,
  PLAY_FINISHED = 6,
  PLAY_FAILED = 7,
  PLAY_QUIT = 8,
};

// Timing of the player loop and of a new player thread, in milliseconds.
constexpr int PLAYER_IDLE_POLL_MS = 1000;
constexpr int PLAYER_BUSY_POLL_MS = 50;
constexpr int PLAYER_HANDOVER_WAIT_MS = 200;

}  // namespace ondalyre
