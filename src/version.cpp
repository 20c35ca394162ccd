/*
 * Holds the version text; the header's extern declaration gives it external linkage.
 */
#include "version.h"

namespace ondalyre {
const char ondalyre_version[] = "0.1.0";
}
