// The file descriptor calls: a stream between two open descriptors, with bounded memory.
// They block as their contract says whatever the descriptors' flags: the engine's
// descriptor source and sink wait (poll) where a non-blocking one would block.
#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "engine/fd_io.h"
#include "engine/stream.h"

using zarvin::api::guarded;

extern "C" zarvin_code zarvin_compress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_compress_options(options);
    if (!checked) return checked.status();
    zarvin::FileDescriptorSource in(in_fd);
    zarvin::FileDescriptorSink out(out_fd);
    return zarvin::compress_stream(in, out, zarvin::api::stream_compress_options(*checked));
  });
}

extern "C" zarvin_code zarvin_decompress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_decompress_options(options);
    if (!checked) return checked.status();
    zarvin::FileDescriptorSource in(in_fd);
    zarvin::FileDescriptorSink out(out_fd);
    return zarvin::decompress_stream(in, out, zarvin::api::stream_decompress_options(*checked));
  });
}
