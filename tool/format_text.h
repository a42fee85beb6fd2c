// printf-style formatting into a string of whatever length the text needs.
#pragma once

#include <cstdio>
#include <string>

namespace zarvin::tool {

// `fmt` with `args` as std::snprintf formats them, whole however long (a file name makes
// a line as long as it is); empty when the format fails.
template <typename... Args>
[[nodiscard]] std::string format_text(const char* fmt, Args... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

}  // namespace zarvin::tool
