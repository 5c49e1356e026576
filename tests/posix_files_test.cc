// PosixFileSystem on real files in a scratch directory: every operation's
// result, including the refusals the door relies on (create_new on an
// existing marker, write_at on a missing file).
#include "platform/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/drop_file.h"
#include "data/file_policies.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

class PosixFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelmor_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(const std::string& name) const { return directory_ + "/" + name; }
  // A file laid out for a test, created or truncated, outside the door's
  // own rules.
  static bool put(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
  }

  std::string directory_;
  PosixFileSystem files_;
};

TEST_F(PosixFilesTest, MissingFiles) {
  const std::string name = path("NONE.DAT");
  EXPECT_FALSE(files_.readable(name));
  EXPECT_EQ(files_.file_size(name), -1);
  EXPECT_EQ(files_.read_file(name), std::nullopt);
  EXPECT_EQ(files_.read_at(name, 0, 10), std::nullopt);
  EXPECT_FALSE(write_file_at(files_, name, 0, "x"));
  EXPECT_FALSE(files_.readable(name)) << "write_at must not create the file";
  EXPECT_FALSE(files_.remove(name));
  EXPECT_FALSE(files_.rename(name, path("OTHER.DAT")));
}

TEST_F(PosixFilesTest, DirectoryIsNoFile) {
  EXPECT_FALSE(files_.readable(directory_));
  EXPECT_EQ(files_.file_size(directory_), -1);
  EXPECT_EQ(files_.read_file(directory_), std::nullopt);
}

TEST_F(PosixFilesTest, ReadAtGivesFewerBytesAtTheEnd) {
  const std::string name = path("ZLMRUSER.DAT");
  ASSERT_TRUE(put(name, "0123456789"));
  EXPECT_EQ(files_.read_at(name, 2, 3), "234");
  EXPECT_EQ(files_.read_at(name, 8, 5), "89");
  EXPECT_EQ(files_.read_at(name, 10, 5), "");
  EXPECT_EQ(files_.read_at(name, 50, 5), "");
  EXPECT_EQ(files_.read_at(name, 0, int64_t{1} << 40), "0123456789");
  EXPECT_EQ(files_.read_at(name, -1, 2), std::nullopt);
}

// The reused buffer holds exactly the bytes of the last read, whatever an
// earlier, longer read left in it.
TEST_F(PosixFilesTest, ReadAtIntoReusesTheBuffer) {
  const std::string name = path("ZELMOR.LOG");
  ASSERT_TRUE(put(name, "0123456789"));
  std::string block = "left over from before, longer than the file";
  ASSERT_TRUE(files_.read_at_into(name, 0, 6, block));
  EXPECT_EQ(block, "012345");
  ASSERT_TRUE(files_.read_at_into(name, 6, 6, block));
  EXPECT_EQ(block, "6789");
  ASSERT_TRUE(files_.read_at_into(name, 10, 6, block));
  EXPECT_EQ(block, "");
  EXPECT_FALSE(files_.read_at_into(path("NONE.DAT"), 0, 6, block));
}

// A file held open: reads at offsets (fewer at the end), writes only when
// opened to update, and appends made by name meanwhile are read too.
TEST_F(PosixFilesTest, AFileHeldOpenReadsAndWritesAtOffsets) {
  const std::string name = path("ZELMOR.LOG");
  EXPECT_EQ(files_.open_to_read(name), nullptr);
  EXPECT_EQ(files_.open_to_read(directory_), nullptr);
  const std::unique_ptr<OpenedFile> update = files_.open_to_update(name);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(files_.read_file(name), "") << "created empty";
  ASSERT_TRUE(append_to_file(files_, name, "0123456789"));
  char room[8];
  EXPECT_EQ(update->read_at(6, room, 8), 4);
  EXPECT_EQ(std::string(room, 4), "6789");
  EXPECT_EQ(update->read_at(10, room, 8), 0);
  EXPECT_EQ(update->read_at(-1, room, 8), -1);
  ASSERT_TRUE(write_record_unsynced(*update, 2, "XY"));
  EXPECT_TRUE(update->sync());
  EXPECT_EQ(files_.read_file(name), "01XY456789");

  const std::unique_ptr<OpenedFile> read = files_.open_to_read(name);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(write_record_unsynced(*read, 0, "no"));
  EXPECT_EQ(read->read_at(0, room, 4), 4);
  EXPECT_EQ(std::string(room, 4), "01XY");
}

