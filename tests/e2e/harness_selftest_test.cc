// Proves the end-to-end harness on trivial programs (the shell and its
// printf), so that a failing door test points at the door and not at the
// harness: screens are read cell by cell with their colours, the line side
// is decoded from code page 437, keys reach the program on either side, and
// exits, signals and hang-ups are seen as they happened.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/cp437_decode.h"
#include "tests/harness/program.h"

namespace {

using harness::Cell;
using harness::LaunchOptions;
using harness::Position;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

// The script travels as one argument after `-c`, so its quotes, variables and redirections are
// handled by the shell, not by the harness.
LaunchOptions shell(const std::string& script) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

// With the line side added, a script finds the line's device path in ZELMOR_COM1, or in
// ZELMOR_COM2 when `line_port` is 2.
LaunchOptions shell_with_line(const std::string& script) {
  LaunchOptions options = shell(script);
  options.with_line = true;
  return options;
}

TEST(HarnessScreen, ColoursAndPositionsAreReadCellByCell) {
  ScratchDir dir;
  // The backslashes are doubled so that the shell's printf makes the escape bytes. `3;5f` means
  // row 3, column 5, so A, B and C land in columns 5, 6 and 7.
  Program sh(dir, shell("printf '\\033[2J\\033[3;5f\\033[1;33mAB\\033[0;37;44mC"
                        "\\033[10;20f\\033[93;41mY\\033[0m\\033[12;1fplain'"));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.exit_code(), 0);
  const auto& screen = sh.screen(Side::local);

  // The four untouched cells before column 5 read as blanks, while blanks after the last glyph are
  // cut from the row.
  EXPECT_EQ(screen.row_text(3), "    ABC");
  for (int column : {5, 6}) {
    Cell bold_yellow = screen.cell(3, column);
    // Colours are counted from 0: SGR 33 gives 3, and the brightness comes from the bold
    // attribute, not from the number.
    EXPECT_EQ(bold_yellow.fg, 3);
    EXPECT_TRUE(bold_yellow.bright);
    EXPECT_TRUE(bold_yellow.bold);
    EXPECT_EQ(bold_yellow.bg, harness::DEFAULT_COLOUR);
  }
  Cell white_on_blue = screen.cell(3, 7);
  EXPECT_EQ(white_on_blue.text, "C");
  EXPECT_EQ(white_on_blue.fg, 7);
  EXPECT_FALSE(white_on_blue.bright);
  EXPECT_EQ(white_on_blue.bg, 4);

  // SGR 93 is bright yellow by itself: still colour 3 and bright, but not bold. This tells the two
  // ways to brightness apart.
  Cell high_yellow = screen.cell(10, 20);
  EXPECT_EQ(high_yellow.text, "Y");
  EXPECT_EQ(high_yellow.fg, 3);
  EXPECT_TRUE(high_yellow.bright);
  EXPECT_FALSE(high_yellow.bold);
  EXPECT_EQ(high_yellow.bg, 1);

  Cell plain = screen.cell(12, 1);
  EXPECT_EQ(plain.text, "p");
  EXPECT_EQ(plain.fg, harness::DEFAULT_COLOUR);
  EXPECT_FALSE(plain.bright);
  EXPECT_EQ(screen.cell(3, 4).text, " ");
  // Positions start at 1, so five letters from column 1 leave the cursor at column 6.
  EXPECT_EQ(screen.cursor(), (Position{12, 6}));
  EXPECT_EQ(screen.find_row("plain"), 12);
  EXPECT_TRUE(screen.row_is_empty(1));
}

TEST(HarnessScreen, LocalSideJoinsUtf8SplitAcrossWrites) {
  ScratchDir dir;
  // Octal 342 224 200 is E2 94 80, the UTF-8 form of one box-drawing dash. Its first byte goes out
  // in a separate write, so the decoder must hold it until the rest comes.
  Program sh(dir, shell("printf '\\342'; printf '\\224\\200\\n'; printf 'done'"));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.screen(Side::local).row_text(1), "─");
  // A fresh terminal is cooked: the line discipline turns LF into CR LF.
  EXPECT_EQ(sh.raw(Side::local), "\xE2\x94\x80\r\ndone");
}

TEST(HarnessScreen, NothingIsLostWhenTheProgramWritesMoreThanAPtyHolds) {
  ScratchDir dir;
  // The pipeline cannot finish until its output is taken off the terminal, so the wait itself has
  // to keep reading.
  Program sh(dir, shell("head -c 200000 /dev/zero | tr '\\000' x"));
  ASSERT_TRUE(sh.wait_for_exit(60));
  EXPECT_EQ(sh.raw(Side::local), std::string(200000, 'x'));
}

