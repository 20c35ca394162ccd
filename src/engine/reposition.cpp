// Repositioning: the song state rebuilt from the start by applying every
// event before the target without sound, and the reposition to the sample
// the device is playing.

#include <algorithm>

#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "engine/reverb.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/event_list.h"
#include "readers/song_info.h"

namespace ondalyre {

void reposition(int32_t target) {
  EngineState& e = engine();
  SongState& song = e.song;
  target = std::clamp(target, 0, MAX_SONG_POSITION);
  // WRD events rendered but not heard come again from the replay below.
  drop_queued_wrd_events();
  flush_play_queue();
  song.current_event = nullptr;
  if (target < song.song_position) song.song_position = 0;
  reset_reverb(output_rate());
  set_play_system_mode(0);
  reset_all_channels(false);
  e.mix.empty();
  song.current_event = song.event_list;
  // The tracer's screen is rebuilt from the script's start up to the target
  // and drawn once.
  WrdTracer* tracer = selected_wrd_tracer();
  const bool replay = reader_state().wrd_enabled;
  if (replay) tracer->begin_replay();
  if (target != 0) apply_events_silently(target);
  if (replay) tracer->end_replay();
  for (ReverbSend& send : e.reverb_sends) send.last_active = 0;
  selected_ctl()->reset_display();
  set_play_queue_offset(target);
  song.repositioned = true;
}

void apply_events_silently(int32_t until) {
  SongState& song = engine().song;
  if (song.event_list == nullptr) {
    song.song_position = until;
    return;
  }
  const MidiEvent* end = song.event_list + song.event_count;
  while (song.current_event != nullptr && song.current_event < end &&
         event_sample_time(*song.current_event) < until) {
    if (apply_event_silently(*song.current_event)) return;  // ME_EOT: stays current
    ++song.current_event;
  }
  song.song_position = until;
}

int32_t reposition_to_heard(bool only_if_known) {
  int32_t p = device_play_position();
  if (p == -1) {
    if (only_if_known) return -1;
    p = engine().song.song_position;
  }
  selected_play_mode()->purge();
  reposition(p);
  return p;
}

}  // namespace ondalyre
