// Each FILE through the engine, with its output written safely and its failure reported.
#include "tool/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/fd_io.h"
#include "engine/stream.h"
#include "tool/bench.h"
#include "tool/directory_walk.h"
#include "tool/file_io.h"
#include "tool/format_codec.h"
#include "tool/gzip_format.h"
#include "tool/listing.h"
#include "tool/picture.h"
#include "tool/progress.h"
#include "tool/stream_adapters.h"

namespace zarvin::tool {
namespace {

// --progress draws at once; the default waits a moment, so that quick runs print nothing,
// and shows a long run's line within half a second.
constexpr std::chrono::milliseconds kAutoProgressDelay{250};
// How far -N looks for a gzip header's name: a fixed header, an extra field and a name of
// the longest path.
constexpr std::size_t kStoredNamePeek = 10 + 2 + 65535 + 4096 + 1;

bool is_stdin(const std::string& file) { return file == kStdinName; }
std::string display_name(const std::string& file) { return is_stdin(file) ? "stdin" : file; }
// True when `name` ends in `suffix` after at least one byte of a file name of its own.
bool has_suffix(const std::string& name, std::string_view suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         name[name.size() - suffix.size() - 1] != '/';
}

// The suffixes a restored file loses, and what replaces them (".tgz" names a ".tar").
struct SuffixRule {
  std::string_view suffix;
  std::string_view replacement;
};
constexpr SuffixRule kKnownSuffixes[] = {{".zrv", ""}, {".gz", ""}, {".tgz", ".tar"}, {".zst", ""}, {".tzst", ".tar"}};

// A name from a gzip header reduced to a file name beside the input: its last component,
// and none at all when that is empty, "." or "..". A stored name never picks a directory.
std::optional<std::string> stored_file_name(const std::string& stored) {
  const std::size_t slash = stored.rfind('/');
  std::string base = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  return base;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}

  int exit_status() const { return failed_ ? kExitFailure : kExitSuccess; }

  void fail(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "zarvin: %s: %s\n", name.c_str(), reason.c_str());
    failed_ = true;
  }
  void fail(const std::string& reason) {
    std::fprintf(stderr, "zarvin: %s\n", reason.c_str());
    failed_ = true;
  }
  void note(const std::string& text) const {
    if (o_.verbosity > 0) std::fprintf(stderr, "zarvin: %s\n", text.c_str());
  }
  void verbose(const std::string& text) const {
    if (o_.verbosity > 1) std::fprintf(stderr, "%s\n", text.c_str());
  }

  // An input: standard input, or the FILE checked and opened.
  struct Input {
    std::string path;  // as named ("-": standard input)
    std::optional<InputFile> file;
    int fd = STDIN_FILENO;
    [[nodiscard]] const struct stat* st() const { return file && file->regular() ? &file->st : nullptr; }
    [[nodiscard]] std::optional<std::uint64_t> size() const {
      if (!st()) return std::nullopt;
      return static_cast<std::uint64_t>(file->st.st_size);
    }
  };
  Result<Input> open_quiet(const std::string& file) {
    Input in;
    in.path = file;
    if (is_stdin(file)) return in;
    Result<InputFile> f = open_input(file, follow_links(), o_.force);
    if (!f) return f.status();
    in.fd = f->fd.get();
    in.file = std::move(*f);
    return in;
  }
  std::optional<Input> open(const std::string& file) {
    Result<Input> in = open_quiet(file);
    if (!in) {
      fail(file, in.status().message());
      return std::nullopt;
    }
    return std::move(*in);
  }

