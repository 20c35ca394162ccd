#include "core/settings.h"

namespace ondalyre {

Settings& settings() {
  static Settings instance;
  return instance;
}

void reset_settings() { settings() = Settings{}; }

}  // namespace ondalyre
