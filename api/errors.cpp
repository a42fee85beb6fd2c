// Error codes and reasons of the C interface.
#include <algorithm>
#include <cstring>

#include "api/internal/c_bridge.h"

namespace zarvin::api {

// Turns the engine's Status into what a C caller sees: a zarvin_code and, when a zarvin_error was
// passed, a message. report takes the code from code_of and falls back on zarvin_code_name for
// text when the Status has no detail. A new StatusCode therefore needs a case in code_of, and a
// new zarvin_code needs a name.
zarvin_code code_of(StatusCode code) noexcept {
  switch (code) {
    case StatusCode::kOk: return ZARVIN_OK;
    case StatusCode::kCorrupt: return ZARVIN_ERROR_CORRUPT;
    case StatusCode::kTruncated: return ZARVIN_ERROR_TRUNCATED;
    case StatusCode::kTooLarge: return ZARVIN_ERROR_TOO_LARGE;
    case StatusCode::kOutOfMemory: return ZARVIN_ERROR_OUT_OF_MEMORY;
    case StatusCode::kInvalidArgument: return ZARVIN_ERROR_INVALID_ARGUMENT;
    case StatusCode::kUnsupported: return ZARVIN_ERROR_UNSUPPORTED;
    case StatusCode::kIoError: return ZARVIN_ERROR_IO;
  }
  // Reached by a value with no case above. Leaving out a default label lets compilers warn about
  // an enumerator that was forgotten.
  return ZARVIN_ERROR_INTERNAL;
}

zarvin_code report(zarvin_error* error, const Status& status) noexcept {
  const zarvin_code code = code_of(status.code());
  if (error == nullptr) return code;
  error->code = code;
  if (status.ok()) {
    // Success writes the struct too, so one reused after a failure keeps no old text.
    error->message[0] = '\0';
    return code;
  }
  // The detail, else the code's name: Status::message() without its allocation.
  const std::string& detail = status.detail();
  const char* text = detail.empty() ? zarvin_code_name(code) : detail.c_str();
  // One byte is held back for the terminator, so a text as long as the array loses its last
  // character.
  const std::size_t length = std::min(std::strlen(text), sizeof error->message - 1);
  std::memcpy(error->message, text, length);
  error->message[length] = '\0';
  return code;
}

Status null_argument(const char* name) {
  return {StatusCode::kInvalidArgument, std::string(name) + " is NULL"};
}

}  // namespace zarvin::api

extern "C" const char* zarvin_code_name(zarvin_code code) {
  switch (code) {
    case ZARVIN_OK: return "ok";
    case ZARVIN_ERROR_CORRUPT: return "corrupt";
    case ZARVIN_ERROR_TRUNCATED: return "truncated";
    case ZARVIN_ERROR_TOO_LARGE: return "too large";
    case ZARVIN_ERROR_OUT_OF_MEMORY: return "out of memory";
    case ZARVIN_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case ZARVIN_ERROR_UNSUPPORTED: return "unsupported";
    case ZARVIN_ERROR_IO: return "i/o error";
    case ZARVIN_ERROR_INTERNAL: return "internal error";
  }
  // Any other integer passed from C lands here, so the result is never null.
  return "unknown";
}
