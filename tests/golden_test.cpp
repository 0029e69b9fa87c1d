// SPDX-License-Identifier: MIT
// Runs the built tool once per folder under cases/ (once per output the
// folder lists) and compares its stdout, stderr and exit status byte for
// byte with the folder's golden files, and, where the folder bounds them,
// the bytes it takes and the write calls it makes. What a case folder holds
// is in tests/README.md. Then checks the summary line of a few lines
// against snprintf of its format.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path casesDir = CASES_DIR;
// Far more than a run takes, even under a memory checker.
constexpr unsigned runLimitSeconds = 30;

std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> readLines(const fs::path &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Error texts come from the C library, which words them its own way: a
// golden stderr names the error, as {ELOOP}, and stands for the C library's
// strerror text for it, as perror prints it.
std::string withErrorTexts(std::string text) {
  static const struct {
    const char *name;
    int value;
  } errors[] = {{"EACCES", EACCES}, {"EBADF", EBADF},   {"EISDIR", EISDIR},
                {"ELOOP", ELOOP},   {"ENOENT", ENOENT}, {"ENOSPC", ENOSPC},
                {"EPIPE", EPIPE}};
  for (const auto &error : errors) {
    const std::string name = std::string("{") + error.name + "}";
    const std::string message = strerror(error.value);
    for (size_t at = 0; (at = text.find(name, at)) != std::string::npos;
         at += message.size()) {
      text.replace(at, name.size(), message);
    }
  }
  // The tool's messages and the C library's error texts hold no braces: one
  // left is a name missing from the table.
  if (text.find('{') != std::string::npos) {
    ADD_FAILURE() << "unknown error name in a golden stderr: " << text;
  }
  return text;
}

// A fresh folder per run, removed afterwards with all it holds: the working
// folder, the tool's stdout and stderr, and its copy of the tool. Anyone may
// pass through it, so that a run as nobody reaches the copy and the working
// folder, whose own mode says whether nobody may look in it.
struct ScratchDir {
  fs::path root;
  fs::path path;
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "linehex.XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot make a folder like " + templ);
    }
    root = templ;
    fs::permissions(root, fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    path = root / "work";
    fs::create_directory(path);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
  long writeCalls = -1;
  // Why the run could not be made on this system, when it could not.
  std::string cannotRun;
};

// Where the tool's stdout is captured when it is not a file: the tool writes
// to writer, the runner reads from reader.
struct Capture {
  int reader = -1;
  int writer = -1;
};

// A pseudo-terminal in raw mode, so that the bytes the tool writes reach the
// controller side as they are, with no line feed turned into CR LF.
Capture openRawTerminal() {
  Capture terminal;
  termios mode{};
  if (openpty(&terminal.reader, &terminal.writer, nullptr, nullptr, nullptr) ==
          0 &&
      tcgetattr(terminal.writer, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(terminal.writer, TCSANOW, &mode);
  }
  return terminal;
}

Capture openPipe() {
  int ends[2];
  return pipe(ends) == 0 ? Capture{ends[0], ends[1]} : Capture{};
}

// Reads until every holder of the other end (a terminal's device side, a
// pipe's write end) has closed it, or, from a non-blocking descriptor, until
// nothing is left.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

// The write calls this process and the children it has reaped have made in
// all, from /proc/self/io, which a process may always read; a reaped
// child's own file is gone.
long writeCallsSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    long value = 0;
    io >> value;
    if (key == "syscw:") {
      return value;
    }
  }
  return -1;
}

// Makes path a FIFO full of feed over and over, adds to bytesIn how many
// bytes went in, and returns a descriptor for it, or -1. The descriptor keeps
// a writer on the FIFO, so that a reader never sees its end; read-write, it
// opens at once (Linux), and non-blocking, it stops the filling when the pipe
// is full.
int openFullFifo(const fs::path &path, const std::string &feed,
                 size_t &bytesIn) {
  if (feed.empty() || mkfifo(path.c_str(), 0644) != 0) {
    return -1;
  }
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  for (ssize_t wrote;
       fd >= 0 && (wrote = write(fd, feed.data(), feed.size())) > 0;) {
    bytesIn += static_cast<size_t>(wrote);
  }
  return fd;
}

