// The tool's version, set by the build from the project's version.
#pragma once

namespace zarvin::tool {

#ifdef ZARVIN_VERSION
inline constexpr const char* kToolVersion = ZARVIN_VERSION;
#else
inline constexpr const char* kToolVersion = "unknown";
#endif

}  // namespace zarvin::tool
