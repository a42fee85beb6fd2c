// Title box of the trial reports.
#include "trials/title_box.h"

#include <cstdio>

#include "common/report_drawing.h"

namespace zarvin {
namespace {

// The inner width of the box: 66 bytes of title and a space on each side.
constexpr std::size_t kTitleBoxWidth = 68;

}  // namespace

void print_header(const char* title) {
  std::printf("\n");
  print_title_box(kTitleBoxWidth, title);
  std::printf("\n");
}

}  // namespace zarvin
