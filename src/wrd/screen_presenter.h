#pragma once
// Something that shows a text screen: a terminal, a window. The console
// tracer calls present() after every command it carries out (from the
// thread that plays the song) and finish() when it closes.

#include "wrd/text_screen.h"

namespace ondalyre {

class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  // Shows what changed in `screen` and marks it as shown (its changed rows
  // and bells are taken).
  virtual void present(TextScreen& screen) = 0;
  // The screen is no longer drawn into.
  virtual void finish(const TextScreen& screen) = 0;
};

}  // namespace ondalyre
