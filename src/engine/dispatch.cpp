// Event dispatch: what each event does to the channel state while playing
// (with sound, voice updates and interface shows) and while repositioning
// (state only); the channel resets, drum-channel switch, program change with
// GS/XG bank selection and the RPN/NRPN parameters.

#include "engine/dispatch.h"

#include <algorithm>

#include "core/misc_util.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/pitch.h"
#include "engine/play_song.h"
#include "engine/reverb.h"
#include "engine/voices.h"
#include "instruments/special_patch.h"
#include "instruments/tone_banks.h"
#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "readers/event_list.h"
#include "readers/program_select.h"
#include "readers/song_info.h"
#include "readers/song_text.h"

namespace ondalyre {

const std::array<double, 128> kParameterTimeTable = {
    0.0248,  0.0263,  0.0278,  0.0295,  0.0313,  0.0331,  0.0351,  0.0372,  0.0394,  0.0417,
    0.0442,  0.0468,  0.0496,  0.0526,  0.0557,  0.0590,  0.0625,  0.0662,  0.0702,  0.0743,
    0.0787,  0.0834,  0.0884,  0.0936,  0.0992,  0.1051,  0.1114,  0.1180,  0.1250,  0.1324,
    0.1403,  0.1486,  0.1575,  0.1669,  0.1768,  0.1873,  0.1984,  0.2102,  0.2227,  0.2360,
    0.2500,  0.2649,  0.2806,  0.2973,  0.3150,  0.3337,  0.3536,  0.3746,  0.3969,  0.4204,
    0.4454,  0.4719,  0.5000,  0.5297,  0.5612,  0.5946,  0.6300,  0.6674,  0.7071,  0.7492,
    0.7937,  0.8409,  0.8909,  0.9439,  1.0000,  1.0595,  1.1225,  1.1892,  1.2599,  1.3348,
    1.4142,  1.4983,  1.5874,  1.6818,  1.7818,  1.8877,  2.0000,  2.1189,  2.2449,  2.3784,
    2.5198,  2.6697,  2.8284,  2.9966,  3.1748,  3.3636,  3.5636,  3.7755,  4.0000,  4.2378,
    4.4898,  4.7568,  5.0397,  5.3394,  5.6568,  5.9932,  6.3496,  6.7272,  7.1272,  7.5510,
    8.0000,  8.4757,  8.9797,  9.5136,  10.0794, 10.6787, 11.3137, 11.9864, 12.6992, 13.4543,
    14.2544, 15.1020, 16.0000, 16.9514, 17.9594, 19.0273, 20.1587, 21.3574, 22.6274, 23.9729,
    25.3984, 26.9086, 28.5087, 30.2039, 32.0000, 33.9028, 35.9187, 38.0546,
};

namespace {

// The index is not checked here, so a caller must test the number with valid_channel first or loop
// below MAX_CHANNELS.
ChannelState& channel_state(int channel) { return engine().channels[channel]; }
CtlInterface& ctl() { return *selected_ctl(); }

bool valid_channel(int channel) { return channel >= 0 && channel < MAX_CHANNELS; }

// A 7-bit controller value for the signed byte fields.
int8_t byte7(int value) { return static_cast<int8_t>(std::clamp(value, 0, 127)); }

// The 14-bit value of an event carrying its low 7 bits in a and its high 7 in b.
int value14(const MidiEvent& e) { return (e.b & 0x7F) * 128 + (e.a & 0x7F); }

// A centred wheel (8192) with modulation on is shown as -1. Bend 8192 with modulation 5 gives -1,
// while bend 9000 is shown as 9000 whatever the modulation.
int pitch_bend_shown(const ChannelState& ch) {
  return ch.pitchbend == 8192 && ch.modulation_wheel > 0 ? -1 : ch.pitchbend;
}

// Set 0 stands in only when the wanted set has no bank. A bank that exists without alternate
// groups yields null and does not fall back. The pointer stays owned by the bank.
const AlternateAssign* drum_set_alternates(int set) {
  if (const ToneBank* b = find_bank(true, set)) return b->alternate_assign.get();
  if (const ToneBank* b = find_bank(true, 0)) return b->alternate_assign.get();
  return nullptr;
}

// Selecting a patch rewinds its sample offset, so an ME_PATCH_OFFS event takes effect only if it
// comes after the selection. The number is stored even when no such patch exists.
void select_special_patch(ChannelState& ch, int index) {
  ch.special_patch = static_cast<uint8_t>(index);
  if (SpecialPatch* patch = find_special_patch(index)) patch->sample_offset = 0;
}

// The event's channel field holds the patch number here, so it must not be checked as a channel.
void set_special_patch_offset(const MidiEvent& e) {
  if (SpecialPatch* patch = find_special_patch(e.channel)) patch->sample_offset = event_argument(e);
}

// A plain function, so that playing can queue its address for later while repositioning calls it
// directly.
void wrd_apply(int32_t command, int32_t argument) {
  selected_wrd_tracer()->apply(command, argument);
}

// Every WRD event reaches the tracer when it is heard: the engine renders
// seconds ahead of the device.
void queue_wrd(const MidiEvent& e) {
  // The channel field carries the WRD command, not a channel.
  queue_wrd_at_play_position(&wrd_apply, e.channel, event_argument(e));
}

// The tables of parameter addresses.
struct ParameterEntry {
  // Compared with the channel's address after masking, so an entry with mask 0xFF00 needs a zero
  // low byte or it can never match.
  int address;
  int mask;
  // Index into ChannelState::param and, at the same time, the case that set_parameter runs.
  int index;
};

// A full reset leaves both address bytes 0 with RPN selected, so until another address arrives
// data entry changes the bend sensitivity.
constexpr ParameterEntry kRpnTable[] = {
    {0x0000, 0xFFFF, PARAM_BEND_SENSITIVITY},
    {0x0001, 0xFFFF, PARAM_FINE_TUNING},
    {0x0002, 0xFFFF, PARAM_COARSE_TUNING},
    {0x7F7F, 0xFFFF, PARAM_NULL_ADDRESS},
    {0xFFFF, 0xFFFF, PARAM_RESET},
};

// From 0x1400 on, the mask drops the low byte, which set_parameter reads as the drum note for
// PARAM_DRUM_PANPOT. Address 0x1C24 is masked to 0x1C00 and gives index 15 for note 36.
constexpr ParameterEntry kNrpnTable[] = {
    {0x0108, 0xFFFF, 0},  {0x0109, 0xFFFF, 1},  {0x010A, 0xFFFF, 2},  {0x0120, 0xFFFF, 3},
    {0x0121, 0xFFFF, 4},  {0x0163, 0xFFFF, 5},  {0x0164, 0xFFFF, 6},  {0x0166, 0xFFFF, 7},
    {0x1400, 0xFF00, 8},  {0x1500, 0xFF00, 9},  {0x1600, 0xFF00, 10}, {0x1700, 0xFF00, 11},
    {0x1800, 0xFF00, 12}, {0x1900, 0xFF00, 13}, {0x1A00, 0xFF00, 14}, {0x1C00, 0xFF00, 15},
    {0x1D00, 0xFF00, 16}, {0x1E00, 0xFF00, 17}, {0x1F00, 0xFF00, 18},
};

// Data entry, increment or decrement of the selected parameter.
void change_parameter(int channel, int type, int a, bool apply) {
  // The flag belongs to the song, not to the channel, so it stops data entry on all channels until
  // set_parameter runs PARAM_RESET, as reset_all_channels does.
  if (engine().song.data_entry_disabled) return;
  const int i = parameter_index(channel);
  if (i < 0) return;
  uint8_t& value = channel_state(channel).param[i];
  // Increment and decrement stop at 127 and 0 instead of wrapping the byte.
  if (type == ME_DATA_ENTRY_MSB)
    value = static_cast<uint8_t>(std::min(a, 127));
  else if (type == ME_RPN_INC && value < 127)
    ++value;
  else if (type == ME_RPN_DEC && value > 0)
    --value;
  // set_parameter reads the value back from param, so it has to be stored first. The call is made
  // even if the value stayed at its limit.
  set_parameter(channel, i, apply);
}

// Bank and alternate groups depend on the drum role, so after a switch the current program is
// selected again to choose them anew.
void drum_switch(int channel, bool apply) {
  if (set_drum_channel(channel, true) && apply) {
    program_change(channel, channel_state(channel).program);
    ctl().show_program(channel, channel_state(channel).program);
  }
}

// Effect levels and the parameter address: the same while playing and while
// repositioning. Returns whether the event was one of them.
bool apply_effect_or_parameter_select(ChannelState& ch, int c, const MidiEvent& e) {
  // Returning true tells the caller to skip its own switch; an event type added here must
  // therefore need no voice or interface calls that differ between playing and repositioning.
  switch (e.type) {
    case ME_REVERB_EFFECT:
      set_reverb_level(c, std::min<int>(e.a, 127));
      break;
    case ME_CHORUS_EFFECT: {
      // Option 1 lets the song set the level, 0 ignores the event, and any other value replaces
      // the song's level: 64 gives 64, and a negative one gives 0.
      const int opt = settings().opt_chorus_control;
      if (opt == 1)
        ch.chorus_level = std::min<uint8_t>(e.a, 127);
      else if (opt != 0)
        ch.chorus_level = static_cast<uint8_t>(std::clamp(opt, 0, 127));
      break;
    }
    // RPN and NRPN share the two address bytes, and each event replaces just one of them.
    // Whichever kind came last decides which table parameter_index searches.
    case ME_NRPN_LSB:
      ch.rpn_lsb = e.a;
      ch.nrpn_selected = 1;
      break;
    case ME_NRPN_MSB:
      ch.rpn_msb = e.a;
      ch.nrpn_selected = 1;
      break;
    case ME_RPN_LSB:
      ch.rpn_lsb = e.a;
      ch.nrpn_selected = 0;
      break;
    case ME_RPN_MSB:
      ch.rpn_msb = e.a;
      ch.nrpn_selected = 0;
      break;
    default:
      return false;
  }
  return true;
}

// A text is shown when the listener hears its place, not when it is
// rendered: it waits in the play-position queue like the other displays.
void show_text_now(int32_t code) {
  // An interface with its own text display gets the code and does the lookup itself. Otherwise the
  // text goes out as a message, if the interface traces playing.
  if (ctl().has_show_text()) {
    ctl().show_text(code);
    return;
  }
  if (!ctl().trace_playing) return;
  const char* text = get_song_text(code);
  // The first character is left out of the message; testing for an empty text first keeps text + 1
  // inside the string.
  if (text != nullptr && text[0] != '\0') message(MSG_TEXT, LEVEL_VERBOSE, "%s", text + 1);
}

void show_text_event(int code) {
  // The queue runs only the displays of an interface that traces playing;
  // an interface that does not still gets its texts (karaoke lyrics, say)
  // when they are heard.
  if (!ctl().trace_playing)
    queue_untraced_at_play_position(&show_text_now, code);
  else
    queue_at_play_position(PLAY_QUEUE_ONE_ARG, &show_text_now, code);
}

// The action of an event on a channel while playing.
void apply_channel_event(const MidiEvent& e) {
  // Expects a valid channel, which dispatch_event has checked.
  const int c = e.channel;
  ChannelState& ch = channel_state(c);
  if (apply_effect_or_parameter_select(ch, c, e)) return;
  switch (e.type) {
    case ME_NOTEOFF:
      note_off(e);
      break;
    case ME_NOTEON:
      note_on(e);
      break;
    case ME_KEYPRESSURE:
      key_pressure(e);
      break;
    case ME_CHANNEL_PRESSURE:
      channel_pressure(e);
      break;
    case ME_PROGRAM:
      program_change(c, e.a & 0x7F);
      ctl().show_program(c, e.a & 0x7F);
      break;
    case ME_PITCHWHEEL:
      // The low 7 bits are in a and the high 7 in b: a = 0 and b = 64 give 64 * 128 = 8192, the
      // centre. The factor is cleared before adjust_pitchbend so that the one for the previous
      // bend is not used again.
      ch.pitchbend = value14(e);
      ch.pitch_factor = 0.0;
      adjust_pitchbend(c);
      ctl().show_pitch_bend(c, pitch_bend_shown(ch));
      break;
    case ME_TONE_BANK_MSB:
      ch.tone_bank_msb = e.a;
      break;
    case ME_TONE_BANK_LSB:
      ch.tone_bank_lsb = e.a;
      break;
    case ME_MODULATION_WHEEL:
      // The division drops the two lowest bits: 127 is stored as 31, and 1 to 3 are stored as 0.
      ch.modulation_wheel = static_cast<int8_t>(std::min<int>(e.a, 127) / 4);
      adjust_modulation_wheel(c);
      ctl().show_pitch_bend(c, e.a != 0 ? -1 : ch.pitchbend);
      break;
    case ME_MAINVOLUME:
      ch.main_volume = byte7(e.a);
      adjust_volume(c);
      ctl().show_volume(c, ch.main_volume);
      break;
    case ME_PAN:
      ch.pan = byte7(e.a);
      // Without this setting only the channel's value changes here, and voices already sounding
      // are not adjusted.
      if (settings().adjust_panning_immediately) adjust_panning(c);
      ctl().show_panning(c, ch.pan);
      break;
    case ME_EXPRESSION:
      ch.expression = byte7(e.a);
      adjust_volume(c);
      ctl().show_expression(c, ch.expression);
      break;
    case ME_SUSTAIN:
      ch.sustain = byte7(e.a);
      // Only 0 lifts the pedal; a value of 1 still holds the notes.
      if (ch.sustain == 0) release_sustained(c);
      ctl().show_sustain(c, ch.sustain);
      break;
    case ME_PORTAMENTO_TIME:
      ch.portamento_time = value14(e);
      portamento_time_changed(c);
      break;
    case ME_PORTAMENTO:
      ch.portamento = e.a;
      if (e.a == 0) portamento_off(c);
      break;
    case ME_DATA_ENTRY_MSB:
    case ME_RPN_INC:
    case ME_RPN_DEC:
      change_parameter(c, e.type, e.a, true);
      break;
    case ME_ALL_SOUNDS_OFF:
      all_sounds_off(c);
      break;
    case ME_RESET_CONTROLLERS:
      // reset_controllers changes the state without telling the interface, so the new values are
      // sent afterwards.
      reset_controllers(c);
      send_channel_state(c);
      break;
    case ME_ALL_NOTES_OFF:
      all_notes_off(c);
      break;
    case ME_MONO:
      ch.mono = 1;
      all_notes_off(c);
      break;
    case ME_POLY:
      ch.mono = 0;
      all_notes_off(c);
      break;
    case ME_RANDOM_PAN:
      ch.pan = static_cast<int8_t>(random_int(128));
      if (settings().adjust_panning_immediately) adjust_panning(c);
      ctl().show_panning(c, ch.pan);
      break;
    case ME_SET_PATCH:
      select_special_patch(ch, e.a);
      ctl().show_program(c, ch.program);
      break;
    case ME_DRUMPART:
      if (set_drum_channel(c, e.a != 0)) program_change(c, ch.program);
      ctl().show_program(c, ch.program);
      break;
    case ME_KEYSHIFT: {
      const int v = e.a - 64;
      // Voices keep their note after transposition, so a new shift under a held note would map its
      // key elsewhere: key 60 started at shift 0 is note 60, but at shift 2 the same key means
      // note 62. The sounds are therefore cut before the shift changes, and an unchanged shift
      // cuts nothing.
      if (v != ch.key_shift) {
        all_sounds_off(c);
        ch.key_shift = static_cast<int8_t>(v);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

int dispatch_event(const MidiEvent& event) {
  SongState& song = engine().song;
  const int32_t t = event_sample_time(event);
  if (ctl().verbosity > 3) {
    const char* name = event_type_name(event.type);
    message(MSG_INFO, LEVEL_DEBUG_DETAIL, "Midi Event %d: %s %d %d %d", t, name ? name : "?",
            event.channel, event.a, event.b);
  }
  // Events at or before the render position are applied without rendering, so events that share a
  // sample time take effect together, in list order.
  if (t > song.song_position) {
    const int r = render_samples(t - song.song_position);
    ctl().refresh_display();
    // Any nonzero result leaves this event unapplied. A jump is reported as 0 once the new time is
    // shown; the other codes go back to the caller.
    if (r == CTL_JUMP) {
      ctl().show_current_time(shown_song_time());
      return 0;
    }
    if (r != 0) return r;
  }

  if (is_channel_event(event.type)) {
    if (valid_channel(event.channel)) apply_channel_event(event);
    return 0;
  }
  if (is_text_event(event.type)) {
    show_text_event(event_argument(event));
    return 0;
  }
  switch (event.type) {
    case ME_MASTER_VOLUME:
      set_master_volume_from_event(event_argument(event));
      break;
    case ME_RESET:
      // The mode has to be set before the reset, because reset_controllers takes the starting
      // volume from it: 100 in XG mode, 90 otherwise.
      set_play_system_mode(event.a);
      reset_all_channels(true);
      break;
    case ME_NOTE_STEP:
      if (reader_state().wrd_enabled) selected_wrd_tracer()->update();
      break;
    case ME_PATCH_OFFS:
      set_special_patch_offset(event);
      break;
    case ME_WRD:
      queue_wrd(event);
      break;
    case ME_EOT:
      return finish_song();
    default:
      break;
  }
  return 0;
}

// Counterpart of dispatch_event and apply_channel_event for the state alone. An event that changes
// channel state there needs a matching case here, or a seek would arrive with a different state
// than playing does.
bool apply_event_silently(const MidiEvent& e) {
  const int c = e.channel;
  if (is_channel_event(e.type)) {
    if (!valid_channel(c)) return false;
    ChannelState& ch = channel_state(c);
    if (apply_effect_or_parameter_select(ch, c, e)) return false;
    switch (e.type) {
      case ME_PROGRAM:
        program_change(c, e.a & 0x7F);
        break;
      case ME_PITCHWHEEL:
        ch.pitchbend = value14(e);
        ch.pitch_factor = 0.0;
        break;
      case ME_TONE_BANK_MSB:
        ch.tone_bank_msb = e.a;
        break;
      case ME_TONE_BANK_LSB:
        ch.tone_bank_lsb = e.a;
        break;
      case ME_MODULATION_WHEEL:
        ch.modulation_wheel = static_cast<int8_t>(std::min<int>(e.a, 127) / 4);
        break;
      case ME_MAINVOLUME:
        ch.main_volume = byte7(e.a);
        break;
      case ME_PAN:
        ch.pan = byte7(e.a);
        break;
      case ME_EXPRESSION:
        ch.expression = byte7(e.a);
        break;
      case ME_SUSTAIN:
        ch.sustain = byte7(e.a);
        break;
      case ME_PORTAMENTO_TIME:
        ch.portamento_time = value14(e);
        break;
      case ME_PORTAMENTO:
        ch.portamento = e.a;
        break;
      case ME_DATA_ENTRY_MSB:
      case ME_RPN_INC:
      case ME_RPN_DEC:
        change_parameter(c, e.type, e.a, false);
        break;
      case ME_RESET_CONTROLLERS:
        reset_controllers(c);
        break;
      case ME_MONO:
        ch.mono = 1;
        break;
      case ME_POLY:
        ch.mono = 0;
        break;
      case ME_RANDOM_PAN:
        ch.pan = static_cast<int8_t>(random_int(128));
        break;
      case ME_SET_PATCH:
        select_special_patch(ch, e.a);
        break;
      case ME_DRUMPART:
        if (set_drum_channel(c, e.a != 0)) program_change(c, ch.program);
        break;
      case ME_KEYSHIFT:
        // No sounds are cut here, unlike while playing, since this path starts no notes.
        ch.key_shift = static_cast<int8_t>(e.a - 64);
        break;
      default:
        break;  // notes, pressure, all notes/sounds off
    }
    return false;
  }
  switch (e.type) {
    case ME_MASTER_VOLUME:
      // The gain follows too: notes after a seek start at the song's volume.
      engine().song.master_volume = event_argument(e);
      set_master_gain();
      break;
    case ME_RESET:
      set_play_system_mode(e.a);
      reset_all_channels(false);
      break;
    case ME_PATCH_OFFS:
      set_special_patch_offset(e);
      break;
    case ME_WRD:
      // Repositioning replays the script into the tracer at once.
      wrd_apply(e.channel, event_argument(e));
      break;
    case ME_EOT:
      // The limit is one below INT32_MAX because reverb sends store the position + 1, which would
      // otherwise overflow.
      engine().song.song_position = std::min(event_sample_time(e), MAX_SONG_POSITION);
      return true;
    default:
      break;
  }
  return false;
}

// Program, bank, pan, key shift and the stored parameters are left alone; reset_all_channels
// resets those after calling this.
void reset_controllers(int channel) {
  if (!valid_channel(channel)) return;
  ChannelState& ch = channel_state(channel);
  ch.main_volume = play_system_mode() == XG_SYSTEM_MODE ? 100 : 90;
  ch.expression = 127;
  ch.sustain = 0;
  ch.pitchbend = 8192;
  ch.pitch_factor = 0.0;
  ch.modulation_wheel = 0;
  ch.porta_rate = 0;
  ch.portamento_time = 2560;
  ch.portamento = 0;
  ch.last_note_fine = -1;
  // Drum parts stay allocated and lose only their pan override.
  for (auto& d : ch.drums)
    if (d) d->pan = -1;
  ch.vibrato_ratio = 0;
  ch.vibrato_delay = 0;
  ch.vibrato_depth = 0;
  // Comes after the portamento fields are set, so that it works from the reset values.
  update_portamento_controls(channel);
  set_reverb_level(channel, 0);
  const int chorus = settings().opt_chorus_control;
  // A fixed chorus level above 1 survives the reset. With option 1 the level is 0 until the song
  // sends one.
  ch.chorus_level = chorus > 1 ? static_cast<uint8_t>(std::min(chorus, 127)) : 0;
  ch.mono = 0;
}

// Used for a reset event and before the silent cache pass. Each channel gets its controllers
// first, then the program, bank and parameters that reset_controllers does not touch.
void reset_all_channels(bool notify) {
  const Settings& s = settings();
  for (int c = 0; c < MAX_CHANNELS; ++c) {
    ChannelState& ch = channel_state(c);
    reset_controllers(c);
    ch.program = static_cast<int8_t>(std::clamp(s.default_program[c], -1, 127));
    ch.pan = -1;
    if (is_drum_channel(c)) {
      ch.bank = 0;
      ch.alternates = drum_set_alternates(0);
    } else {
      // A special tone bank of 0 or more wins over the default one: special -1 with default 8
      // gives bank 8.
      const int bank = s.special_tonebank >= 0 ? s.special_tonebank : s.default_tonebank;
      ch.bank = static_cast<uint8_t>(std::clamp(bank, 0, 127));
      ch.alternates = nullptr;
    }
    ch.tone_bank_msb = 0xFF;
    ch.tone_bank_lsb = 0xFF;
    // Besides the parameter defaults, this allows data entry again after a null address.
    set_parameter(c, PARAM_RESET, false);
    ch.special_patch = 0;
    ch.key_shift = 0;
    ch.tone_map = default_map_for_channel(c);
  }
  if (notify)
    cut_all_voices();
  else
    init_all_voices();
  presence_balance(engine().mix.data.data(), 0);
  // The gain is derived from the volume, so it has to be computed again after this.
  engine().song.master_volume = 0xFFFF;
  set_master_gain();
  Settings& w = settings();
  // The song's own drum channels take precedence over the default set.
  if (const SongInfo* info = current_song_info()) {
    w.drumchannels = info->drum_channels;
    w.drumchannel_mask = info->drum_channel_mask;
  } else {
    w.drumchannels = w.default_drumchannels;
    w.drumchannel_mask = w.default_drumchannel_mask;
  }
}

// Bank select events only store their bytes; they take effect here, when choose_program weighs
// them together with the system mode and the drum role. No interface call is made, so
// repositioning can use this too.
void program_change(int channel, int new_program) {
  if (!valid_channel(channel)) return;
  ChannelState& ch = channel_state(channel);
  new_program = std::clamp(new_program, 0, 127);
  const bool drum = is_drum_channel(channel);
  ProgramChangeInput in;
  in.system_mode = play_system_mode();
  in.bank_msb = ch.tone_bank_msb;
  in.bank_lsb = ch.tone_bank_lsb;
  in.bank = ch.bank;
  in.drum = drum;
  in.program = new_program;
  in.special_tonebank = settings().special_tonebank;
  const ProgramChoice choice = choose_program(in);
  // A negative role or tone map means that the channel keeps what it has.
  if (choice.drum_role >= 0) set_drum_channel(channel, choice.drum_role == 1);
  if (choice.tone_map >= 0) ch.tone_map = choice.tone_map;
  if (drum) {
    ch.bank = static_cast<uint8_t>(choice.bank);
    // On a drum channel the program number names the drum set, so it also picks the alternate
    // groups.
    ch.alternates = drum_set_alternates(new_program);
  } else {
    ch.bank = static_cast<uint8_t>(std::clamp(choice.bank, 0, 127));
    ch.alternates = nullptr;
  }
  ch.program = static_cast<int8_t>(new_program);
}

int parameter_index(int channel) {
  if (!valid_channel(channel)) return -1;
  const ChannelState& ch = channel_state(channel);
  // Bytes 1 and 8 make 0x0108, which under NRPN is index 0, the vibrato rate.
  const int address = ch.rpn_msb * 256 + ch.rpn_lsb;
  auto find = [address](const auto& table) {
    for (const ParameterEntry& e : table)
      if ((address & e.mask) == e.address) return e.index;
    return -1;
  };
  return ch.nrpn_selected ? find(kNrpnTable) : find(kRpnTable);
}

// Turns the value already stored in param into its effect, so callers store it first. With apply
// false, sounding voices and the interface are left alone.
void set_parameter(int channel, int index, bool apply) {
  if (!valid_channel(channel) || index < 0 || index >= PARAMETER_COUNT) return;
  ChannelState& ch = channel_state(channel);
  // The limit keeps v inside the 128 entries of the time table.
  const int v = std::min<int>(ch.param[index], 127);
  switch (index) {
    case PARAM_VIBRATO_RATE:
      // A higher value means a longer time and a smaller ratio. At 44100 Hz, v = 64 (time 1.0)
      // gives 7350 / 64 = 114, and v = 76 (time 2.0) gives 57.
      ch.vibrato_ratio = static_cast<int>(output_rate() / 6.0 / (kParameterTimeTable[v] * 2 * 32));
      if (apply) adjust_pitchbend(channel);
      break;
    case PARAM_VIBRATO_DEPTH:
      // The product is truncated: 127 gives 31, and values below 4 give 0.
      ch.vibrato_depth = static_cast<int>(v * 0.25);
      if (apply) adjust_pitchbend(channel);
      break;
    case PARAM_VIBRATO_DELAY:
      // Truncated to a whole number, so values below 64 give 0, 64 gives 1 and 127 gives 38.
      ch.vibrato_delay = static_cast<int>(kParameterTimeTable[v]);
      if (apply) adjust_pitchbend(channel);
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
      // In GS mode these parameters are stored without making the channel a drum channel; the next
      // group does so in every mode.
      if (play_system_mode() != GS_SYSTEM_MODE) drum_switch(channel, apply);
      break;
    case 12:
    case 14:
    case 16:
    case 17:
    case 18:
      drum_switch(channel, apply);
      break;
    case PARAM_DRUM_PANPOT: {
      const int note = ch.rpn_lsb;
      // The address byte can exceed 127, and drum_part masks its note, so 200 would otherwise
      // change note 72.
      if (note > 127) break;
      DrumPart& part = drum_part(channel, note);
      // Value 0 asks for a random position. It is drawn once and stored, so the note keeps it.
      part.pan = v == 0 ? random_int(128) : v;
      if (apply && is_drum_channel(channel)) adjust_drum_panning(channel, note, part.pan);
      drum_switch(channel, apply);
      break;
    }
    case PARAM_BEND_SENSITIVITY:
    case PARAM_FINE_TUNING:
    case PARAM_COARSE_TUNING:
      ch.pitch_factor = 0.0;
      break;
    case PARAM_NULL_ADDRESS:
      engine().song.data_entry_disabled = true;
      break;
    case PARAM_RESET:
      engine().song.data_entry_disabled = false;
      // Clearing comes first, since the three defaults below are written into the same array.
      ch.param.fill(0);
      ch.rpn_lsb = 0;
      ch.rpn_msb = 0;
      ch.nrpn_selected = 0;
      ch.param[PARAM_BEND_SENSITIVITY] = 2;
      ch.param[PARAM_FINE_TUNING] = 64;
      ch.param[PARAM_COARSE_TUNING] = 64;
      ch.pitch_factor = 0.0;
      break;
    default:
      break;  // stored without further effect
  }
}

void send_channel_state(int channel) {
  if (!valid_channel(channel)) return;
  const ChannelState& ch = channel_state(channel);
  ctl().show_volume(channel, ch.main_volume);
  ctl().show_expression(channel, ch.expression);
  ctl().show_sustain(channel, ch.sustain);
  ctl().show_pitch_bend(channel, pitch_bend_shown(ch));
  ctl().show_program(channel, ch.program);
}

// The gain is updated before adjust_master_volume, so that sounding voices follow the new value
// and not the old one.
void set_master_volume_from_event(int value) {
  engine().song.master_volume = std::clamp(value, 0, 0xFFFF);
  set_master_gain();
  adjust_master_volume();
}

}  // namespace ondalyre
