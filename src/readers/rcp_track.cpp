// The commands of an RCP-family track.

#include "readers/rcp_track.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/saturate.h"
#include "core/settings.h"
#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"
#include "readers/song_text.h"

namespace ondalyre {

namespace {

// Must agree with the size of loops_ in the class, which is indexed by depths below this value.
constexpr int kLoopDepth = 16;
// The size is tested before an event is added, so the result can pass the bound: two bytes at a
// time end at 1018, five at a time at 1020.
constexpr size_t kExclusiveCollect = 1017;  // collecting stops above this many bytes
constexpr size_t kCommentCollect = 57;
constexpr double kLoopSecondsMax = 600.0;
constexpr int32_t kTempoMax = 0xFFFFFF;  // what an ME_TEMPO event can hold

// 0xC4 lies inside the range but is excluded, so run() does not turn it away here.
bool unsupported_command(int code) {
  return (code >= RCP_DX7_FUNCTION && code <= RCP_TX802_PCED && code != 0xC4) || code == RCP_MKS7;
}

}  // namespace

// layout_ is chosen once, here, so song.layout must already hold its final value.
RcpTrackPlayer::RcpTrackPlayer(const RcpSongValues& song, int64_t* budget)
    : song_(song), layout_(rcp_layout_info(song.layout)), budget_(budget) {}

// The declared size is tested first, because running past it is a normal end, while missing bytes
// before it are an error. With 4-byte events at position 48, a size of 50 gives TrackEnd; a size
// of 52 with only 50 bytes held gives Short.
RcpTrackPlayer::Fetch RcpTrackPlayer::fetch(size_t position, RcpEvent* e) const {
  if (position + layout_.event_size > size_) return Fetch::TrackEnd;
  if (position + layout_.event_size > bytes_.size()) return Fetch::Short;
  *e = decode_rcp_event(song_.layout, bytes_.data() + position);
  return Fetch::Ok;
}

// Resets the per-track state, then fetches and runs one command at a time until the track ends or
// something fails. Jumps work by run() changing position_, which the next fetch uses. The note
// queue and the scratch buffers are kept from track to track.
RcpTrackEnd RcpTrackPlayer::play(std::span<const uint8_t> bytes, size_t size,
                                 const RcpTrackSetup& setup) {
  bytes_ = bytes;
  size_ = size;
  // Positions count from the start of the track, header included, which is also how the measure
  // references count.
  position_ = layout_.track_header_size;
  channel_ = setup.channel;
  key_offset_ = setup.key_offset;
  tick_ = setup.start_tick;
  tempo_ = setup.tempo;
  loops_ = {};
  depth_ = 0;
  reference_ = -1;
  roland_ = RcpMakerState{};
  yamaha_ = RcpMakerState{};

  RcpTrackEnd end = RcpTrackEnd::Done;
  const ReaderState& st = reader_state();
  for (;;) {
    // Tested before each command, since events added by the previous one may have reached the
    // limit.
    if (st.limit_reached) {
      end = RcpTrackEnd::Failed;
      break;
    }
    RcpEvent e;
    const Fetch f = fetch(position_, &e);
    if (f == Fetch::TrackEnd) break;
    if (f == Fetch::Short) {
      end = RcpTrackEnd::Failed;
      break;
    }
    // Tested after the fetch, so a track that ends just as the budget runs out still counts as
    // Done.
    if (*budget_ <= 0) {
      message(MSG_ERROR, LEVEL_NORMAL,
              "RCP: More than %lld commands played; the rest of the song is left out",
              static_cast<long long>(RCP_COMMAND_BUDGET));
      end = RcpTrackEnd::Failed;
      break;
    }
    --*budget_;
    const size_t at = position_;
    // Moved on before the command runs, so loops and references can save position_ as the place
    // behind themselves and a jump is not overwritten. `at` keeps the command's own offset.
    position_ += layout_.event_size;
    trace(e, at);
    if (!run(e, at, &end)) break;
  }
  // Notes still held are released on failure too, so a track that stops early leaves none of them
  // sounding.
  queue_.release_all(&tick_);
  // The span points into the caller's buffer, which is resized for the next track, so it must not
  // outlive this call.
  bytes_ = {};
  return end;
}

// Leaves before the command name is built unless the message would be shown, as this runs for each
// command played.
void RcpTrackPlayer::trace(const RcpEvent& e, size_t at) const {
  if (!message_shown(MSG_INFO, LEVEL_DEBUG_DETAIL)) return;
  const std::string name = rcp_command_name(e.command);
  if (song_.layout == RcpLayout::Old) {
    rcp_detail("[%d] %d %s: ch=%d step=%d a=%d b=%d sp=%d", static_cast<int>(at),
               saturate_int32(tick_), name.c_str(), channel_, static_cast<int>(e.step), e.a, e.b,
               depth_);
  } else {
    rcp_detail("[%d] %d %s: ch=%d step=%d gate=%d a=%d b=%d sp=%d", static_cast<int>(at),
               saturate_int32(tick_), name.c_str(), channel_, static_cast<int>(e.step),
               static_cast<int>(e.gate), e.a, e.b, depth_);
  }
}

// The note queue moves tick_ itself. Adding the step to tick_ directly would let time pass without
// the queue knowing.
void RcpTrackPlayer::advance(uint32_t step) { queue_.advance(&tick_, step); }

// Drops the event while the channel is off. Callers of add_control_change do not come through here
// and must test channel_off() themselves.
void RcpTrackPlayer::add(uint8_t type, int a, int b) {
  if (channel_off()) return;
  add_channel_event(saturate_int32(tick_), channel_, type, a, b);
}

// Adds an event only when parse_sysex() accepts the message; the time is filled in afterwards,
// from the current tick.
void RcpTrackPlayer::add_sysex(const uint8_t* data, size_t length) {
  MidiEvent ev;
  if (parse_sysex(data, static_cast<int32_t>(length), &ev)) {
    ev.time = saturate_int32(tick_);
    add_event(ev);
  }
}

bool RcpTrackPlayer::run(const RcpEvent& e, size_t at, RcpTrackEnd* end) {
  const int code = e.command;
  if (code < 128) {
    // A gate of 0 or a channel that is off makes the command a rest: nothing sounds, but its step
    // still passes.
    if (e.gate > 0 && !channel_off()) {
      // The second modulo brings negative results back into 0..127: key 5 with offset -12 gives -7
      // and then 121, while key 125 with offset 6 wraps to 3.
      const int note = ((code + key_offset_) % 128 + 128) % 128;
      // The queue is told first, and a note-on is added only when it accepts the note.
      if (queue_.start(tick_, channel_, note, e.gate)) add(ME_NOTEON, note, e.b);
    }
    advance(e.step);
    return true;
  }
  if (code >= RCP_USER_EXCLUSIVE0 && code <= RCP_USER_EXCLUSIVE7) {
    user_exclusive(e);
    advance(e.step);
    return true;
  }
  if (unsupported_command(code)) {
    unsupported(e, at);
    advance(e.step);
    return true;
  }
  switch (code) {
    case RCP_CHANNEL_EXCLUSIVE:
      if (!channel_exclusive(e)) {
        *end = RcpTrackEnd::Failed;
        return false;
      }
      advance(e.step);
      return true;
    case RCP_YAMAHA_BASE:
    case RCP_ROLAND_BASE: {
      RcpMakerState& s = code == RCP_YAMAHA_BASE ? yamaha_ : roland_;
      // The base and device commands only store values, separately for each maker; a message goes
      // out when a parameter command uses them.
      s.address_high = e.a & 0x7F;
      s.address_middle = e.b & 0x7F;
      s.base_set = true;
      break;
    }
    case RCP_YAMAHA_DEVICE:
    case RCP_ROLAND_DEVICE: {
      RcpMakerState& s = code == RCP_YAMAHA_DEVICE ? yamaha_ : roland_;
      s.device = e.a;
      s.model = e.b;
      s.device_set = true;
      break;
    }
    case RCP_YAMAHA_PARA:
      parameter(e, 0x43, &yamaha_, true, "YamPara used before initializing YamBase",
                "YamPara used before initializing YamDev#");
      break;
    case RCP_XG_PARA:
      parameter(e, 0x43, &yamaha_, false, nullptr, nullptr);
      break;
    case RCP_ROLAND_PARA:
      parameter(e, 0x41, &roland_, true, "RolPara used before initializing RolBase",
                "RolPara used before initializing RolDev#");
      break;
    case RCP_BANK_L_PROGRAM:
      message(MSG_WARNING, LEVEL_VERBOSE, "BnkLPrg is not supported: 0x%02x 0x%02x", e.a, e.b);
      break;
    case RCP_BANK_PROGRAM:
      // The bank goes out before the program, because in MIDI a bank select takes effect with the
      // next program change.
      if (!channel_off()) add_control_change(saturate_int32(tick_), channel_, 0, e.b);
      add(ME_PROGRAM, e.a & 0x7F);
      break;
    case RCP_KEY_SCAN:
      message(MSG_WARNING, LEVEL_VERBOSE, "Key scan 0x%02x 0x%02x is not supported", e.a, e.b);
      break;
    case RCP_CHANNEL_CHANGE:
      // Channels are stored from 0, so 1 becomes 0. A value of 0 wraps to 255, which channel_off()
      // takes as silent. Values above 31 only cause a warning and are kept.
      channel_ = (e.a - 1) & 0xFF;
      if (e.a == 0) {
        message(MSG_INFO, LEVEL_VERBOSE, "MIDI channel off");
      } else if (channel_ > 31) {
        message(MSG_WARNING, LEVEL_VERBOSE, "RCP: Invalid channel: %d", channel_);
      }
      break;
    case RCP_TEMPO_CHANGE:
      tempo_change(e);
      break;
    case RCP_CHANNEL_AFTERTOUCH:
      add(ME_CHANNEL_PRESSURE, e.a & 0x7F);
      break;
    case RCP_CONTROL_CHANGE:
      if (!channel_off()) add_control_change(saturate_int32(tick_), channel_, e.a & 0x7F, e.b);
      break;
    case RCP_PROGRAM_CHANGE:
      add(ME_PROGRAM, e.a & 0x7F);
      break;
    case RCP_AFTERTOUCH:
      add(ME_KEYPRESSURE, e.a & 0x7F, e.b & 0x7F);
      break;
    case RCP_PITCH_BEND:
      add(ME_PITCHWHEEL, e.a & 0x7F, e.b & 0x7F);
      break;
    case RCP_KEY_CHANGE:
      // This command and those below it return without advance(), so their step is not played as
      // time; loop_end() reads it as a repeat count instead.
      return true;
    case RCP_COMMENT:
      if (!comment(at)) {
        *end = RcpTrackEnd::Failed;
        return false;
      }
      return true;
    case RCP_SECOND_EVENT:
      message(MSG_WARNING, LEVEL_VERBOSE, "Something's wrong: 2nd Event is appeared");
      return true;
    case RCP_LOOP_START:
      loop_start(e, at);
      return true;
    case RCP_LOOP_END:
      loop_end(e, at);
      return true;
    case RCP_SAME_MEASURE:
      same_measure(e, at);
      return true;
    case RCP_MEASURE_END:
      measure_end();
      return true;
    case RCP_END_OF_TRACK:
      // `*end` keeps the Done that play() put there.
      return false;
    default:
      return !unknown(at);
  }
  // The commands that leave the switch by break let their step pass here, after their events were
  // added at the old tick.
  advance(e.step);
  return true;
}

// The data is one byte longer than a template, so the closing 0xF7 is there even when the template
// uses all its bytes.
void RcpTrackPlayer::user_exclusive(const RcpEvent& e) {
  const auto& tmpl = song_.templates[e.command - RCP_USER_EXCLUSIVE0];
  std::array<uint8_t, RCP_TEMPLATE_SIZE + 1> data;
  std::copy(tmpl.begin(), tmpl.end(), data.begin());
  data.back() = 0xF7;
  const int n = expand_exclusive(data, channel_, e.a, e.b, &message_);
  add_sysex(message_.data(), static_cast<size_t>(n));
}

// Does no range check: the event at `at` must already have been fetched with Fetch::Ok.
void RcpTrackPlayer::append_data_bytes(size_t at, std::vector<uint8_t>* out) const {
  const uint8_t* p = bytes_.data() + at;
  if (song_.layout == RcpLayout::Old) {
    out->insert(out->end(), p + 2, p + 4);
  } else {
    out->insert(out->end(), p + 1, p + 6);
  }
}

// Takes the events by moving position_, so the main loop does not meet them again. Those left over
// once enough bytes are held reach run(), which only warns about them. The end of the track or of
// the budget stops the collecting without being a failure.
bool RcpTrackPlayer::collect_second_events(std::vector<uint8_t>* out, size_t more_than) {
  while (out->size() <= more_than && *budget_ > 0) {
    RcpEvent next;
    const Fetch f = fetch(position_, &next);
    if (f == Fetch::Short) return false;
    if (f == Fetch::TrackEnd || next.command != RCP_SECOND_EVENT) break;
    append_data_bytes(position_, out);
    position_ += layout_.event_size;
    --*budget_;
  }
  return true;
}

bool RcpTrackPlayer::channel_exclusive(const RcpEvent& e) {
  collected_.clear();
  if (!collect_second_events(&collected_, kExclusiveCollect)) return false;
  // The collected bytes carry no sure end of their own, so the end-of-exclusive byte is added
  // before they are expanded.
  collected_.push_back(0xF7);
  const int n = expand_exclusive(collected_, channel_, e.a, e.b, &message_);
  add_sysex(message_.data(), static_cast<size_t>(n));
  return true;
}

void RcpTrackPlayer::parameter(const RcpEvent& e, uint8_t maker, RcpMakerState* state, bool warn,
                               const char* no_base, const char* no_device) {
  if (warn) {
    if (!state->base_set) message(MSG_WARNING, LEVEL_VERBOSE, "%s", no_base);
    if (!state->device_set) message(MSG_WARNING, LEVEL_VERBOSE, "%s", no_device);
    // Setting both flags makes each warning appear at most once per track and maker, since play()
    // resets the states. The XG command shares the Yamaha state but passes `warn` as false and
    // leaves the flags alone.
    state->base_set = state->device_set = true;
  }
  const std::array<uint8_t, 10> m = rcp_parameter_message(maker, *state, e.a, e.b);
  add_sysex(m.data(), m.size());
}

void RcpTrackPlayer::tempo_change(const RcpEvent& e) {
  if (e.b != 0) {
    // A gradual change is ignored as a whole: the tempo stays as it was, though run() still lets
    // the step pass.
    message(MSG_WARNING, LEVEL_VERBOSE, "tempo graduation is not supported: (%d,%d)", e.a, e.b);
    return;
  }
  int percent = e.a;
  if (percent == 0) {
    message(MSG_WARNING, LEVEL_VERBOSE, "Invalid tempo change\n");
    // 64 is a ratio of 1, so this goes back to the header tempo and keeps the division below from
    // dividing by zero.
    percent = 64;
  }
  // Despite its name, `percent` counts in 64ths of the header tempo, not of the current one. At
  // 120 beats per minute, 128 doubles the speed: 60000000 / (120 * 2) = 250000.
  const double t = 60000000.0 / (song_.tempo * percent * 0.015625);
  // Very slow ratios pass the limit: a header tempo of 8 with a value of 1 would give 480000000.
  tempo_ = t >= kTempoMax ? kTempoMax : static_cast<int32_t>(t);
  add_tempo_event(saturate_int32(tick_), tempo_);
}

bool RcpTrackPlayer::comment(size_t at) {
  collected_.clear();
  append_data_bytes(at, &collected_);
  // The continuation events are taken even when the text is neither stored nor shown; otherwise
  // the main loop would meet them as stray ones.
  if (!collect_second_events(&collected_, kCommentCollect)) return false;
  const bool store = settings().opt_trace_text_meta_event != 0;
  if (!store && !message_shown(MSG_INFO, LEVEL_VERBOSE)) return true;
  const std::string text = rcp_text(collected_.data(), collected_.size());
  if (store) {
    MidiEvent ev;
    store_text(ME_TEXT, text, &ev, true);
    ev.time = saturate_int32(tick_);
    add_event(ev);
  } else {
    message(MSG_INFO, LEVEL_VERBOSE, "Comment: %s", convert_text(text).c_str());
  }
  return true;
}

void RcpTrackPlayer::loop_start(const RcpEvent& e, size_t at) {
  // In the older layout such an event opens no loop at all, so depth_ must not grow for it.
  if (song_.layout == RcpLayout::Old && e.step == 255) return;
  rcp_detail("Loop start at %d", static_cast<int>(at));
  if (depth_ < kLoopDepth) {
    // position_ is already behind the loop start, so a repeat does not open the loop again. The
    // count starts at 1 for the pass now beginning.
    loops_[static_cast<size_t>(depth_)] = {tick_, position_, 1};
  } else {
    message(MSG_WARNING, LEVEL_VERBOSE, "Too deeply nested %d (ch=%d, Ignored this loop)", depth_,
            channel_);
  }
  // Grows even for an ignored loop, so that its loop end is matched to it and not to an outer
  // loop.
  ++depth_;
}

void RcpTrackPlayer::loop_end(const RcpEvent& e, size_t at) {
  rcp_detail("Loop end at %d", static_cast<int>(at));
  if (depth_ == 0) {
    message(MSG_WARNING, LEVEL_VERBOSE, "Misplaced loop end (ch=%d)", channel_);
    return;
  }
  // This end belongs to a loop too deep to have an entry: only the depth is undone and nothing
  // repeats.
  if (depth_ > kLoopDepth) {
    --depth_;
    return;
  }
  const int k = depth_ - 1;
  LoopEntry& loop = loops_[static_cast<size_t>(k)];
  // The innermost entry is the return point of a measure reference, not a loop, so the loop's
  // start lies outside the referenced measure. The loop end then ends the reference.
  if (k == reference_) {
    measure_end();
    return;
  }
  // The step is the number of passes. With 3, the count goes 1, 2, 3 with two jumps back, and the
  // third arrival leaves the loop; 0 and 1 play it once. An endless loop is also left after the
  // pass that reaches this point.
  if (e.step == layout_.endless_count || static_cast<int64_t>(e.step) <= loop.count) {
    depth_ = k;
    return;
  }
  // Time since the loop was first entered, over all its passes, reckoned at the current tempo. At
  // tempo 500000 and 48 divisions, 96 ticks make 1 second.
  const double seconds =
      tempo_ * 1e-6 * static_cast<double>(tick_ - loop.start_tick) / song_.divisions;
  if (seconds > kLoopSecondsMax) {
    message(MSG_WARNING, LEVEL_VERBOSE, "Loop time exceeded (ch=%d)", channel_);
    depth_ = k;
    return;
  }
  ++loop.count;
  rcp_detail("Jump to %d (cnt=%d)", static_cast<int>(loop.position), loop.count);
  position_ = loop.position;
}

// The older layout stores a byte offset: a = 44 and b = 1 give 300, which is accepted as a
// multiple of 4. In the newer one, G36 counts in 6-byte events, so a gate of 50 gives 50 * 6 - 242
// = 58. Otherwise the gate is an offset rounded down to the event grid: 50 gives 50 - 52 % 6 = 46.
std::optional<long> RcpTrackPlayer::measure_target(const RcpEvent& e) const {
  if (song_.layout == RcpLayout::Old) {
    const long target = e.b * 256L + e.a;
    if ((target & 3) != 0) return std::nullopt;
    return target;
  }
  const long gate = static_cast<long>(e.gate);
  if (song_.file_type == FILE_TYPE_G36) return gate * 6 - 242;
  return gate - (gate + 2) % 6;
}

// Keeps jumps out of the track header and inside the declared size. Whether a whole event fits
// there is left to fetch().
bool RcpTrackPlayer::valid_target(long target) const {
  return target >= static_cast<long>(layout_.track_header_size) &&
         target < static_cast<long>(size_);
}

void RcpTrackPlayer::same_measure(const RcpEvent& e, size_t at) {
  rcp_detail("Same measure at %d", static_cast<int>(at));
  // The return point needs a free entry in loops_.
  if (depth_ >= kLoopDepth) {
    message(MSG_WARNING, LEVEL_VERBOSE, "Too deeply nested %d (ch=%d)", depth_, channel_);
    return;
  }
  // Meeting a reference while one is active ends the measure being replayed, so references never
  // nest; chains are followed only in the loop below.
  if (reference_ >= 0) {
    measure_end();
    return;
  }
  const std::optional<long> first = measure_target(e);
  if (!first) return;
  if (!valid_target(*first)) {
    message(MSG_WARNING, LEVEL_NOISY, "RCP Invalid same measure: %d (ch=%d)",
            static_cast<int>(*first), channel_);
    return;
  }
  // The entry serves as a return address, and its position is the event behind this command.
  // Taking a loop level for it makes loops inside the measure stack above it.
  loops_[static_cast<size_t>(depth_)] = {tick_, position_, 0};
  reference_ = depth_;
  ++depth_;
  long target = *first;
  rcp_detail("Jump to %d", static_cast<int>(target));
  // A reference to another reference is followed; a chain can visit each
  // event of the track at most once before it comes back to where it was.
  const size_t links_max = size_ / layout_.event_size + 1;
  // Each link costs budget, since following a chain plays nothing and lets no time pass.
  for (size_t links = 0; *budget_ > 0; ++links) {
    --*budget_;
    RcpEvent next;
    // The target is kept, and the next fetch in play() decides how the track ends there.
    if (fetch(static_cast<size_t>(target), &next) != Fetch::Ok) break;
    if (next.command != RCP_SAME_MEASURE) break;
    // With a size of 100 and 4-byte events the limit is 26 links; a chain still going by then must
    // be a cycle. measure_end() resumes behind the first reference.
    if (links >= links_max) {
      message(MSG_WARNING, LEVEL_VERBOSE,
              "RCP Same measure chain returns to itself at %ld (ch=%d); the reference ends", target,
              channel_);
      measure_end();
      return;
    }
    const std::optional<long> link = measure_target(next);
    if (!link) break;
    if (!valid_target(*link)) {
      message(MSG_WARNING, LEVEL_NOISY, "RCP Invalid same measure: %d (ch=%d)",
              static_cast<int>(*link), channel_);
      // A bad link does not undo the jump: the last valid target is still used.
      break;
    }
    target = *link;
  }
  position_ = static_cast<size_t>(target);
}

// Does nothing unless a reference is active. Restoring depth_ also drops loops opened inside the
// measure and not closed. tick_ is left alone, because the replayed measure took its time like any
// other.
void RcpTrackPlayer::measure_end() {
  if (reference_ < 0) return;
  depth_ = reference_;
  position_ = loops_[static_cast<size_t>(reference_)].position;
  reference_ = -1;
}

void RcpTrackPlayer::unsupported(const RcpEvent& e, size_t at) const {
  const uint8_t* p = bytes_.data() + at;
  const std::string name = rcp_command_name(e.command);
  if (song_.layout == RcpLayout::Old) {
    message(MSG_WARNING, LEVEL_VERBOSE,
            "RCP %s is not unsupported: 0x%02x 0x%02x 0x%02x 0x%02x (ch=%d)", name.c_str(), p[0],
            p[1], p[2], p[3], channel_);
  } else {
    message(MSG_WARNING, LEVEL_VERBOSE,
            "RCP %s is not unsupported: 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x (ch=%d)", name.c_str(),
            p[0], p[1], p[2], p[3], p[4], channel_);
  }
}

// The newer layout passes over whatever it does not know; the older one ends the track on one
// exact byte pattern. In neither case does run() let the step pass.
bool RcpTrackPlayer::unknown(size_t at) const {
  const uint8_t* p = bytes_.data() + at;
  if (song_.layout == RcpLayout::New) {
    message(MSG_WARNING, LEVEL_VERBOSE,
            "RCP Unknown Command: 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x (ch=%d)", p[0], p[1],
            p[2], p[3], p[4], p[5], channel_);
    return false;
  }
  message(MSG_WARNING, LEVEL_VERBOSE, "RCP Unknown Command: 0x%02x 0x%02x 0x%02x 0x%02x (ch=%d)",
          p[0], p[1], p[2], p[3], channel_);
  if (p[0] == 0xE9 && p[1] == 0xF0 && p[2] == 0xE0 && p[3] == 0x80) {
    message(MSG_ERROR, LEVEL_VERBOSE, "RCP e9 f0 e0 80 is end of track ??");
    return true;
  }
  return false;
}

}  // namespace ondalyre
