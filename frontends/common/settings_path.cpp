// Where the settings file is looked for when --config does not say.
#include "common/os.h"
#include "common/settings_file.h"

namespace vormix::frontend {

std::string default_settings_path() { return os_settings_path(); }

}  // namespace vormix::frontend
