// An output whose flush fails: reported, and nothing published. The binary defines fsync
// (forwarding to the C library unless a test makes it fail), so it stands alone.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/file_io.h"

namespace {

bool fail_fsync = false;

}  // namespace

extern "C" int fsync(int fd) {
  using F = int(int);
  static F* const library = reinterpret_cast<F*>(dlsym(RTLD_NEXT, "fsync"));
  if (fail_fsync) {
    errno = EIO;
    return -1;
  }
  return library(fd);
}

namespace zarvin::tool {
namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

TEST(OutputSync, AFailedFlushIsReportedAndNothingAppears) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    char dir_template[] = "/tmp/zarvin-sync-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template, path = dir + "/out.zrv";
    Result<OutputFile> out =
        unnamed ? OutputFile::create(path, false, nullptr) : OutputFile::create_named(path, false, nullptr);
    ASSERT_TRUE(out) << out.status().message();
    ASSERT_EQ(::write(out->fd(), "data", 4), 4);
    fail_fsync = true;
    const Status committed = out->commit(nullptr);
    fail_fsync = false;
    EXPECT_EQ(committed.code(), StatusCode::kIoError);
    EXPECT_EQ(committed.message(), "cannot flush " + path + ": Input/output error");
    EXPECT_TRUE(names_in(dir).empty());  // neither the output nor a hidden file
    ::rmdir(dir.c_str());
  }
}

}  // namespace
}  // namespace zarvin::tool
