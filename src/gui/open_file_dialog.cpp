/*
 * Builds a Qt file dialog for picking existing songs, runs it modally and returns the chosen paths
 * as plain strings.
 */
#include "gui/open_file_dialog.h"

namespace ondalyre {

QStringList open_dialog_filters() {
  return {QStringLiteral("midi file (*.mid *.smf *.rcp *.r36 *.g18 *.g36)"),
          QStringLiteral("archive file (*.lzh *.zip *.gz)"), QStringLiteral("all files (*)")};
}

std::unique_ptr<QFileDialog> make_open_file_dialog(QWidget* owner, const QString& directory) {
  auto dialog = std::make_unique<QFileDialog>(owner, QFileDialog::tr("Open File"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters(open_dialog_filters());
  // The selected filter has to match one of the name filters set above, so both come from the same
  // function.
  dialog->selectNameFilter(open_dialog_filters().front());
  // Song names are matched whatever their case (SONG.MID as song.mid).
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  if (!directory.isEmpty()) dialog->setDirectory(directory);
  return dialog;
}

std::vector<std::string> ask_for_song_files(QWidget* owner, const QString& directory) {
  std::unique_ptr<QFileDialog> dialog = make_open_file_dialog(owner, directory);
  std::vector<std::string> names;
  if (dialog->exec() != QDialog::Accepted) return names;
  // Each path is converted from Qt's UTF-16 to the local 8-bit encoding; a cancelled dialog has
  // already returned an empty list.
  for (const QString& file : dialog->selectedFiles())
    names.push_back(file.toLocal8Bit().toStdString());
  return names;
}

}  // namespace ondalyre
