#pragma once
// The archive step of open_file: a name of the archive#member form, or a name
// inside an archive seen before, opens as that member. Until archives are
// read this finds nothing.

#include <string>

#include "streams/url_stream.h"

namespace ondalyre {

// The member stream when the name names an archive member, and (when
// member_name is not null) the member's own name, which a pattern in the
// name may not spell out. Otherwise null, with *error_number 0 when the name
// is no member (open it as a plain name) or the error the archive list has
// recorded for it.
StreamPtr open_archive_member(const char* name, int* error_number,
                              std::string* member_name = nullptr);

}  // namespace ondalyre
