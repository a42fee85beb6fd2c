// The push contexts driven piece by piece, for the library's tests.
#pragma once

#include <string>

#include "tests/api/api_fixtures.h"

namespace zarvin::api_test {

struct Pushed {
  Bytes out;
  zarvin_code code = ZARVIN_OK;
  std::string reason;
};

// Pushes `input` into a new compressor in pieces of `piece` bytes, pulling in pieces of at
// most `pull` bytes after every push, then ends the stream.
inline Pushed push_compress(const Bytes& input, std::size_t piece, std::size_t pull,
                            const zarvin_options* options = nullptr) {
  Pushed r;
  zarvin_error error;
  zarvin_compressor* c = zarvin_compressor_create(options, &error);
  if (c == nullptr) return {{}, error.code, error.message};
  Bytes room(pull);
  const auto drain = [&] {
    for (std::size_t got = 1; got > 0;) {
      if (zarvin_compressor_pull(c, room.data(), room.size(), &got, &error) != ZARVIN_OK) return false;
      r.out.insert(r.out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return true;
  };
  bool ok = true;
  for (std::size_t at = 0; ok && at < input.size();) {
    const std::size_t n = std::min(piece, input.size() - at);
    std::size_t taken = 0;
    ok = zarvin_compressor_push(c, input.data() + at, n, &taken, &error) == ZARVIN_OK && drain();
    at += taken;
  }
  ok = ok && zarvin_compressor_end(c, &error) == ZARVIN_OK && drain();
  if (!ok) {
    r.code = error.code;
    r.reason = error.message;
  }
  zarvin_compressor_free(c);
  return r;
}

// Pushes `stream` into a new decompressor in pieces of `piece` bytes, pulling in pieces of
// at most `pull` bytes after every push, then ends the input. `out` holds what was pulled,
// up to and including the output given before a refusal.
inline Pushed push_decompress(const Bytes& stream, std::size_t piece, std::size_t pull,
                              const zarvin_options* options = nullptr) {
  Pushed r;
  zarvin_error error;
  zarvin_decompressor* d = zarvin_decompressor_create(options, &error);
  if (d == nullptr) return {{}, error.code, error.message};
  Bytes room(pull);
  const auto drain = [&] {
    for (std::size_t got = 1; got > 0;) {
      if (zarvin_decompressor_pull(d, room.data(), room.size(), &got, &error) != ZARVIN_OK) return false;
      r.out.insert(r.out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return true;
  };
  bool ok = true;
  for (std::size_t at = 0; ok && at < stream.size();) {
    const std::size_t n = std::min(piece, stream.size() - at);
    std::size_t taken = 0;
    ok = zarvin_decompressor_push(d, stream.data() + at, n, &taken, &error) == ZARVIN_OK && drain();
    at += taken;
  }
  ok = ok && zarvin_decompressor_end(d, &error) == ZARVIN_OK && drain();
  if (!ok) {
    r.code = error.code;
    r.reason = error.message;
    drain();  // the output of the frames before the fault
  }
  zarvin_decompressor_free(d);
  return r;
}

}  // namespace zarvin::api_test
