#pragma once
// A WRD tracer shows what a song's WRD script commands while the song plays.
// The engine hands every WRD event to the selected tracer's apply() when the
// listener hears that event's sample; update() runs once per beat, end() after
// each song, close() when the program ends. The record sits beside the
// interface record because the settings select it (-W) and the fatal exit
// closes it; the tracers themselves live with the WRD code above.
//
// The registry lists the tracers in a fixed order. The program fills it before
// start-up, as it fills the interface registry; until then it holds "-" ("No
// WRD trace") alone, which does nothing and always opens. The selection
// starts as "-".

#include <string>
#include <utility>
#include <vector>

namespace ondalyre {

class WrdTracer {
 public:
  WrdTracer(std::string name, int id) : name(std::move(name)), id(id) {}
  virtual ~WrdTracer() = default;

  std::string name;
  int id;          // the selecting letter
  int opened = 0;  // 1 between open and close
  int reserved = 0;

  // 0 on success; `options` is the tracer's option text (-W after the letter).
  virtual int open(const std::string& options) = 0;
  // One WRD event: command code and its 16-bit argument.
  virtual void apply(int command, int argument) = 0;
  virtual void update() = 0;
  virtual void end() = 0;
  virtual void close() = 0;
  // A reposition replays the script from the song's start up to the new
  // place between these two, at once: a tracer that draws rebuilds its
  // screen from the start, draws nothing in between and shows the result
  // once at the end; messages of the replayed commands are not repeated.
  virtual void begin_replay() {}
  virtual void end_replay() {}
};

// "No WRD trace" ('-'): every operation does nothing; open succeeds.
class NullWrdTracer : public WrdTracer {
 public:
  NullWrdTracer() : WrdTracer("No WRD trace", '-') {}
  int open(const std::string&) override { return 0; }
  void apply(int, int) override {}
  void update() override {}
  void end() override {}
  void close() override {}
};

// The registry in its fixed order; the tracers live for the whole process.
std::vector<WrdTracer*>& wrd_tracer_list();
// The tracer with that id letter, or null.
WrdTracer* find_wrd_tracer(int id);
// The "-" tracer.
WrdTracer* null_wrd_tracer();
// The selected tracer; never null.
WrdTracer*& selected_wrd_tracer();

}  // namespace ondalyre