  // The engine over one input and one sink, with progress when wanted.
  Status code(const std::string& name, const Input& in, ByteSink& sink, PeekableSource& input) {
    std::optional<ProgressLine> line;
    if (progress_wanted(o_.progress, o_.verbosity, in.size())) {
      // The ".zrv" engine reports each frame it finished; gzip and zstd are done as read.
      bool engine = o_.format == StreamFormat::kZrv;
      if (o_.mode != Mode::kCompress) {
        Result<std::span<const std::uint8_t>> head = input.peek(kMagicLength);
        engine = head && detect_format(*head) == StreamFormat::kZrv;
      }
      line.emplace(name, in.size(), o_.progress == ProgressMode::kOn ? std::chrono::milliseconds(0) : kAutoProgressDelay,
                   engine);
    }
    ProgressSource counted(input, line ? &*line : nullptr);
    PeekableSource source(counted);
    if (o_.mode == Mode::kCompress) {
      EncodeOptions options;
      options.format = o_.format;
      options.level = o_.level_given ? o_.level : 0;
      options.threads = o_.threads;
      options.size = in.size();
      options.rsyncable = o_.rsyncable;
      // gzip's convention: the name and time are stored unless -n (none for standard input).
      if (o_.format == StreamFormat::kGzip && o_.names != NameMode::kNoStore && in.file) {
        const std::string base = in.path.substr(in.path.rfind('/') + 1);
        options.stored_name = base;
        const auto mtime = in.file->st.st_mtim.tv_sec;
        options.stored_mtime = mtime > 0 && mtime <= INT32_MAX ? static_cast<std::uint32_t>(mtime) : 0;
      }
      if (line) options.progress = line->callback();
      return encode_as(source, sink, options);
    }
    StreamDecompressOptions options;
    options.threads = o_.threads;
    if (line) options.progress = line->callback();
    return decode_any(source, sink, options).status();
  }

  // Where FILE's output goes when it is not standard output or -o: FILE.zrv, or FILE
  // without .zrv. nullopt (after the message) when the name does not allow it.
  std::optional<std::string> output_name(const std::string& file) {
    if (o_.mode == Mode::kCompress) {
      const std::string suffix = output_suffix();
      if (has_suffix(file, suffix) && !o_.force) {
        fail(file, "already has the " + suffix + " suffix, unchanged (use -f to compress it again)");
        return std::nullopt;
      }
      return file + suffix;
    }
    if (std::optional<std::string> restored = restored_name(file)) return restored;
    std::string expected = o_.suffix.empty() ? std::string() : o_.suffix + ", ";
    fail(file, "unknown suffix, unchanged (expected " + expected +
                   ".zrv, .gz, .tgz, .zst or .tzst; use -c or -o to name the output)");
    return std::nullopt;
  }

  std::string output_suffix() const { return o_.suffix.empty() ? std::string(format_suffix(o_.format)) : o_.suffix; }

  // FILE without its -S suffix or a known one; nullopt when it has none.
  std::optional<std::string> restored_name(const std::string& file) const {
    if (!o_.suffix.empty() && has_suffix(file, o_.suffix)) return file.substr(0, file.size() - o_.suffix.size());
    for (const SuffixRule& rule : kKnownSuffixes) {
      if (has_suffix(file, rule.suffix)) {
        return file.substr(0, file.size() - rule.suffix.size()) + std::string(rule.replacement);
      }
    }
    return std::nullopt;
  }

  void summary(const std::string& name, std::uint64_t in, std::uint64_t out, const std::string& target) const {
    if (o_.verbosity < 2) return;
    char line[512];
    if (o_.mode == Mode::kCompress) {
      // The ratio as -l and -b print it: original / compressed.
      const double ratio = out > 0 ? static_cast<double>(in) / static_cast<double>(out) : 0.0;
      std::snprintf(line, sizeof line, "%s: ratio %.3f (%llu => %llu bytes, %s)", name.c_str(), ratio,
                    static_cast<unsigned long long>(in), static_cast<unsigned long long>(out), target.c_str());
    } else {
      std::snprintf(line, sizeof line, "%s: %llu bytes (%s)", name.c_str(), static_cast<unsigned long long>(out),
                    target.c_str());
    }
    verbose(line);
  }

