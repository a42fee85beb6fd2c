// list_stream: every frame's header and tables, through the frame reader; payloads are
// skipped.
#include <new>

#include "engine/internal/frame_reader.h"
#include "engine/stream.h"

namespace zarvin {

Status list_stream(ByteSource& in, const FrameVisitor& visit) {
  try {
    FrameReader reader(in);
    FrameInfo info;  // one record, reused: memory does not grow with the stream
    for (;;) {
      Result<std::optional<FrameHeaderInfo>> header = reader.next();
      if (!header) return header.status();
      if (!*header) return {};
      if (Status s = reader.list_frame(info); !s) return s;
      if (Status s = visit(info); !s) return s;
    }
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
}

Result<StreamInfo> list_stream(ByteSource& in) {
  StreamInfo stream;
  Status s = list_stream(in, [&stream](const FrameInfo& frame) -> Status {
    try {
      stream.frames.push_back(frame);
    } catch (const std::bad_alloc&) {
      return {StatusCode::kOutOfMemory, "out of memory"};
    }
    stream.compressed_size += frame.stored_size;
    stream.original_size += frame.original_size;
    return {};
  });
  if (!s) return s;
  return stream;
}

}  // namespace zarvin
