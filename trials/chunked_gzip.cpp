// Chunked gzip stream of the post-processing trial.
#include "trials/chunked_gzip.h"

#include <algorithm>

#include "compress/deflate_wrappers.h"

namespace zarvin {

// Cuts the input into chunks and appends each as its own gzip member: 150,000 bytes in chunks of
// 65,536 give two full members and one of 18,928 input bytes. Empty data returns 0.
std::size_t compress_gzip_chunked(std::span<const std::uint8_t> data, std::size_t chunk_size,
                                  std::span<std::uint8_t> out) noexcept {
  std::size_t total = 0;
  for (std::size_t start = 0; start < data.size(); start += chunk_size) {
    const std::size_t n = std::min(chunk_size, data.size() - start);
    total += compress_gzip(data.subspan(start, n), out.subspan(total));
  }
  return total;
}

}  // namespace zarvin