TEST_F(PosixFilesTest, WriteAtOverwritesAndGrows) {
  const std::string name = path("ZLMRUSER.DAT");
  ASSERT_TRUE(put(name, "aaaaaa"));
  ASSERT_TRUE(write_file_at(files_, name, 2, "XY"));
  EXPECT_EQ(files_.read_file(name), "aaXYaa");
  ASSERT_TRUE(write_file_at(files_, name, 6, "end"));
  EXPECT_EQ(files_.read_file(name), "aaXYaaend");
  ASSERT_TRUE(write_file_at(files_, name, 11, "!"));
  EXPECT_EQ(files_.read_file(name), std::string("aaXYaaend\0\0!", 12));
}

TEST_F(PosixFilesTest, AppendCreatesThenAdds) {
  const std::string name = path("ZELMOR.LOG");
  ASSERT_TRUE(append_to_file(files_, name, "one"));
  ASSERT_TRUE(append_to_file(files_, name, "two"));
  EXPECT_EQ(files_.read_file(name), "onetwo");
}

TEST_F(PosixFilesTest, CreateNewIsExclusive) {
  const std::string name = path("ZELMORIN.USE");
  ASSERT_TRUE(files_.create_new(name));
  EXPECT_TRUE(files_.readable(name));
  EXPECT_EQ(files_.file_size(name), 0);
  EXPECT_FALSE(files_.create_new(name));
  ASSERT_TRUE(files_.remove(name));
  EXPECT_FALSE(files_.readable(name));
  EXPECT_TRUE(files_.create_new(name));
}

TEST_F(PosixFilesTest, RenameReplacesTheTarget) {
  const std::string from = path("ZLMRLOG.TMP");
  const std::string to = path("ZELMOR.LOG");
  ASSERT_TRUE(put(from, "new"));
  ASSERT_TRUE(put(to, "old"));
  ASSERT_TRUE(files_.rename(from, to));
  EXPECT_FALSE(files_.readable(from));
  EXPECT_EQ(files_.read_file(to), "new");
}

TEST_F(PosixFilesTest, NamesAreRelativeToTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory_);
  const bool written = replace_file(files_, "ZELMOR.CFG", "here");
  std::filesystem::current_path(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(files_.read_file(path("ZELMOR.CFG")), "here");
}

}  // namespace

// A file the BBS reads through a symlink (a common way round a short path
// setting) must get the new content; the link itself stays a link.
TEST_F(PosixFilesTest, ReplaceFileFollowsASymlinkToItsTarget) {
  std::filesystem::create_directory(path("bbs"));
  const std::string target = path("bbs/DOOR.SYS");
  ASSERT_TRUE(put(target, "old"));
  std::filesystem::create_symlink(target, path("DOOR.SYS"));
  ASSERT_TRUE(replace_file(files_, path("DOOR.SYS"), "new content"));
  EXPECT_TRUE(std::filesystem::is_symlink(path("DOOR.SYS")));
  EXPECT_EQ(files_.read_file(target), "new content");
  // Nothing is left behind beside the target or the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("bbs")), {}), 1);
}

TEST_F(PosixFilesTest, ReplaceFileKeepsThePermissionBits) {
  for (const auto mode : {std::filesystem::perms(0666), std::filesystem::perms(0600)}) {
    const std::string name = path("ZELMOR.CFG");
    ASSERT_TRUE(put(name, "old"));
    std::filesystem::permissions(name, mode);
    ASSERT_TRUE(replace_file(files_, name, "new"));
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::mask, mode);
    EXPECT_EQ(files_.read_file(name), "new");
  }
}

TEST_F(PosixFilesTest, ReplaceFileCreatesAMissingFileAndShrinksALongOne) {
  const std::string name = path("DORINFO1.DEF");
  ASSERT_TRUE(replace_file(files_, name, "a long first content"));
  ASSERT_TRUE(replace_file(files_, name, "short"));
  EXPECT_EQ(files_.read_file(name), "short");
  EXPECT_FALSE(replace_file(files_, path("no/such/dir/FILE"), "x"));
}

