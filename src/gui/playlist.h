#pragma once
// The songs the GUI plays, in order, with the current entry that the player
// starts. Entries are only ever added. Stepping wraps around at either end
// and remembers its direction, so that a failed song is skipped the way the
// user was going. One lock guards the list; it is never held while waiting
// for anything, so the UI thread, the start thread and the player threads
// may all call in.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondalyre {

constexpr size_t PLAYLIST_NAME_MAX = 511;
constexpr size_t PLAYLIST_TITLE_MAX = 512;

struct PlaylistEntry {
  std::string file_name;  // at most PLAYLIST_NAME_MAX characters
  std::string title;      // empty when the song has none
};

class Playlist {
 public:
  // Appends an entry (name cut to its limit) and makes it current; the title
  // is scanned from the file.
  void add_entry(const std::string& name);
  // Adds every name; afterwards the first added one is current (no current
  // entry when nothing was added). Returns the index of the first added entry.
  std::optional<size_t> add_names(const std::vector<std::string>& names);

  // Whether a step in `direction` (+1, -1, 0 for the last used one) from the
  // current entry reaches a different entry.
  bool can_step(int direction) const;
  // The current entry moves one step (wrapping); nothing without one. A
  // non-zero direction becomes the last used one.
  void move_current(int direction);
  // For i < count the i-th entry (from 0) becomes current.
  void select_index(size_t i);
  // The first entry becomes current (none when the list is empty).
  void select_first();

  size_t count() const;
  // 1-based position of the current entry; 0 without one.
  size_t current_index() const;
  std::optional<PlaylistEntry> current() const;
  std::vector<PlaylistEntry> entries() const;
  int last_direction() const;
  // Empties the list (tests).
  void clear();

 private:
  std::optional<size_t> step_locked(int direction) const;

  mutable std::mutex lock_;
  std::vector<PlaylistEntry> entries_;
  std::optional<size_t> current_;
  int direction_ = 1;
};

}  // namespace ondalyre