std::vector<std::string> commandLine(const std::vector<std::string> &args,
                                     const std::string &tool) {
  std::vector<std::string> words;
  if (const char *wrapper = std::getenv("LINEHEX_RUN_UNDER")) {
    std::istringstream split(wrapper);
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(tool);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Who a run that must meet file permissions runs as, since root meets none.
struct Unprivileged {
  uid_t uid = 0;
  gid_t gid = 0;
};

Unprivileged nobody() {
  constexpr id_t overflowId = 65534; // nobody and nogroup where unnamed
  const passwd *entry = getpwnam("nobody");
  return entry != nullptr ? Unprivileged{entry->pw_uid, entry->pw_gid}
                          : Unprivileged{overflowId, overflowId};
}

bool dropTo(const Unprivileged &user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 &&
         setuid(user.uid) == 0;
}

// Why the tool, run as nobody or as this user, could still open file, or
// an empty string when it could not. Under fakeroot, or as the root of a
// user namespace, there is no nobody to switch to, and a chmod may be only
// pretended.
std::string whyStillReadable(const fs::path &file, bool asNobody) {
  enum { refused, opened, cannotDrop };
  const pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && !dropTo(nobody())) {
      _exit(cannotDrop);
    }
    _exit(open(file.c_str(), O_RDONLY) >= 0 ? opened : refused);
  }
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) {
    return "cannot tell whether the file stays readable";
  }
  switch (WEXITSTATUS(wstatus)) {
  case refused:
    return "";
  case cannotDrop:
    return "running as root, but cannot switch to nobody (fakeroot or a user "
           "namespace?)";
  default:
    return "myfile.txt stays readable with mode 000 (fakeroot?)";
  }
}

// Copies a case's input/ into the working directory. The source tree may be
// read-only, and a copy must not be: folders are made anew and files made
// writable, so that a case can grow or change them.
void copyInput(const fs::path &from, const fs::path &to) {
  for (const fs::directory_entry &entry :
       fs::recursive_directory_iterator(from)) {
    const fs::path copy = to / entry.path().lexically_relative(from);
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), copy);
    } else if (entry.is_directory()) {
      fs::create_directory(copy);
    } else {
      fs::copy_file(entry.path(), copy);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add);
    }
  }
}

// How the tool finds SIGPIPE when it starts: a shell's or a daemon's
// choice, which the tool leaves as it is.
enum class SigpipeAtStart { byDefault, ignored, blocked };

