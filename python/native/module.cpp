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

#include "engine/codec/segment_recipe.h"
#include "engine/frame_codec.h"
#include "engine/stream.h"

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

// Raises the Python exception for a refusal of the engine (the calls made on it directly).
[[noreturn]] void raise_status(const zarvin::Status& status) {
  zarvin_error error{};
  switch (status.code()) {
    case zarvin::StatusCode::kCorrupt: error.code = ZARVIN_ERROR_CORRUPT; break;
    case zarvin::StatusCode::kTruncated: error.code = ZARVIN_ERROR_TRUNCATED; break;
    case zarvin::StatusCode::kUnsupported: error.code = ZARVIN_ERROR_UNSUPPORTED; break;
    case zarvin::StatusCode::kTooLarge: error.code = ZARVIN_ERROR_TOO_LARGE; break;
    case zarvin::StatusCode::kOutOfMemory: error.code = ZARVIN_ERROR_OUT_OF_MEMORY; break;
    case zarvin::StatusCode::kInvalidArgument: error.code = ZARVIN_ERROR_INVALID_ARGUMENT; break;
    default: error.code = ZARVIN_ERROR_IO; break;
  }
  std::snprintf(error.message, sizeof error.message, "%s", status.message().c_str());
  raise_error(error);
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

// The library's options from Python's level and threads (None: the library's defaults).
// Out-of-range values are refused by the library itself, with its reason, as ValueError.
zarvin_options make_options(const py::object& level, const py::object& threads) {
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
  zarvin_error error{};
  check(zarvin_options_check(&options, &error), error);
  return options;
}

py::bytes compress(const py::object& data, const py::object& level, const py::object& threads) {
  const zarvin_options options = make_options(level, threads);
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
  Compressor(const py::object& level, const py::object& threads) {
    const zarvin_options options = make_options(level, threads);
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
  zarvin::Status status;
  std::size_t produced = 0;
  zarvin::FramePosition end;
  {
    py::gil_scoped_release unlocked;
    const std::span<const std::uint8_t> bytes(in.data(), in.size());
    std::optional<zarvin::StreamChecker> checker;
    std::vector<std::uint8_t> chunk;
    std::size_t used = 0;
    while (used < bytes.size()) {
      zarvin::Result<zarvin::FrameHeaderInfo> header =
          zarvin::peek_frame(bytes.subspan(used, std::min(bytes.size() - used, zarvin::kFramePeekLength)),
                             checker ? checker->next_frame_number() : first_index + 1);
      if (!header) {
        status = header.status();
        break;
      }
      if (!checker) checker.emplace(zarvin::StreamChecker::resume_at(header->position, first_index));
      if (header->frame_length > bytes.size() - used || header->chunk_length > content_length - produced) {
        status = zarvin::Status(zarvin::StatusCode::kCorrupt, "frames disagree with their headers in frame " +
                                                                  std::to_string(checker->next_frame_number()));
        break;
      }
      chunk.clear();
      status = zarvin::decode_frame(bytes.subspan(used, header->frame_length), *checker, chunk);
      if (!status) break;
      std::memcpy(dst + produced, chunk.data(), chunk.size());
      produced += chunk.size();
      used += header->frame_length;
    }
    if (checker) end = checker->expected();
  }
  if (!status) raise_status(status);
  shrink_bytes(out, produced);
  return py::make_tuple(out, py::make_tuple(end.index, end.offset, end.crc_before));
}

py::bytes encode_frame(const py::object& chunk, const py::tuple& position, bool last, const py::object& level) {
  const zarvin_options options = make_options(level, py::none());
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

// A Python binary file object (anything with readinto) as the engine's byte source. A
// Python exception raised by readinto is kept and raised again once the walk has stopped.
class PythonFileSource final : public zarvin::ByteSource {
 public:
  explicit PythonFileSource(const py::object& file) : readinto_(file.attr("readinto")) {}

  [[nodiscard]] zarvin::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    try {
      py::object view = py::memoryview::from_memory(out.data(), static_cast<py::ssize_t>(out.size()));
      py::object count = readinto_(view);
      view.attr("release")();
      return count.is_none() ? 0 : count.cast<std::size_t>();
    } catch (py::error_already_set& error) {
      error_ = std::move(error);
      return zarvin::Status(zarvin::StatusCode::kIoError, "read error");
    }
  }

  void raise_kept_error() {
    if (error_) throw std::move(*error_);
  }

 private:
  py::object readinto_;
  std::optional<py::error_already_set> error_;
};

const char* kind_name(zarvin::SegmentKind kind) {
  switch (kind) {
    case zarvin::SegmentKind::kDeflate: return "deflate";
    case zarvin::SegmentKind::kChain: return "chain";
    case zarvin::SegmentKind::kRaw: return "raw";
    case zarvin::SegmentKind::kFormula: return "formula";
  }
  return "unknown";
}

// Walks the frames of the stream read from `file` (headers and segment tables; nothing
// decoded), calling visit(number, last, original_length, stored_length, segments) for
// each frame, segments being [(offset, original_length, stored_length, kind, transform,
// stride, coder), ...].
// Refuses as the decoder would, with its reason. Memory does not grow with the stream.
void list_stream(const py::object& file, const py::object& visit) {
  PythonFileSource source(file);
  std::optional<py::error_already_set> visit_error;
  const zarvin::Status status = zarvin::list_stream(source, [&](const zarvin::FrameInfo& frame) -> zarvin::Status {
    try {
      py::list segments;
      for (const zarvin::SegmentInfo& segment : frame.segments) {
        segments.append(py::make_tuple(segment.offset, segment.original_length, segment.stored_length,
                                       kind_name(segment.kind), zarvin::codec::transform_name(segment.recipe.transform),
                                       segment.recipe.stride, zarvin::codec::coder_name(segment.recipe.coder)));
      }
      visit(frame.number, frame.last, frame.original_size, frame.stored_size, segments);
      return {};
    } catch (py::error_already_set& error) {
      visit_error = std::move(error);
      return zarvin::Status(zarvin::StatusCode::kIoError, "listing stopped");
    }
  });
  source.raise_kept_error();
  if (visit_error) throw std::move(*visit_error);
  if (!status) raise_status(status);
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
        py::arg("threads") = py::none(),
        "Compresses data (any C-contiguous buffer) into one .zrv stream, the bytes the zarvin tool "
        "writes at that level. level None: the library's default; threads None: one.");
  m.def("decompress", &decompress, py::arg("data"), py::kw_only(), py::arg("max_output") = py::none(),
        py::arg("threads") = py::none(),
        "Decodes a .zrv stream (or concatenated streams), every frame checked against its checksum. "
        "Refuses (OutputLimitError) contents longer than max_output.");
  m.def("content_size", &content_size, py::arg("data"),
        "The contents' length the frame headers of a .zrv stream claim, from the headers alone.");
  m.def("chunk_length", [](const py::object&) { return zarvin_chunk_length(); }, py::arg("level") = py::none());
  m.def("crc32", &crc32, py::arg("data"), py::arg("crc") = 0u);
  m.def("crc32_combine", &zarvin_crc32_combine, py::arg("crc_a"), py::arg("crc_b"), py::arg("length_b"));

  py::class_<FrameInfo>(m, "FrameInfo")
      .def_readonly("frame_length", &FrameInfo::frame_length)
      .def_readonly("chunk_length", &FrameInfo::chunk_length)
      .def_readonly("last", &FrameInfo::last)
      .def_readonly("version", &FrameInfo::version)
      .def_property_readonly("position", [](const FrameInfo& info) { return tuple_of(info.position); });
  m.def("list_stream", &list_stream, py::arg("file"), py::arg("visit"));
  m.def("peek_frame", &peek_frame, py::arg("header"), py::arg("index"));
  m.def("decode_frames", &decode_frames, py::arg("data"), py::arg("first_index"), py::arg("content_length"));
  m.def("encode_frame", &encode_frame, py::arg("chunk"), py::arg("position"), py::arg("last"),
        py::arg("level") = py::none());

  py::class_<Compressor>(m, "ZarvinCompressor",
                         "Push compression: compress() takes input and gives the frames completed so far; "
                         "flush(FLUSH_FINISH) ends the stream, flush(FLUSH_FRAME) makes everything so far "
                         "decodable. After FLUSH_FINISH the next compress() starts a new stream.")
      .def(py::init<const py::object&, const py::object&>(), py::kw_only(), py::arg("level") = py::none(),
           py::arg("threads") = py::none())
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
