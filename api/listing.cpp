// The listing calls: a stream's frames and segments as their headers and tables describe
// them, handed to the caller's callback one frame at a time.
#include <vector>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "engine/codec/segment_recipe.h"
#include "engine/fd_io.h"
#include "engine/stream.h"

namespace zarvin::api {
namespace {

// Shared body of both entry points, which differ only in the ByteSource they build.
Status list(ByteSource& in, zarvin_list_callback visit, void* user) {
  // Checked before list_stream runs, so a null callback is refused before any frame is visited.
  if (visit == nullptr) return null_argument("visit");
  std::vector<zarvin_segment_info> segments;  // reused from frame to frame
  return list_stream(in, [&](const FrameInfo& frame) -> Status {
    // Drops the previous frame's rows but keeps the capacity. Without it, a second frame would be
    // listed with the first one's segments in front of its own.
    segments.clear();
    for (const SegmentInfo& s : frame.segments) {
      segments.push_back({s.offset, s.original_length, s.stored_length, codec::transform_name(s.recipe.transform),
                          s.recipe.stride, codec::coder_name(s.recipe.coder), segment_kind_name(s.kind)});
    }
    zarvin_frame_listing listing{};
    listing.number = frame.number;
    listing.header.frame_size = frame.stored_size;
    listing.header.content_size = frame.original_size;
    listing.header.last = frame.last ? 1 : 0;
    listing.header.version = frame.version;
    listing.header.position = {frame.position.index, frame.position.offset, frame.position.crc_before};
    listing.segment_count = segments.size();
    // Borrowed from the reused vector: the rows hold only during the callback, since the next
    // frame overwrites them. A caller that needs them later must copy them.
    listing.segments = segments.data();
    // Zero goes on to the next frame; any other value becomes an error status handed back to
    // list_stream.
    if (visit(&listing, user) != 0) return {StatusCode::kInvalidArgument, "listing stopped by the caller"};
    return {};
  });
}

}  // namespace
}  // namespace zarvin::api

extern "C" zarvin_code zarvin_list(const void* src, size_t src_size, zarvin_list_callback visit, void* user,
                                   zarvin_error* error) {
  return zarvin::api::guarded(error, [&]() -> zarvin::Status {
    // A null src with size 0 passes as empty input; null with size 5 is refused.
    if (src == nullptr && src_size > 0) return zarvin::api::null_argument("src");
    zarvin::MemorySource in({static_cast<const std::uint8_t*>(src), src_size});
    return zarvin::api::list(in, visit, user);
  });
}

extern "C" zarvin_code zarvin_list_fd(int in_fd, zarvin_list_callback visit, void* user, zarvin_error* error) {
  return zarvin::api::guarded(error, [&]() -> zarvin::Status {
    zarvin::FileDescriptorSource in(in_fd);
    return zarvin::api::list(in, visit, user);
  });
}
