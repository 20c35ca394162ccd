/*
 * Keeps one list of tracers for the whole process, while the selection is held through synth_state
 * and starts at the null tracer.
 */
#include "output/wrd_tracer.h"

#include "core/synth.h"

namespace ondalyre {

namespace {

struct Registry {
  NullWrdTracer null_tracer;
  // The list points at the member beside it, so a copied Registry would still refer to the
  // original's tracer.
  std::vector<WrdTracer*> list{&null_tracer};
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::vector<WrdTracer*>& wrd_tracer_list() { return registry().list; }

WrdTracer* find_wrd_tracer(int id) {
  for (WrdTracer* t : registry().list)
    if (t->id == id) return t;
  return nullptr;
}

WrdTracer* null_wrd_tracer() { return &registry().null_tracer; }

namespace {

struct SelectedTracer {
  WrdTracer* tracer = null_wrd_tracer();
};

}  // namespace

WrdTracer*& selected_wrd_tracer() { return synth_state<SelectedTracer>().tracer; }

}  // namespace ondalyre
