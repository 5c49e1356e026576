// The sysop's console on a real pty: a console that stops taking output
// costs one stall, not one per write, and comes back once it reads again;
// a sysop is there to type only while the program's standard input is a
// terminal and the console has not hung up.
#include "platform/tty_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string drain(int master) {
  std::string got;
  char buffer[4096];
  pollfd ready{master, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(TtyConsole, AFrozenConsoleStallsOnceAndResumesWhenItReads) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  {
    constexpr int STALL_MS = 1000;
    TtyConsole console(slave, false, STALL_MS);
    console.write(std::string(64 * 1024, 'x'));  // fills the pty and stalls
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) console.write(std::string(64 * 1024, 'x'));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each of these would wait out the stall time again if it could: three
    // times as long as this.
    EXPECT_LT(seconds, STALL_MS / 1000.0);
    drain(master);
    console.write("back");
    EXPECT_NE(drain(master).find("back"), std::string::npos);
  }
  close(master);
}

// Points standard input at `fd` for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

TEST(TtyConsole, IsInteractiveWhileStdinIsATerminalAndItHasNotHungUp) {
  int master = -1;
  int slave = -1;
  int stdin_master = -1;
  int stdin_slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&stdin_master, &stdin_slave, nullptr, nullptr, nullptr), 0);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  {
    TtyConsole console(slave, false);
    {
      const int null_fd = open("/dev/null", O_RDONLY);
      StdinFrom script(null_fd);
      close(null_fd);
      EXPECT_FALSE(console.interactive());
    }
    StdinFrom terminal(stdin_slave);
    EXPECT_TRUE(console.interactive());
    close(master);  // the sysop's window closes
    EXPECT_EQ(console.read_key(), 0);
    EXPECT_FALSE(console.interactive());
  }
  close(stdin_master);
  close(stdin_slave);
}

// The first locale variable set decides; none set is a service started
// without a locale, whose terminal is UTF-8 all the same.
TEST(TtyConsole, TheLocaleSaysWhetherTheConsoleIsUtf8) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true},   {nullptr, nullptr, "", true},
      {nullptr, nullptr, "C.UTF-8", true}, {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "C", false},      {nullptr, "de_DE.ISO-8859-1", "C.UTF-8", false},
      {"en_US.UTF-8", "C", "C", true},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* value = getenv(names[i])) saved[i] = value;
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(locale_is_utf8(), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
