// Title box of the trial reports.
#include "trials/title_box.h"

#include <cstdio>

namespace zarvin {
namespace {

// 68 × "═": the inner width of the box (66 bytes of title and a space on each side).
constexpr const char* kRule68 =
    "════════════════════════════════════════════════════════════════════";

}  // namespace

void print_header(const char* title) {
  std::printf("\n╔%s╗\n", kRule68);
  std::printf("║ %-66s ║\n", title);
  std::printf("╚%s╝\n\n", kRule68);
}

}  // namespace zarvin
