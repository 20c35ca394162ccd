#include "output/play_mode.h"

#include <memory>

#include "core/synth.h"
#include "output/audio_device.h"
#include "output/file_writer.h"

namespace ondalyre {

namespace {

using ModeFactory = std::unique_ptr<PlayMode> (*)();

// In registry order; the first is the default selection.
constexpr ModeFactory kFactories[] = {make_audio_device_mode, make_wave_mode, make_raw_mode,
                                      make_au_mode, make_aiff_mode};

struct Registry {
  std::vector<std::unique_ptr<PlayMode>> modes;
  std::vector<PlayMode*> list;
  PlayMode* selected = nullptr;

  Registry() {
    for (ModeFactory make : kFactories) {
      modes.push_back(make());
      if (modes.back()) list.push_back(modes.back().get());
    }
    selected = list.front();
  }
};

// Each synthesizer has modes of its own: a mode holds its run's settings and
// open file.
Registry& registry() { return synth_state<Registry>(); }

}  // namespace

int default_played_samples() { return -1; }
int default_pending() { return 0; }

const std::vector<PlayMode*>& play_mode_list() { return registry().list; }

PlayMode* find_play_mode(int id_character) {
  for (PlayMode* m : registry().list)
    if (m->id_character == id_character) return m;
  return nullptr;
}

PlayMode*& selected_play_mode() { return registry().selected; }

void reset_play_modes() {
  Registry& r = registry();
  // The records stay where they are (others may hold pointers to them); only
  // their settings go back to the built-in ones.
  size_t i = 0;
  for (ModeFactory make : kFactories) {
    std::unique_ptr<PlayMode> fresh = make();
    if (!fresh) continue;
    PlayMode* m = r.list[i++];
    if (m->file_handle != -1) m->close();
    m->rate = fresh->rate;
    m->encoding = fresh->encoding;
    m->parameters = fresh->parameters;
    m->output_name = fresh->output_name;
  }
  r.selected = r.list.front();
}

}  // namespace ondalyre
