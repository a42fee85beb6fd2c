// zarvin._native: the C interface <zarvin/zarvin.h> for Python. Buffer calls, the push
// contexts and the frame calls, each releasing the GIL while the library works. Failures
// become the zarvin._errors classes (through zarvin._errors._from_library), invalid
// arguments ValueError or TypeError.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <zarvin/zarvin.h>

namespace py = pybind11;

namespace {

// A read-only view of any object with the buffer protocol (bytes, bytearray, memoryview,
// numpy arrays), C-contiguous, held for the object's lifetime so that the GIL may be
// released while the library reads it.
class InputBuffer {
 public:
  explicit InputBuffer(const py::handle& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw py::type_error(std::string("a C-contiguous bytes-like object is required, not '") +
                           Py_TYPE(object.ptr())->tp_name + "'");
    }
  }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer() { PyBuffer_Release(&view_); }

  [[nodiscard]] const std::uint8_t* data() const noexcept { return static_cast<const std::uint8_t*>(view_.buf); }
  [[nodiscard]] std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// Raises the Python exception for the library's refusal.
[[noreturn]] void raise_error(const zarvin_error& error) {
  py::object errors = py::module_::import("zarvin._errors");
  py::object exception = errors.attr("_from_library")(zarvin_code_name(error.code), std::string(error.message));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

void check(zarvin_code code, const zarvin_error& error) {
  if (code != ZARVIN_OK) raise_error(error);
}

// A new bytes object of `size` bytes to fill, and its shrinking to what was written.
py::bytes new_bytes(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<Py_ssize_t>::max())) throw std::bad_alloc();
  PyObject* object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(object);
}

char* bytes_data(py::bytes& bytes) { return PyBytes_AS_STRING(bytes.ptr()); }

void shrink_bytes(py::bytes& bytes, std::size_t size) {
  if (static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())) == size) return;
  PyObject* object = bytes.release().ptr();
  if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
  bytes = py::reinterpret_steal<py::bytes>(object);
}

py::bytes to_bytes(const std::vector<std::uint8_t>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An int argument that may be None; bools are refused as the mistakes they usually are.
std::optional<long long> optional_int(const py::object& value, const char* name) {
  if (value.is_none()) return std::nullopt;
  if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an int or None");
  }
  return value.cast<long long>();
}

// The library's options from Python's level, threads and chunk length (None: the library's
// defaults). Out-of-range values are refused by the library itself, with its reason, as
// ValueError.
zarvin_options make_options(const py::object& level, const py::object& threads,
                            const py::object& chunk_length = py::none()) {
  zarvin_options options;
  zarvin_options_init(&options);
  if (std::optional<long long> value = optional_int(level, "level")) {
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
      throw py::value_error("level out of range");
    }
    options.level = static_cast<int>(*value);
  }
  if (std::optional<long long> value = optional_int(threads, "threads")) {
    if (*value < 0 || *value > std::numeric_limits<unsigned>::max()) throw py::value_error("threads out of range");
    options.threads = static_cast<unsigned>(*value);
  }
  if (std::optional<long long> value = optional_int(chunk_length, "chunk_length")) {
    if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
      throw py::value_error("chunk_length out of range");
    }
    options.chunk_length = static_cast<std::uint32_t>(*value);
  }
  zarvin_error error{};
  check(zarvin_options_check(&options, &error), error);
  return options;
}

py::bytes compress(const py::object& data, const py::object& level, const py::object& threads,
                   const py::object& chunk_length) {
  const zarvin_options options = make_options(level, threads, chunk_length);
  InputBuffer in(data);
  const std::size_t bound = zarvin_compress_bound(in.size());
  if (bound == 0) throw std::bad_alloc();
  py::bytes out = new_bytes(bound);
  char* dst = bytes_data(out);
  std::size_t written = 0;
  zarvin_error error{};
  zarvin_code code;
  {
    py::gil_scoped_release unlocked;
    code = zarvin_compress(in.data(), in.size(), dst, bound, &written, &options, &error);
  }
  check(code, error);
  shrink_bytes(out, written);
  return out;
}

