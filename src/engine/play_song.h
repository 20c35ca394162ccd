#pragma once
// The engine's entries: playing one song file or a finished event array, the
// play loop pieces the commands and dispatch use, and the play-position queue
// that holds interface updates until the listener hears them.
//
// Everything here runs on the thread that plays the song. Results are control
// codes (control_codes.h): 0 = go on, a stop-type code, CTL_RESTART,
// CTL_TUNE_END at the song's end, CTL_JUMP after a reposition (internal).

#include <cstdint>
#include <string>

#include "output/play_mode.h"
#include "readers/midi_event.h"

namespace ondalyre {

// ---- Playing ----------------------------------------------------------------

// Plays one song: -1 when the file cannot be opened or holds no playable
// song; otherwise the code that ended playing (stop-type, CTL_RESTART or
// CTL_TUNE_END). CTL_RELOAD never comes back: the same file is played again
// from restart_position.
int play_song_file(const std::string& name);

// Called once a song file has been read (its length shown), before its
// instruments are loaded: a stop-type code ends the song there (the caller
// could not get ready for it, say an output file that cannot be created).
// Null (the default) runs nothing.
using SongReadHook = int (*)();
void set_song_read_hook(SongReadHook hook);
// The hook installed (for players that stand in for play_song_file).
SongReadHook song_read_hook();

// Plays a finished sample-timed event array (ME_EOT last) from
// restart_position; returns a control code as play_song_file does.
int play_event_list(const MidiEvent* events, int32_t event_count, int32_t length);

// Renders `count` more output samples (0 = flush the buffered frames);
// returns 0, a code that ends or redirects playing, or finish_song's result
// when the song ended early.
int render_samples(int32_t count);

// Mixes all sounding voices into the next `count` frames of the mix buffer
// (count <= AUDIO_BUFFER_SIZE - buffered) and advances song_position.
void render_block(int32_t count);

// Reads and applies every pending interface command: 0, CTL_JUMP when the
// position changed, or a code that ends or redirects playing.
int poll_commands();

// Reads one command outside the play loop (0 without reading when the song
// comes from standard input).
int poll_commands_before_play();

// What the output mode runs while it drains: run_due_updates and
// poll_commands_before_play.
DrainHooks drain_hooks();

// Restarts the song state and applies all events before `target` silently.
void reposition(int32_t target);

// Applies events whose sample time is below `until` without sound.
void apply_events_silently(int32_t until);

// Repositions to the sample the device plays; returns it, or -1 (doing
// nothing) when the device cannot tell and `only_if_known` is set.
int32_t reposition_to_heard(bool only_if_known);

// The end-of-track sequence: a stop-type code or CTL_TUNE_END.
int finish_song();

// Changes amplification by `percent` (limits 0..800) and recomputes the
// master gain.
void change_amplification(int percent);

// ---- Play-position queue ------------------------------------------------------

// Kinds of queued updates: how the function is called.
enum : int {
  PLAY_QUEUE_ONE_ARG = 0,     // f(a)
  PLAY_QUEUE_TWO_ARGS = 1,    // f(a, b)
  PLAY_QUEUE_VOICE = 2,       // f(a): a = a voice's status, channel, note, velocity bytes
  PLAY_QUEUE_THREE_ARGS = 3,  // f(a, b, c)
  PLAY_QUEUE_ONE_ARG_B = 4,   // f(a)
  PLAY_QUEUE_UNSIGNED16 = 5,  // f(a as uint16)
  PLAY_QUEUE_NO_ARGS = 6,     // f()
};

using PlayQueueFunction1 = void (*)(int32_t);
using PlayQueueFunction2 = void (*)(int32_t, int32_t);
using PlayQueueFunction3 = void (*)(int32_t, int32_t, int32_t);
using PlayQueueFunctionU16 = void (*)(uint16_t);
using PlayQueueFunction0 = void (*)();

// One queued function of any of the kinds above.
union PlayQueueFunction {
  PlayQueueFunction1 one;
  PlayQueueFunction2 two;
  PlayQueueFunction3 three;
  PlayQueueFunctionU16 u16;
  PlayQueueFunction0 none;
};

// Queues an update for the render position (or runs it now in immediate mode
// or when the output mode cannot report positions).
void queue_at_play_position(int kind, PlayQueueFunction function, int32_t a, int32_t b, int32_t c);
// Convenience forms.
void queue_at_play_position(int kind, PlayQueueFunction1 function, int32_t a);
void queue_at_play_position(PlayQueueFunction2 function, int32_t a, int32_t b);
void queue_at_play_position(PlayQueueFunction3 function, int32_t a, int32_t b, int32_t c);
void queue_at_play_position(PlayQueueFunctionU16 function, uint16_t a);
void queue_at_play_position(PlayQueueFunction0 function);
// Queues a voice display: kind 2 with the voice's first four bytes packed.
void queue_voice_at_play_position(PlayQueueFunction1 function, int slot);
// Queues a WRD event for the tracer, f(command, argument): it waits for the
// render position whenever the output mode reports positions, whether or not
// the interface traces playing (and in immediate mode), and runs at once
// otherwise. A reposition drops the WRD events still queued.
void queue_wrd_at_play_position(PlayQueueFunction2 function, int32_t command, int32_t argument);
// Queues f(a) for an interface that does not trace playing (a text event):
// like a WRD event, it waits for the render position whenever the output
// mode reports positions, runs at once otherwise, and a reposition drops it.
void queue_untraced_at_play_position(PlayQueueFunction1 function, int32_t a);
// Drops the queued WRD events and untraced updates (rendered, not yet
// heard) without running them.
void drop_queued_wrd_events();

// Runs the updates the device has reached; 1 while updates remain queued.
int run_due_updates();
// Runs every queued update in order, empties the queue, refreshes the display.
void flush_play_queue();
// The output mode's played_samples + the queue offset; -1 when unknown.
int32_t device_play_position();
// The song time being heard, in samples as shown_song_time counts them: the
// device's position over the song's time ratio, clamped to 0..total_samples
// (no upper bound when that is 0 or less); -1 when the output mode cannot
// tell what it has played.
int32_t heard_song_time(int32_t total_samples);
// Immediate mode: updates run when queued.
void set_play_queue_immediate(bool immediate);
bool play_queue_immediate();
// Empties the queue and its pool (start-up, tests).
void reset_play_queue();
// The offset added to played_samples (reposition target, speed changes).
void set_play_queue_offset(int32_t offset);
// Number of queued updates (tests, statistics).
int play_queue_size();

}  // namespace ondalyre
