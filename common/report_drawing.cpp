// Rules and boxes of the reports.
#include "common/report_drawing.h"

#include <cstdio>

namespace zarvin {
namespace {

// A string, not a char: the glyph takes several bytes in UTF-8, so widths here count glyphs.
constexpr const char* kDoubleLine = "═";
constexpr const char* kLightLine = "─";

void put_run(const char* glyph, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) std::fputs(glyph, stdout);
}

void put_border(const char* left, std::size_t width, const char* right) {
  std::fputs(left, stdout);
  put_run(kDoubleLine, width);
  std::fputs(right, stdout);
  std::fputc('\n', stdout);
}

}  // namespace

void print_rule(std::size_t width, RuleStyle style) {
  put_run(style == RuleStyle::kDouble ? kDoubleLine : kLightLine, width);
  std::fputc('\n', stdout);
}

void print_box(std::size_t width, std::initializer_list<const char*> rows) {
  put_border("╔", width, "╗");
  for (const char* row : rows) std::printf("%s\n", row);
  put_border("╚", width, "╝");
}

void print_title_box(std::size_t width, const char* title) {
  put_border("╔", width, "╗");
  // The field is two less than the border because the row adds a space at each side: for width 20,
  // 18 + 2 spaces + 2 edges = 22 columns, like the border's 20 + 2 corners. The `*` field width
  // must be an int.
  std::printf("║ %-*s ║\n", static_cast<int>(width - 2), title);
  put_border("╚", width, "╝");
}

}  // namespace zarvin
