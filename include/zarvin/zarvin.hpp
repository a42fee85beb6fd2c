// The zarvin library for C++: a thin layer over <zarvin/zarvin.h> with spans, vectors, RAII
// contexts and a Result that holds a value or the Error that explains why there is none.
// Every function here calls the C function of the same name; their contracts are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <zarvin/zarvin.h>

namespace zarvin {

// A failure: its code and its reason. A default Error is no failure (ZARVIN_OK).
class Error {
 public:
  Error() = default;
  explicit Error(const zarvin_error& error) : code_(error.code), message_(error.message) {}
  Error(zarvin_code code, std::string message) : code_(code), message_(std::move(message)) {}

  [[nodiscard]] bool ok() const noexcept { return code_ == ZARVIN_OK; }
  [[nodiscard]] zarvin_code code() const noexcept { return code_; }
  [[nodiscard]] const std::string& message() const noexcept { return message_; }

 private:
  zarvin_code code_ = ZARVIN_OK;
  std::string message_;
};

// A value, or the Error that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  [[nodiscard]] bool ok() const noexcept { return std::holds_alternative<T>(v_); }
  explicit operator bool() const noexcept { return ok(); }
  // REQUIRES: ok().
  [[nodiscard]] T& value() & { return std::get<T>(v_); }
  [[nodiscard]] const T& value() const& { return std::get<T>(v_); }
  [[nodiscard]] T&& value() && { return std::get<T>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // The failure, or an ok Error.
  [[nodiscard]] Error error() const { return ok() ? Error() : std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or the Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}
  [[nodiscard]] bool ok() const noexcept { return error_.ok(); }
  explicit operator bool() const noexcept { return ok(); }
  [[nodiscard]] const Error& error() const noexcept { return error_; }

 private:
  Error error_;
};

// zarvin_options with named fields; the library checks them (nothing is clamped).
struct Options {
  int level = ZARVIN_DEFAULT_LEVEL;
  unsigned threads = ZARVIN_DEFAULT_THREADS;  // ZARVIN_THREADS_ALL: every processor
  std::uint32_t chunk_length = 0;             // input bytes per frame; 0: zarvin_level_chunk_length(level)

  [[nodiscard]] zarvin_options c_options() const noexcept {
    zarvin_options options;
    zarvin_options_init(&options);
    options.level = level;
    options.threads = threads;
    options.chunk_length = chunk_length;
    return options;
  }
};

[[nodiscard]] inline const char* version() noexcept { return zarvin_version_string(); }

namespace detail {

inline Result<void> done(zarvin_code code, const zarvin_error& error) {
  if (code == ZARVIN_OK) return {};
  return Error(error);
}

template <typename T>
Result<T> done(zarvin_code code, const zarvin_error& error, T value) {
  if (code == ZARVIN_OK) return value;
  return Error(error);
}

struct CompressorFree {
  void operator()(zarvin_compressor* c) const noexcept { zarvin_compressor_free(c); }
};
struct DecompressorFree {
  void operator()(zarvin_decompressor* d) const noexcept { zarvin_decompressor_free(d); }
};

// Pulls onto the end of `out` while `pending` says output is ready (after end it waits
// for the frames in flight, so the rest of the stream comes); a fault the context holds
// is returned by the last pull, of nothing.
template <typename Pending, typename Pull>
Result<void> pull_all(std::vector<std::uint8_t>& out, Pending pending, Pull pull) {
  for (;;) {
    const std::size_t ready = pending();
    const std::size_t start = out.size();
    out.resize(start + ready);
    zarvin_error error;
    std::size_t written = 0;
    const zarvin_code code = pull(out.data() + start, ready, &written, &error);
    out.resize(start + written);
    if (code != ZARVIN_OK) return Error(error);
    if (ready == 0 || written == 0) return {};
  }
}

// write() and finish() of a push context (Compressor, Decompressor), over its push(), end()
// and take_output().
template <typename Context>
class PushLoop {
 public:
  // Pushes all of `in`, appending the output that becomes ready to `out` (a decompressor's
  // only once checked). On a refused push, `out` still gets the output that came before
  // the fault (a decompressor's frames before the faulty one), then the refusal returns.
  Result<void> write(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    Context& self = static_cast<Context&>(*this);
    while (true) {
      Result<std::size_t> taken = self.push(in);
      if (!taken) {
        (void)self.take_output(out);  // ends with the same refusal
        return taken.error();
      }
      in = in.subspan(*taken);
      if (Result<void> r = self.take_output(out); !r) return r;
      if (in.empty()) return {};
    }
  }
  // Ends the stream (or the input), appending the rest of the output to `out`.
  Result<void> finish(std::vector<std::uint8_t>& out) {
    Context& self = static_cast<Context&>(*this);
    if (Result<void> r = self.end(); !r) return r;
    return self.take_output(out);
  }
};

}  // namespace detail

// ---- Buffers ----

[[nodiscard]] inline std::size_t compress_bound(std::size_t size) noexcept { return zarvin_compress_bound(size); }

// Compresses `in` into `out`; the result is the stream's length.
inline Result<std::size_t> compress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                    const Options& options = {}) {
  const zarvin_options o = options.c_options();
  zarvin_error error;
  std::size_t size = 0;
  const zarvin_code code = zarvin_compress(in.data(), in.size(), out.data(), out.size(), &size, &o, &error);
  return detail::done(code, error, size);
}

