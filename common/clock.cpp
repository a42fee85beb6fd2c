/*
 * Turns gettimeofday's seconds and microseconds into fractional milliseconds: 2 s and 500 us give
 * 2000.5.
 */
#include "common/clock.h"

#include <sys/time.h>

namespace zarvin {

double get_time_ms() noexcept {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

}  // namespace zarvin
