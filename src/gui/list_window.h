#pragma once
// The list window: one line per playlist entry, "0001*title (file)" for the
// current entry and "0001 title (file)" for the others, " -------- " for an
// entry without a title. A refresh rewrites only the lines whose text
// changed, keeps the view where it was and selects the current line.
// Double-click or Enter plays the line; dropped files go to whoever the
// window was given.

#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "gui/playlist.h"

namespace ondalyre {

// The list window's line for entry `number` (from 1).
QString list_line(size_t number, const PlaylistEntry& entry, bool current);

class ListWindow : public QWidget {
 public:
  // `play` gets the 0-based line to play; `drop` the dropped names.
  using PlayLine = std::function<void(size_t)>;
  using DropNames = std::function<void(const std::vector<std::string>&)>;

  explicit ListWindow(QWidget* parent = nullptr);

  void set_play_line(PlayLine play) { play_ = std::move(play); }
  void set_drop_names(DropNames drop) { drop_ = std::move(drop); }
  // Shows the list; `current_index` is 1-based (0: none).
  void refresh(const std::vector<PlaylistEntry>& entries, size_t current_index);

  QListWidget* list_box() { return &list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void play_row(int row);

  QListWidget list_;
  QVBoxLayout column_;
  PlayLine play_;
  DropNames drop_;
  bool refreshing_ = false;
};

}  // namespace ondalyre
