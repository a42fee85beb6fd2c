// zarvin_compressor: the C face of the engine's push compressor (engine/push_compressor.h),
// which writes compress_stream's bytes. A failure sticks here: every later call but free
// returns it.
#include <new>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "engine/push_compressor.h"

// Gives C callers a compressor that they feed with push and drain with pull, both steps on the
// PushCompressor held inside. Push, pull, flush and end run through on_context, which turns away a
// failed context and records the first failure, whether a returned Status or an exception. Pending
// stands outside that path but reads and writes the same field. Null arguments are refused without
// being recorded, so they leave the context usable. Reset is the one call that clears a failure.
struct zarvin_compressor {
  explicit zarvin_compressor(const zarvin::StreamCompressOptions& options) : engine(options) {}

  zarvin::PushCompressor engine;
  // Ok until something fails. A Status tests true while it is ok, so !failure means that the
  // context has failed.
  zarvin::Status failure;
};

namespace zarvin::api {
namespace {

// Runs `step` on a context that has not failed, and keeps its failure.
template <typename Step>
zarvin_code on_context(zarvin_compressor* c, zarvin_error* error, Step&& step) noexcept {
  if (c == nullptr) return report(error, null_argument("compressor"));
  if (!c->failure) return report(error, c->failure);
  return guarded(error, [&]() -> Status {
    Status s;
    try {
      s = step(c->engine);
    } catch (...) {
      // The exception may have left the engine halfway through a step, so the context is closed
      // whatever was thrown. The rethrow lets guarded pick this call's report: a std::system_error
      // gives "cannot start threads" now, and later calls return the "out of memory" stored here.
      c->failure = Status(StatusCode::kOutOfMemory, "out of memory");
      throw;
    }
    if (!s) c->failure = s;
    return s;
  });
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" zarvin_compressor* zarvin_compressor_create(const zarvin_options* options, zarvin_error* error) {
  // Stays null unless the allocation below succeeds. Refused options return early and a throw ends
  // in guarded, so a null result has its reason in error, if the caller passed one.
  zarvin_compressor* made = nullptr;
  guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_compress_options(options);
    if (!checked) return checked.status();
    made = new zarvin_compressor(zarvin::api::stream_compress_options(*checked));
    return {};
  });
  return made;
}

extern "C" void zarvin_compressor_free(zarvin_compressor* compressor) { delete compressor; }

extern "C" zarvin_code zarvin_compressor_push(zarvin_compressor* compressor, const void* src, size_t src_size,
                                              size_t* taken, zarvin_error* error) {
  // Must come before the write through taken. With *taken zeroed early, a call refused later, for
  // a failed context say, leaves 0 there.
  if (taken == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("taken"));
  *taken = 0;
  if (src == nullptr && src_size > 0) return zarvin::api::report(error, zarvin::api::null_argument("src"));
  return zarvin::api::on_context(compressor, error, [&](zarvin::PushCompressor& c) {
    return c.push({static_cast<const std::uint8_t*>(src), src_size}, *taken);
  });
}

extern "C" zarvin_code zarvin_compressor_pull(zarvin_compressor* compressor, void* dst, size_t dst_capacity,
                                              size_t* written, zarvin_error* error) {
  if (written == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("written"));
  *written = 0;
  if (dst == nullptr && dst_capacity > 0) return zarvin::api::report(error, zarvin::api::null_argument("dst"));
  return zarvin::api::on_context(compressor, error, [&](zarvin::PushCompressor& c) {
    return c.pull({static_cast<std::uint8_t*>(dst), dst_capacity}, *written);
  });
}

extern "C" size_t zarvin_compressor_pending(const zarvin_compressor* compressor) {
  if (compressor == nullptr || !compressor->failure) return 0;
  // Frames finished on the pool count as ready: moving them is no change a caller sees.
  zarvin_compressor& c = const_cast<zarvin_compressor&>(*compressor);
  try {
    zarvin::Result<std::size_t> pending = c.engine.pending();
    if (pending) return *pending;
    // There is no error argument to report through, so the failure is kept for the next push,
    // pull, flush or end to return, and the caller gets 0.
    c.failure = pending.status();
  } catch (const std::bad_alloc&) {
    c.failure = zarvin::Status(zarvin::StatusCode::kOutOfMemory, "out of memory");
  }
  return 0;
}

extern "C" zarvin_code zarvin_compressor_flush(zarvin_compressor* compressor, zarvin_error* error) {
  return zarvin::api::on_context(compressor, error, [](zarvin::PushCompressor& c) { return c.flush(); });
}

extern "C" zarvin_code zarvin_compressor_reset(zarvin_compressor* compressor, zarvin_error* error) {
  if (compressor == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("compressor"));
  // This bypasses on_context, which would refuse the very contexts that need a reset. The engine
  // goes first, so the failure is forgotten only once the engine has been reset.
  compressor->engine.reset();
  compressor->failure = {};
  return zarvin::api::report(error, {});
}

extern "C" zarvin_code zarvin_compressor_end(zarvin_compressor* compressor, zarvin_error* error) {
  return zarvin::api::on_context(compressor, error, [](zarvin::PushCompressor& c) { return c.end(); });
}
