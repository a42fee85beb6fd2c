// The allocator settings for streams and for many small files.
#include "tool/heap_settings.h"

#include <malloc.h>

namespace zarvin::tool {
namespace {

// The engine's segment buffers (about 1 MiB) come and go on every worker thread. glibc
// raises its mmap threshold after the first such buffer is freed and from then on keeps
// them in per-thread arenas, whose freed pages it rarely returns: the resident size then
// creeps with the stream's length. A fixed threshold maps every large buffer afresh and
// gives it back on release.
constexpr int kStreamMmapThreshold = 256 * 1024;
constexpr int kStreamTrimThreshold = 128 * 1024;  // glibc's default

// Small files: the largest threshold glibc takes on 64-bit systems, above every buffer
// one file needs, and a heap top kept rather than trimmed after each file.
constexpr int kSmallFilesMmapThreshold = 32 * 1024 * 1024;
constexpr int kSmallFilesTrimThreshold = 64 * 1024 * 1024;

}  // namespace

void use_stream_heap() noexcept {
  mallopt(M_MMAP_THRESHOLD, kStreamMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kStreamTrimThreshold);
}

SmallFilesHeap::SmallFilesHeap() noexcept {
  mallopt(M_MMAP_THRESHOLD, kSmallFilesMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kSmallFilesTrimThreshold);
}

SmallFilesHeap::~SmallFilesHeap() {
  use_stream_heap();
  malloc_trim(0);
}

}  // namespace zarvin::tool
