// zarvin_decompressor: the C face of the engine's push decompressor
// (engine/push_decompressor.h), which keeps the stream's first fault itself; an exception
// that escapes it leaves the context failed here.
#include <new>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "engine/push_decompressor.h"

// Lets C callers decode a stream by pushing compressed bytes and pulling out content, both through
// the PushDecompressor held inside. Push, pull and end go through on_context, which refuses a
// context marked broken. A fault the engine returns as a Status is passed on without being stored
// here, so two states decide what a caller gets: the engine's own, and the broken field set by an
// escaped exception. Reset renews both.
struct zarvin_decompressor {
  explicit zarvin_decompressor(const zarvin::StreamDecompressOptions& options) : engine(options) {}

  zarvin::PushDecompressor engine;
  zarvin::Status broken;  // out of memory in the middle of a step: nothing more is trusted
};

namespace zarvin::api {
namespace {

template <typename Step>
zarvin_code on_context(zarvin_decompressor* d, zarvin_error* error, Step&& step) noexcept {
  if (d == nullptr) return report(error, null_argument("decompressor"));
  // True once broken holds a failure, since a Status tests true while it is ok. The steps then
  // leave the engine alone until a reset.
  if (!d->broken) return report(error, d->broken);
  return guarded(error, [&]() -> Status {
    try {
      // A returned fault is not copied into broken. The next call reaches the engine again, and it
      // is the engine that must repeat the fault.
      return step(d->engine);
    } catch (...) {
      // Stored whatever the exception was. guarded classes the rethrown one for this call alone,
      // so an exception it reports as "internal error" shows up as "out of memory" from the next
      // call on.
      d->broken = Status(StatusCode::kOutOfMemory, "out of memory");
      throw;
    }
  });
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" zarvin_decompressor* zarvin_decompressor_create(const zarvin_options* options, zarvin_error* error) {
  zarvin_decompressor* made = nullptr;
  guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_decompress_options(options);
    if (!checked) return checked.status();
    // The last step that can fail, so made is either null or a fully built context that the caller
    // must free.
    made = new zarvin_decompressor(zarvin::api::stream_decompress_options(*checked));
    return {};
  });
  return made;
}

extern "C" void zarvin_decompressor_free(zarvin_decompressor* decompressor) { delete decompressor; }

extern "C" zarvin_code zarvin_decompressor_push(zarvin_decompressor* decompressor, const void* src, size_t src_size,
                                                size_t* taken, zarvin_error* error) {
  if (taken == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("taken"));
  *taken = 0;
  // A null src with size 0 passes as an empty push.
  if (src == nullptr && src_size > 0) return zarvin::api::report(error, zarvin::api::null_argument("src"));
  return zarvin::api::on_context(decompressor, error, [&](zarvin::PushDecompressor& d) {
    return d.push({static_cast<const std::uint8_t*>(src), src_size}, *taken);
  });
}

extern "C" zarvin_code zarvin_decompressor_pull(zarvin_decompressor* decompressor, void* dst, size_t dst_capacity,
                                                size_t* written, zarvin_error* error) {
  if (written == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("written"));
  *written = 0;
  if (dst == nullptr && dst_capacity > 0) return zarvin::api::report(error, zarvin::api::null_argument("dst"));
  return zarvin::api::on_context(decompressor, error, [&](zarvin::PushDecompressor& d) {
    return d.pull({static_cast<std::uint8_t*>(dst), dst_capacity}, *written);
  });
}

extern "C" size_t zarvin_decompressor_pending(const zarvin_decompressor* decompressor) {
  // Only an escaped exception forces 0 here. After an ordinary stream fault the engine is still
  // asked, and its count is returned.
  if (decompressor == nullptr || !decompressor->broken) return 0;
  // Frames finished on the pool count as ready: moving them is no change a caller sees.
  zarvin_decompressor& d = const_cast<zarvin_decompressor&>(*decompressor);
  try {
    return d.engine.pending();
  } catch (const std::bad_alloc&) {
    // Kept for the next push, pull or end to return, as this call can only answer with a count.
    d.broken = zarvin::Status(zarvin::StatusCode::kOutOfMemory, "out of memory");
    return 0;
  }
}

extern "C" int zarvin_decompressor_at_stream_end(const zarvin_decompressor* decompressor) {
  // The && chain binds tighter than ?:, so 1 needs a context, no escaped exception and an engine
  // at its stream end. A null or broken context gives 0.
  return decompressor != nullptr && decompressor->broken && decompressor->engine.at_stream_end() ? 1 : 0;
}

extern "C" zarvin_code zarvin_decompressor_reset(zarvin_decompressor* decompressor, zarvin_error* error) {
  if (decompressor == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("decompressor"));
  // Called directly because on_context would refuse a broken context. broken is cleared only after
  // the engine has been reset.
  decompressor->engine.reset();
  decompressor->broken = {};
  return zarvin::api::report(error, {});
}

extern "C" zarvin_code zarvin_decompressor_end(zarvin_decompressor* decompressor, zarvin_error* error) {
  return zarvin::api::on_context(decompressor, error, [](zarvin::PushDecompressor& d) { return d.end(); });
}
