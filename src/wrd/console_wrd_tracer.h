#pragma once
// "Console WRD tracer" ('w'): draws the script's text screen into a text
// screen model (80 x 25, the whole screen as the window), carrying out its
// escape sequences itself; graphics and the other commands are reported as
// messages. The model is shown after every command through the presenter
// it was given (a window, say); without one, when standard output is a
// terminal (and carries no audio) at open, through an AnsiScreenPresenter
// there; otherwise nothing is drawn and the messages still go out.

#include <memory>

#include "wrd/screen_presenter.h"
#include "wrd/text_attribute.h"
#include "wrd/text_screen.h"
#include "wrd/wrd_command_tracer.h"

namespace ondalyre {

class ConsoleWrdTracer : public WrdCommandTracer {
 public:
  ConsoleWrdTracer();
  ~ConsoleWrdTracer() override;

  int open(const std::string& options) override;
  void end() override;
  void close() override;
  // The replay starts from the screen as open() leaves it; the result is
  // shown once, by end_replay.
  void begin_replay() override;
  void end_replay() override;

  const TextScreen& screen() const { return screen_; }
  // A command was carried out since open.
  bool drawn() const { return drawn_; }
  // Shows the model through `presenter` (null: not shown) until close();
  // open() sets one up for a terminal when it has none.
  void set_presenter(std::unique_ptr<ScreenPresenter> presenter);

 protected:
  void carry_out(int command) override;

 private:
  void write_text(std::string_view text);
  void show();
  void reset_screen();

  TextScreen screen_;
  TextAttribute default_attribute_;
  TextAttribute attribute_;
  std::unique_ptr<ScreenPresenter> presenter_;
  bool drawn_ = false;  // a command was carried out since open
  bool shown_ = false;  // the presenter has drawn since open
};

}  // namespace ondalyre
