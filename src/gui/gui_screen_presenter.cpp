/*
 * Passes screen and bells to the view; bells are taken even when none is attached.
 */
#include "gui/gui_screen_presenter.h"

#include "gui/gui_interface.h"

namespace ondalyre {

void GuiScreenPresenter::present(TextScreen& screen) {
  const int bells = screen.take_bells();
  screen.clear_changes();
  ui_.with_view([&](GuiView& view) { view.wrd_screen(screen, bells); });
}

}  // namespace ondalyre
