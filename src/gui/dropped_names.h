#pragma once
// The local files of a drop (main or list window), as names the playlist
// takes; other URLs are left out.

#include <QMimeData>

#include <string>
#include <vector>

namespace ondalyre {

std::vector<std::string> dropped_file_names(const QMimeData& mime);

}  // namespace ondalyre