py::bytes decompress(const py::object& data, const py::object& max_output, const py::object& threads) {
  const zarvin_options options = make_options(py::none(), threads);
  std::optional<long long> cap = optional_int(max_output, "max_output");
  if (cap && *cap < 0) throw py::value_error("max_output must not be negative");
  InputBuffer in(data);
  std::uint64_t content = 0;
  zarvin_error error{};
  zarvin_code code;
  {
    py::gil_scoped_release unlocked;
    code = zarvin_content_size(in.data(), in.size(), &content, &error);
  }
  check(code, error);
  // The headers' claim sizes the output, within the cap; the decoder refuses a stream
  // whose frames give more than the room it has.
  std::uint64_t room = content;
  if (cap && static_cast<std::uint64_t>(*cap) < room) room = static_cast<std::uint64_t>(*cap);
  if (room > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  py::bytes out = new_bytes(static_cast<std::size_t>(room));
  char* dst = bytes_data(out);
  std::size_t written = 0;
  {
    py::gil_scoped_release unlocked;
    code = zarvin_decompress(in.data(), in.size(), dst, static_cast<std::size_t>(room), &written, &options, &error);
  }
  check(code, error);
  shrink_bytes(out, written);
  return out;
}

std::uint64_t content_size(const py::object& data) {
  InputBuffer in(data);
  std::uint64_t content = 0;
  zarvin_error error{};
  check(zarvin_content_size(in.data(), in.size(), &content, &error), error);
  return content;
}

enum class FlushMode { kFrame = 0, kFinish = 1 };

// The least output asked of a context per pull.
constexpr std::size_t kPullPiece = std::size_t{1} << 20;

// A compression context for Python: compress() gives the frames completed so far, flush()
// the rest. One thread at a time works in the context; another caller waits for it
// (waiting without the GIL, so that the worker can take it back).
class Compressor {
 public:
  Compressor(const py::object& level, const py::object& threads, const py::object& chunk_length) {
    const zarvin_options options = make_options(level, threads, chunk_length);
    zarvin_error error{};
    context_ = zarvin_compressor_create(&options, &error);
    if (context_ == nullptr) raise_error(error);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() { zarvin_compressor_free(context_); }

  py::bytes compress(const py::object& data) {
    InputBuffer in(data);
    std::vector<std::uint8_t> out;
    zarvin_error error{};
    zarvin_code code = ZARVIN_OK;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      std::size_t at = 0;
      while (code == ZARVIN_OK && at < in.size()) {
        std::size_t taken = 0;
        code = zarvin_compressor_push(context_, in.data() + at, in.size() - at, &taken, &error);
        at += taken;
        if (code == ZARVIN_OK) code = pull_all(out, error);
      }
    }
    check(code, error);
    return to_bytes(out);
  }

  py::bytes flush(int mode) {
    if (mode != static_cast<int>(FlushMode::kFrame) && mode != static_cast<int>(FlushMode::kFinish)) {
      throw py::value_error("mode must be FLUSH_FRAME or FLUSH_FINISH");
    }
    std::vector<std::uint8_t> out;
    zarvin_error error{};
    zarvin_code code;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      code = mode == static_cast<int>(FlushMode::kFrame) ? zarvin_compressor_flush(context_, &error)
                                                         : zarvin_compressor_end(context_, &error);
      if (code == ZARVIN_OK) code = pull_all(out, error);
    }
    check(code, error);
    return to_bytes(out);
  }

 private:
  // Pulls until the context gives nothing more now. pending() may not count work that
  // finished since the last pull, so every round asks at least kPullPiece bytes.
  zarvin_code pull_all(std::vector<std::uint8_t>& out, zarvin_error& error) {
    while (true) {
      const std::size_t at = out.size();
      const std::size_t want = std::max(zarvin_compressor_pending(context_), kPullPiece);
      out.resize(at + want);
      std::size_t written = 0;
      zarvin_code code = zarvin_compressor_pull(context_, out.data() + at, want, &written, &error);
      out.resize(at + written);
      if (code != ZARVIN_OK) return code;
      if (written == 0) return ZARVIN_OK;
    }
  }

  zarvin_compressor* context_ = nullptr;
  std::mutex mutex_;
};

