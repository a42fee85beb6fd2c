// zarvin_options: the defaults, the checks, and the engine's options.
#include "api/internal/options.h"

#include <string>

#include "api/internal/c_bridge.h"
#include "engine/codec/levels.h"
#include "engine/frame_codec.h"

namespace zarvin::api {

// The header's levels are the codec's: the tool and the library share one default.
static_assert(ZARVIN_MIN_LEVEL == codec::kMinLevel && ZARVIN_MAX_LEVEL == codec::kMaxLevel &&
              ZARVIN_DEFAULT_LEVEL == codec::kDefaultLevel && ZARVIN_MIN_FAST_LEVEL == codec::kMinFastLevel);
// A header constant that drifts from the engine's breaks the build here, not a caller at run time.
static_assert(ZARVIN_CHUNK_LENGTH_UNIT == kChunkLengthUnit && ZARVIN_MIN_CHUNK_LENGTH == kMinChunkLength &&
              ZARVIN_MAX_CHUNK_LENGTH == kMaxChunkLength);

namespace {

// The checks that compression and decompression share. Threads have only an upper bound here, so 0
// passes.
Status check_threads_and_reserved(const zarvin_options& options) {
  if (options.threads > ZARVIN_MAX_THREADS) {
    return {StatusCode::kInvalidArgument, "threads " + std::to_string(options.threads) + " above the maximum of " +
                                              std::to_string(ZARVIN_MAX_THREADS)};
  }
  // The bound comes from the array itself, so it follows a change of its length. The first nonzero
  // entry ends the loop: 0, 3, 5 is reported as reserved[1].
  for (std::size_t i = 0; i < sizeof options.reserved / sizeof options.reserved[0]; ++i) {
    if (options.reserved[i] != 0) {
      return {StatusCode::kInvalidArgument, "reserved[" + std::to_string(i) + "] is not 0"};
    }
  }
  return {};
}

}  // namespace

// Null stands for the defaults. Otherwise level, threads, reserved fields and chunk length are
// checked in that order, and only the first failure is reported.
Result<CheckedOptions> check_compress_options(const zarvin_options* options) {
  if (options == nullptr) return CheckedOptions{};
  if (!codec::is_valid_level(options->level)) {
    return Status(StatusCode::kInvalidArgument, "level " + std::to_string(options->level) + " out of range " +
                                                    std::to_string(ZARVIN_MIN_LEVEL) + ".." +
                                                    std::to_string(ZARVIN_MAX_LEVEL) + " (or " +
                                                    std::to_string(ZARVIN_MIN_FAST_LEVEL) + "..-1)");
  }
  if (Status s = check_threads_and_reserved(*options); !s) return s;
  // Built before the last check because the engine's check takes its own options type, which
  // stream_compress_options makes from this copy.
  const CheckedOptions checked{options->level, options->threads, options->chunk_length};
  // The engine's own check, so that the library and the engine refuse the same lengths.
  if (Status s = zarvin::check_compress_options(stream_compress_options(checked)); !s) return s;
  return checked;
}

// Level and chunk_length are not looked at, so a struct with an out-of-range level still passes
// here.
Result<CheckedOptions> check_decompress_options(const zarvin_options* options) {
  if (options == nullptr) return CheckedOptions{};
  if (Status s = check_threads_and_reserved(*options); !s) return s;
  // The caller's level was not checked, so the default takes its place; chunk_length is left to
  // its own default.
  return CheckedOptions{ZARVIN_DEFAULT_LEVEL, options->threads};
}

StreamCompressOptions stream_compress_options(const CheckedOptions& options) {
  StreamCompressOptions engine;
  engine.level = options.level;
  engine.threads = options.threads;
  engine.chunk_length = options.chunk_length;
  return engine;
}

// Only the thread count crosses over; the level in CheckedOptions has no part in decoding.
StreamDecompressOptions stream_decompress_options(const CheckedOptions& options) {
  StreamDecompressOptions engine;
  engine.threads = options.threads;
  return engine;
}

}  // namespace zarvin::api

extern "C" void zarvin_options_init(zarvin_options* options) {
  // Replaces the whole struct, so call it before setting fields, not after. Null is ignored.
  if (options != nullptr) *options = zarvin_options ZARVIN_OPTIONS_INIT;
}

// Applies the compression rules, the stricter set: a bad level fails here though
// check_decompress_options would accept it. Null options pass as the defaults.
extern "C" zarvin_code zarvin_options_check(const zarvin_options* options, zarvin_error* error) {
  return zarvin::api::guarded(error, [&] { return zarvin::api::check_compress_options(options).status(); });
}
