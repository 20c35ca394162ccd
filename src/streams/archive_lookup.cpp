// The archive step of open_file: member names through the archive list.
#include "streams/archive_lookup.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "streams/archive_list.h"

namespace ondalyre {

namespace {

// The member at the index of the archive, with its name.
StreamPtr open_indexed(Archive* archive, int index, int* error_number, std::string* member_name) {
  errno = 0;
  StreamPtr member = open_archive_member_index(archive, index);
  if (!member) {
    *error_number = errno ? errno : ENOENT;
    return nullptr;
  }
  if (member_name) *member_name = archive_entry(archive, index)->name;
  return member;
}

}  // namespace

StreamPtr open_archive_member(const char* name, int* error_number, std::string* member_name) {
  int unused;
  if (!error_number) error_number = &unused;
  *error_number = 0;
  if (!name) return nullptr;
  if (std::strcmp(name, "-") == 0) {
    // Standard input already looked at for an archive: its bytes are here.
    return archive_list_take_pending_stdin();
  }
  if (std::strncmp(name, "-#", 2) == 0) {
    ArchiveListNode* node = archive_list_node("-");
    if (!node || !node->archive) {
      *error_number = node && node->error ? node->error : ENOENT;
      return nullptr;
    }
    const int index = archive_find_member(node->archive.get(), name + 2);
    return open_indexed(node->archive.get(), index, error_number, member_name);
  }
  std::string archive;
  if (!split_archive_member_name(name, &archive, nullptr)) return nullptr;
  if (const int error = archive_list_add(archive.c_str())) {
    *error_number = error;
    return nullptr;
  }
  int index = -1;
  ArchiveListNode* node = archive_list_find(name, &index);
  if (!node || !node->archive || index < 0) {
    *error_number = ENOENT;
    return nullptr;
  }
  return open_indexed(node->archive.get(), index, error_number, member_name);
}

}  // namespace ondalyre