// Compresses `in` into a new vector holding the stream.
inline Result<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> in, const Options& options = {}) {
  const std::size_t bound = compress_bound(in.size());
  if (bound == 0) return Error(ZARVIN_ERROR_TOO_LARGE, "input too large");
  std::vector<std::uint8_t> out(bound);
  Result<std::size_t> size = compress(in, out, options);
  if (!size) return size.error();
  out.resize(*size);
  return out;
}

// Decodes the stream `in` into `out` (its size is the output cap); the result is the
// restored length.
inline Result<std::size_t> decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                      const Options& options = {}) {
  const zarvin_options o = options.c_options();
  zarvin_error error;
  std::size_t size = 0;
  const zarvin_code code = zarvin_decompress(in.data(), in.size(), out.data(), out.size(), &size, &o, &error);
  return detail::done(code, error, size);
}

// The contents' length the stream's frame headers claim.
inline Result<std::uint64_t> content_size(std::span<const std::uint8_t> in) {
  zarvin_error error;
  std::uint64_t size = 0;
  const zarvin_code code = zarvin_content_size(in.data(), in.size(), &size, &error);
  return detail::done(code, error, size);
}

// Decodes the stream `in` into a new vector of at most `cap` bytes (TOO_LARGE beyond).
inline Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> in, std::size_t cap,
                                                    const Options& options = {}) {
  Result<std::uint64_t> size = content_size(in);
  if (!size) return size.error();
  if (*size > cap) {
    return Error(ZARVIN_ERROR_TOO_LARGE, "output exceeds the output cap of " + std::to_string(cap) + " bytes");
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(*size));
  Result<std::size_t> restored = decompress(in, std::span<std::uint8_t>(out), options);
  if (!restored) return restored.error();
  out.resize(*restored);
  return out;
}

// ---- Push streaming ----

// A zarvin_compressor that frees itself.
class Compressor : public detail::PushLoop<Compressor> {
 public:
  [[nodiscard]] static Result<Compressor> create(const Options& options = {}) {
    const zarvin_options o = options.c_options();
    zarvin_error error;
    zarvin_compressor* c = zarvin_compressor_create(&o, &error);
    if (c == nullptr) return Error(error);
    return Compressor(c);
  }

