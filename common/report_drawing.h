// The box-drawing text of the programs' reports: rules and boxes of one width.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace zarvin {

enum class RuleStyle {
  kDouble,  // "═"
  kLight,   // "─"
};

// Prints `width` copies of the rule's character and a newline to standard output.
void print_rule(std::size_t width, RuleStyle style = RuleStyle::kDouble);

// Prints "╔", `width` × "═", "╗", then each row as given, then "╚", `width` × "═", "╝",
// every line ended by a newline. The rows carry their own "║" edges.
void print_box(std::size_t width, std::initializer_list<const char*> rows);

// A box of one row: "║ " + `title` padded with spaces to width - 2 bytes + " ║". The
// padding counts bytes, so a title with multi-byte UTF-8 characters ends the row early
// (that is the report format). REQUIRES: width >= 2.
void print_title_box(std::size_t width, const char* title);

}  // namespace zarvin
