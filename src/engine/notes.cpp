// Notes and voice allocation: note on/off, the pedal and hold time, cutting
// and stealing, chorus doubling and the voice-count commands.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/note_freq.h"
#include "core/settings.h"
#include "engine/envelope.h"
#include "engine/pitch.h"
#include "engine/resample_cache.h"
#include "engine/stems.h"
#include "engine/voice_util.h"
#include "engine/voices.h"
#include "instruments/instrument.h"
#include "instruments/instrument_loader.h"
#include "instruments/special_patch.h"
#include "instruments/tone_banks.h"

namespace ondalyre {
namespace {

// Turns note events into voices held in numbered slots and moves them between key-down,
// pedal-held, releasing, cut and idle. note_on has find_note_instruments choose samples and claim
// slots through allocate_voice_for_note, then start_note fills in each voice and chorus_copy may
// double it. note_off finds the voices again by channel, transposed note and instance, and end_key
// either holds or releases them. Slots at or above voices_in_use are not mixed, so taking a slot
// must raise that bound. When room runs out, the quietest voice that is neither a held key nor
// being cut gives way first.
int voice_limit() { return std::clamp(settings().voices, 1, MAX_VOICES); }

int32_t loudness(const VoiceState& v) {
  // Outside PAN_BOTH mix_right is not updated and may be left from an earlier pan, so only
  // mix_left counts.
  return v.pan_mode == PAN_BOTH ? std::max(v.mix_left, v.mix_right) : v.mix_left;
}

// The quietest slot below `end` that is neither a held key nor being cut;
// -1 when every slot is one of those.
int quietest_releasable(int end) {
  int best = -1;
  int32_t best_loudness = 0;
  for (int i = 0; i < end; ++i) {
    const VoiceState& v = engine().voices[i];
    if (v.status == VOICE_KEY_DOWN || v.status == VOICE_CUT) continue;
    const int32_t l = loudness(v);
    if (best < 0 || l < best_loudness) {
      best = i;
      best_loudness = l;
    }
  }
  return best;
}

int quietest_of_all(int end) {
  // Starting from slot 0 guarantees a result for any end of at least 1, which the last-resort
  // steal in allocate_voice_for_note needs.
  int best = 0;
  for (int i = 1; i < end; ++i)
    if (loudness(engine().voices[i]) < loudness(engine().voices[best])) best = i;
  return best;
}

void refresh_gains(int slot) {
  // recompute_gains sets the amplitudes and pan_mode that apply_gains reads, so the order matters.
  recompute_gains(slot);
  apply_gains(slot);
}

// Key-down voices of a channel become pedal-held or released (note off).
void end_key(int slot, ChannelState& ch, int channel) {
  VoiceState& v = engine().voices[slot];
  if (ch.sustain != 0) {
    v.status = VOICE_PEDAL_HELD;
    set_hold_time(slot, channel, v.note);
    report_voice(slot);
  } else {
    release_voice_note(slot);
  }
}

void prepare_voice(int slot, Sample* sample, int32_t frequency) {
  VoiceState& v = engine().voices[slot];
  v.base_frequency = frequency;
  v.sample = sample;
  // Marked as taken before start_note runs, so allocating for the next layer of the same note does
  // not see the slot as idle.
  v.status = VOICE_KEY_DOWN;
  v.cache_entry = nullptr;
}

}  // namespace

void clear_note_counters(int channel) {
  if (!valid_channel(channel)) return;
  // The two counters are cleared together: note_off treats equal counts as nothing to release, and
  // takes the instance number from the off count.
  engine().note_on_count[channel].fill(0);
  engine().note_off_count[channel].fill(0);
}

void clear_all_note_counters() {
  for (int c = 0; c < MAX_CHANNELS; ++c) clear_note_counters(c);
}

void reset_chorus_pan_counters() { engine().chorus_pan_counter.fill(0); }

Instrument* get_instrument(bool is_drum, int bank, int index) {
  index &= 127;
  if (bank < 0 || bank > 127 || find_bank(is_drum, bank) == nullptr) bank = 0;
  ToneBank* set = find_bank(is_drum, bank);
  if (set == nullptr) return nullptr;
  BankSlot& e = set->tone[index];
  // Loaded on first use, and the result is stored so that later notes find it here.
  if (e.instrument == INSTRUMENT_PENDING) e.instrument = load_bank_element(is_drum, bank, index);
  if (is_loaded(e.instrument)) return e.instrument;
  if (bank == 0) return nullptr;
  ToneBank* zero = find_bank(is_drum, 0);
  if (zero == nullptr) return nullptr;
  BankSlot& z = zero->tone[index];
  if (z.instrument == INSTRUMENT_PENDING) z.instrument = load_bank_element(is_drum, 0, index);
  if (!is_loaded(z.instrument)) return nullptr;
  // A SoundFont instrument belongs to the element that loaded it and is
  // freed through it; only shared (cache-owned) patch instruments are stored
  // into a second element.
  if (z.instrument->type != INSTRUMENT_SOUNDFONT) e.instrument = z.instrument;
  return z.instrument;
}

int select_voices(Sample* samples, int count, int note, int* out_voices, const MidiEvent& event,
                  bool own_notes) {
  if (samples == nullptr || count <= 0) return 0;
  const int32_t f = note_to_frequency(note);
  // Only the sounding pitch follows fixed_note; the layer ranges below are still compared with the
  // played note's frequency.
  auto pitch = [&](const Sample& s) {
    return own_notes && s.fixed_note != 0 ? note_to_frequency(s.fixed_note) : f;
  };
  // A lone sample plays for any key and velocity; its ranges are not checked.
  if (count == 1) {
    const int slot = allocate_voice_for_note(event);
    prepare_voice(slot, &samples[0], pitch(samples[0]));
    out_voices[0] = slot;
    return 1;
  }
  const int vel = event.b;
  int n = 0;
  for (int k = 0; k < count && n < MAX_VOICES; ++k) {
    const Sample& s = samples[k];
    // Both ends of each range count as inside. n stops at MAX_VOICES, the size of the array
    // note_on passes in.
    if (s.low_velocity <= vel && vel <= s.high_velocity && s.low_frequency <= f &&
        f <= s.high_frequency) {
      const int slot = allocate_voice_for_note(event);
      prepare_voice(slot, &samples[k], pitch(samples[k]));
      out_voices[n++] = slot;
    }
  }
  if (n > 0) return n;
  // No layer matched, so the sample with the closest root sounds: for roots 220000 and 880000 and
  // f = 440000 the distances are 220000 and 440000, and the first wins.
  int nearest = 0;
  int64_t best = INT64_MAX;
  for (int k = 0; k < count; ++k) {
    const int64_t diff = std::llabs(int64_t{samples[k].root_frequency} - f);
    if (diff < best) {
      best = diff;
      nearest = k;
    }
  }
  const int slot = allocate_voice_for_note(event);
  prepare_voice(slot, &samples[nearest], pitch(samples[nearest]));
  out_voices[0] = slot;
  return 1;
}

int find_note_instruments(const MidiEvent& event, int* out_voices) {
  const int c = event.channel;
  if (!valid_channel(c)) return 0;
  EngineState& e = engine();
  ChannelState& ch = e.channels[c];

  // A special patch takes precedence over drum and program handling, and plays the event's note
  // without key shift or song offset.
  if (ch.special_patch != 0) {
    SpecialPatch* patch = find_special_patch(ch.special_patch);
    if (patch == nullptr || patch->samples.empty()) {
      message(MSG_WARNING, LEVEL_VERBOSE, "Strange: Special patch %d is not installed",
              ch.special_patch);
      return 0;
    }
    const int count = std::min<int>(patch->sample_count, static_cast<int>(patch->samples.size()));
    return select_voices(patch->samples.data(), count, event.a & 127, out_voices, event);
  }

  if (is_drum_channel(c)) {
    int bank = ch.bank;
    int note = event.a & 127;
    map_program(ch.tone_map, &bank, &note);
    Instrument* ins = get_instrument(true, bank, note);
    if (ins == nullptr || ins->samples.empty() || ins->sample_count <= 0) return 0;
    if (ins->type == INSTRUMENT_SOUNDFONT) {
      // A kit note plays the layers its key and velocity select (both sides
      // of a stereo drum, its velocity layers), each at its own note.
      const int count = std::min<int>(ins->sample_count, static_cast<int>(ins->samples.size()));
      return select_voices(ins->samples.data(), count, note, out_voices, event, true);
    }
    if (ins->type == INSTRUMENT_PATCH && ins->sample_count != 1 && !e.pre_resampling_pass)
      message(MSG_WARNING, LEVEL_VERBOSE, "Strange: percussion instrument with %d samples!",
              ins->sample_count);
    Sample* s = &ins->samples[0];
    if (s->fixed_note != 0) note = s->fixed_note;
    const int slot = allocate_voice_for_note(event);
    prepare_voice(slot, s, note_to_frequency(note));
    out_voices[0] = slot;
    return 1;
  }

  Instrument* ins;
  if (ch.program == -1) {
    ins = instrument_tables().fallback_instrument;
  } else {
    int bank = ch.bank;
    int program = ch.program & 127;
    map_program(ch.tone_map, &bank, &program);
    ins = get_instrument(false, bank, program);
  }
  if (!is_loaded(ins) || ins->samples.empty() || ins->sample_count <= 0) return 0;
  const Sample& first = ins->samples[0];
  const int key = first.fixed_note != 0 ? first.fixed_note : event.a;
  // Clamped to the MIDI range: key 120 with an offset of 5 and a shift of 4 would be 129 and
  // becomes 127.
  const int note = std::clamp(key + e.song.key_offset + ch.key_shift, 0, 127);
  const int count = std::min<int>(ins->sample_count, static_cast<int>(ins->samples.size()));
  const int n = select_voices(ins->samples.data(), count, note, out_voices, event);

  const Settings& opt = settings();
  // A cached sample is already resampled to one pitch, so it is no use to a voice that glides.
  if (!e.pre_resampling_pass && !opt.opt_realtime_playing && opt.allocate_cache_size > 0 &&
      !ch.portamento) {
    const int cache_note = first.fixed_note != 0 ? transposed_note(c, event.a) : note;
    for (int k = 0; k < n; ++k) {
      VoiceState& v = e.voices[out_voices[k]];
      // An entry sounds its note's frequency; a voice keyed by one note and
      // pitched at another keeps its own sample.
      const CacheNode* node = find_cached_sample(v.sample, cache_note);
      if (node != nullptr && node->resampled->root_frequency == v.base_frequency) {
        v.cache_entry = node;
        v.sample = node->resampled;
      }
    }
  }
  return n;
}

int allocate_voice_for_note(const MidiEvent& event) {
  EngineState& e = engine();
  const int c = event.channel % MAX_CHANNELS;
  const ChannelState& ch = e.channels[c];
  const int k = transposed_note(c, event.a);
  // 0xFF matches a voice in any active status; with overlap allowed, the same-note test leaves
  // voices whose key is still down alone.
  const uint8_t mask =
      settings().opt_overlap_voice_allow ? (VOICE_PEDAL_HELD | VOICE_RELEASING) : 0xFF;
  const AlternateAssign* alt =
      ch.alternates != nullptr ? find_alternate_assign(ch.alternates, k) : nullptr;
  const int in_use = e.song.voices_in_use;

  int idle = -1;
  // The scan goes on after an idle slot is found, because later slots may hold voices this note
  // has to cut.
  for (int i = 0; i < in_use; ++i) {
    VoiceState& v = e.voices[i];
    if (v.status == VOICE_IDLE) {
      if (idle < 0) idle = i;
      continue;
    }
    if (v.channel != c || v.status == VOICE_CUT) continue;
    // A cut voice keeps its slot until the mixer has faded it, so this frees nothing for the new
    // note yet.
    if (((v.status & mask) && v.note == k) || ch.mono ||
        (alt != nullptr && (v.note == k || alt->contains(v.note))))
      cut_voice(i);
  }
  if (idle >= 0) return idle;
  if (in_use < voice_limit()) {
    e.song.voices_in_use = in_use + 1;
    return in_use;
  }
  // Voices held by the pedal or releasing go first and count as notes_cut; taking a key-down or
  // fading voice counts as notes_lost.
  int slot = quietest_releasable(in_use);
  if (slot >= 0) {
    ++e.song.notes_cut;
  } else {
    ++e.song.notes_lost;
    slot = quietest_of_all(in_use);
  }
  e.voices[slot].status = VOICE_IDLE;
  report_voice(slot);
  return slot;
}

int allocate_free_voice() {
  EngineState& e = engine();
  const int limit = voice_limit();
  for (int i = 0; i < limit; ++i) {
    if (e.voices[i].status == VOICE_IDLE) {
      e.song.voices_in_use = std::max(e.song.voices_in_use, i + 1);
      return i;
    }
  }
  // Each slot below the limit is taken, so all of them must be scanned.
  e.song.voices_in_use = limit;
  const int slot = quietest_releasable(limit);
  // Unlike a new note, a chorus copy never displaces a held key; on -1 chorus_copy leaves the note
  // undoubled.
  if (slot < 0) return -1;
  if (!e.pre_resampling_pass) free_voice(slot);
  return slot;
}

namespace {

// Where a new voice starts reading: 0, or a special patch's sample offset
// (the loop start when a looping sample's offset lies past its loop). False
// when a sample that does not loop would start past its end.
bool start_offset(const ChannelState& ch, const Sample& s, int64_t* offset) {
  *offset = 0;
  if (ch.special_patch == 0) return true;
  const SpecialPatch* patch = find_special_patch(ch.special_patch);
  if (patch == nullptr) return true;
  const int64_t o = int64_t{patch->sample_offset} << FRACTION_BITS;
  const bool loops = s.mode_flags & MODES_LOOPING;
  if (!loops && o > s.data_end) return false;
  *offset = o;
  if (loops && o > s.loop_end) *offset = std::max<int64_t>(s.loop_start, 0);
  return true;
}

VoiceTremolo initial_tremolo(const Sample& s) {
  // gain starts at 1.0 because apply_gains multiplies by it before the first tremolo step; 0 would
  // silence the voice.
  return VoiceTremolo{
      .sweep_step = s.tremolo_sweep_step, .phase_step = s.tremolo_phase_step, .gain = 1.0};
}

// NRPN vibrato applies to samples that have a vibrato of their own. Its rate
// also becomes the voice's base rate, which every frequency update restores;
// otherwise the first update would undo it.
VoiceVibrato initial_vibrato(const Sample& s, const ChannelState& ch) {
  VoiceVibrato vib{.sweep_step = s.vibrato_sweep_step};
  if (settings().opt_nrpn_vibrato && ch.vibrato_ratio != 0 && s.vibrato_depth > 0) {
    vib.rate = vib.base_rate = ch.vibrato_ratio;
    vib.depth = ch.vibrato_depth;
    vib.delay = ch.vibrato_delay;
  } else {
    vib.rate = vib.base_rate = s.vibrato_ctl_ratio;
    vib.depth = s.vibrato_depth;
  }
  return vib;
}

// The drum note's pan, else the channel's, else the sample's.
int initial_pan(int channel, const ChannelState& ch, const Sample& s, int note) {
  int pan = s.pan;
  if (is_drum_channel(channel) && ch.drums[note] && ch.drums[note]->pan != -1)
    pan = ch.drums[note]->pan;
  else if (ch.pan != -1)
    pan = ch.pan;
  // recompute_gains uses 127 - pan as a weight, so a pan beyond 127 would give a negative gain.
  return std::clamp(pan, 0, 127);
}

// The glide from the channel's previous note, when its portamento is on. The
// voice's own portamento is cleared first: turning the channel's portamento
// off updates every gliding voice of the channel.
void start_portamento(VoiceState& v, int channel, ChannelState& ch, int more_to_follow) {
  v.portamento = {};
  if (ch.portamento && ch.porta_rate == 0) {
    update_portamento_controls(channel);
    if (ch.porta_rate == 0) ch.portamento = 0;
  }
  const int note_fine = v.note * 256;
  if (ch.porta_rate != 0) {
    // No previous note to glide from: this one is only remembered, and the zero rate makes the
    // next call work it out again.
    if (ch.last_note_fine == -1) {
      ch.last_note_fine = note_fine;
      ch.porta_rate = 0;
    } else if (ch.portamento) {
      // A portamento time sent while the switch is off must not glide.
      const int32_t bend = ch.last_note_fine - note_fine;
      // In 1/256 semitones: going from note 60 to 64 the bend is -1024, so the voice starts four
      // semitones below its own pitch.
      if (bend != 0) v.portamento = {.rate = ch.porta_rate, .step = ch.porta_step, .bend = bend};
    }
  }
  // Updated by the last layer only, so the layers of a note glide from the same earlier pitch.
  if (more_to_follow == 0) ch.last_note_fine = note_fine;
}

// The envelope from its first stage; true when the voice ended at once.
bool start_envelope(int slot, VoiceState& v, const Sample& s) {
  v.envelope = {};
  return (s.mode_flags & MODES_ENVELOPE) && next_envelope_stage(slot);
}

}  // namespace

void start_note(const MidiEvent& event, int slot, int note_instance, int more_to_follow) {
  if (!valid_slot(slot) || !valid_channel(event.channel)) return;
  EngineState& e = engine();
  VoiceState& v = e.voices[slot];
  const int c = event.channel;
  ChannelState& ch = e.channels[c];
  const Sample* s = v.sample;
  if (s == nullptr) {
    v.status = VOICE_IDLE;
    return;
  }

  v.status = VOICE_KEY_DOWN;
  v.channel = static_cast<uint8_t>(c);
  if (stems_on()) {
    v.stem = static_cast<uint8_t>(stem_for_channel(c));
    open_stem(v.stem);
  }
  v.note = static_cast<uint8_t>(transposed_note(c, event.a));
  v.velocity = event.b;

  int64_t offset;
  const bool sounds = start_offset(ch, *s, &offset);
  v.position = {.offset = offset, .step = 0};
  // An offset past the end of an unlooped sample leaves nothing to play, so the slot is given
  // back.
  if (!sounds) {
    v.status = VOICE_IDLE;
    return;
  }
  v.mod_wheel = ch.modulation_wheel;
  v.start_delay = 0;
  v.note_instance = note_instance;
  v.tremolo = initial_tremolo(*s);
  v.vibrato = initial_vibrato(*s, ch);
  v.pan = initial_pan(c, ch, *s, v.note);
  start_portamento(v, c, ch, more_to_follow);

  recompute_frequency(slot);
  recompute_gains(slot);
  // Zero makes the mixer run a control step before this voice's first values.
  v.control_counter = 0;
  // The envelope is entered first because apply_gains reads its level; true from either means the
  // voice has already ended, so nothing more is set up for it.
  if (start_envelope(slot, v, *s) || apply_gains(slot)) return;
  v.hold_until = -1;
  // The last layer wakes an idle reverb send, so that render_voices can give the channel a slice
  // again; + 1 avoids 0, the mark for inactive.
  if (more_to_follow == 0 && ch.reverb != nullptr && ch.reverb->last_active == 0)
    ch.reverb->last_active = e.song.song_position + 1;
  report_voice(slot);
}

void chorus_copy(int slot, int level) {
  if (!valid_slot(slot)) return;
  EngineState& e = engine();
  if (e.voices[slot].status != VOICE_KEY_DOWN) return;
  const int w = allocate_free_voice();
  if (w < 0 || w == slot) return;
  VoiceState& v = e.voices[slot];
  VoiceState& copy = e.voices[w];
  const ChannelState& ch = e.channels[v.channel % MAX_CHANNELS];
  const int velocity = v.velocity;
  copy = v;
  // The pair shares the loudness: velocity 127 becomes 88 for the original and 76 for the copy.
  v.velocity = static_cast<uint8_t>(velocity * 0.7);
  copy.velocity = static_cast<uint8_t>(velocity * 0.6);
  // Level 64 gives 2^(1/48), about 1.0145, a quarter of a semitone.
  const double detune = std::pow(2.0, level / 3072.0);
  copy.base_frequency = saturate_int32(ch.pitchbend + level < 8192 ? v.base_frequency * detune
                                                                   : v.base_frequency / detune);
  // The cached data was made for the original's frequency, which the copy no longer has.
  copy.cache_entry = nullptr;
  if (output_channels() == 1) {
    copy.start_delay = 0;
  } else {
    double delay = 0.003;
    // pan_mode still describes the original's position; refresh_gains updates it further down.
    if (copy.pan_mode == PAN_CENTER) {
      int& counter = e.chorus_pan_counter[v.channel % MAX_CHANNELS];
      // Successive copies step through pans 32 to 95, then start over.
      copy.pan = counter + 32;
      counter = (counter + 1) & 63;
    } else if (copy.pan < 32) {
      // A voice near one edge is answered from the other with 20 ms of delay, 882 frames at 44100
      // Hz.
      copy.pan = 127;
      delay = 0.02;
    } else if (copy.pan > 95) {
      copy.pan = 0;
      delay = 0.02;
    } else {
      copy.pan = copy.pan < 64 ? 0 : 127;
    }
    copy.start_delay = static_cast<int32_t>(output_rate() * delay);
  }
  refresh_gains(slot);
  refresh_gains(w);
  recompute_frequency(w);
}

void note_on(const MidiEvent& event) {
  if (!valid_channel(event.channel)) return;
  EngineState& e = engine();
  std::array<int, MAX_VOICES> out;
  const int n = find_note_instruments(event, out.data());
  if (n <= 0) return;
  int instance = 0;
  if (settings().opt_overlap_voice_allow) {
    uint8_t& count = e.note_on_count[event.channel][transposed_note(event.channel, event.a)];
    // The nth note-on of a key pairs with its nth note-off: after two presses of note 60, the
    // first release ends instance 0.
    instance = count;
    ++count;
  }
  const ChannelState& ch = e.channels[event.channel];
  for (int k = 0; k < n; ++k) {
    start_note(event, out[k], instance, n - k - 1);
    const VoiceState& v = e.voices[out[k]];
    if (ch.chorus_level != 0 && v.sample != nullptr && v.sample->sample_rate != 0)
      chorus_copy(out[k], ch.chorus_level);
  }
}

void note_off(const MidiEvent& event) {
  const int c = event.channel;
  if (!valid_channel(c)) return;
  EngineState& e = engine();
  const int k = transposed_note(c, event.a);
  int instance = 0;
  if (settings().opt_overlap_voice_allow) {
    uint8_t& off = e.note_off_count[c][k];
    if (e.note_on_count[c][k] == off) {
      message(MSG_WARNING, LEVEL_DEBUG_DETAIL, "channel=%d, note=%d: Voice is already OFF", c, k);
      return;
    }
    instance = off;
    ++off;
  }
  ChannelState& ch = e.channels[c];
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    const VoiceState& v = e.voices[i];
    // The loop does not stop at a match: layers and chorus copies share the instance and end
    // together.
    if (v.status == VOICE_KEY_DOWN && v.channel == c && v.note == k && v.note_instance == instance)
      end_key(i, ch, c);
  }
}

