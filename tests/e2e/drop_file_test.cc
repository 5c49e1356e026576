// The drop file as BBSes and sysops really set it up: reached through a
// symlink, or in a directory the door's user may not write. Either way the
// new line 16 must reach the very file the BBS reads, or the next caller on
// the node enters with the last one's time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"
#include "tests/harness/typing.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

struct DropFileSetup {
  const char* name;
  const char* door_path;  // the settings' drop file path
  bool symlink;           // door_path is a link to the BBS's file
  int bbs_directory_mode;
};

void PrintTo(const DropFileSetup& c, std::ostream* os) {
  *os << c.name;
}

class BbsDropFile : public ::testing::TestWithParam<DropFileSetup> {};

TEST_P(BbsDropFile, GetsTheNewTimeAnd34Lines) {
  const DropFileSetup& setup = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory(dir.path_of("BBS"));
  const std::string bbs_file = "BBS/NODE1.DAT";
  auto lines = harness::caller_lines("JOHN", true);
  for (int n = 1; n <= 40; ++n)
    if (!lines.count(n)) lines[n] = "line " + std::to_string(n);
  dir.write_drop_file(bbs_file, lines, 40);
  if (setup.symlink) std::filesystem::create_symlink("BBS/NODE1.DAT", dir.path_of(setup.door_path));
  dir.write_file("ZELMOR.CFG", harness::default_config(setup.door_path));
  dir.write_file("ZLMRUSER.DAT", "");

  auto options = harness::door_options(true);
  options.unprivileged = true;
  Program door(dir, options);
  // Handed over first: the BBS's directory is then closed to the door.
  ASSERT_EQ(chmod(dir.path_of("BBS").c_str(), static_cast<mode_t>(setup.bbs_directory_mode)), 0);
  // Typed at the sysop's keyboard, where no key is thrown away.
  ASSERT_TRUE(harness::reach_menu(door));
  ASSERT_TRUE(harness::type_locally(door, "d",
                                    harness::prompt_shows(door, Side::line, "Deposit How Much")));
  ASSERT_TRUE(
      harness::type_locally(door, "10\r", harness::prompt_shows(door, Side::line, "Done!")));
  door.type(Side::local, "q");
  ASSERT_TRUE(door.wait_for_exit());
  chmod(dir.path_of("BBS").c_str(), 0755);

  const auto written = harness::split_crlf_lines(dir.read_file(bbs_file).value_or(""));
  ASSERT_EQ(written.size(), 34u);
  EXPECT_EQ(written[15], "-600");
  EXPECT_EQ(written[19], "line 20");
  EXPECT_EQ(written[33], "line 34");
  if (setup.symlink) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path_of(setup.door_path)));
  }
  // Nothing is left beside the BBS's file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path_of("BBS")),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, BbsDropFile,
    ::testing::Values(DropFileSetup{"Symlink", "DROP.DAT", true, 0755},
                      DropFileSetup{"ReadOnlyDirectory", "BBS/NODE1.DAT", false, 0555},
                      DropFileSetup{"SymlinkIntoAReadOnlyDirectory", "DROP.DAT", true, 0555}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
