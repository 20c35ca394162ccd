#include "output/play_mode.h"

#include <memory>

#include "output/audio_device.h"
#include "output/file_writer.h"

namespace ondalyre {

namespace {

struct Registry {
  std::vector<std::unique_ptr<PlayMode>> modes;
  std::vector<PlayMode*> list;
  PlayMode* selected = nullptr;

  Registry() { build(); }

  void build() {
    modes.clear();
    modes.push_back(make_audio_device_mode());
    modes.push_back(make_wave_mode());
    modes.push_back(make_raw_mode());
    modes.push_back(make_au_mode());
    modes.push_back(make_aiff_mode());
    list.clear();
    for (auto& m : modes)
      if (m) list.push_back(m.get());
    selected = list.front();
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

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
  for (PlayMode* m : r.list)
    if (m->file_handle != -1) m->close();
  r.build();
}

}  // namespace ondalyre
