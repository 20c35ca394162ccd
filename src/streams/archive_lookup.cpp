// The archive step of open_file. No archive kinds are read yet, so no name
// names a member.
#include "streams/archive_lookup.h"

namespace ondalyre {

StreamPtr open_archive_member(const char* name, int* error_number) {
  (void)name;
  if (error_number) *error_number = 0;
  return nullptr;
}

}  // namespace ondalyre