// Runs the tool in scratch.path with args; stdoutTo is "file" (capture
// to a file), "pipe", "closed-pipe" (a pipe with no reader left),
// "terminal", "closed", or a path to write to. The tool starts with SIGPIPE
// as sigpipe says, whatever the runner's own is. As nobody, the
// run gets a copy of the tool in the scratch folder, since the build
// folder's parents may be closed to other users.
RunResult runTool(const ScratchDir &scratch,
                  const std::vector<std::string> &args,
                  const std::string &stdoutTo, bool asNobody,
                  SigpipeAtStart sigpipe) {
  const fs::path outPath = scratch.root / "stdout";
  const fs::path errPath = scratch.root / "stderr";
  const std::string target = stdoutTo == "file" ? outPath.string() : stdoutTo;
  const bool onTerminal = target == "terminal";
  const bool onPipe = target == "pipe" || target == "closed-pipe";
  Capture capture = onTerminal ? openRawTerminal()
                    : onPipe   ? openPipe()
                               : Capture{};
  if (target == "closed-pipe") {
    close(capture.reader);
    capture.reader = -1;
  }
  if (onTerminal && capture.writer < 0) {
    // A build chroot may have no pseudo-terminal device at all.
    RunResult none;
    none.cannotRun = std::string("no pseudo-terminal: ") + strerror(errno);
    return none;
  }
  if (onPipe && capture.writer < 0) {
    ADD_FAILURE() << "cannot open a pipe";
    return {};
  }

  const fs::path toolCopy = scratch.root / "tool";
  if (asNobody) {
    fs::copy_file(LINEHEX_PATH, toolCopy);
    fs::permissions(toolCopy, fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec |
                                  fs::perms::others_read |
                                  fs::perms::others_exec);
  }
  const Unprivileged user = asNobody ? nobody() : Unprivileged{};
  std::vector<std::string> words =
      commandLine(args, asNobody ? toolCopy.string() : LINEHEX_PATH);
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // The tool reads no environment, so it gets PATH alone: whatever a build
  // environment preloads (fakeroot, faketime) stays out of it, where it
  // could open files of its own and take a closed stdout's descriptor.
  const char *path = std::getenv("PATH");
  std::string pathSetting =
      std::string("PATH=") + (path ? path : "/usr/bin:/bin");
  std::vector<char *> toolEnvironment = {pathSetting.data(), nullptr};

  // The runner writes nothing while the tool runs, so the count grows by
  // the tool's write calls alone once it has been reaped.
  const long writesBefore = writeCallsSoFar();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 ||
        chdir(scratch.path.c_str()) != 0) {
      _exit(127);
    }
    if (target == "closed") {
      close(1);
    } else if (onTerminal || onPipe) {
      if (dup2(capture.writer, 1) < 0) {
        _exit(127);
      }
      close(capture.writer);
      close(capture.reader);
    } else {
      const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) {
        _exit(127);
      }
      close(out);
    }
    close(in);
    close(err);
    if (asNobody && !dropTo(user)) {
      _exit(127);
    }
    signal(SIGPIPE, sigpipe == SigpipeAtStart::ignored ? SIG_IGN : SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigprocmask(sigpipe == SigpipeAtStart::blocked ? SIG_BLOCK : SIG_UNBLOCK,
                &pipeOnly, nullptr);
    alarm(runLimitSeconds);
    // A wrapper named without a path is looked for on PATH, as a shell
    // would.
    execvpe(argv[0], argv.data(), toolEnvironment.data());
    dprintf(STDERR_FILENO, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }

  RunResult result;
  if (onTerminal || onPipe) {
    close(capture.writer);
    if (capture.reader >= 0) {
      result.out = drain(capture.reader);
      close(capture.reader);
    }
  }
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    // A signal's death is given as a shell gives it: 128 and the signal.
    constexpr int signalStatusBase = 128;
    result.status = WIFSIGNALED(wstatus) ? signalStatusBase + WTERMSIG(wstatus)
                                         : WEXITSTATUS(wstatus);
    const long writesAfter = writeCallsSoFar();
    if (writesBefore >= 0 && writesAfter >= 0) {
      result.writeCalls = writesAfter - writesBefore;
    }
  }
  if (stdoutTo == "file") {
    result.out = readBytes(outPath);
  }
  result.err = readBytes(errPath);
  return result;
}

// One run of a case: the case folder's name, where stdout goes, and the
// test's name; a case run on more than one output is named for each, as in
// ab_lf_terminal.
struct GoldenRun {
  std::string name;
  std::string stdoutTo;
  std::string testName;
};

void PrintTo(const GoldenRun &run, std::ostream *out) {
  *out << run.name << " to " << run.stdoutTo;
}

