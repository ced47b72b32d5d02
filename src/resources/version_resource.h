// The executable's version resource.
#pragma once
#include "platform/version_info.h"

namespace resources {

const platform::VersionResource& ExecutableVersion();

}  // namespace resources