// A decompression context for Python, in the manner of bz2.BZ2Decompressor:
// decompress(data, max_length) gives at most max_length bytes and keeps the input it could
// not take yet; needs_input tells when it wants more; end() declares the input complete
// and refuses a stream cut short; eof tells that the input so far ends a whole stream.
class Decompressor {
 public:
  explicit Decompressor(const py::object& threads) {
    const zarvin_options options = make_options(py::none(), threads);
    zarvin_error error{};
    context_ = zarvin_decompressor_create(&options, &error);
    if (context_ == nullptr) raise_error(error);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { zarvin_decompressor_free(context_); }

  py::bytes decompress(const py::object& data, long long max_length) {
    InputBuffer in(data);
    const std::size_t limit =
        max_length < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(max_length);
    std::vector<std::uint8_t> out;
    zarvin_error error{};
    zarvin_code code = ZARVIN_OK;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      if (in.size() > 0) held_.insert(held_.end(), in.data(), in.data() + in.size());
      code = run(out, limit, error);
    }
    // Output of the frames before a refusal comes first; the refusal sticks in the context
    // and is raised by the next call.
    if (code != ZARVIN_OK && out.empty()) raise_error(error);
    return to_bytes(out);
  }

  void end() {
    zarvin_error error{};
    zarvin_code code = ZARVIN_OK;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      // The input still held goes in first; its output waits in ready_.
      code = run(ready_, std::numeric_limits<std::size_t>::max(), error);
      if (code == ZARVIN_OK) code = zarvin_decompressor_end(context_, &error);
    }
    check(code, error);
  }

  bool needs_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.empty() && ready_.size() == ready_at_ && ready_in_context() == 0;
  }

  bool eof() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.empty() && ready_.size() == ready_at_ && ready_in_context() == 0 &&
           zarvin_decompressor_at_stream_end(context_) != 0;
  }

 private:
  // Output the context has ready, counting work finished since the last pull (an empty
  // pull collects it; pulls never wait).
  std::size_t ready_in_context() {
    std::uint8_t none = 0;
    std::size_t written = 0;
    zarvin_error error{};
    if (zarvin_decompressor_pull(context_, &none, 0, &written, &error) != ZARVIN_OK) return 1;
    return zarvin_decompressor_pending(context_);
  }

  // Moves output into `out` (up to `limit` bytes in all): first what ready_ holds, then
  // what the context gives while the held input goes in.
  zarvin_code run(std::vector<std::uint8_t>& out, std::size_t limit, zarvin_error& error) {
    if (&out != &ready_ && ready_at_ < ready_.size()) {
      const std::size_t n = std::min(limit - out.size(), ready_.size() - ready_at_);
      out.insert(out.end(), ready_.begin() + static_cast<std::ptrdiff_t>(ready_at_),
                 ready_.begin() + static_cast<std::ptrdiff_t>(ready_at_ + n));
      ready_at_ += n;
      if (ready_at_ == ready_.size()) ready_.clear(), ready_at_ = 0;
    }
    std::size_t used = 0;
    zarvin_code code = ZARVIN_OK;
    bool refused = false;  // the last push took nothing: output must be pulled first
    while (out.size() < limit) {
      // What is ready first (pending() may not count a frame finished since the last pull).
      const std::size_t at = out.size();
      const std::size_t want = std::min(limit - at, std::max(zarvin_decompressor_pending(context_), kPullPiece));
      out.resize(at + want);
      std::size_t written = 0;
      code = zarvin_decompressor_pull(context_, out.data() + at, want, &written, &error);
      out.resize(at + written);
      if (code != ZARVIN_OK) break;
      if (written > 0) {
        refused = false;
        continue;
      }
      if (used == held_.size() || refused) break;
      std::size_t taken = 0;
      code = zarvin_decompressor_push(context_, held_.data() + used, held_.size() - used, &taken, &error);
      used += taken;
      if (code != ZARVIN_OK) break;
      refused = taken == 0;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(used));
    return code;
  }

  zarvin_decompressor* context_ = nullptr;
  std::vector<std::uint8_t> held_;   // input the context has not taken yet
  std::vector<std::uint8_t> ready_;  // output pulled by end(), given out from ready_at_
  std::size_t ready_at_ = 0;
  std::mutex mutex_;
};

