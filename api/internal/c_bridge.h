// Between the C interface and the engine: a Status turned into a zarvin_code and the
// caller's zarvin_error, and the guard that keeps every exception inside the library.
#pragma once

#include <new>
#include <system_error>
#include <utility>

#include <zarvin/zarvin.h>

#include "common/status.h"

namespace zarvin::api {

[[nodiscard]] zarvin_code code_of(StatusCode code) noexcept;

// Fills `error` (when not null) with `status`'s code and message, cut to fit; returns the
// code.
zarvin_code report(zarvin_error* error, const Status& status) noexcept;

// The refusal of a pointer argument that is null where bytes are promised.
[[nodiscard]] Status null_argument(const char* name);

// Runs `body` (returning a Status) and reports its result; an exception becomes a
// failure: bad_alloc OUT_OF_MEMORY, a thread that cannot start OUT_OF_MEMORY, anything
// else INTERNAL.
template <typename Body>
zarvin_code guarded(zarvin_error* error, Body&& body) noexcept {
  try {
    return report(error, std::forward<Body>(body)());
  } catch (const std::bad_alloc&) {
    return report(error, Status(StatusCode::kOutOfMemory, "out of memory"));
  } catch (const std::system_error&) {
    return report(error, Status(StatusCode::kOutOfMemory, "cannot start threads"));
  } catch (...) {
    if (error != nullptr) {
      error->code = ZARVIN_ERROR_INTERNAL;
      static constexpr char kText[] = "internal error";
      for (std::size_t i = 0; i < sizeof kText; ++i) error->message[i] = kText[i];
    }
    return ZARVIN_ERROR_INTERNAL;
  }
}

}  // namespace zarvin::api
