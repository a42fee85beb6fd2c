// printf into a std::string of whatever length the text needs.
#pragma once

#include <cstdio>
#include <string>

namespace zarvin::tool {

template <typename... Args>
[[nodiscard]] std::string printf_text(const char* fmt, Args... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, args...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace zarvin::tool
