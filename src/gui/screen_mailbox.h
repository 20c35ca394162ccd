#pragma once
// The newest WRD text screen on its way from the thread that plays the song
// to the UI thread. Only the newest screen is kept, so a script that writes
// faster than the window draws costs one copy, not a queue of them; bells
// rung in between are added up.

#include <mutex>
#include <optional>

#include "wrd/text_screen.h"

namespace ondalyre {

class ScreenMailbox {
 public:
  struct Letter {
    TextScreen screen;
    int bells = 0;
  };

  // Keeps `screen` as the newest. True when nothing was waiting, so the
  // reader must be told; false when a letter already waits for it.
  bool put(const TextScreen& screen, int bells);
  // The newest screen and the bells since the last take; none when nothing
  // waits.
  std::optional<Letter> take();

 private:
  std::mutex lock_;
  std::optional<Letter> waiting_;
};

}  // namespace ondalyre
