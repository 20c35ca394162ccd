/*
 * Holds the list as a vector and the current entry as an optional index into it, both guarded by
 * lock_. The public methods take the lock themselves, and the mutex is not recursive, so add_names
 * calls add_entry and count before it locks. can_step and move_current share step_locked for the
 * wrap-around.
 */
#include "gui/playlist.h"

#include "readers/smf_reader.h"

namespace ondalyre {

namespace {

std::string cut(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

void Playlist::add_entry(const std::string& name) {
  PlaylistEntry entry;
  entry.file_name = cut(name, PLAYLIST_NAME_MAX);
  if (std::optional<std::string> title = scan_song_title(entry.file_name.c_str())) {
    // Leading spaces are dropped; a title of nothing but spaces becomes empty.
    size_t first = title->find_first_not_of(' ');
    entry.title = cut(first == std::string::npos ? "" : title->substr(first), PLAYLIST_TITLE_MAX);
  }
  // Locked only after the scan, so reading the file does not hold up other threads.
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(std::move(entry));
  current_ = entries_.size() - 1;
}

std::optional<size_t> Playlist::add_names(const std::vector<std::string>& names) {
  std::optional<size_t> first;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    add_entry(name);
    if (!first) first = count() - 1;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // add_entry left the last added entry current; this moves back to the first, or clears it when
  // nothing was added.
  current_ = first;
  return first;
}

// The caller holds lock_. Adding n - 1 keeps the unsigned index from going below zero: with n = 3,
// one step back from 0 gives (0 + 2) % 3 = 2.
std::optional<size_t> Playlist::step_locked(int direction) const {
  if (!current_ || entries_.empty()) return std::nullopt;
  const size_t n = entries_.size();
  const int d = direction == 0 ? direction_ : direction;
  return d > 0 ? (*current_ + 1) % n : (*current_ + n - 1) % n;
}

bool Playlist::can_step(int direction) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::optional<size_t> to = step_locked(direction);
  // In a list of one the step wraps onto the same entry, which gives false.
  return to && to != current_;
}

void Playlist::move_current(int direction) {
  std::lock_guard<std::mutex> guard(lock_);
  if (direction != 0) direction_ = direction > 0 ? 1 : -1;
  current_ = step_locked(direction);
}

void Playlist::select_index(size_t i) {
  std::lock_guard<std::mutex> guard(lock_);
  if (i < entries_.size()) current_ = i;
}

void Playlist::select_first() {
  std::lock_guard<std::mutex> guard(lock_);
  current_ = entries_.empty() ? std::nullopt : std::optional<size_t>(0);
}

size_t Playlist::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

size_t Playlist::current_index() const {
  std::lock_guard<std::mutex> guard(lock_);
  return current_ ? *current_ + 1 : 0;
}

std::optional<PlaylistEntry> Playlist::current() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!current_) return std::nullopt;
  return entries_[*current_];
}

std::vector<PlaylistEntry> Playlist::entries() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_;
}

int Playlist::last_direction() const {
  std::lock_guard<std::mutex> guard(lock_);
  return direction_;
}

void Playlist::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
  current_.reset();
  direction_ = 1;
}

}  // namespace ondalyre
