// -r: the files a directory holds, at any depth.
#pragma once

#include <string>
#include <vector>

#include "common/status.h"

namespace zarvin::tool {

// The regular files under `directory`, at every depth, as paths that start with it, in
// byte order of their names (so a run is the same on every file system). Symbolic links
// are not followed (to files or directories alike) and devices, FIFOs and sockets are
// left out: -r only ever touches files it finds as themselves. Fails with the reason
// (kIoError, "Permission denied", ...) of the first directory that cannot be read.
[[nodiscard]] Result<std::vector<std::string>> files_under(const std::string& directory);

}  // namespace zarvin::tool