struct FrameInfo {
  std::uint64_t frame_length = 0;
  std::uint64_t chunk_length = 0;
  bool last = false;
  unsigned version = 0;              // the format version of the frame (0: not told)
  zarvin_frame_position position{};  // the place in its stream the frame claims
};

FrameInfo peek_frame(const py::object& header, std::uint64_t index) {
  InputBuffer in(header);
  zarvin_frame_info info{};
  zarvin_error error{};
  check(zarvin_peek_frame(in.data(), in.size(), index, &info, &error), error);
  return {info.frame_size, info.content_size, info.last != 0, info.version, info.position};
}

zarvin_frame_position position_of(const py::tuple& position) {
  if (position.size() != 3) throw py::value_error("a frame position is (index, offset, crc_before)");
  return {position[0].cast<std::uint64_t>(), position[1].cast<std::uint64_t>(), position[2].cast<std::uint32_t>()};
}

py::tuple tuple_of(const zarvin_frame_position& position) {
  return py::make_tuple(position.index, position.offset, position.crc_before);
}

// A refusal of the binding itself, in the library's manner.
zarvin_code refuse(zarvin_error& error, zarvin_code code, const std::string& reason) {
  error.code = code;
  std::snprintf(error.message, sizeof error.message, "%s", reason.c_str());
  return code;
}

// zarvin_decode_frame numbers a frame in its reasons by its place in its stream (index + 1);
// a reader of several streams numbers it over its whole input.
void renumber(zarvin_error& error, std::uint64_t named, std::uint64_t number) {
  if (named == number) return;
  std::string reason = error.message;
  const std::string from = "frame " + std::to_string(named);
  for (std::size_t at = reason.find(from); at != std::string::npos; at = reason.find(from, at + 1)) {
    const std::size_t end = at + from.size();
    if (end < reason.size() && reason[end] >= '0' && reason[end] <= '9') continue;
    reason.replace(at, from.size(), "frame " + std::to_string(number));
    break;
  }
  std::snprintf(error.message, sizeof error.message, "%s", reason.c_str());
}

