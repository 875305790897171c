// The answer of every program to --version.
#pragma once

#include "VorlenBuildInfo.h"

#include <string>

namespace Vorlen::Util {

// "<program> <version>" and a line feed, for example "vorlen-agent 1.1.219\n".
inline std::string programVersionText(const std::string &program)
{
    return program + ' ' + BuildInfo::kVersionText + '\n';
}

} // namespace Vorlen::Util