void set_hold_time(int slot, int channel, int note) {
  if (!valid_slot(slot) || !valid_channel(channel)) return;
  EngineState& e = engine();
  const ChannelState& ch = e.channels[channel];
  if (ch.special_patch != 0) return;
  const BankSlot* element;
  if (is_drum_channel(channel)) {
    ToneBank* set = find_bank(true, ch.bank);
    if (set == nullptr) set = find_bank(true, 0);
    if (set == nullptr) return;
    element = &set->tone[note & 127];
  } else {
    if (ch.program == -1) return;
    ToneBank* set = find_bank(false, ch.bank);
    if (set == nullptr) set = find_bank(false, 0);
    if (set == nullptr) return;
    element = &set->tone[ch.program & 127];
  }
  const int t = element->timeout;
  // Converted to an output position: a timeout of 3 at 44100 Hz and ratio 1.0, from position 0,
  // gives 132300. Without a timeout hold_until stays as it was.
  if (t > 0)
    e.voices[slot].hold_until = saturate_int32(
        t * static_cast<double>(output_rate()) * e.song.time_ratio + e.song.song_position);
}

void release_voice_note(int slot) {
  if (!valid_slot(slot)) return;
  VoiceState& v = engine().voices[slot];
  if (v.sample != nullptr && (v.sample->mode_flags & MODES_ENVELOPE)) {
    // Set before the stage call: next_stage_of would hold a voice that still counts as key-down at
    // stage 3.
    v.status = VOICE_RELEASING;
    // Jumps over any earlier stages that have not run yet.
    v.envelope.stage = 3;
    if (next_envelope_stage(slot) || apply_gains(slot)) return;
    report_voice(slot);
    return;
  }
  // Without an envelope, release changes only the status, and a second call must not report it
  // twice.
  if (v.status == VOICE_RELEASING) return;
  v.status = VOICE_RELEASING;
  report_voice(slot);
}

