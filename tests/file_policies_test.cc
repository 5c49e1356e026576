// The ways the door writes a file, on the file system's primitives: a
// failed flush is a failed write, and a failure at any step leaves the old
// content (or the new, for one that went through) and nothing else.
#include "data/file_policies.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "tests/fakes/fake_env.h"

namespace {

constexpr const char* NAME = "FILE.DAT";
const std::string OLD = "0123456789";

struct PolicyCase {
  const char* name;
  std::function<bool(FileSystem&)> write;
  std::string written;  // what NAME holds once the write went through
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << c.name;
}

class FilePolicy : public ::testing::TestWithParam<PolicyCase> {
 protected:
  // The files before the write: NAME with OLD in it, except for a new file.
  std::map<std::string, std::string> before() const {
    if (GetParam().written == "new") return {};
    return {{NAME, OLD}};
  }
  FakeEnv env;
};

TEST_P(FilePolicy, AFailedFlushIsAFailedWriteThatLeavesTheOldFiles) {
  env.files.files = before();
  env.files.failing_syncs = true;
  EXPECT_FALSE(GetParam().write(env.files));
  EXPECT_EQ(env.files.files, before());
}

TEST_P(FilePolicy, AFailureAtAnyStepLeavesTheOldFilesOrTheNew) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("failed from primitive " + std::to_string(n));
    env.files.files = before();
    env.files.fail_from(n);
    const bool written = GetParam().write(env.files);
    env.files.stop_failing();
    std::map<std::string, std::string> files = env.files.files;
    // A temporary the failing disk would not let go of is no file of ours.
    std::erase_if(files, [](const auto& file) { return file.first.starts_with("."); });
    if (written) {
      EXPECT_EQ(files, (std::map<std::string, std::string>{{NAME, GetParam().written}}));
      return;
    }
    const auto found = files.find(NAME);
    // A new file may stay created and empty, as a process killed there leaves it.
    if (GetParam().written == "new" && found != files.end() && found->second.empty()) continue;
    EXPECT_EQ(files, before());
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Policies, FilePolicy,
    ::testing::Values(
        PolicyCase{"WriteAt", [](FileSystem& f) { return write_file_at(f, NAME, 8, "ABCD"); },
                   "01234567ABCD"},
        PolicyCase{"Append", [](FileSystem& f) { return append_to_file(f, NAME, "ABCD"); },
                   "0123456789ABCD"},
        PolicyCase{"Replace", [](FileSystem& f) { return replace_file(f, NAME, "ABCD"); }, "ABCD"},
        PolicyCase{"WriteNew",
                   [](FileSystem& f) { return write_new_file(f, NAME, "new", "LIKE.DAT"); },
                   "new"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