namespace {

// True when another open file description could lock the file now.
bool lock_is_free(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool free = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

// Sets the file's modification time back, as a file last saved a while ago.
void age(const std::string& name) {
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - 60, info.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

// The stamp tells another node's save from no change, also a save in place
// of the same length within the file system's timestamp tick.
TEST_F(PosixFilesTest, AStampChangesWithEveryWriteAndOnlyThen) {
  const std::string name = path("ZELMOR.CFG");
  EXPECT_EQ(files_.file_stamp(name), "");
  ASSERT_TRUE(put(name, "settings"));
  EXPECT_EQ(files_.file_stamp(name), "") << "just written: a change could hide in its tick";
  age(name);
  const std::string old = files_.file_stamp(name);
  ASSERT_NE(old, "");
  EXPECT_EQ(files_.file_stamp(name), old);
  ASSERT_TRUE(files_.read_file(name));
  EXPECT_EQ(files_.file_stamp(name), old);

  PosixFileSystem other_node;
  ASSERT_TRUE(write_file_at(other_node, name, 0, "S"));  // same length, in place
  EXPECT_NE(files_.file_stamp(name), old);
  ASSERT_TRUE(replace_file(other_node, name, "settingz"));
  age(name);
  EXPECT_NE(files_.file_stamp(name), old);
}

TEST_F(PosixFilesTest, AMarkerIsRefusedWhileItsOwnerLivesAndTakenOverAfter) {
  const std::string name = path("ZELMORIN.USE");
  PosixFileSystem other_node;
  EXPECT_EQ(other_node.take_marker(name).state, FileSystem::MarkerState::created);
  EXPECT_EQ(files_.take_marker(name).state, FileSystem::MarkerState::in_use);
  EXPECT_EQ(files_.file_size(name), 0);
  EXPECT_TRUE(other_node.release_marker(name));
  EXPECT_FALSE(files_.readable(name));

  // A marker whose owner died holds no lock: the next one takes it over.
  ASSERT_TRUE(put(name, ""));
  EXPECT_EQ(files_.take_marker(name).state, FileSystem::MarkerState::taken_over);
  EXPECT_EQ(other_node.take_marker(name).state, FileSystem::MarkerState::in_use);
  EXPECT_TRUE(files_.release_marker(name));
  EXPECT_FALSE(files_.readable(name));
}

TEST_F(PosixFilesTest, ReleasingLeavesAMarkerThatIsNoLongerOursAlone) {
  const std::string name = path("ZELMORIN.USE");
  ASSERT_EQ(files_.take_marker(name).state, FileSystem::MarkerState::created);
  ASSERT_TRUE(files_.remove(name));  // the sysop deleted it
  PosixFileSystem other_node;
  ASSERT_EQ(other_node.take_marker(name).state, FileSystem::MarkerState::created);
  EXPECT_FALSE(files_.release_marker(name));
  EXPECT_TRUE(files_.readable(name));
  EXPECT_EQ(files_.take_marker(name).state, FileSystem::MarkerState::in_use);
}

TEST_F(PosixFilesTest, AMarkerThatCannotBeCreatedSaysWhy) {
  const FileSystem::MarkerResult result = files_.take_marker(path("missing/ZELMORIN.USE"));
  EXPECT_EQ(result.state, FileSystem::MarkerState::failed);
  EXPECT_EQ(result.reason, "No such file or directory");
}

// A file system without locks (ENOLCK on some network mounts) must not pass
// for "ours": a marker without its lock would be taken over as stale by the
// next node while this caller is still inside.
TEST_F(PosixFilesTest, AMarkerWhoseLockFailsIsRefusedWithTheReason) {
  const std::string name = path("ZELMORIN.USE");
  PosixFileSystem::TEST_fail_locks_with(ENOLCK);
  const FileSystem::MarkerResult fresh = files_.take_marker(name);
  ASSERT_TRUE(close(open(name.c_str(), O_WRONLY | O_CREAT, 0600)) == 0);  // one left behind
  const FileSystem::MarkerResult left = files_.take_marker(name);
  PosixFileSystem::TEST_fail_locks_with(0);
  EXPECT_EQ(fresh.state, FileSystem::MarkerState::failed);
  EXPECT_EQ(fresh.reason, "No locks available");
  EXPECT_EQ(left.state, FileSystem::MarkerState::failed);
  EXPECT_EQ(left.reason, "No locks available");
  EXPECT_EQ(files_.take_marker(name).state, FileSystem::MarkerState::taken_over);
}

// An appender that holds the log's lock and never lets go costs the next
// line, not the caller: the append gives up after its bound.
TEST_F(PosixFilesTest, AnAppendGivesUpOnALockThatIsNeverLetGo) {
  const std::string name = path("ZELMSYS.LOG");
  ASSERT_TRUE(append_to_file(files_, name, "one\n"));
  const int stuck = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(stuck, LOCK_EX), 0);
  EXPECT_FALSE(append_to_file(files_, name, "two\n"));
  close(stuck);
  ASSERT_TRUE(append_to_file(files_, name, "three\n"));
  EXPECT_EQ(files_.read_file(name), "one\nthree\n");
}

TEST_F(PosixFilesTest, ALockKeepsOthersOutUntilItsLastUnlock) {
  const std::string name = path("ZELMOR.LCK");
  ASSERT_EQ(files_.try_lock(name).state, FileSystem::LockState::locked);
  EXPECT_EQ(files_.file_size(name), 0);
  EXPECT_FALSE(lock_is_free(name));
  PosixFileSystem other_node;
  EXPECT_EQ(other_node.try_lock(name).state, FileSystem::LockState::busy);
  ASSERT_EQ(files_.try_lock(name).state, FileSystem::LockState::locked);
  files_.unlock(name);
  EXPECT_FALSE(lock_is_free(name));
  files_.unlock(name);
  EXPECT_TRUE(lock_is_free(name));
}

TEST_F(PosixFilesTest, WriteNewFileIsExclusiveAndTakesTheModeOfItsModel) {
  const std::string like = path("ZLMRUSER.DAT");
  const std::string name = path("ZLMRUSER.NEW");
  ASSERT_TRUE(put(like, "old"));
  ASSERT_EQ(::chmod(like.c_str(), 0640), 0);
  ASSERT_TRUE(write_new_file(files_, name, "new", like));
  EXPECT_EQ(files_.read_file(name), "new");
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(write_new_file(files_, name, "again", like));
  EXPECT_EQ(files_.read_file(name), "new");

  // Never through a symlink planted under the name.
  const std::string planted = path("ZELMLOG.NEW");
  ASSERT_EQ(::symlink(like.c_str(), planted.c_str()), 0);
  EXPECT_FALSE(write_new_file(files_, planted, "through the link", like));
  EXPECT_EQ(files_.read_file(like), "old");
}

// Links planted at the names of the door's own files. Owners can be made to
// differ only as root (the target is given to another uid); elsewhere the
// cases that need it are skipped.
class PlantedLink : public PosixFilesTest {
 protected:
  void SetUp() override {
    PosixFilesTest::SetUp();
    files_.report_refused_links_to([this](const std::string& text) { told_.push_back(text); });
  }
  // A root-only file of `content`, with a link to it at `name` that another
  // user (nobody) planted.
  bool plant_link_to_foreign_file(const std::string& name, const std::string& content) {
    if (::geteuid() != 0) return false;
    const std::string target = path("victim");
    std::filesystem::remove(target);
    if (!put(target, content) || ::chmod(target.c_str(), 0600) != 0) return false;
    return ::symlink(target.c_str(), path(name).c_str()) == 0 &&
           ::lchown(path(name).c_str(), 65534, 65534) == 0;
  }
  std::vector<std::string> told_;
};

constexpr const char* FOREIGN =
    "was not written: it is a symbolic link to a file of another owner.";
constexpr const char* DANGLING =
    "was not written: it is a symbolic link to a file that does not exist.";

struct LinkedWrite {
  const char* name;
  std::function<bool(FileSystem&, const std::string&)> write;
};

const LinkedWrite LINKED_WRITES[] = {
    {"append", [](FileSystem& f, const std::string& n) { return append_to_file(f, n, "notice"); }},
    {"write_at",
     [](FileSystem& f, const std::string& n) { return write_file_at(f, n, 0, "notice"); }},
    {"replace_file",
     [](FileSystem& f, const std::string& n) { return replace_file(f, n, "notice"); }},
    {"open_to_update",
     [](FileSystem& f, const std::string& n) {
       const std::unique_ptr<OpenedFile> file = f.open_to_update(n);
       return file && write_record_unsynced(*file, 0, "notice");
     }},
    {"try_lock",
     [](FileSystem& f, const std::string& n) {
       return f.try_lock(n).state == FileSystem::LockState::locked;
     }},
    {"take_marker",
     [](FileSystem& f, const std::string& n) {
       return f.take_marker(n).state != FileSystem::MarkerState::failed;
     }},
};

TEST_F(PlantedLink, AWriteThroughALinkToAnotherOwnersFileIsRefused) {
  const std::string name = path("ZELMOR.LOG");
  for (const LinkedWrite& write : LINKED_WRITES) {
    std::filesystem::remove(name);
    if (!plant_link_to_foreign_file("ZELMOR.LOG", "root only")) GTEST_SKIP() << "needs root";
    EXPECT_FALSE(write.write(files_, name)) << write.name;
    EXPECT_EQ(files_.read_file(path("victim")), "root only") << write.name;
    EXPECT_TRUE(std::filesystem::is_symlink(name)) << write.name;
  }
  EXPECT_EQ(files_.take_marker(name).reason, "it is a symbolic link to a file of another owner");
  EXPECT_EQ(files_.try_lock(name).reason, "it is a symbolic link to a file of another owner");
  // Told once for the name, not at every post.
  EXPECT_EQ(told_, std::vector<std::string>{name + " " + FOREIGN});
}

TEST_F(PlantedLink, ALinkToNothingCreatesNothingWhereItPoints) {
  for (const LinkedWrite& write : LINKED_WRITES) {
    const std::string name = path("ZELMOR.LOG");
    std::filesystem::remove(name);
    const std::string nowhere = path("nowhere");
    ASSERT_EQ(::symlink(nowhere.c_str(), name.c_str()), 0);
    EXPECT_FALSE(write.write(files_, name)) << write.name;
    EXPECT_FALSE(std::filesystem::exists(nowhere)) << write.name;
  }
  EXPECT_EQ(told_, std::vector<std::string>{path("ZELMOR.LOG") + " " + DANGLING});
}

// A staged maintenance file or the commit marker left as a link to nothing
// is told, not a silent failure at every start.
TEST_F(PlantedLink, ALinkToNothingAtANewFileIsTold) {
  for (const char* staged : {"ZELMLOG.NEW", "ZELMOR.CMT"}) {
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path(staged).c_str()), 0);
    EXPECT_FALSE(write_new_file(files_, path(staged), "new", path("ZELMOR.LOG")));
    EXPECT_FALSE(files_.create_new(path(staged)));
  }
  EXPECT_EQ(told_, (std::vector<std::string>{path("ZELMLOG.NEW") + " " + DANGLING,
                                             path("ZELMOR.CMT") + " " + DANGLING}));
}

