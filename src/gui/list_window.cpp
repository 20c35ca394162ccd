#include "gui/list_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include <memory>

#include "gui/dropped_names.h"
#include "gui/shown_song_text.h"

namespace ondalyre {

QString list_line(size_t number, const PlaylistEntry& entry, bool current) {
  const QString title =
      entry.title.empty() ? QStringLiteral(" -------- ") : shown_song_text(entry.title);
  return QStringLiteral("%1%2%3 (%4)")
      .arg(number, 4, 10, QChar('0'))
      .arg(current ? QChar('*') : QChar(' '))
      .arg(title, QString::fromLocal8Bit(entry.file_name.c_str()));
}

ListWindow::ListWindow(QWidget* parent) : QWidget(parent, Qt::Window), list_(this), column_(this) {
  setWindowTitle(tr("List Window (Ondalyre GUI)"));
  setAcceptDrops(true);
  list_.setObjectName("ListBoxPlaylist");
  list_.setUniformItemSizes(true);
  list_.setSelectionMode(QAbstractItemView::SingleSelection);
  // The list refuses drops so that they reach the window's own dropEvent.
  list_.setAcceptDrops(false);
  list_.installEventFilter(this);
  column_.setContentsMargins(0, 0, 0, 0);
  column_.addWidget(&list_);
  connect(&list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { play_row(list_.row(item)); });
  resize(520, 380);
}

// With no current line the list gives row -1, which is ignored here.
void ListWindow::play_row(int row) {
  if (row >= 0 && play_) play_(static_cast<size_t>(row));
}

void ListWindow::refresh(const std::vector<PlaylistEntry>& entries, size_t current_index) {
  if (refreshing_) return;
  refreshing_ = true;
  const int top = list_.verticalScrollBar()->value();
  const int n = static_cast<int>(entries.size());
  list_.setUpdatesEnabled(false);
  for (int i = 0; i < n; ++i) {
    // Numbers start at 1 like current_index: row 0 is entry 1, and a current_index of 0 marks no
    // line.
    const size_t number = static_cast<size_t>(i) + 1;
    const QString line =
        list_line(number, entries[static_cast<size_t>(i)], number == current_index);
    if (i < list_.count()) {
      QListWidgetItem* item = list_.item(i);
      if (item->text() != line) item->setText(line);
    } else {
      list_.addItem(line);
    }
  }
  // takeItem hands the item over to the caller, so the unique_ptr deletes it at the end of each
  // pass.
  while (list_.count() > n)
    std::unique_ptr<QListWidgetItem> gone(list_.takeItem(list_.count() - 1));
  list_.setUpdatesEnabled(true);
  list_.verticalScrollBar()->setValue(top);
  if (current_index > 0 && current_index <= entries.size()) {
    const int row = static_cast<int>(current_index) - 1;
    list_.setCurrentRow(row);
  } else {
    list_.clearSelection();
  }
  refreshing_ = false;
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      play_row(list_.currentRow());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ListWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ListWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> names = dropped_file_names(*event->mimeData());
  if (names.empty()) return;
  event->acceptProposedAction();
  if (drop_) drop_(names);
}

}  // namespace ondalyre
