/*
 * Turns the local URLs of a drop into file names in the locale's 8-bit encoding, keeping their
 * order.
 */
#include "gui/dropped_names.h"

#include <QUrl>

namespace ondalyre {

std::vector<std::string> dropped_file_names(const QMimeData& mime) {
  std::vector<std::string> names;
  for (const QUrl& url : mime.urls())
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toLocal8Bit().toStdString());
  return names;
}

}  // namespace ondalyre