TEST(HarnessLine, Cp437DecoderMapsTheUpperHalfAndPassesAscii) {
  EXPECT_EQ(harness::cp437_to_utf8("\xC4\xDA\xBF\xB3\xC0\xD9\xC3\xB4\xCD\xBA\xC9\xBC"),
            "─┌┐│└┘├┤═║╔╝");
  EXPECT_EQ(harness::cp437_to_utf8("\xDB\xB0\xB1\xB2\xFE\xFA\xF9"), "█░▒▓■·∙");
  // Byte FF becomes a no-break space, which is written as an escape because it looks like a plain
  // one.
  EXPECT_EQ(harness::cp437_to_utf8("\x80\x81\x9B\x9C\x9E\xE1\xE3\xF1\xF8\xFF"), "Çü¢£₧ßπ±°\u00A0");
  // Escape, CR, LF and DEL must pass unchanged, or colour and cursor sequences would break in
  // decoding.
  EXPECT_EQ(harness::cp437_to_utf8("\x1b[1;33mOK\r\n\x7f"), "\x1b[1;33mOK\r\n\x7f");
}

TEST(HarnessLine, LineSideShowsCp437BytesAsTheirGlyphs) {
  ScratchDir dir;
  // The octal bytes are code page 437: 304 is C4, the dash, and 332 is DA, the corner. They are
  // redirected to the line's device, which is why the local side stays empty.
  Program sh(dir, shell_with_line("printf '\\304\\332\\r\\n\\033[1;32m\\263\\300\\304\\331\\200' "
                                  "> \"$ZELMOR_COM1\""));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.exit_code(), 0);
  const auto& line = sh.screen(Side::line);
  EXPECT_EQ(line.row_text(1), "─┌");
  EXPECT_EQ(line.row_text(2), "│└─┘Ç");
  EXPECT_EQ(line.cell(2, 1).fg, 2);
  EXPECT_TRUE(line.cell(2, 1).bright);
  // The raw capture keeps the bytes as sent; only the screen holds them decoded.
  EXPECT_EQ(sh.raw(Side::line), "\xC4\xDA\r\n\x1b[1;32m\xB3\xC0\xC4\xD9\x80");
  EXPECT_EQ(sh.raw(Side::local), "");
}

// The program opens the line only after a local key; what the caller typed
// before that must still be waiting for it.
TEST(HarnessInput, KeysReachTheProgramOnEitherSide) {
  ScratchDir dir;
  Program sh(dir, shell_with_line("read a; read b < \"$ZELMOR_COM1\"; "
                                  "printf 'local=%s line=%s\\n' \"$a\" \"$b\""));
  // The text ends in LF because `read` stops there and a raw line does not turn CR into LF.
  sh.type(Side::line, "xyz\n");
  sh.type(Side::local, std::string("abc") + harness::keys::ENTER);
  ASSERT_TRUE(sh.wait_for_text(Side::local, "local=abc line=xyz"));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.exit_code(), 0);
}

TEST(HarnessProcess, EnvironmentControllingTerminalAndWindowSize) {
  ScratchDir dir;
  LaunchOptions options = shell_with_line(
      "printf '%s|%s|%s|%s|%s\\n' \"$LANG\" \"$TERM\" \"$EXTRA\" \"$ZELMOR_COM2\" \"$PWD\"; "
      "stty size; echo ctty > /dev/tty");
  options.line_port = 2;
  options.env = {{"EXTRA", "yes"}};
  options.stdout_to = harness::Stdio::null;
  options.stderr_to = harness::Stdio::null;
  Program sh(dir, options);
  ASSERT_TRUE(sh.wait_for_exit());
  const auto& local = sh.screen(Side::local);
  // Only what went to /dev/tty shows: stdout is elsewhere.
  EXPECT_EQ(local.row_text(1), "ctty");
  EXPECT_TRUE(local.row_is_empty(2));

  ScratchDir second;
  options.stdout_to = harness::Stdio::console;
  Program visible(second, options);
  ASSERT_TRUE(visible.wait_for_exit());
  const auto& screen = visible.screen(Side::local);
  // PWD equals the second scratch directory, so the program runs inside the directory it was
  // given.
  EXPECT_EQ(screen.row_text(1), "C.UTF-8|xterm|yes|" + visible.line_path() + "|" + second.path());
  EXPECT_EQ(screen.row_text(2), "24 80");
  EXPECT_EQ(screen.row_text(3), "ctty");
}

TEST(HarnessProcess, StandardStreamsGoWhereTheTestChooses) {
  ScratchDir dir;
  LaunchOptions options = shell_with_line(
      "if [ -t 0 ]; then echo stdin-tty >&2; else echo stdin-elsewhere >&2; fi; echo out");
  // Only stdin and stdout are moved. Stderr keeps its default, the local console, and so carries
  // the verdict on stdin.
  options.stdin_to = harness::Stdio::null;
  options.stdout_to = harness::Stdio::line;
  Program sh(dir, options);
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.screen(Side::local).row_text(1), "stdin-elsewhere");
  // The line is raw, as a BBS leaves it: LF stays LF.
  EXPECT_EQ(sh.raw(Side::line), "out\n");
}

TEST(HarnessProcess, ExitCodeIsReported) {
  ScratchDir dir;
  Program sh(dir, shell("exit 3"));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_FALSE(sh.running());
  EXPECT_EQ(sh.exit_code(), 3);
  // Signal 0 means a normal exit; after a death by signal the exit code is -1 instead.
  EXPECT_EQ(sh.exit_signal(), 0);
}