// A link and a file of one owner are the sysop's own arrangement: written
// through, the link kept.
TEST_F(PlantedLink, ALinkToAFileOfItsOwnOwnerIsWrittenThrough) {
  const std::string name = path("ZELMOR.LOG");
  const std::string target = path("elsewhere.log");
  for (const LinkedWrite& write : LINKED_WRITES) {
    std::filesystem::remove(name);
    ASSERT_TRUE(put(target, "old"));
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    EXPECT_TRUE(write.write(files_, name)) << write.name;
    EXPECT_TRUE(std::filesystem::is_symlink(name)) << write.name;
    const std::string written = files_.read_file(target).value_or("");
    EXPECT_TRUE(written == "old" || written.find("notice") != std::string::npos) << write.name;
    files_.unlock(name);
    files_.release_marker(name);
  }
  EXPECT_TRUE(told_.empty());
}

// The drop file follows the door's own rule: a DOOR.SYS link that another
// user planted in a shared node directory leads nowhere.
TEST_F(PlantedLink, ADropFileLinkOfAnotherUserIsNotWrittenThrough) {
  if (!plant_link_to_foreign_file("DOOR.SYS", "root only\r\n")) GTEST_SKIP() << "needs root";
  FakeEnv fake;
  Env platform = env();
  platform.files = &files_;
  install_env(platform);
  game.run.drop_file_argument = path("DOOR.SYS");
  EXPECT_FALSE(drop_file_rewrite("COM1:\r\n"));
  EXPECT_EQ(files_.read_file(path("victim")), "root only\r\n");
  EXPECT_EQ(told_, std::vector<std::string>{path("DOOR.SYS") + " " + FOREIGN});
}