  // Compress or decompress every FILE.
  void write_all() {
    const bool compress = o_.mode == Mode::kCompress;
    const bool stdout_used = o_.to_stdout || (o_.output.empty() && stdin_named());
    if (compress && stdout_used && ::isatty(STDOUT_FILENO) && !o_.force) {
      fail("refusing to write compressed data to a terminal (use -f to force)");
      return;
    }
    if (!compress && stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    if (o_.to_stdout && o_.remove_source) note("--rm is ignored when writing to standard output: every file is kept");
    if (!o_.output.empty()) {
      write_into_one();
      return;
    }
    FileDescriptorSink stdout_sink(STDOUT_FILENO);
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      std::optional<Input> in = open(file);
      if (!in) continue;
      FileDescriptorSource fd_source(in->fd);
      PeekableSource peekable(fd_source);
      if (o_.to_stdout || is_stdin(file)) {
        (void)code_into(name, *in, stdout_sink, "stdout", peekable);
        continue;
      }
      // -N restores a gzip file's stored name and time (the name beside FILE).
      std::optional<GzipStoredName> stored;
      if (!compress && o_.names == NameMode::kStore) {
        Result<GzipStoredName> s = peek_stored_name(peekable);
        if (!s) {
          fail(name, s.status().message());
          continue;
        }
        stored = std::move(*s);
      }
      std::optional<std::string> path;
      if (stored && stored->name) {
        if (std::optional<std::string> base = stored_file_name(*stored->name)) path = directory_of(file) + *base;
      }
      if (!path) path = output_name(file);
      if (!path) continue;
      Result<OutputFile> out = OutputFile::create(*path, o_.force, in->st());
      if (!out) {
        fail(name, out.status().message());
        continue;
      }
      FileDescriptorSink sink(out->fd());
      if (!code_into(name, *in, sink, out->path(), peekable)) continue;  // `out` removes its temporary file
      std::optional<struct stat> attrs;
      if (in->st()) attrs = *in->st();
      if (attrs && stored && stored->mtime != 0) {
        attrs->st_mtim.tv_sec = stored->mtime;
        attrs->st_mtim.tv_nsec = 0;
      }
      if (Status s = out->commit(attrs ? &*attrs : nullptr); !s) {
        fail(name, s.message());
        continue;
      }
      if (o_.remove_source) checked_remove(file, *in, out->path());
    }
  }