TEST(HarnessProcess, SignalsReachTheProgram) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    ScratchDir dir;
    // `exec` puts sleep in the shell's place, so the signal hits the process the harness started
    // and no child is left behind.
    Program sh(dir, shell("exec sleep 1000"));
    EXPECT_TRUE(sh.running());
    sh.send_signal(signal_number);
    ASSERT_TRUE(sh.wait_for_exit());
    EXPECT_EQ(sh.exit_signal(), signal_number);
    EXPECT_EQ(sh.exit_code(), -1);
  }
}

TEST(HarnessProcess, ProgramStillRunningAtTheEndIsKilled) {
  pid_t pid;
  {
    ScratchDir dir;
    Program sh(dir, shell("exec sleep 1000"));
    pid = sh.pid();
    EXPECT_FALSE(sh.wait_for_text(Side::local, "never", 0.2));
    EXPECT_TRUE(sh.running());
  }
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH also shows that it was
  // reaped, since a zombie would still be found.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// If waits ran out their timeout after the program had gone, a failing door
// test would hang for minutes; this one would exceed the test's time limit.
TEST(HarnessProcess, WaitOnAnExitedProgramEndsAtOnce) {
  ScratchDir dir;
  Program sh(dir, shell("printf gone"));
  EXPECT_FALSE(sh.wait_for_text(Side::local, "never", 1000));
  EXPECT_EQ(sh.screen(Side::local).row_text(1), "gone");
}

TEST(HarnessLine, HangUpReachesTheProgram) {
  ScratchDir dir;
  // The exit code is that of the final echo, so it is 0 however cat's read ends.
  Program sh(dir, shell_with_line("cat \"$ZELMOR_COM1\" > got.txt; echo ended"));
  sh.type(Side::line, "abc");
  // Seeing the bytes in the file proves that cat has the line open before it is hung up.
  ASSERT_TRUE(sh.wait_until([&] { return dir.read_file("got.txt") == "abc"; }));
  EXPECT_TRUE(sh.running());
  sh.hang_up_line();
  ASSERT_TRUE(sh.wait_for_text(Side::local, "ended"));
  ASSERT_TRUE(sh.wait_for_exit());
  EXPECT_EQ(sh.exit_code(), 0);
}

// The launch itself must report exactly one nonfatal failure. If a check in here failed too, the
// count would be two and the caller's expectation would not hold.
void start_missing_program() {
  ScratchDir dir;
  LaunchOptions options;
  options.program = dir.path_of("no-such-program");
  Program missing(dir, options);
  EXPECT_FALSE(missing.running());
  EXPECT_EQ(missing.exit_code(), 127);
}

TEST(HarnessProcess, ProgramThatCannotStartFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(start_missing_program(), "cannot start");
}

TEST(HarnessScratch, FilesAreByteExactAndDropFilesEndLinesWithCrLf) {
  std::string kept_path;
  {
    ScratchDir dir;
    kept_path = dir.path();
    const char* root = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. `rfind` from position 0 matches only a prefix.
    EXPECT_EQ(kept_path.rfind(std::string(root && *root ? root : "/tmp") + "/zelmor-e2e-", 0), 0u);
    // The length is given because the NUL after A would otherwise end the string at one byte.
    const std::string binary("A\0\xFF\r\n\x1a", 6);
    dir.write_file("BIN.DAT", binary);
    EXPECT_EQ(dir.read_file("BIN.DAT"), binary);
    // A missing file reads as no value, which differs from an empty file.
    EXPECT_EQ(dir.read_file("NONE.DAT"), std::nullopt);
    EXPECT_FALSE(dir.exists("NONE.DAT"));

    dir.write_drop_file("DROP.DAT", {{2, "SYSOP DEMO"}, {16, "-300"}});
    std::string expected = "\r\nSYSOP DEMO\r\n";
    for (int n = 3; n <= 15; ++n) expected += "\r\n";
    expected += "-300\r\n";
    for (int n = 17; n <= 34; ++n) expected += "\r\n";
    EXPECT_EQ(dir.read_file("DROP.DAT"), expected);
    auto lines = harness::split_crlf_lines(expected);
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[1], "SYSOP DEMO");
    EXPECT_EQ(lines[15], "-300");
    EXPECT_EQ(harness::split_crlf_lines("a\r\nb"), (std::vector<std::string>{"a", "b"}));

    // The third argument sets the number of lines, here 2, so one empty line follows the x.
    dir.write_drop_file("SHORT.DAT", {{1, "x"}}, 2);
    EXPECT_EQ(dir.read_file("SHORT.DAT"), "x\r\n\r\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"BIN.DAT", "DROP.DAT", "SHORT.DAT"}));
  }
  // The directory goes with its files when `dir` leaves the block; `kept_path` is a copy and
  // outlives it.
  EXPECT_FALSE(std::filesystem::exists(kept_path));
}

}  // namespace
