// The wall clock the programs and the driver time their steps with.
#pragma once

namespace zarvin {

// Wall-clock milliseconds: seconds * 1000 + microseconds / 1000 of the time of day.
[[nodiscard]] double get_time_ms() noexcept;

}  // namespace zarvin