  // -o: every input into one file, which appears only when every input succeeded. With
  // a single regular input its mode and times carry over. --rm removes every source (not
  // standard input) once the whole file is in place and checked.
  void write_into_one() {
    std::optional<struct stat> attrs;
    std::vector<Input> inputs;
    bool ok = true;
    for (const std::string& file : o_.files) {
      std::optional<Input> in = open(file);
      if (!in) {
        ok = false;
        continue;
      }
      inputs.push_back(std::move(*in));
    }
    if (!ok) {
      fail(o_.output, "not written, as an input failed");
      return;
    }
    if (o_.files.size() == 1 && inputs[0].st()) attrs = *inputs[0].st();
    // Refuse an output that is one of the inputs: the rename would replace it.
    struct stat target {};
    if (::stat(o_.output.c_str(), &target) == 0) {
      for (const Input& in : inputs) {
        if (in.file && in.file->st.st_dev == target.st_dev && in.file->st.st_ino == target.st_ino) {
          fail(o_.output, "input and output are the same file");
          return;
        }
      }
    }
    Result<OutputFile> out = OutputFile::create(o_.output, o_.force, nullptr);
    if (!out) {
      fail(o_.output, out.status().message());
      return;
    }
    FileDescriptorSink sink(out->fd());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      FileDescriptorSource fd_source(inputs[i].fd);
      PeekableSource peekable(fd_source);
      if (!code_into(display_name(o_.files[i]), inputs[i], sink, out->path(), peekable)) ok = false;
    }
    if (!ok) {
      fail(o_.output, "not written, as an input failed");
      return;  // `out` removes its temporary file
    }
    if (Status s = out->commit(attrs ? &*attrs : nullptr); !s) {
      fail(o_.output, s.message());
      return;
    }
    if (o_.remove_source) checked_remove_all(inputs);
  }

  // Codes one input into `sink`; false (after the message) on failure.
  bool code_into(const std::string& name, const Input& in, ByteSink& sink, const std::string& target,
                 PeekableSource& input) {
    CountingSource counted_in(input);
    PeekableSource source(counted_in);
    CountingSink counted(sink);
    if (Status s = code(name, in, counted, source); !s) {
      fail(name, s.message());
      return false;
    }
    summary(name, counted_in.count(), counted.count(), target);
    return true;
  }

  // --rm: a compressed output is decoded again and compared with its source before the
  // source goes; a restored output was checked frame by frame as it was written. Only a
  // regular file (or, with -f, a link to one) is removed: never a device or a FIFO.
  void checked_remove(const std::string& file, const Input& in, const std::string& output) {
    if (!in.file || !in.file->regular()) {
      fail(file, "is not a regular file; " + file + " kept");
      return;
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify({&in, 1}, output); !s) {
        fail(file, s.message() + "; " + file + " kept");
        return;
      }
    }
    remove_source(file);
  }

  // --rm after -o: the same check over the inputs one after the other, and either every
  // source goes or, when the check fails, every one stays. Standard input is not removed.
  void checked_remove_all(const std::vector<Input>& inputs) {
    if (inputs.size() == 1) {
      if (!is_stdin(o_.files[0])) checked_remove(o_.files[0], inputs[0], o_.output);
      return;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].file && !inputs[i].file->regular()) {
        fail(o_.output, o_.files[i] + " is not a regular file; every source kept");
        return;
      }
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify(inputs, o_.output); !s) {
        fail(o_.output, s.message() + "; every source kept");
        return;
      }
    }
    // A file named twice ("a ./a") is removed once; each name of a file with several
    // (hard links) is removed.
    std::vector<const struct stat*> removed;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const struct stat* st = inputs[i].file ? &inputs[i].file->st : nullptr;
      if (!st) continue;  // standard input
      const bool seen = std::any_of(removed.begin(), removed.end(), [st](const struct stat* r) {
        return r->st_dev == st->st_dev && r->st_ino == st->st_ino;
      });
      struct stat now {};
      if (seen && ::lstat(o_.files[i].c_str(), &now) != 0 && errno == ENOENT) continue;
      remove_source(o_.files[i]);
      removed.push_back(st);
    }
  }

  // Decodes `output` and compares it with the inputs read again from their start.
  Status verify(std::span<const Input> inputs, const std::string& output) {
    std::vector<FileDescriptorSource> sources;
    sources.reserve(inputs.size());
    for (const Input& in : inputs) {
      if (::lseek(in.fd, 0, SEEK_SET) != 0) {
        return {StatusCode::kIoError, "cannot reread the source: " + error_text(errno)};
      }
      sources.emplace_back(in.fd);
    }
    Result<InputFile> written = open_input(output, false, false);
    if (!written) return {StatusCode::kIoError, "cannot reopen " + output + ": " + written.status().message()};
    std::vector<ByteSource*> parts;
    for (FileDescriptorSource& source : sources) parts.push_back(&source);
    ChainedSource original(std::move(parts));
    FileDescriptorSource packed_fd(written->fd.get());
    PeekableSource packed(packed_fd);
    ComparingSink compare(original);
    StreamDecompressOptions options;
    options.threads = o_.threads;
    if (Status s = decode_any(packed, compare, options).status(); !s) {
      return {StatusCode::kCorrupt, output + " does not decode: " + s.message()};
    }
    Result<bool> end = compare.at_end();
    if (!end) return end.status();
    if (!compare.matches() || !*end) return {StatusCode::kCorrupt, output + " does not restore the source"};
    return {};
  }

  // The name and time in a gzip input's first header; none for the other formats.
  Result<GzipStoredName> peek_stored_name(PeekableSource& source) {
    Result<std::span<const std::uint8_t>> head = source.peek(kMagicLength);
    if (!head) return head.status();
    if (detect_format(*head) != StreamFormat::kGzip) return GzipStoredName{};
    Result<std::span<const std::uint8_t>> header = source.peek(kStoredNamePeek);
    if (!header) return header.status();
    std::optional<GzipStoredName> stored = read_gzip_name(*header);
    return stored ? std::move(*stored) : GzipStoredName{};
  }

  void remove_source(const std::string& file) {
    if (::unlink(file.c_str()) != 0) fail(file, "cannot remove: " + error_text(errno));
  }

  void test_all() {
    if (stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      std::optional<Input> in = open(file);
      if (!in) continue;
      FileDescriptorSource fd_source(in->fd);
      PeekableSource source(fd_source);
      NullSink null;
      CountingSink counted(null);
      if (Status s = code(name, *in, counted, source); !s) {
        fail(name, s.message());
        continue;
      }
      verbose(name + ": OK (" + std::to_string(counted.count()) + " bytes)");
    }
  }

  // -l: each file's row (or -v block, or JSON entry) printed as it is read; a stream's
  // frames are printed as they come (-v, --json) and only counted otherwise.
  void list_all() {
    if (stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    ListTotals totals;
    bool header = false;
    bool any = false;  // a JSON entry was written
    const auto put = [](const std::string& text) { std::fputs(text.c_str(), stdout); };
    const auto table_row = [&](const std::string& text) {
      if (!header) put(list_header());
      header = true;
      put(text);
    };
    if (o_.json) put(list_json_begin());
    if (o_.html) put(picture_begin());
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      Result<Input> in = open_quiet(file);
      if (!in) {
        fail(name, in.status().message());
        if (o_.json) put(list_json_error(name, in.status(), !any));
        if (o_.html) put(picture_error(name, in.status()));
        any = any || o_.json;
        continue;
      }
      FileDescriptorSource fd_source(in->fd);
      CountingSource counted(fd_source);
      PeekableSource source(counted);
      Result<std::span<const std::uint8_t>> head = source.peek(kMagicLength);
      if (!head) {
        fail(name, head.status().message());
        if (o_.json) put(list_json_error(name, head.status(), !any));
        if (o_.html) put(picture_error(name, head.status()));
        any = any || o_.json;
        continue;
      }
      if (const StreamFormat format = detect_format(*head); format != StreamFormat::kZrv) {
        NullSink null;
        Result<DecodeSummary> decoded = decode_any(source, null, StreamDecompressOptions{});
        if (!decoded) {
          fail(name, decoded.status().message());
          if (o_.json) put(list_json_error(name, decoded.status(), !any));
          if (o_.html) put(picture_error(name, decoded.status()));
          any = any || o_.json;
          continue;
        }
        const ForeignInfo info{format, decoded->units, counted.count(), decoded->original_size};
        if (o_.json) {
          put(list_json_foreign(name, info, !any));
          any = true;
        } else if (o_.html) {
          put(picture_foreign(name, info));
        } else if (o_.verbosity > 1) {
          put(list_verbose(name, info));
        } else {
          table_row(list_row(name, info));
        }
        totals.add(info);
        continue;
      }
      // A stream's entry starts with its first frame: one refused from its first byte
      // gets the error entry (JSON) or only the error line.
      StreamLayout layout;
      const Status s = list_stream(source, [&](const FrameInfo& frame) -> Status {
        if (layout.frames() == 0 && o_.json) put(list_json_stream_begin(name, !any));
        if (layout.frames() == 0 && o_.json) any = true;
        const bool verbose = !o_.json && !o_.html && o_.verbosity > 1;
        if (layout.frames() == 0 && verbose) put(list_verbose_begin(name));
        if (o_.json) put(list_json_frame(frame, layout, layout.frames() == 0));
        if (verbose) put(list_verbose_frame(frame));
        try {
          layout.add(frame);
        } catch (const std::bad_alloc&) {
          return {StatusCode::kOutOfMemory, "out of memory"};
        }
        return {};
      });
      if (!s) fail(name, s.message());
      if (o_.json && layout.frames() == 0 && !s) {
        put(list_json_error(name, s, !any));
        any = true;
      } else if (o_.json) {
        if (layout.frames() == 0) put(list_json_stream_begin(name, !any));
        any = true;
        put(list_json_stream_end(layout, s));
      } else if (o_.html) {
        put(s ? picture_stream(name, layout) : picture_error(name, s));
      } else if (s && o_.verbosity > 1) {
        if (layout.frames() == 0) put(list_verbose_begin(name));
        put(list_verbose_end(layout, color()));
      } else if (s) {
        table_row(list_row(name, layout));
      }
      if (s) totals.add(layout);
    }
    if (o_.json) {
      put(list_json_end(any));
    } else if (o_.html) {
      put(picture_end());
    } else if (o_.verbosity <= 1 && totals.files > 1) {
      put(list_totals(totals));
    }
  }

  // Colour strips: with --color, or when standard output is a terminal.
  bool color() const {
    if (o_.color != ColorMode::kAuto) return o_.color == ColorMode::kOn;
    return ::isatty(STDOUT_FILENO) != 0;
  }

  // -r: each directory named replaced by the files under it that this run applies to:
  // compressing, those without the output suffix; otherwise those with a known one.
  std::vector<std::string> expand_directories(const std::vector<std::string>& named) {
    std::vector<std::string> files;
    for (const std::string& file : named) {
      struct stat st {};
      if (is_stdin(file) || ::stat(file.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        files.push_back(file);
        continue;
      }
      Result<std::vector<std::string>> found = files_under(file);
      if (!found) {
        fail(file, found.status().message());
        continue;
      }
      for (std::string& f : *found) {
        const bool applies = o_.mode == Mode::kCompress ? !has_suffix(f, output_suffix()) : restored_name(f).has_value();
        if (applies) files.push_back(std::move(f));
      }
    }
    return files;
  }

  void bench_all() {
    std::vector<BenchReport> reports;
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      std::optional<Input> in = open(file);
      if (!in) continue;
      std::vector<std::uint8_t> data;
      if (const std::optional<std::uint64_t> size = in->size()) data.reserve(*size);
      FileDescriptorSource source(in->fd);
      std::vector<std::uint8_t> buf(1 << 20);
      Status read_status;
      for (;;) {
        Result<std::size_t> n = source.read(buf);
        if (!n) {
          read_status = n.status();
          break;
        }
        if (*n == 0) break;
        data.insert(data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
      }
      if (!read_status) {
        fail(name, read_status.message());
        continue;
      }
      Result<BenchReport> report = bench_data(name, data, o_.level, o_.threads);
      if (!report) {
        fail(name, report.status().message());
        continue;
      }
      for (const BenchResult& r : report->results) {
        if (!r.verified) fail(name, r.method + " round trip failed");
      }
      if (!o_.json) std::fputs(bench_text(*report).c_str(), stdout);
      reports.push_back(std::move(*report));
    }
    if (o_.json) std::fputs(bench_json(reports).c_str(), stdout);
  }

 private:
  bool stdin_named() const {
    for (const std::string& f : o_.files) {
      if (is_stdin(f)) return true;
    }
    return false;
  }

  // A symbolic link is followed without -f when the run only reads it (-c, -t, -l, -b,
  // -o without --rm); an output made beside it, or its removal, needs -f.
  bool follow_links() const {
    if (o_.force) return true;
    const bool writes = o_.mode == Mode::kCompress || o_.mode == Mode::kDecompress;
    return !writes || o_.to_stdout || (!o_.output.empty() && !o_.remove_source);
  }

  const Options& o_;
  bool failed_ = false;
};

}  // namespace

int run_tool(const Options& given) {
  Options options = given;
  Run run(options);
  if (options.recursive) options.files = run.expand_directories(given.files);
  switch (options.mode) {
    case Mode::kCompress:
    case Mode::kDecompress: run.write_all(); break;
    case Mode::kTest: run.test_all(); break;
    case Mode::kList: run.list_all(); break;
    case Mode::kBench: run.bench_all(); break;
    case Mode::kHelp:
    case Mode::kVersion: break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    run.fail("write error on stdout");
  }
  return run.exit_status();
}

}  // namespace zarvin::tool
