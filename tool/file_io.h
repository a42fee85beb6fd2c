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
class OutputFile {
 public:
  // Refuses an existing `path` unless `force` ("already exists (use -f to overwrite)"),
  // and always one that is the same file as `source` (when given).
  [[nodiscard]] static Result<OutputFile> create(const std::string& path, bool force, const struct stat* source);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] int fd() const noexcept { return fd_.get(); }
  [[nodiscard]] const std::string& path() const noexcept { return path_; }

  // Flushes the data to the disk, gives the file `source`'s mode, owner (where allowed)
  // and times (or the umask's mode when null), renames it to path() (without replacing
  // a file that appeared meanwhile unless forced) and syncs the directory. On failure
  // the temporary file is removed and nothing is at path() that was not there before.
  [[nodiscard]] Status commit(const struct stat* source);

 private:
  OutputFile(std::string path, std::string temp, UniqueFd fd, bool force) noexcept;
  void discard() noexcept;

  std::string path_;
  std::string temp_;  // empty once committed or discarded
  UniqueFd fd_;
  bool force_ = false;
};

// The error text of errno `err` (strerror).
[[nodiscard]] std::string error_text(int err);

}  // namespace zarvin::tool
