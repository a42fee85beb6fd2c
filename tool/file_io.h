// Files as the tool opens and writes them: inputs checked for their kind, outputs written
// to a temporary file beside the target and renamed into place only when complete, and
// removed on failure or on SIGINT, SIGTERM, SIGHUP or SIGQUIT.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/status.h"

namespace zarvin::tool {

// An owned file descriptor; closes on destruction. -1: none.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] int release() noexcept;
  // Closes now and reports a failed close (a late write error on some file systems).
  [[nodiscard]] Status close(const std::string& name);

 private:
  int fd_ = -1;
};

// Makes sure descriptors 0, 1 and 2 are open, so that no file the tool opens later gets
// one of them and receives its messages or its output: a closed one is taken by
// /dev/null opened the other way round (write-only for 0, read-only for 1 and 2), so
// that using it fails with EBADF as a closed descriptor does. False when one cannot be
// taken; the tool must then stop before it opens anything. Call first.
[[nodiscard]] bool ensure_standard_descriptors() noexcept;

// Installs the SIGINT, SIGTERM, SIGHUP and SIGQUIT handlers that remove the output being
// written and then end the process by the same signal, and ignores SIGXFSZ so that a file
// over the size limit is a write error ("File too large"). Call once, before any
// OutputFile exists.
void install_signal_cleanup();

// An input file opened for reading. A symbolic link is refused unless `follow_links`;
// devices, FIFOs and sockets unless `any_kind`; directories always. Fails with the reason
// to print ("is a directory", "is a symbolic link (use -f to follow it)", "No such file
// or directory").
struct InputFile {
  UniqueFd fd;
  struct stat st {};
  [[nodiscard]] bool regular() const noexcept { return S_ISREG(st.st_mode); }
};
[[nodiscard]] Result<InputFile> open_input(const std::string& path, bool follow_links, bool any_kind);

// The output at `path`, written to a temporary file in the same directory (".NAME.XXXXXX",
// NAME shortened where the whole would exceed the directory's name limit). Nothing
// appears at `path` until commit(); destruction without commit removes the temporary
// file. Not copyable; one OutputFile at a time may be registered for signal cleanup.
// With -f, an existing device or FIFO at `path` (also one reached through a symbolic
// link, such as /dev/stdout) is written into where it is, as zstd does: nothing is
// renamed over it or removed, and it keeps its mode and times (in_place()).
class OutputFile {
 public:
  // Refuses an existing `path` unless `force` ("already exists (use -f to overwrite)"),
  // and always one that is the same file as `source` (when given), a directory, and a
  // symbolic link that leads to no device or FIFO ("is a symbolic link, not replaced"):
  // -f replaces only a regular file.
  [[nodiscard]] static Result<OutputFile> create(const std::string& path, bool force, const struct stat* source);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] int fd() const noexcept { return fd_.get(); }
  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // True when writing into an existing device or FIFO: there is no file to read back.
  [[nodiscard]] bool in_place() const noexcept { return in_place_; }

  // Flushes the data to the disk, gives the file `source`'s permission bits (never a
  // set-ID or sticky bit), owner (where allowed) and times (or the umask's mode when
  // null), renames it to path() (without replacing a file that appeared meanwhile unless
  // forced) and syncs the directory. On failure the temporary file is removed and nothing
  // is at path() that was not there before. In place: flushes and closes only.
  [[nodiscard]] Status commit(const struct stat* source);

 private:
  OutputFile(std::string path, std::string temp, UniqueFd fd, bool force) noexcept;
  [[nodiscard]] static Result<OutputFile> open_in_place(const std::string& path);
  void discard() noexcept;

  std::string path_;
  std::string temp_;  // empty once committed or discarded
  UniqueFd fd_;
  bool force_ = false;
  bool in_place_ = false;
};

// The error text of errno `err` (strerror).
[[nodiscard]] std::string error_text(int err);

}  // namespace zarvin::tool
