// Which compressed format an input holds, told by its first bytes whatever its name: the
// tool's own ".zrv" streams, gzip and zstd.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/stream.h"

namespace zarvin::tool {

enum class StreamFormat { kZrv, kGzip, kZstd };

// "zrv", "gzip", "zstd": the names --format takes.
[[nodiscard]] const char* format_name(StreamFormat format) noexcept;
// The suffix an output of `format` gets: ".zrv", ".gz", ".zst".
[[nodiscard]] std::string_view format_suffix(StreamFormat format) noexcept;
// The format named by --format's value; nullopt for another name.
[[nodiscard]] std::optional<StreamFormat> parse_format_name(std::string_view name) noexcept;

// Bytes a magic test needs at most.
inline constexpr std::size_t kMagicLength = 4;

// The format whose magic `head` starts with: gzip (1f 8b), zstd (a zstd or skippable
// frame's magic), else ".zrv", whose decoder gives the reason a stream of none of them is
// refused. `head` may be shorter than kMagicLength (a short input).
[[nodiscard]] StreamFormat detect_format(std::span<const std::uint8_t> head) noexcept;

// A source whose first bytes can be looked at before anyone reads them: peek() reads
// ahead, read() gives the peeked bytes first and then the rest of `inner`. Over a source
// that lends, peek() borrows instead of copying and this source lends too.
class PeekableSource final : public ByteSource {
 public:
  explicit PeekableSource(ByteSource& inner) noexcept : inner_(inner) {}
  // Up to `count` bytes from the current position (fewer only when `inner` ends).
  [[nodiscard]] Result<std::span<const std::uint8_t>> peek(std::size_t count);
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override;
  void release(std::span<const std::uint8_t> lent) noexcept override { inner_.release(lent); }

 private:
  // Borrows from `inner` until `lent_` holds `count` bytes or `inner` ends; false when
  // `inner` does not lend.
  bool borrow(std::size_t count);

  ByteSource& inner_;
  std::vector<std::uint8_t> ahead_;
  std::size_t used_ = 0;  // bytes of ahead_ already read
  bool ended_ = false;
  std::span<const std::uint8_t> lent_;  // borrowed from `inner`, not yet taken
  // Borrowed pieces that did not lie end to end, joined (a lent span must outlive its call).
  std::deque<std::vector<std::uint8_t>> joined_;
};

}  // namespace zarvin::tool
