#pragma once

namespace ondalyre {
// The program's version text, shown by -v and the usage header.
extern const char ondalyre_version[];
}  // namespace ondalyre