// A link of root's is the sysop's own arrangement whoever owns the file it
// names (a drop file the BBS's user writes, linked by root): written
// through, the link kept.
TEST_F(PlantedLink, ALinkOfRootsIsWrittenThroughToAnyOwnersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string target = path("node1.sys");
  ASSERT_TRUE(put(target, "old"));
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::symlink(target.c_str(), path("DOOR.SYS").c_str()), 0);
  EXPECT_TRUE(replace_file(files_, path("DOOR.SYS"), "new"));
  EXPECT_EQ(files_.read_file(target), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(path("DOOR.SYS")));
  EXPECT_TRUE(told_.empty());
}

struct CutShortCase {
  const char* name;
  bool append;
  int64_t offset;  // for write_at
  int64_t limit;   // the file-size limit, in bytes
};

void PrintTo(const CutShortCase& c, std::ostream* os) {
  *os << c.name;
}

// A write that a file-size limit cuts short (as a full disk would) fails and
// leaves the file exactly as it was: no torn record at the end, no record
// half overwritten. The limit is set in a child, which reports back through
// its exit status, so the test process keeps writing freely.
class CutShortWrite : public PosixFilesTest, public testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShortWrite, FailsAndLeavesTheFileAsItWas) {
  const std::string name = path("ZLMRUSER.DAT");
  const std::string old_content(58, 'A');
  ASSERT_TRUE(put(name, old_content));
  const std::string record(58, 'B');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // as the door's handlers set it
    const rlimit limit{static_cast<rlim_t>(GetParam().limit),
                       static_cast<rlim_t>(GetParam().limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    PosixFileSystem files;
    const bool written = GetParam().append ? append_to_file(files, name, record)
                                           : write_file_at(files, name, GetParam().offset, record);
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  EXPECT_EQ(files_.read_file(name), old_content);
}

// A drop file in a directory the door's user may not write is rewritten in
// place; a size limit one byte short of the new content must leave the old
// bytes, not a file whose last line lost its line end. The child runs as
// nobody, so the closed directory holds for it.
TEST_F(PosixFilesTest, AnInPlaceRewriteCutShortLeavesTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to write as another user";
  const std::string name = path("DOOR.SYS");
  std::string old_content;
  for (int n = 1; n <= 52; ++n) old_content += "line " + std::to_string(n) + "\r\n";
  ASSERT_TRUE(put(name, old_content));
  ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(directory_.c_str(), 0755), 0);
  const std::string new_content = old_content + "x\r\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // as the door's handlers set it
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const rlimit limit{new_content.size() - 1, new_content.size() - 1};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    PosixFileSystem files;
    _exit(replace_file(files, name, new_content) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the rewrite reported success";
  EXPECT_EQ(files_.read_file(name), old_content);
  EXPECT_EQ(std::filesystem::directory_iterator(directory_)->path(), name);  // no temporary
}

INSTANTIATE_TEST_SUITE_P(Limits, CutShortWrite,
                         testing::Values(CutShortCase{"AppendPastTheLimit", true, 0, 96},
                                         CutShortCase{"WriteAtTheEndPastTheLimit", false, 58, 96},
                                         CutShortCase{"OverwriteThatGrowsPastTheLimit", false, 30,
                                                      70}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace

namespace {

// Nodes appending to the sysop's log at the same moment: every line arrives
// whole, none is lost, and each process's lines keep their order.
TEST_F(PosixFilesTest, AppendsOfTwoProcessesAtOnceNeverTearALine) {
  const std::string name = path("ZELMSYS.LOG");
  constexpr int PROCESSES = 4;
  constexpr int LINES = 200;
  auto line_of = [](int process, int n) {
    // Lines of different lengths, long enough to need more than one page.
    const std::size_t length =
        3000 + static_cast<std::size_t>((process * 7919 + n * 104729) % 3000);
    return std::to_string(process) + " " + std::to_string(n) + " " +
           std::string(length, static_cast<char>('a' + process)) + "\n";
  };
  std::vector<pid_t> children;
  for (int process = 0; process < PROCESSES; ++process) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixFileSystem files;
      for (int n = 0; n < LINES; ++n) {
        if (!append_to_file(files, name, line_of(process, n))) _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an append failed";
  }
  const std::string log = files_.read_file(name).value_or("");
  int next[PROCESSES] = {};
  std::size_t start = 0;
  int lines = 0;
  while (start < log.size()) {
    const std::size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
    const std::string line = log.substr(start, end + 1 - start);
    const int process = line[0] - '0';
    ASSERT_TRUE(process >= 0 && process < PROCESSES) << "line " << lines << " is torn";
    ASSERT_LT(next[process], LINES);
    ASSERT_EQ(line, line_of(process, next[process])) << "line " << lines << " is torn";
    ++next[process];
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, PROCESSES * LINES);
}

}  // namespace
