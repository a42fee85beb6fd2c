// The output is the file that was written: nothing named before publish(), and a name
// planted where the tool writes is never published and never counts as the output.
#include "tool/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarvin::tool {
namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zarvin_file_io_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  static void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path) << bytes; }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write_all(const OutputFile& out, const std::string& bytes) {
    ASSERT_EQ(::write(out.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir_.c_str());
    while (const dirent* e = ::readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.emplace_back(e->d_name);
    }
    ::closedir(d);
    return found;
  }

  std::string dir_;
};

TEST_F(OutputFileTest, UnnamedOutputHasNoNameUntilPublished) {
  Result<OutputFile> out = OutputFile::create(at("out"), false, nullptr);
  ASSERT_TRUE(out) << out.status().message();
  if (out->named()) GTEST_SKIP() << "no unnamed files on this file system";
  write_all(*out, "payload");
  ASSERT_TRUE(out->finish(nullptr));
  EXPECT_TRUE(names().empty());
  ASSERT_TRUE(out->publish());
  EXPECT_EQ(names(), std::vector<std::string>{"out"});
  EXPECT_EQ(read_file(at("out")), "payload");
  EXPECT_TRUE(out->check_published());
}

TEST_F(OutputFileTest, DroppedOutputLeavesNothing) {
  {
    Result<OutputFile> unnamed = OutputFile::create(at("a"), false, nullptr);
    Result<OutputFile> named = OutputFile::create_named(at("b"), false, nullptr);
    ASSERT_TRUE(unnamed && named);
    write_all(*unnamed, "x");
    write_all(*named, "x");
  }
  EXPECT_TRUE(names().empty());
}

// A file that appears at the output's name while the tool works is kept without -f, and
// replaced as a whole with it, leaving no hidden name behind.
TEST_F(OutputFileTest, NameTakenMeanwhile) {
  for (const bool force : {false, true}) {
    for (const bool named : {false, true}) {
      SCOPED_TRACE(std::string(force ? "force" : "no force") + (named ? ", named" : ", unnamed"));
      const std::string path = at("taken");
      ::unlink(path.c_str());
      Result<OutputFile> out = named ? OutputFile::create_named(path, force, nullptr) : OutputFile::create(path, force, nullptr);
      ASSERT_TRUE(out);
      write_all(*out, "new");
      write_file(path, "theirs");
      Status s = out->commit(nullptr);
      EXPECT_EQ(static_cast<bool>(s), force) << s.message();
      EXPECT_EQ(read_file(path), force ? "new" : "theirs");
      EXPECT_EQ(names(), std::vector<std::string>{"taken"});
    }
  }
}

// Where the output goes through a hidden name, whoever can write the directory may put a
// link or a file of their own there: it is refused, the name it points to untouched, and
// nothing appears at the output's name.
TEST_F(OutputFileTest, PlantedHiddenNameIsNotPublished) {
  write_file(at("victim"), "precious");
  for (const bool as_link : {true, false}) {
    SCOPED_TRACE(as_link ? "symbolic link" : "another file");
    Result<OutputFile> out = OutputFile::create_named(at("out"), false, nullptr);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->named());
    write_all(*out, "restored");
    ASSERT_TRUE(out->finish(nullptr));
    const std::string temp = out->temp_path();
    ASSERT_EQ(::unlink(temp.c_str()), 0);
    if (as_link) {
      ASSERT_EQ(::symlink(at("victim").c_str(), temp.c_str()), 0);
    } else {
      write_file(temp, "planted");
    }
    const Status s = out->publish();
    EXPECT_FALSE(s);
    EXPECT_NE(s.message().find("was replaced"), std::string::npos) << s.message();
    struct stat st {};
    EXPECT_NE(::lstat(at("out").c_str(), &st), 0) << "something was published";
    EXPECT_EQ(read_file(at("victim")), "precious");
  }
}

// After publishing, the name is checked again before a source may go: one swapped for
// another file does not count as the output.
TEST_F(OutputFileTest, SwappedAfterPublishing) {
  for (const bool named : {false, true}) {
    const std::string path = at(named ? "n" : "u");
    Result<OutputFile> out = named ? OutputFile::create_named(path, false, nullptr) : OutputFile::create(path, false, nullptr);
    ASSERT_TRUE(out);
    write_all(*out, "ours");
    ASSERT_TRUE(out->commit(nullptr));
    ASSERT_TRUE(out->check_published());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(at("elsewhere").c_str(), path.c_str()), 0);
    EXPECT_FALSE(out->check_published());
  }
}

}  // namespace
}  // namespace zarvin::tool
