// The push contexts, until the engine encodes and decodes single frames: every call is
// refused as unsupported.
#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"

namespace {

// The one source of the refusal, so each call that can fail gives the same status and message. The
// create functions drop the returned code and signal failure by null.
zarvin_code not_yet(zarvin_error* error) {
  return zarvin::api::report(error, zarvin::Status(zarvin::StatusCode::kUnsupported, "push streaming is not built yet"));
}

}  // namespace

// Empty because no context is ever made: both create functions return null.
struct zarvin_compressor {};
struct zarvin_decompressor {};

// The options are never read, so invalid ones get this same refusal and not a message about the
// bad field.
extern "C" zarvin_compressor* zarvin_compressor_create(const zarvin_options*, zarvin_error* error) {
  not_yet(error);
  return nullptr;
}
// Nothing to release, as create only hands out null; a caller's cleanup path can still call it.
extern "C" void zarvin_compressor_free(zarvin_compressor*) {}
extern "C" zarvin_code zarvin_compressor_push(zarvin_compressor*, const void*, size_t, size_t* taken,
                                              zarvin_error* error) {
  // Set before the refusal, so a caller that advances its input by this count does not use an
  // uninitialized value. A null pointer is allowed.
  if (taken != nullptr) *taken = 0;
  return not_yet(error);
}
extern "C" zarvin_code zarvin_compressor_pull(zarvin_compressor*, void*, size_t, size_t* written, zarvin_error* error) {
  // Zero tells the caller that its buffer holds no output, and the buffer is left untouched.
  if (written != nullptr) *written = 0;
  return not_yet(error);
}
// Has no error to report through, so it answers 0, and a loop that drains while bytes are pending
// ends at once.
extern "C" size_t zarvin_compressor_pending(const zarvin_compressor*) { return 0; }
extern "C" zarvin_code zarvin_compressor_flush(zarvin_compressor*, zarvin_error* error) { return not_yet(error); }
extern "C" zarvin_code zarvin_compressor_end(zarvin_compressor*, zarvin_error* error) { return not_yet(error); }

extern "C" zarvin_decompressor* zarvin_decompressor_create(const zarvin_options*, zarvin_error* error) {
  not_yet(error);
  return nullptr;
}
extern "C" void zarvin_decompressor_free(zarvin_decompressor*) {}
extern "C" zarvin_code zarvin_decompressor_push(zarvin_decompressor*, const void*, size_t, size_t* taken,
                                                zarvin_error* error) {
  if (taken != nullptr) *taken = 0;
  return not_yet(error);
}
extern "C" zarvin_code zarvin_decompressor_pull(zarvin_decompressor*, void*, size_t, size_t* written,
                                                zarvin_error* error) {
  if (written != nullptr) *written = 0;
  return not_yet(error);
}
extern "C" size_t zarvin_decompressor_pending(const zarvin_decompressor*) { return 0; }
// Never turns to 1, so a loop waiting for the stream's end must also stop on the error from push
// or pull.
extern "C" int zarvin_decompressor_at_stream_end(const zarvin_decompressor*) { return 0; }
extern "C" zarvin_code zarvin_decompressor_end(zarvin_decompressor*, zarvin_error* error) { return not_yet(error); }
