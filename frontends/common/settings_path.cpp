// Where the settings file is looked for when --config does not say.
#include <cstdlib>

#include "common/settings_file.h"

namespace vormix::frontend {

std::string default_settings_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vormix-man/vormix.conf";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/vormix-man/vormix.conf";
  return "";
}

}  // namespace vormix::frontend
