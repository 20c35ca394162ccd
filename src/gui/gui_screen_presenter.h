#pragma once
// Shows the console WRD tracer's text screen in the GUI: every present()
// hands a copy of the screen and the bells it rang to the interface's view
// (the main window, which passes it on to the console window).

#include "wrd/screen_presenter.h"

namespace ondalyre {

class GuiInterface;

class GuiScreenPresenter : public ScreenPresenter {
 public:
  explicit GuiScreenPresenter(GuiInterface& ui) : ui_(ui) {}
  void present(TextScreen& screen) override;
  // The window keeps showing the last screen.
  void finish(const TextScreen&) override {}

 private:
  GuiInterface& ui_;
};

}  // namespace ondalyre
