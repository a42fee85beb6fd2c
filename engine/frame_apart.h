// One whole frame decoded apart from its stream into a caller's buffer, for readers that
// split a stream among workers: checked at the place a StreamChecker expects, and its
// chunk written only once its checksum matched.
#pragma once

#include <cstdint>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"

namespace zarvin {

// Decodes `frame` (exactly one whole frame) after checking it and its place against
// `checker`, into a buffer of the library's own (no zero fill, huge pages where the
// system gives them), and copies its chunk to the front of `out` once the chunk's CRC-32
// matched; then advances `checker`. Refuses as decode_frame does, and with kTooLarge ("a
// chunk of N bytes exceeds the destination of M bytes") when the checked chunk is longer
// than `out`; on any refusal nothing of `out` is written and `checker` is as it was.
// Result: the chunk's length. Segments decode on `pool` (null: the calling thread).
[[nodiscard]] Result<std::size_t> decode_frame_apart(std::span<const std::uint8_t> frame, StreamChecker& checker,
                                                     std::span<std::uint8_t> out, ThreadPool* pool = nullptr);

}  // namespace zarvin
