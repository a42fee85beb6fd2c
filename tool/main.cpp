// zarvin: compress and restore files in the ".zrv" format.
#include <cstdio>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/file_io.h"
#include "tool/heap_settings.h"
#include "tool/options.h"

// Standard descriptors and the heap are settled before any argument is read. Arguments and
// environment then become one Options record; a parse failure, help and version end here, and the
// other modes go to run_tool, whose result is the exit status.
int main(int argc, char** argv) {
  using namespace zarvin::tool;
  if (!ensure_standard_descriptors()) return kExitFailure;
  use_stream_heap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const zarvin::Result<Options> options = parse_options(args, invocation_of(argv[0]));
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
  // Help, version and usage errors have already returned, so they never install it.
  install_signal_cleanup();
  return run_tool(*options);
}