  // The input taken (all of it unless output waits to be pulled).
  Result<std::size_t> push(std::span<const std::uint8_t> in) {
    zarvin_error error;
    std::size_t taken = 0;
    const zarvin_code code = zarvin_compressor_push(c_.get(), in.data(), in.size(), &taken, &error);
    return detail::done(code, error, taken);
  }
  // The output copied into `out`.
  Result<std::size_t> pull(std::span<std::uint8_t> out) {
    zarvin_error error;
    std::size_t written = 0;
    const zarvin_code code = zarvin_compressor_pull(c_.get(), out.data(), out.size(), &written, &error);
    return detail::done(code, error, written);
  }
  [[nodiscard]] std::size_t pending() const noexcept { return zarvin_compressor_pending(c_.get()); }
  Result<void> flush() {
    zarvin_error error;
    return detail::done(zarvin_compressor_flush(c_.get(), &error), error);
  }
  Result<void> end() {
    zarvin_error error;
    return detail::done(zarvin_compressor_end(c_.get(), &error), error);
  }
  // Drops the stream in progress and its failure; threads and buffers stay.
  void reset() noexcept { (void)zarvin_compressor_reset(c_.get(), nullptr); }

  [[nodiscard]] zarvin_compressor* get() const noexcept { return c_.get(); }

 private:
  friend class detail::PushLoop<Compressor>;
  explicit Compressor(zarvin_compressor* c) noexcept : c_(c) {}
  Result<void> take_output(std::vector<std::uint8_t>& out) {
    zarvin_compressor* c = c_.get();
    return detail::pull_all(
        out, [c] { return zarvin_compressor_pending(c); },
        [c](std::uint8_t* dst, std::size_t n, std::size_t* w, zarvin_error* e) {
          return zarvin_compressor_pull(c, dst, n, w, e);
        });
  }
  std::unique_ptr<zarvin_compressor, detail::CompressorFree> c_;
};

// A zarvin_decompressor that frees itself.
class Decompressor : public detail::PushLoop<Decompressor> {
 public:
  [[nodiscard]] static Result<Decompressor> create(const Options& options = {}) {
    const zarvin_options o = options.c_options();
    zarvin_error error;
    zarvin_decompressor* d = zarvin_decompressor_create(&o, &error);
    if (d == nullptr) return Error(error);
    return Decompressor(d);
  }

  Result<std::size_t> push(std::span<const std::uint8_t> in) {
    zarvin_error error;
    std::size_t taken = 0;
    const zarvin_code code = zarvin_decompressor_push(d_.get(), in.data(), in.size(), &taken, &error);
    return detail::done(code, error, taken);
  }
  Result<std::size_t> pull(std::span<std::uint8_t> out) {
    zarvin_error error;
    std::size_t written = 0;
    const zarvin_code code = zarvin_decompressor_pull(d_.get(), out.data(), out.size(), &written, &error);
    return detail::done(code, error, written);
  }
  [[nodiscard]] std::size_t pending() const noexcept { return zarvin_decompressor_pending(d_.get()); }
  [[nodiscard]] bool at_stream_end() const noexcept { return zarvin_decompressor_at_stream_end(d_.get()) != 0; }
  Result<void> end() {
    zarvin_error error;
    return detail::done(zarvin_decompressor_end(d_.get(), &error), error);
  }
  // Drops the stream in progress and its refusal; threads and buffers stay.
  void reset() noexcept { (void)zarvin_decompressor_reset(d_.get(), nullptr); }

  [[nodiscard]] zarvin_decompressor* get() const noexcept { return d_.get(); }

 private:
  friend class detail::PushLoop<Decompressor>;
  explicit Decompressor(zarvin_decompressor* d) noexcept : d_(d) {}
  Result<void> take_output(std::vector<std::uint8_t>& out) {
    zarvin_decompressor* d = d_.get();
    return detail::pull_all(
        out, [d] { return zarvin_decompressor_pending(d); },
        [d](std::uint8_t* dst, std::size_t n, std::size_t* w, zarvin_error* e) {
          return zarvin_decompressor_pull(d, dst, n, w, e);
        });
  }
  std::unique_ptr<zarvin_decompressor, detail::DecompressorFree> d_;
};

}  // namespace zarvin
