// Walking a directory tree for -r.
#include "tool/directory_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zarvin::tool {

// Collects regular files in one recursive pass, then sorts them; an error at any step drops the
// partial list.
Result<std::vector<std::string>> files_under(const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(directory, fs::directory_options::none, ec);
  if (ec) return Status(StatusCode::kIoError, ec.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Status(StatusCode::kIoError, ec.message());
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return Status(StatusCode::kIoError, it->path().string() + ": " + ec.message());
    if (fs::is_regular_file(st)) files.push_back(it->path().string());
  }
  // A failed increment turns the iterator into the end one, so the loop just stops; without this
  // check a cut-off list would pass as complete.
  if (ec) return Status(StatusCode::kIoError, ec.message());
  // Whole paths are compared, so "d/a.txt" comes before "d/a/b" ('.' is 0x2E, '/' 0x2F).
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zarvin::tool
