// Compresses a file piece by piece with a push context, then restores it piece by piece
// and compares, in C++:  stream_example INPUT OUTPUT.zrv
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <zarvin/zarvin.hpp>

// Feeds the input to a compressor in 64 KiB pieces, saving what each call yields, then reads the
// packed file back through a decompressor. The original, the packed stream and the restored bytes
// are all held whole in memory for the comparison. Exits with 2 on wrong arguments, 1 on a failure
// or mismatch.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT.zrv\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  zarvin::Result<zarvin::Compressor> compressor = zarvin::Compressor::create({.threads = 2});
  if (!in || !out || !compressor) {
    std::fprintf(stderr, "cannot start\n");
    return 1;
  }
  std::vector<std::uint8_t> piece(64 * 1024), packed, original;
  // A short last read fails the stream but still leaves its count in gcount(): 100000 bytes come
  // as 65536, then 34464, then 0, which ends the loop.
  while (in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    const std::span<const std::uint8_t> got(piece.data(), static_cast<std::size_t>(in.gcount()));
    original.insert(original.end(), got.begin(), got.end());
    // write() appends, so without this the earlier pieces' output would be written to the file
    // again.
    packed.clear();
    if (zarvin::Result<void> r = compressor->write(got, packed); !r) {
      std::fprintf(stderr, "zarvin: %s\n", r.error().message().c_str());
      return 1;
    }
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  }
  packed.clear();
  if (zarvin::Result<void> r = compressor->finish(packed); !r) {
    std::fprintf(stderr, "zarvin: %s\n", r.error().message().c_str());
    return 1;
  }
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  // Flushes the buffered tail to disk before the same path is opened for reading.
  out.close();

  // Back, 4 KiB at a time: each frame's bytes come out once its checksum matched.
  std::ifstream stream(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  zarvin::Result<zarvin::Decompressor> decompressor = zarvin::Decompressor::create();
  std::vector<std::uint8_t> restored;
  for (std::size_t at = 0; decompressor && at < bytes.size(); at += 4096) {
    const std::span<const std::uint8_t> all(bytes);
    // The last piece is cut to what is left: 10000 bytes go in as 4096, 4096 and 1808. `restored`
    // is not cleared, so it gathers the whole output.
    if (zarvin::Result<void> r = decompressor->write(all.subspan(at, std::min<std::size_t>(4096, bytes.size() - at)), restored);
        !r) {
      std::fprintf(stderr, "zarvin: %s\n", r.error().message().c_str());
      return 1;
    }
  }
  if (zarvin::Result<void> r = decompressor->finish(restored); !r) {
    std::fprintf(stderr, "zarvin: %s\n", r.error().message().c_str());
    return 1;
  }
  std::printf("%zu bytes -> %zu bytes -> %s\n", original.size(), bytes.size(), restored == original ? "the same" : "DIFFERENT");
  return restored == original ? 0 : 1;
}
