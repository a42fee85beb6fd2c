// Files as the tool opens and writes them: inputs checked for their kind, outputs written
// to a file without a name (or a hidden one) and published only when complete, and
// dropped on failure or on SIGINT, SIGTERM, SIGHUP or SIGQUIT.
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
// over the size limit is a write error ("File too large"); SIGBUS (a mapped input cut
// short by another process) removes it too and ends the run with a message and status 1.
// Call once, before any OutputFile exists.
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

// The output at `path`, written to a file that has no name until it is published: an
// unnamed file in the same directory (O_TMPFILE) where the file system has them, else a
// hidden ".NAME.XXXXXX" beside it (NAME shortened where the whole would exceed the
// directory's name limit). Publishing links the inode that was written, never whatever a
// name refers to by then: nothing appears at `path` before publish(), and an output
// destroyed unpublished leaves nothing behind. Not copyable. Unnamed outputs may be many
// at once; a named one is registered for signal cleanup, one at a time.
// With -f, an existing device or FIFO at `path` (also one reached through a symbolic
// link, such as /dev/stdout) is written into where it is, as zstd does: nothing is
// linked over it or removed, and it keeps its mode and times (in_place()).
class OutputFile {
 public:
  // Refuses an existing `path` unless `force` ("already exists (use -f to overwrite)"),
  // and always one that is the same file as `source` (when given), a directory, and a
  // symbolic link that leads to no device or FIFO ("is a symbolic link, not replaced"):
  // -f replaces only a regular file.
  [[nodiscard]] static Result<OutputFile> create(const std::string& path, bool force, const struct stat* source);
  // As create(), never with a hidden name: kUnsupported where the file system has no
  // unnamed files. Safe on any thread (it takes no signal-cleanup slot).
  [[nodiscard]] static Result<OutputFile> create_unnamed(const std::string& path, bool force, const struct stat* source);
  // As create(), always with the hidden named file (where O_TMPFILE is missing; tests).
  [[nodiscard]] static Result<OutputFile> create_named(const std::string& path, bool force, const struct stat* source);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] int fd() const noexcept { return fd_.get(); }
  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // The directory that publish() adds a name to (for sync_directory).
  [[nodiscard]] std::string directory() const;
  // The hidden name written through, or empty for an unnamed file.
  [[nodiscard]] const std::string& temp_path() const noexcept { return temp_; }
  // True when this output holds the process's one signal-cleanup slot (a named file): it
  // must be published or dropped before the next output is created.
  [[nodiscard]] bool named() const noexcept { return !temp_.empty(); }
  // True when writing into an existing device or FIFO: there is no file to publish or to
  // read back (check_published() refuses, so no source is removed for it).
  [[nodiscard]] bool in_place() const noexcept { return in_place_; }

  // Once every byte is written: gives the file `source`'s permission bits (never a set-ID
  // or sticky bit), owner (where allowed) and times (or the umask's mode when null) and starts writing its data to disk without
  // waiting, so that many outputs flush together. On failure the output is dropped.
  [[nodiscard]] Status finish(const struct stat* source);

  // Waits until the file's data and attributes are on disk (fsync; once). The fsyncs of many
  // outputs in a row, before any of them is published, share the file system's journal
  // commits; a link between two of them makes each pay its own. On failure the output is
  // dropped.
  [[nodiscard]] Status sync();

  // sync() unless done, then links the inode written at path()
  // (without replacing a file that appeared meanwhile unless forced). A hidden name is
  // renamed only while it still refers to the file written. The new name is durable
  // once the directory is synced (sync_directory). On failure the output is dropped and
  // nothing is at path() that was not there before, unless another process replaced the
  // name meanwhile (reported).
  [[nodiscard]] Status publish();

  // finish(), sync(), publish() and sync_directory(directory()): one output, durable on
  // return.
  [[nodiscard]] Status commit(const struct stat* source);

  [[nodiscard]] bool published() const noexcept { return published_; }

  // Whether path() still names the file published (device and inode): the check before
  // a source is removed. Fails with the reason when it does not.
  [[nodiscard]] Status check_published() const;

 private:
  OutputFile(std::string path, std::string temp, UniqueFd fd, bool force) noexcept;
  enum class Naming { kUnnamedFirst, kUnnamedOnly, kNamed };
  static Result<OutputFile> open(const std::string& path, bool force, const struct stat* source, Naming naming);
  [[nodiscard]] static Result<OutputFile> open_in_place(const std::string& path);
  void discard() noexcept;
  [[nodiscard]] bool is_written_file(const struct stat& st) const noexcept;
  Status link_unnamed();
  Status rename_named();

  std::string path_;
  std::string temp_;  // the hidden name, while it exists; empty for an unnamed file
  UniqueFd fd_;
  dev_t dev_ = 0;  // the file written
  ino_t ino_ = 0;
  bool force_ = false;
  bool open_ = true;        // neither published nor dropped
  bool synced_ = false;
  bool published_ = false;
  bool in_place_ = false;
};

// Makes the names added to directory `dir` durable (fsync of the directory). A file
// system that cannot sync a directory (EINVAL) counts as done.
[[nodiscard]] Status sync_directory(const std::string& dir);

// The error text of errno `err` (strerror).
[[nodiscard]] std::string error_text(int err);

}  // namespace zarvin::tool
