// A caller's zarvin_options, checked, and the engine's options made from it.
#pragma once

#include <zarvin/zarvin.h>

#include "common/status.h"
#include "engine/stream.h"

namespace zarvin::api {

struct CheckedOptions {
  int level = ZARVIN_DEFAULT_LEVEL;
  unsigned threads = ZARVIN_DEFAULT_THREADS;
  std::size_t chunk_length = 0;  // 0: the writer's default
};

// `options` (null: the defaults) when every field is in range, else kInvalidArgument
// naming the field and its range ("level 0 out of range 1..19"). Decoding checks only
// the fields a decoder reads.
[[nodiscard]] Result<CheckedOptions> check_compress_options(const zarvin_options* options);
[[nodiscard]] Result<CheckedOptions> check_decompress_options(const zarvin_options* options);

[[nodiscard]] StreamCompressOptions stream_compress_options(const CheckedOptions& options);
[[nodiscard]] StreamDecompressOptions stream_decompress_options(const CheckedOptions& options);

}  // namespace zarvin::api
