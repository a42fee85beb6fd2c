// zarvin: compress and restore files in the ".zrv" format.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/file_io.h"
#include "tool/options.h"

namespace {

// The engine's segment buffers (about 1 MiB) come and go on every worker thread. glibc
// raises its mmap threshold after the first such buffer is freed and from then on keeps
// them in per-thread arenas, whose freed pages it rarely returns: the resident size then
// creeps with the stream's length. A fixed threshold maps every large buffer afresh and
// gives it back on release, so peak memory stays what the chunks in flight need.
constexpr int kMmapThreshold = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvin::tool;
  if (!ensure_standard_descriptors()) return kExitFailure;
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const zarvin::Result<Options> options = parse_options(args);
  if (!options) {
    std::fprintf(stderr, "zarvin: %s\n%s\nTry 'zarvin --help' for more information.\n",
                 options.status().message().c_str(), usage_line().c_str());
    return kExitFailure;
  }
  if (options->mode == Mode::kHelp) {
    std::fputs(help_text().c_str(), stdout);
    return kExitSuccess;
  }
  if (options->mode == Mode::kVersion) {
    std::printf("%s\n", version_text().c_str());
    return kExitSuccess;
  }
  install_signal_cleanup();
  return run_tool(*options);
}
