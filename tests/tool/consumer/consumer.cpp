// Round trip of a buffer through the installed stream engine: prints "ok" and exits 0
// when the stream restores the same bytes and lists the same size.
#include <cstdio>
#include <vector>

#include "engine/stream.h"

int main() {
  std::vector<std::uint8_t> input(3 << 20);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>((i * i) >> 9);

  zarvin::MemorySource source(input);
  zarvin::MemorySink packed;
  if (zarvin::Status s = zarvin::compress_stream(source, packed, {}); !s) {
    std::fprintf(stderr, "compress: %s\n", s.message().c_str());
    return 1;
  }
  zarvin::MemorySource packed_source(packed.bytes());
  zarvin::MemorySink restored;
  if (zarvin::Status s = zarvin::decompress_stream(packed_source, restored, {}); !s) {
    std::fprintf(stderr, "decompress: %s\n", s.message().c_str());
    return 1;
  }
  zarvin::MemorySource list_source(packed.bytes());
  const zarvin::Result<zarvin::StreamInfo> info = zarvin::list_stream(list_source);
  if (restored.bytes() != input || !info || info->original_size != input.size()) {
    std::fprintf(stderr, "round trip differs\n");
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
