// Writes the numeric benchmark inputs as files, for bench/compare-tools and other tools.
// Usage: numeric_data DIR [MIB]   (MIB: the size of each file, default 64)
//   DIR/int32-series.bin  DIR/float-series.bin  DIR/pcm16-stereo.bin  DIR/fixed-records.bin
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/numeric_data.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: numeric_data DIR [MIB]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long mib = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 64;
  // Text without a leading number parses as 0 and is refused here. The test must precede the cast
  // below, which would turn a negative size into a huge one; 64 becomes 67108864 bytes.
  if (mib <= 0 || mib > 4096) {
    std::fprintf(stderr, "numeric_data: MIB must be 1..4096\n");
    return 2;
  }
  const std::size_t bytes = static_cast<std::size_t>(mib) << 20;
  using Maker = zarvin::bench::NumericBytes (*)(std::size_t);
  const std::pair<const char*, Maker> files[] = {
      {"int32-series.bin", zarvin::bench::int32_series},
      {"float-series.bin", zarvin::bench::float_series},
      {"pcm16-stereo.bin", zarvin::bench::pcm16_stereo},
      {"fixed-records.bin", zarvin::bench::fixed_records},
  };
  // Each data set is built whole in memory and released before the next. The first failure ends
  // the program, leaving earlier files in place.
  for (const auto& [name, make] : files) {
    const zarvin::bench::NumericBytes data = make(bytes);
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs even after a short write, so the handle is released, and its result counts
    // because buffered bytes may only fail to reach the disk then.
    if (f == nullptr || std::fclose(f) != 0 || !ok) {
      std::fprintf(stderr, "numeric_data: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
