#pragma once
// The open-file dialog: several files at once, existing ones only, with the
// filters "midi file", "archive file" and "all files" (the first selected),
// starting in `directory` when that is not empty.

#include <QFileDialog>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace ondalyre {

QStringList open_dialog_filters();
std::unique_ptr<QFileDialog> make_open_file_dialog(QWidget* owner, const QString& directory);
// Runs the dialog; the chosen names, none when it was cancelled.
std::vector<std::string> ask_for_song_files(QWidget* owner, const QString& directory);

}  // namespace ondalyre