void release_sustained(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (e.voices[i].status == VOICE_PEDAL_HELD && e.voices[i].channel == channel)
      release_voice_note(i);
}

// Goes through end_key, so a pressed pedal keeps the notes sounding.
void all_notes_off(int channel) {
  if (!valid_channel(channel)) return;
  message(MSG_INFO, LEVEL_DEBUG, "All notes off on channel %d", channel);
  EngineState& e = engine();
  ChannelState& ch = e.channels[channel];
  for (int i = 0; i < e.song.voices_in_use; ++i)
    if (e.voices[i].status == VOICE_KEY_DOWN && e.voices[i].channel == channel)
      end_key(i, ch, channel);
  // With both counts at 0, and overlap allowed, note-offs that arrive later for these keys are
  // ignored.
  clear_note_counters(channel);
}

void all_sounds_off(int channel) {
  if (!valid_channel(channel)) return;
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    const VoiceState& v = e.voices[i];
    if (v.channel == channel && v.status != VOICE_IDLE && v.status != VOICE_CUT) cut_voice(i);
  }
  clear_note_counters(channel);
}

void cut_voice(int slot) {
  if (!valid_slot(slot)) return;
  // Only a mark: mix_one_voice fades the voice when it is next mixed and then makes it idle.
  engine().voices[slot].status = VOICE_CUT;
  report_voice(slot);
}