// Decodes the whole frames `data` holds, the first of them frame number `first_index + 1`
// of the input, into `content_length` bytes: each frame checked as the one-machine decoder
// checks it (header, place in its stream, segments, checksum), the run taken up at the
// place its first frame claims, and reasons numbered over the input. The caller checks that
// claim against where the frames before got to. Returns (contents, the place after the
// last frame).
py::tuple decode_frames(const py::object& data, std::uint64_t first_index, std::uint64_t content_length) {
  InputBuffer in(data);
  if (content_length > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  py::bytes out = new_bytes(static_cast<std::size_t>(content_length));
  auto* dst = reinterpret_cast<std::uint8_t*>(bytes_data(out));
  const std::size_t header_size = zarvin_frame_header_size();
  zarvin_error error{};
  zarvin_code code = ZARVIN_OK;
  std::size_t produced = 0;
  zarvin_frame_position expected{};
  {
    py::gil_scoped_release unlocked;
    const std::uint8_t* src = in.data();
    const std::size_t size = in.size();
    std::uint64_t number = first_index + 1;
    std::uint32_t open_version = 0;  // of the stream in progress; 0 between streams
    for (std::size_t used = 0; used < size; ++number) {
      zarvin_frame_info info{};
      code = zarvin_peek_frame(src + used, std::min(size - used, header_size), number - 1, &info, &error);
      if (code != ZARVIN_OK) break;
      if (number == first_index + 1) {
        // The run starts where its first frame says; version 1 frames stand alone.
        if (info.version >= 2) expected = info.position;
        open_version = info.version >= 2 && info.position.index != 0 ? info.version : 0;
      }
      if (open_version != 0 && info.version != open_version) {
        code = refuse(error, ZARVIN_ERROR_CORRUPT, "frame out of place in frame " + std::to_string(number));
        break;
      }
      if (info.frame_size > size - used || info.content_size > content_length - produced) {
        code = refuse(error, ZARVIN_ERROR_CORRUPT, "frames disagree with their headers in frame " + std::to_string(number));
        break;
      }
      const zarvin_frame_position at = info.version >= 2 ? expected : zarvin_frame_position{};
      std::size_t written = 0;
      code = zarvin_decode_frame(src + used, static_cast<std::size_t>(info.frame_size), &at, dst + produced,
                                 static_cast<std::size_t>(content_length) - produced, &written, &error);
      if (code == ZARVIN_ERROR_INVALID_ARGUMENT && number == first_index + 1) {
        // The place the run's first frame claims is one no frame can have: a damaged frame.
        code = refuse(error, ZARVIN_ERROR_CORRUPT, "a place no frame can have in frame " + std::to_string(number));
        break;
      }
      if (code != ZARVIN_OK) {
        renumber(error, at.index + 1, number);
        break;
      }
      if (info.version >= 2) {
        const std::uint32_t crc = zarvin_crc32(0, dst + produced, written);
        expected = {at.index + 1, at.offset + written, zarvin_crc32_combine(at.crc_before, crc, written)};
      }
      open_version = info.version;
      if (info.last) expected = {}, open_version = 0;
      produced += written;
      used += static_cast<std::size_t>(info.frame_size);
    }
  }
  check(code, error);
  shrink_bytes(out, produced);
  return py::make_tuple(out, tuple_of(expected));
}

// Places the frames src[0, size) into dst (dst may be src when no frame grows), as
// place_frames says; `written` is the placed length.
zarvin_code place_into(const std::uint8_t* src, std::size_t size, std::uint8_t* dst, std::size_t capacity,
                       zarvin_frame_position& at, bool last, std::size_t& written, zarvin_error& error) {
  const std::size_t header_size = zarvin_frame_header_size();
  written = 0;
  for (std::size_t used = 0, k = 0; used < size; ++k) {
    zarvin_frame_info info{};
    zarvin_code code = zarvin_peek_frame(src + used, std::min(size - used, header_size), k, &info, &error);
    if (code != ZARVIN_OK) return code;
    if (info.frame_size > size - used) return refuse(error, ZARVIN_ERROR_TRUNCATED, "truncated");
    const std::size_t length = static_cast<std::size_t>(info.frame_size);
    const bool final = used + length == size;
    if (info.content_size > 0 || (final && last)) {
      std::size_t placed = 0;
      code = zarvin_place_frame(src + used, length, &at, final && last ? 1 : 0, dst + written, capacity - written,
                                &placed, &at, &error);
      if (code != ZARVIN_OK) return code;
      written += placed;
    }
    used += length;
  }
  return ZARVIN_OK;
}

// Whether the final frame of the whole frames src[0, size) lacks `last` (and so grows by
// the totals when it is made last). Damaged headers are left to place_into to refuse.
bool final_frame_grows(const std::uint8_t* src, std::size_t size) {
  const std::size_t header_size = zarvin_frame_header_size();
  for (std::size_t used = 0, k = 0; used < size; ++k) {
    zarvin_frame_info info{};
    if (zarvin_peek_frame(src + used, std::min(size - used, header_size), k, &info, nullptr) != ZARVIN_OK ||
        info.frame_size > size - used) {
      return true;
    }
    used += static_cast<std::size_t>(info.frame_size);
    if (used == size) return info.last == 0;
  }
  return true;
}

// Places every frame of `frames` (whole frames back to back, as encoded apart) in order
// from `position` of a stream, the final one the stream's last frame when `last`, none of
// the others; frames of no bytes are left out unless one ends the stream. Returns (the
// placed frames, the place after them). A bytearray is placed in place, and returned cut
// to the placed length, when no frame grows: the copy of the frames is saved.
py::tuple place_frames(const py::object& frames, const py::tuple& position, bool last) {
  zarvin_frame_position at = position_of(position);
  zarvin_error error{};
  zarvin_code code = ZARVIN_OK;
  std::size_t written = 0;
  if (PyByteArray_Check(frames.ptr())) {
    auto* data = reinterpret_cast<std::uint8_t*>(PyByteArray_AS_STRING(frames.ptr()));
    const std::size_t size = static_cast<std::size_t>(PyByteArray_GET_SIZE(frames.ptr()));
    if (!last || !final_frame_grows(data, size)) {
      // The GIL stays held: the bytearray must not be resized under the call.
      code = place_into(data, size, data, size, at, last, written, error);
      check(code, error);
      if (PyByteArray_Resize(frames.ptr(), static_cast<Py_ssize_t>(written)) != 0) throw py::error_already_set();
      return py::make_tuple(frames, tuple_of(at));
    }
  }
  InputBuffer in(frames);
  const std::size_t totals = 20;  // the most a frame grows when it becomes last
  const std::size_t capacity = in.size() + totals;
  py::bytes out = new_bytes(capacity);
  auto* dst = reinterpret_cast<std::uint8_t*>(bytes_data(out));
  {
    py::gil_scoped_release unlocked;
    code = place_into(in.data(), in.size(), dst, capacity, at, last, written, error);
  }
  check(code, error);
  shrink_bytes(out, written);
  return py::make_tuple(out, tuple_of(at));
}

py::bytes encode_frame(const py::object& chunk, const py::tuple& position, bool last, const py::object& level,
                       const py::object& chunk_length) {
  const zarvin_options options = make_options(level, py::none(), chunk_length);
  const zarvin_frame_position at = position_of(position);
  InputBuffer in(chunk);
  const std::size_t bound = zarvin_frame_bound(in.size());
  py::bytes out = new_bytes(bound);
  char* dst = bytes_data(out);
  std::size_t written = 0;
  zarvin_error error{};
  zarvin_code code;
  {
    py::gil_scoped_release unlocked;
    code = zarvin_encode_frame(in.data(), in.size(), &at, last ? 1 : 0, &options, dst, bound, &written, &error);
  }
  check(code, error);
  shrink_bytes(out, written);
  return out;
}

std::uint32_t crc32(const py::object& data, std::uint32_t crc) {
  InputBuffer in(data);
  py::gil_scoped_release unlocked;
  return zarvin_crc32(crc, in.data(), in.size());
}

// What a listing hands to Python, and the Python exception that stopped it.
struct ListingVisit {
  py::object visit;
  std::optional<py::error_already_set> error;
};

int visit_listed_frame(const zarvin_frame_listing* frame, void* user) {
  auto* state = static_cast<ListingVisit*>(user);
  py::gil_scoped_acquire locked;
  try {
    py::list segments;
    for (std::size_t i = 0; i < frame->segment_count; ++i) {
      const zarvin_segment_info& s = frame->segments[i];
      segments.append(py::make_tuple(s.offset, s.content_size, s.stored_size, s.kind, s.transform, s.stride, s.coder));
    }
    state->visit(frame->number, frame->header.last != 0, frame->header.content_size, frame->header.frame_size,
                 segments);
    return 0;
  } catch (py::error_already_set& error) {
    state->error = std::move(error);
    return 1;
  }
}

// Walks the frames of the stream read from the open descriptor `fd` (headers and segment
// tables; nothing decoded), calling visit(number, last, original_length, stored_length,
// segments) for each frame, segments being [(offset, original_length, stored_length, kind,
// transform, stride, coder), ...]. Refuses as the decoder would, with its reason; an
// exception of `visit` stops the walk and is raised. Memory does not grow with the stream.
void list_fd(int fd, const py::object& visit) {
  ListingVisit state{visit, std::nullopt};
  zarvin_error error{};
  zarvin_code code;
  {
    py::gil_scoped_release unlocked;
    code = zarvin_list_fd(fd, &visit_listed_frame, &state, &error);
  }
  if (state.error) throw std::move(*state.error);
  check(code, error);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The zarvin library's C interface; use the zarvin package rather than this module.";
  m.attr("FLUSH_FRAME") = static_cast<int>(FlushMode::kFrame);
  m.attr("FLUSH_FINISH") = static_cast<int>(FlushMode::kFinish);
  m.attr("MIN_LEVEL") = ZARVIN_MIN_LEVEL;
  m.attr("MAX_LEVEL") = ZARVIN_MAX_LEVEL;
  m.attr("DEFAULT_LEVEL") = ZARVIN_DEFAULT_LEVEL;
  m.attr("DEFAULT_THREADS") = ZARVIN_DEFAULT_THREADS;
  m.attr("FRAME_HEADER_SIZE") = zarvin_frame_header_size();

  m.def("version", [] { return std::string(zarvin_version_string()); });
  m.def("compress", &compress, py::arg("data"), py::kw_only(), py::arg("level") = py::none(),
        py::arg("threads") = py::none(), py::arg("chunk_length") = py::none(),
        "Compresses data (any C-contiguous buffer) into one .zrv stream, the bytes the zarvin tool "
        "writes at that level. level None: the library's default; threads None: one; chunk_length "
        "None: the writer's at that level (32 MiB from level 2 on, 2 MiB below), else the input bytes per frame (a multiple of 64 KiB up to 32 MiB).");
  m.def("decompress", &decompress, py::arg("data"), py::kw_only(), py::arg("max_output") = py::none(),
        py::arg("threads") = py::none(),
        "Decodes a .zrv stream (or concatenated streams), every frame checked against its checksum. "
        "Refuses (OutputLimitError) contents longer than max_output.");
  m.def("content_size", &content_size, py::arg("data"),
        "The contents' length the frame headers of a .zrv stream claim, from the headers alone.");
  m.def(
      "chunk_length",
      [](const py::object& chunk_length, const py::object& level) {
        const zarvin_options options = make_options(level, py::none(), chunk_length);
        return options.chunk_length != 0 ? std::size_t{options.chunk_length}
                                         : zarvin_level_chunk_length(options.level);
      },
      py::arg("chunk_length") = py::none(), py::arg("level") = py::none(),
      "The chunk length a writer given chunk_length and level uses, both checked.");
  m.attr("CHUNK_LENGTH_UNIT") = ZARVIN_CHUNK_LENGTH_UNIT;
  m.attr("MAX_CHUNK_LENGTH") = ZARVIN_MAX_CHUNK_LENGTH;
  m.def("crc32", &crc32, py::arg("data"), py::arg("crc") = 0u);
  m.def("crc32_combine", &zarvin_crc32_combine, py::arg("crc_a"), py::arg("crc_b"), py::arg("length_b"));

  py::class_<FrameInfo>(m, "FrameInfo")
      .def_readonly("frame_length", &FrameInfo::frame_length)
      .def_readonly("chunk_length", &FrameInfo::chunk_length)
      .def_readonly("last", &FrameInfo::last)
      .def_readonly("version", &FrameInfo::version)
      .def_property_readonly("position", [](const FrameInfo& info) { return tuple_of(info.position); });
  m.def("list_fd", &list_fd, py::arg("fd"), py::arg("visit"));
  m.def("peek_frame", &peek_frame, py::arg("header"), py::arg("index"));
  m.def("decode_frames", &decode_frames, py::arg("data"), py::arg("first_index"), py::arg("content_length"));
  m.def("place_frames", &place_frames, py::arg("frames"), py::arg("position"), py::arg("last"));
  m.def("encode_frame", &encode_frame, py::arg("chunk"), py::arg("position"), py::arg("last"),
        py::arg("level") = py::none(), py::arg("chunk_length") = py::none());

  py::class_<Compressor>(m, "ZarvinCompressor",
                         "Push compression: compress() takes input and gives the frames completed so far; "
                         "flush(FLUSH_FINISH) ends the stream, flush(FLUSH_FRAME) makes everything so far "
                         "decodable. After FLUSH_FINISH the next compress() starts a new stream.")
      .def(py::init<const py::object&, const py::object&, const py::object&>(), py::kw_only(),
           py::arg("level") = py::none(), py::arg("threads") = py::none(), py::arg("chunk_length") = py::none())
      .def("compress", &Compressor::compress, py::arg("data"))
      .def("flush", &Compressor::flush, py::arg("mode") = static_cast<int>(FlushMode::kFinish));

  py::class_<Decompressor>(m, "ZarvinDecompressor",
                           "Push decompression: decompress(data, max_length=-1) gives checked output; "
                           "end() declares the input complete and refuses a stream cut short.")
      .def(py::init<const py::object&>(), py::kw_only(), py::arg("threads") = py::none())
      .def("decompress", &Decompressor::decompress, py::arg("data") = py::bytes(), py::arg("max_length") = -1)
      .def("end", &Decompressor::end)
      .def_property_readonly("needs_input", &Decompressor::needs_input)
      .def_property_readonly("eof", &Decompressor::eof);
}
