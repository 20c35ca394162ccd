// Scripted interface and recording output mode for engine tests.

#include "support/script_ctl.h"

#include <cstdio>

namespace ondalyre::test {

// Stands in for the interface and the output mode so that a test can feed the engine commands and
// inspect what it did. Commands wait in one queue, and read_command hands over the front one once
// both its position and its read count are reached. Reports, messages and delivered commands land
// in one list in the order they happen, while the output double keeps the mixed values and counts
// calls. Both doubles save the current selection at install() and put it back on destruction, so
// nested ones must be destroyed in reverse order.
ScriptCtl::ScriptCtl() : CtlInterface("Script interface", 's') {}

ScriptCtl::~ScriptCtl() {
  if (installed_) selected_ctl() = previous_;
}

void ScriptCtl::install() {
  // Saved at the first install only; a second call would otherwise store this object as its own
  // predecessor.
  if (!installed_) previous_ = selected_ctl();
  installed_ = true;
  selected_ctl() = this;
}

void ScriptCtl::reset() {
  script_.clear();
  calls.clear();
  read_count = 0;
}

void ScriptCtl::at_position(int32_t position, int code, int32_t value) {
  script_.push_back({position, 0, code, value});
}

void ScriptCtl::at_read(int n, int code, int32_t value) {
  // INT32_MIN makes the position test pass at once, even without a render_position; at_position
  // likewise uses read number 0, which is always reached.
  script_.push_back({INT32_MIN, n, code, value});
}

int ScriptCtl::read_command(int32_t* value) {
  ++read_count;
  if (script_.empty()) return 0;
  const Command& next = script_.front();
  const int32_t now = render_position ? render_position() : INT32_MIN;
  // Only the front command is tested, so one that waits for position 1000 also holds back an
  // immediate command queued after it.
  if (next.at > now || next.read > read_count) return 0;
  // Copied before pop_front, which destroys the element that `next` refers to.
  const Command c = script_.front();
  script_.pop_front();
  *value = c.value;
  record("read_command", c.code, c.value);
  return c.code;
}

int ScriptCtl::vmessage(int kind, int level, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  calls.push_back({"message", kind, level, text});
  return 0;
}

void ScriptCtl::show_file_name(const char* name) {
  calls.push_back({"show_file_name", 0, 0, name});
}

void ScriptCtl::record(const char* op, int a, int b) {
  const std::string name = op;
  if (!record_frequent && (name == "refresh_display" || name == "show_current_time")) return;
  calls.push_back({name, a, b, {}});
}

std::vector<CtlCall> ScriptCtl::calls_named(const std::string& op) const {
  std::vector<CtlCall> out;
  for (const CtlCall& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> ScriptCtl::messages_containing(const std::string& part) const {
  std::vector<std::string> out;
  for (const CtlCall& c : calls)
    if (c.op == "message" && c.text.find(part) != std::string::npos) out.push_back(c.text);
  return out;
}

RecordingPlayMode::RecordingPlayMode(int rate, int encoding)
    : PlayMode(rate, encoding, "Recording output", 'R', "") {}

RecordingPlayMode::~RecordingPlayMode() {
  if (installed_) selected_play_mode() = previous_;
}

void RecordingPlayMode::install() {
  if (!installed_) previous_ = selected_play_mode();
  installed_ = true;
  selected_play_mode() = this;
}

void RecordingPlayMode::reset() {
  values.clear();
  pieces.clear();
  frames = 0;
  drains = purges = 0;
  drain_result = 0;
  pending_frames = 0;
  fake_played = nullptr;
  // With -1 output_failed() reports no failure again, whatever `frames` later reaches.
  fail_after_frames = -1;
}

void RecordingPlayMode::output_data(int32_t* buffer, int32_t count) {
  // `count` is in frames, so the values number count * channels; the cast makes the product
  // 64-bit.
  values.insert(values.end(), buffer, buffer + static_cast<int64_t>(count) * channels());
  pieces.push_back(count);
  frames += count;
}

int RecordingPlayMode::drain(const DrainHooks& hooks) {
  ++drains;
  last_drain_hooks = hooks;
  return drain_result;
}

void RecordingPlayMode::purge() { ++purges; }

}  // namespace ondalyre::test