void cut_all_voices() {
  EngineState& e = engine();
  for (int i = 0; i < e.song.voices_in_use; ++i) {
    const uint8_t s = e.voices[i].status;
    if (s != VOICE_IDLE && s != VOICE_CUT) cut_voice(i);
  }
  clear_all_note_counters();
}

void init_all_voices() {
  EngineState& e = engine();
  // Covers every slot and skips fade and report, so the voices stop at once.
  for (VoiceState& v : e.voices) v.status = VOICE_IDLE;
  e.song.voices_in_use = 0;
  clear_all_note_counters();
}

void add_voices(int count) {
  Settings& opt = settings();
  for (int k = 0; k < count && opt.voices < MAX_VOICES; ++k) {
    opt.voices = std::max(opt.voices, 0);
    engine().voices[opt.voices].status = VOICE_IDLE;
    ++opt.voices;
  }
}

void remove_voices(int count) {
  Settings& opt = settings();
  EngineState& e = engine();
  opt.voices = std::clamp(opt.voices, 1, MAX_VOICES);
  // At least one voice stays: a synthesizer without voices could not take
  // the next note anywhere.
  for (int k = 0; k < count && opt.voices > 1; ++k) {
    // t is the top slot, now beyond the limit; its voice must move down or end.
    const int t = --opt.voices;
    if (e.voices[t].status == VOICE_IDLE) continue;
    int idle = -1;
    for (int i = 0; i < opt.voices && idle < 0; ++i)
      if (e.voices[i].status == VOICE_IDLE) idle = i;
    if (idle >= 0) {
      e.voices[idle] = e.voices[t];
      e.voices[t].status = VOICE_IDLE;
      continue;
    }
    // The + 1 includes slot t, so its own voice can be the one to go.
    const int victim = quietest_releasable(opt.voices + 1);
    if (victim < 0) {
      // Only held keys and fading voices are left. Slot t is dropped as it is; the bound below
      // excludes it, and add_voices clears it before reuse.
      ++e.song.notes_lost;
      continue;
    }
    ++e.song.notes_cut;
    e.voices[victim].status = VOICE_IDLE;
    report_voice(victim);
    if (victim != t) {
      e.voices[victim] = e.voices[t];
      e.voices[t].status = VOICE_IDLE;
    }
  }
  if (e.song.voices_in_use > opt.voices) e.song.voices_in_use = opt.voices;
}

}  // namespace ondalyre