// A run per case folder and per line of its stdout-to (a file when absent).
std::vector<GoldenRun> goldenRuns() {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(casesDir)) {
    if (entry.is_directory()) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<GoldenRun> runs;
  for (const std::string &name : names) {
    std::vector<std::string> targets = readLines(casesDir / name / "stdout-to");
    if (targets.empty()) {
      targets.emplace_back("file");
    }
    for (const std::string &target : targets) {
      std::string testName = targets.size() > 1 ? name + "_" + target : name;
      // A test name holds letters, digits and '_' alone: "missing-file" run
      // to "/dev/full" is missing_file__dev_full.
      std::replace_if(
          testName.begin(), testName.end(),
          [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
      runs.push_back({name, target, testName});
    }
  }
  return runs;
}

class Golden : public testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, MatchesExpectedBytes) {
  const fs::path caseDir = casesDir / GetParam().name;
  ScratchDir work;

  if (fs::exists(caseDir / "input")) {
    copyInput(caseDir / "input", work.path);
  }
  int fifo = -1;
  size_t fifoBytes = 0;
  if (fs::exists(caseDir / "endless")) {
    fifo = openFullFifo(work.path / "myfile.txt",
                        readBytes(caseDir / "endless"), fifoBytes);
    ASSERT_GE(fifo, 0) << "cannot make and fill a FIFO";
  }
  if (fs::exists(caseDir / "grow-to")) {
    fs::resize_file(work.path / "myfile.txt",
                    std::stoull(readBytes(caseDir / "grow-to")));
  }
  const bool unreadable = fs::exists(caseDir / "unreadable");
  const bool asNobody = unreadable && geteuid() == 0;
  if (unreadable) {
    fs::permissions(work.path / "myfile.txt", fs::perms::none);
  }
  if (asNobody) {
    // nobody must be able to look up myfile.txt in the working directory.
    fs::permissions(work.path, fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::others_exec);
  }
  if (unreadable) {
    const std::string why =
        whyStillReadable(work.path / "myfile.txt", asNobody);
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
  }

  const std::string &stdoutTo = GetParam().stdoutTo;
  const RunResult got = runTool(
      work, readLines(caseDir / "args"), stdoutTo, asNobody,
      fs::exists(caseDir / "sigpipe-ignored")   ? SigpipeAtStart::ignored
      : fs::exists(caseDir / "sigpipe-blocked") ? SigpipeAtStart::blocked
                                                : SigpipeAtStart::byDefault);
  // What the tool took from the FIFO is what went in less what is left.
  size_t fifoLeft = 0;
  if (fifo >= 0) {
    fifoLeft = drain(fifo).size();
    close(fifo);
  }
  if (!got.cannotRun.empty()) {
    GTEST_SKIP() << got.cannotRun;
  }

  if (stdoutTo == "file" || stdoutTo == "pipe" || stdoutTo == "terminal") {
    EXPECT_EQ(got.out, readBytes(caseDir / "stdout")) << "stdout differs";
  }
  EXPECT_EQ(got.err, withErrorTexts(readBytes(caseDir / "stderr")))
      << "stderr differs";
  EXPECT_EQ(got.status, std::stoi(readBytes(caseDir / "status")))
      << "exit status differs";
  if (fs::exists(caseDir / "takes-at-most")) {
    const size_t atMost = std::stoull(readBytes(caseDir / "takes-at-most"));
    ASSERT_GT(fifoBytes, atMost)
        << "takes-at-most needs an endless FIFO holding more than that";
    EXPECT_LE(fifoBytes - fifoLeft, atMost)
        << "the tool took more bytes of myfile.txt than it may";
  }

  // Last, since a system without /proc/self/io skips it after the rest.
  if (fs::exists(caseDir / "writes") &&
      std::getenv("LINEHEX_RUN_UNDER") == nullptr) {
    if (got.writeCalls < 0) {
      GTEST_SKIP() << "write calls not counted: no /proc/self/io";
    }
    EXPECT_EQ(got.writeCalls, std::stol(readBytes(caseDir / "writes")))
        << "write calls differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(goldenRuns()),
                         [](const testing::TestParamInfo<GoldenRun> &info) {
                           return info.param.testName;
                         });

// The summary line against printf of its format, written down here, over
// lines whose digits and quoting are easy to get wrong.
struct SummaryCase {
  const char *name;
  std::string line;
};

void PrintTo(const SummaryCase &summary, std::ostream *out) {
  *out << summary.name;
}

class SummaryLine : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLine, MatchesPrintfOfItsFormat) {
  constexpr char summaryFormat[] = "Raw hex data of ' %s ' is: \t %s \n";
  const std::string &line = GetParam().line;
  std::string hex;
  for (const char byte : line) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
    hex += digits;
  }
  std::vector<char> summary(sizeof summaryFormat + line.size() + hex.size());
  snprintf(summary.data(), summary.size(), summaryFormat, line.c_str(),
           hex.c_str());
  // The echo, the line and its line feed with one more, comes first.
  const std::string expected = line + "\n\n" + summary.data();

  ScratchDir work;
  std::ofstream(work.path / "myfile.txt", std::ios::binary) << line << '\n';
  const RunResult got =
      runTool(work, {}, "file", false, SigpipeAtStart::byDefault);
  EXPECT_EQ(got.out.substr(0, expected.size()), expected);
  EXPECT_EQ(got.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SummaryLine,
    testing::Values(SummaryCase{"empty", ""}, SummaryCase{"letters", "AB"},
                    SummaryCase{"blanks", " a b "},
                    SummaryCase{"format_chars", "%s %d %% \\n"},
                    SummaryCase{"quotes_and_tab", "' \t '"},
                    SummaryCase{"carriage_return", "AB\r"},
                    SummaryCase{"high_bytes", "\x80\xC3\xA9\xFF"},
                    SummaryCase{"longest_with_line_feed",
                                std::string(98, '~')}),
    [](const testing::TestParamInfo<SummaryCase> &info) {
      return std::string(info.param.name);
    });

} // namespace
