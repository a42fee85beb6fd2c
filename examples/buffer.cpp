// Compresses a buffer into a ".zrv" stream and restores it, in C++.
#include <cstdio>
#include <vector>

#include <zarvin/zarvin.hpp>

int main() {
  std::vector<std::uint8_t> data(1 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * i >> 11);

  zarvin::Result<std::vector<std::uint8_t>> packed = zarvin::compress(data, {.level = 6});
  if (!packed) {
    std::fprintf(stderr, "zarvin: %s\n", packed.error().message().c_str());
    return 1;
  }
  // At most data.size() bytes come back: a stream that holds more is refused.
  zarvin::Result<std::vector<std::uint8_t>> restored = zarvin::decompress(*packed, data.size());
  if (!restored) {
    std::fprintf(stderr, "zarvin: %s\n", restored.error().message().c_str());
    return 1;
  }
  std::printf("%zu bytes -> %zu bytes -> %s\n", data.size(), packed->size(), *restored == data ? "the same" : "DIFFERENT");
  return *restored == data ? 0 : 1;
}
