// SPDX-License-Identifier: MIT
// Runs the built tool once per folder under cases/ (once per output the
// folder lists) and compares its stdout, stderr and exit status byte for
// byte with the folder's golden files, and, where the folder names them,
// the most bytes it may take and the write calls it makes. What a case
// folder holds is in tests/README.md, whose tables this checks against the
// runner's; a folder holding anything else is refused, so that a misspelt
// file cannot drop its check unseen. A case's failure is reported at the
// case file it concerns. Then checks the summary line of a few lines against
// snprintf of its format.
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
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "difference.h"

namespace fs = std::filesystem;

namespace {

const fs::path casesDir = CASES_DIR;
// Far more than a run takes, even under a memory checker.
constexpr unsigned runLimitSeconds = 30;

// Where a run's stdout goes, by the name stdout-to gives it, and whether
// what the tool writes there is compared with the golden stdout.
enum class Output { file, pipe, closedPipe, terminal, devFull, closed };
struct OutputName {
  const char *name;
  Output output;
  bool captured;
};
constexpr OutputName outputNames[] = {
    {"file", Output::file, true},
    {"pipe", Output::pipe, true},
    {"closed-pipe", Output::closedPipe, false},
    {"terminal", Output::terminal, true},
    {"/dev/full", Output::devFull, false},
    {"closed", Output::closed, false}};

const OutputName &named(Output output) {
  return *std::find_if(
      std::begin(outputNames), std::end(outputNames),
      [output](const OutputName &known) { return known.output == output; });
}

// The files a case folder may hold, and what each holds.
enum class Holds { folder, bytes, number, nothing };
struct CaseFile {
  const char *name;
  Holds holds;
};
constexpr CaseFile caseFiles[] = {{"input", Holds::folder},
                                  {"stdout", Holds::bytes},
                                  {"stderr", Holds::bytes},
                                  {"status", Holds::number},
                                  {"args", Holds::bytes},
                                  {"stdout-to", Holds::bytes},
                                  {"sigpipe-ignored", Holds::nothing},
                                  {"sigpipe-blocked", Holds::nothing},
                                  {"unreadable", Holds::nothing},
                                  {"grow-to", Holds::number},
                                  {"endless", Holds::bytes},
                                  {"takes-at-most", Holds::number},
                                  {"writes", Holds::number}};

template <typename Known> std::string listOf(const Known &known) {
  std::string list;
  for (const auto &each : known) {
    list += (list.empty() ? "" : ", ") + std::string(each.name);
  }
  return list;
}

std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> linesOf(const std::string &bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A decimal whole number and at most one line feed after it: "12x", "-1"
// and an empty file are not one.
std::optional<std::uintmax_t> wholeNumber(std::string text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  std::uintmax_t value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

// gtest's line for a failure that concerns a whole file, not one line of it.
constexpr int noLine = -1;

// Reports a failure at a case file, and at its line where one is meant, so
// that the report names the file to fix, not a line of this runner.
void failAt(const fs::path &file, int line, const std::string &what) {
  ADD_FAILURE_AT(file.c_str(), line) << what;
}

// Why a case folder is refused, and the file (and line) at fault.
struct Refusal {
  fs::path file;
  int line;
  std::string why;
};

// How the tool finds SIGPIPE when it starts: a shell's or a daemon's
// choice, which the tool leaves as it is.
enum class SigpipeAtStart { byDefault, ignored, blocked };

// A case folder as read, once, when the runner starts.
struct Case {
  std::string name;
  std::optional<Refusal> refused;
  std::vector<Output> outputs = {Output::file};
  bool hasInput = false;
  std::string out;
  std::string err;
  int status = -1;
  std::vector<std::string> args;
  SigpipeAtStart sigpipe = SigpipeAtStart::byDefault;
  bool unreadable = false;
  std::optional<std::uintmax_t> growTo;
  std::string endless;
  std::optional<std::uintmax_t> takesAtMost;
  std::optional<std::uintmax_t> writes;
};

// The outputs a stdout-to file lists, one a line, or why it cannot be read.
std::optional<Refusal> readOutputs(const fs::path &file,
                                   const std::string &bytes,
                                   std::vector<Output> &outputs) {
  const std::vector<std::string> lines = linesOf(bytes);
  outputs.clear();
  for (size_t i = 0; i < lines.size(); i++) {
    const int line = static_cast<int>(i + 1);
    const auto *known = std::find_if(
        std::begin(outputNames), std::end(outputNames),
        [&](const OutputName &each) { return lines[i] == each.name; });
    if (known == std::end(outputNames)) {
      return Refusal{file, line,
                     "\"" + lines[i] + "\" names no output; the outputs are " +
                         listOf(outputNames)};
    }
    if (std::count(outputs.begin(), outputs.end(), known->output) > 0) {
      return Refusal{file, line,
                     "\"" + lines[i] + "\" again; each output is run once"};
    }
    outputs.push_back(known->output);
  }
  if (outputs.empty()) {
    return Refusal{file, noLine, "empty; it lists an output a line"};
  }
  return std::nullopt;
}

// The regular file that name in folder leads to, following links as a
// lookup does, or why there is none. The run works in a copy of folder, so
// a link that is absolute or climbs out of it would lead out of the run.
std::optional<fs::path> regularFileWithin(const fs::path &folder,
                                          const fs::path &name,
                                          std::string &why) {
  constexpr int linksAtMost = 40; // as Linux follows
  // The parts left to look up, the next one last.
  std::vector<fs::path> parts(name.begin(), name.end());
  std::reverse(parts.begin(), parts.end());
  fs::path at; // where the lookup stands, relative to folder
  for (int links = 0; !parts.empty();) {
    const fs::path part = parts.back();
    parts.pop_back();
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == ".." && at.empty()) {
      why = "a link climbs out of input/";
      return std::nullopt;
    }
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path here = folder / at / part;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(here, error);
    if (fs::is_symlink(status)) {
      const fs::path target = fs::read_symlink(here, error);
      if (target.is_absolute()) {
        why = "the link " + (at / part).string() + " is absolute";
        return std::nullopt;
      }
      if (++links > linksAtMost) {
        why = "its links loop";
        return std::nullopt;
      }
      parts.insert(parts.end(), std::make_reverse_iterator(target.end()),
                   std::make_reverse_iterator(target.begin()));
    } else if (fs::is_directory(status) ||
               (fs::exists(status) && parts.empty())) {
      at /= part;
    } else if (fs::exists(status)) {
      // As in a lookup: file/ and file/.. lead nowhere.
      why = (at / part).string() + " is not a folder, and the path goes on";
      return std::nullopt;
    } else {
      // Not found; or, where the status is unknown, the lookup failed, as
      // in a folder on the way that cannot be searched.
      why = fs::status_known(status)
                ? "there is none"
                : (at / part).string() + ": " + error.message();
      return std::nullopt;
    }
  }
  if (!fs::is_regular_file(fs::symlink_status(folder / at))) {
    why = "it is not a regular file";
    return std::nullopt;
  }
  return folder / at;
}

// Reads a case folder, refusing a name or a content it does not know.
Case readCase(const fs::path &folder) {
  Case read;
  read.name = folder.filename().string();
  auto refuse = [&read](const fs::path &file, const std::string &why,
                        int line = noLine) {
    if (!read.refused) {
      read.refused = Refusal{file, line, why};
    }
  };
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    refuse(folder, "a case is a folder" +
                       (error ? ": " + error.message() : std::string()));
    return read;
  }
  // Each file's bytes, by name; input/ has none.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const auto *file =
        std::find_if(std::begin(caseFiles), std::end(caseFiles),
                     [&](const CaseFile &each) { return name == each.name; });
    if (file == std::end(caseFiles)) {
      refuse(entry.path(),
             "not a case file; a case folder holds " + listOf(caseFiles));
      continue;
    }
    const bool isFolder = file->holds == Holds::folder;
    // A link that loops or leads nowhere is neither.
    if (isFolder != entry.is_directory(error) ||
        (!isFolder && !entry.is_regular_file(error))) {
      refuse(entry.path(),
             std::string(isFolder ? "must be a folder" : "must be a file") +
                 (error ? ": " + error.message() : std::string()));
      continue;
    }
    if (!isFolder && access(entry.path().c_str(), R_OK) != 0) {
      const int cause = errno;
      refuse(entry.path(), std::string("cannot be read: ") + strerror(cause));
      continue;
    }
    const std::string bytes = isFolder ? "" : readBytes(entry.path());
    if (file->holds == Holds::number && !wholeNumber(bytes)) {
      refuse(entry.path(),
             cEscaped(bytes) + " is not a whole number in decimal");
    } else if (file->holds == Holds::nothing && !bytes.empty()) {
      refuse(entry.path(), "must be empty: only its presence counts");
    }
    files[name] = bytes;
  }
  auto has = [&files](const char *name) { return files.count(name) > 0; };
  // A file's bytes, empty where it is absent.
  auto bytesOf = [&](const char *name) {
    return has(name) ? files.at(name) : std::string();
  };
  auto number = [&](const char *name) {
    return has(name) ? wholeNumber(files.at(name)) : std::nullopt;
  };
  // The outputs first: they name the runs, even of a folder refused for
  // another file.
  if (has("stdout-to")) {
    const std::optional<Refusal> refusal =
        readOutputs(folder / "stdout-to", bytesOf("stdout-to"), read.outputs);
    if (refusal) {
      read.outputs = {Output::file};
      refuse(refusal->file, refusal->why, refusal->line);
    }
  }
  const bool captured =
      std::any_of(read.outputs.begin(), read.outputs.end(),
                  [](Output output) { return named(output).captured; });
  if (captured && !has("stdout")) {
    refuse(folder / "stdout", "missing, and a run to file, pipe or terminal "
                              "compares stdout with it");
  } else if (!captured && has("stdout")) {
    refuse(folder / "stdout", "no run of this folder compares it");
  }
  if (!has("status")) {
    refuse(folder / "status", "missing");
  } else if (number("status").value_or(0) > 255) {
    refuse(folder / "status", "an exit status is 0 to 255", 1);
  }
  if (has("sigpipe-ignored") && has("sigpipe-blocked")) {
    refuse(folder / "sigpipe-blocked",
           "with sigpipe-ignored; SIGPIPE starts one way or the other, so "
           "keep one");
  }
  // myfile.txt as input/ gives it: endless makes one, grow-to extends it.
  const fs::path given = folder / "input" / "myfile.txt";
  if (has("endless") && bytesOf("endless").empty()) {
    refuse(folder / "endless", "holds no bytes to repeat");
  } else if (has("endless") && fs::exists(fs::symlink_status(given))) {
    refuse(folder / "endless",
           "makes myfile.txt a FIFO, and input/ holds one already");
  }
  if (has("grow-to") && !fs::is_regular_file(fs::symlink_status(given))) {
    refuse(folder / "grow-to",
           "extends input/myfile.txt, which must be a regular file");
  } else if (has("grow-to") &&
             number("grow-to").value_or(0) <= fs::file_size(given)) {
    refuse(folder / "grow-to", "must be larger than input/myfile.txt", 1);
  }
  // unreadable and takes-at-most act on endless's FIFO, or on the regular
  // file that input/myfile.txt leads to inside input/.
  std::string whyNoFile;
  const std::optional<fs::path> file =
      has("endless")
          ? std::nullopt
          : regularFileWithin(folder / "input", "myfile.txt", whyNoFile);
  const bool fifoOrFile = has("endless") || file;
  const std::string needs = "endless's FIFO, or a regular file that "
                            "input/myfile.txt leads to inside input/; " +
                            whyNoFile;
  if (has("unreadable") && !fifoOrFile) {
    refuse(folder / "unreadable", "needs a myfile.txt to close: " + needs);
  }
  if (has("takes-at-most") && !fifoOrFile) {
    refuse(folder / "takes-at-most", "needs a myfile.txt to bound: " + needs);
  } else if (has("takes-at-most") && file &&
             number("grow-to").value_or(fs::file_size(*file)) <=
                 number("takes-at-most").value_or(0)) {
    refuse(folder / "takes-at-most", "needs a myfile.txt larger than that", 1);
  }
  read.hasInput = has("input");
  read.out = bytesOf("stdout");
  read.err = bytesOf("stderr");
  read.status = static_cast<int>(number("status").value_or(0));
  read.args = linesOf(bytesOf("args"));
  read.sigpipe = has("sigpipe-ignored")   ? SigpipeAtStart::ignored
                 : has("sigpipe-blocked") ? SigpipeAtStart::blocked
                                          : SigpipeAtStart::byDefault;
  read.unreadable = has("unreadable");
  read.growTo = number("grow-to");
  read.endless = bytesOf("endless");
  read.takesAtMost = number("takes-at-most");
  read.writes = number("writes");
  return read;
}

// Error texts come from the C library, which words them its own way: in a
// golden stderr, read from file, an error's name in braces, as {ELOOP},
// stands for the C library's strerror text for it, as perror prints it.
std::string withErrorTexts(std::string text, const fs::path &file) {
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
    failAt(file, noLine,
           "an error name that the runner does not know: " + text);
  }
  return text;
}

// Fails at golden, the file expected was read from, unless got is expected:
// first the line where they part, in both, C-escaped, then the whole of got
// as it came, so that a report in it (valgrind's, say) reads as written.
void expectBytes(const char *stream, const fs::path &golden,
                 const std::string &expected, const std::string &got) {
  if (got == expected) {
    return;
  }
  const Difference at = firstDifference(expected, got);
  failAt(golden, at.line,
         std::string(stream) + " differs from " + golden.string() +
             (fs::exists(golden) ? "" : " (absent, so empty)") + " at line " +
             std::to_string(at.line) + ":\n  expected: " + at.expected +
             "\n  got:      " + at.got + "\nthe run's whole " + stream + ":\n" +
             got);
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
    // Absolute: TMPDIR may be relative, and the run's child opens stdout
    // and runs the tool's copy after its chdir.
    root = fs::absolute(templ);
    path = root / "work";
    std::error_code error;
    fs::permissions(root, fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    if (!error) {
      fs::create_directory(path, error);
    }
    if (error) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
      throw std::system_error(error, "cannot set up " + root.string());
    }
  }
  // A folder closed to its owner would keep remove_all out: each gets its
  // owner's rights back before the walk enters it.
  ~ScratchDir() {
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator walk(root, error), end;
         !error && walk != end; walk.increment(error)) {
      if (fs::is_directory(walk->symlink_status(error))) {
        fs::permissions(walk->path(), fs::perms::owner_all,
                        fs::perm_options::add, error);
      }
    }
    fs::remove_all(root, error);
    if (error) {
      ADD_FAILURE() << "cannot remove " << root << ": " << error.message();
    }
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
};

// The bytes a process has read and the write calls it has made, from its
// /proc/PID/io, or -1 and why there are none.
struct IoCounts {
  long bytesRead = -1;
  long writeCalls = -1;
  std::string whyNone;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
  IoCounts io;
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

// A process's /proc/PID/io, opened while it runs: some kernels (Linux 6.1
// and 6.12) let only root open an exited process's, but a descriptor opened
// before reads the counts once it has exited, as any user, until it is
// reaped. Returns -1, and why, where it cannot be opened.
int openIo(pid_t pid, std::string &whyNone) {
  const std::string path = "/proc/" + std::to_string(pid) + "/io";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    whyNone = "cannot open " + path + ": " + strerror(errno);
  }
  return fd;
}

IoCounts countsFrom(int io) {
  IoCounts counts;
  std::istringstream text(drain(io));
  for (std::string key; text >> key;) {
    long value = 0;
    text >> value;
    if (key == "rchar:") {
      counts.bytesRead = value;
    } else if (key == "syscw:") {
      counts.writeCalls = value;
    }
  }
  if (counts.bytesRead < 0 || counts.writeCalls < 0) {
    counts.whyNone = "cannot read rchar and syscw from /proc/PID/io";
  }
  return counts;
}

// Makes path a FIFO full of feed over and over, adds to bytesIn how many
// bytes went in, and returns a descriptor for it, or -1. The descriptor keeps
// a writer on the FIFO, so that a reader never sees its end; read-write, it
// opens at once (Linux), and non-blocking, it stops the filling when the pipe
// is full.
int openFullFifo(const fs::path &path, const std::string &feed,
                 size_t &bytesIn) {
  if (mkfifo(path.c_str(), 0644) != 0) {
    return -1;
  }
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  for (ssize_t wrote;
       fd >= 0 && (wrote = write(fd, feed.data(), feed.size())) > 0;) {
    bytesIn += static_cast<size_t>(wrote);
  }
  return fd;
}

const char *wrapper() { return std::getenv("LINEHEX_RUN_UNDER"); }

std::vector<std::string> commandLine(const std::vector<std::string> &args,
                                     const std::string &tool) {
  std::vector<std::string> words;
  if (wrapper() != nullptr) {
    std::istringstream split(wrapper());
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(tool);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Who a run that must meet file permissions runs as, since root meets none:
// nobody (65534 where it has no name), looked up before any fork.
struct User {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

User nobody() {
  const passwd *entry = getpwnam("nobody");
  return entry != nullptr ? User{entry->pw_uid, entry->pw_gid} : User{};
}

bool switchTo(const User &user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 &&
         setuid(user.uid) == 0;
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

// Called in the run's child, before the tool starts: says why the run cannot
// be made here on report, for the runner to skip with, and ends the child.
[[noreturn]] void cannotGoOn(int report, const std::string &why) {
  dprintf(report, "%s", why.c_str());
  _exit(127);
}

// Runs the tool in scratch.path with args and stdout to output, with
// SIGPIPE at its start as sigpipe says, whatever the runner's own is. As
// root, whom file permissions do not stop, a run that must be refused
// myfile.txt runs as nobody, from a copy of the tool in the scratch folder
// (the build folder's parents may be closed to others). Just before the
// tool starts, the child checks that it is refused myfile.txt and, if the
// runner is root, that it switched and can run the copy.
RunResult runTool(const ScratchDir &scratch,
                  const std::vector<std::string> &args, Output output,
                  SigpipeAtStart sigpipe, bool unreadable) {
  const fs::path outPath = scratch.root / "stdout";
  const fs::path errPath = scratch.root / "stderr";
  Capture capture;
  switch (output) {
  case Output::terminal:
    capture = openRawTerminal();
    if (capture.writer < 0) {
      // A build chroot may have no pseudo-terminal device at all.
      RunResult none;
      none.cannotRun = std::string("no pseudo-terminal: ") + strerror(errno);
      return none;
    }
    break;
  case Output::pipe:
  case Output::closedPipe:
    capture = openPipe();
    if (capture.writer < 0) {
      ADD_FAILURE() << "cannot open a pipe";
      return {};
    }
    if (output == Output::closedPipe) {
      close(capture.reader);
      capture.reader = -1;
    }
    break;
  default:
    break;
  }
  const char *writeTo = output == Output::file      ? outPath.c_str()
                        : output == Output::devFull ? "/dev/full"
                                                    : nullptr;

  std::optional<User> user;
  std::string tool = LINEHEX_PATH;
  if (unreadable && geteuid() == 0) {
    user = nobody();
    tool = (scratch.root / "tool").string();
    fs::copy_file(LINEHEX_PATH, tool);
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // nobody must be able to look up myfile.txt in the working directory.
    fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_exec |
                                      fs::perms::others_exec);
  }
  std::vector<std::string> words = commandLine(args, tool);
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

  // The tool waits on started, between fork and exec, until the runner has
  // opened its /proc/PID/io and closed the write end. On report the child
  // says why the run cannot be made, or closes it unwritten as the tool
  // starts. Close-on-exec keeps both out of the tool.
  int started[2];
  int report[2];
  if (pipe2(started, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot open a pipe";
    return {};
  }
  const pid_t pid = fork();
  if (pid < 0) {
    const int cause = errno;
    ADD_FAILURE() << "cannot start the tool: " << strerror(cause);
  }
  if (pid == 0) {
    close(started[1]);
    close(report[0]);
    char none = 0;
    while (read(started[0], &none, 1) < 0 && errno == EINTR) {
    }
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 ||
        chdir(scratch.path.c_str()) != 0) {
      _exit(127);
    }
    if (output == Output::closed) {
      close(1);
    } else if (writeTo == nullptr) {
      if (dup2(capture.writer, 1) < 0) {
        _exit(127);
      }
      close(capture.writer);
      close(capture.reader);
    } else if (output == Output::devFull) {
      // Checked, never created: a build chroot may lack /dev/full, and as
      // root creating it would change a file outside the run's folder. A
      // regular file there would take the writes that must fail, and a FIFO
      // would hang the open.
      struct stat device = {};
      if (stat(writeTo, &device) != 0 || !S_ISCHR(device.st_mode)) {
        cannotGoOn(report[1], "/dev/full is missing or not a character device");
      }
      const int out = open(writeTo, O_WRONLY);
      if (out < 0 || dup2(out, 1) < 0) {
        _exit(127);
      }
      close(out);
    } else {
      const int out = open(writeTo, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) {
        _exit(127);
      }
      close(out);
    }
    close(in);
    close(err);
    if (user && !switchTo(*user)) {
      cannotGoOn(report[1], "running as root, but cannot switch to nobody "
                            "(fakeroot or a user namespace?)");
    }
    // A folder above the copy closed to others and a noexec mount look
    // the same from here.
    if (user && access(tool.c_str(), X_OK) != 0) {
      const int cause = errno;
      cannotGoOn(report[1], "nobody cannot run " + tool + ": " +
                                strerror(cause) +
                                " (TMPDIR closed to others, or noexec?)");
    }
    // Under fakeroot the switch and a chmod are pretended: only an open
    // tells. Non-blocking, in case a FIFO ever lacks a writer.
    if (unreadable && open("myfile.txt", O_RDONLY | O_NONBLOCK) >= 0) {
      cannotGoOn(report[1], "myfile.txt stays readable with mode 000 "
                            "(fakeroot?)");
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
  close(started[0]);
  const int io = pid > 0 ? openIo(pid, result.io.whyNone) : -1;
  // Before the drains below, which end only once the child has gone on.
  close(started[1]);
  close(report[1]);
  result.cannotRun = drain(report[0]);
  close(report[0]);
  if (capture.writer >= 0) {
    close(capture.writer);
    if (capture.reader >= 0) {
      result.out = drain(capture.reader);
      close(capture.reader);
    }
  }
  // The tool's counts are read once it has exited, before it is reaped.
  siginfo_t exited{};
  int wstatus = 0;
  if (io >= 0 &&
      waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) == 0) {
    result.io = countsFrom(io);
  }
  if (io >= 0) {
    close(io);
  }
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    // A signal's death is given as a shell gives it: 128 and the signal.
    constexpr int signalStatusBase = 128;
    result.status = WIFSIGNALED(wstatus) ? signalStatusBase + WTERMSIG(wstatus)
                                         : WEXITSTATUS(wstatus);
  }
  if (output == Output::file) {
    result.out = readBytes(outPath);
  }
  result.err = readBytes(errPath);
  return result;
}

// One run of a case folder: the folder as read, where stdout goes, and the
// test's name; a folder run to more than one output is named for each, as
// in ab_lf_terminal.
struct GoldenRun {
  std::shared_ptr<const Case> folder;
  Output output;
  std::string testName;
};

void PrintTo(const GoldenRun &run, std::ostream *out) {
  *out << run.folder->name << " to " << named(run.output).name;
}

// A run per case folder and per output it lists. Everything under cases/
// becomes a run, so that what the runner refuses fails rather than goes
// unseen.
std::vector<GoldenRun> goldenRuns() {
  std::vector<fs::path> folders;
  for (const fs::directory_entry &entry : fs::directory_iterator(casesDir)) {
    folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<GoldenRun> runs;
  std::set<std::string> testNames;
  for (const fs::path &folder : folders) {
    Case folderRead;
    // Whatever a folder holds, the others are still listed.
    try {
      folderRead = readCase(folder);
    } catch (const std::exception &error) {
      folderRead.name = folder.filename().string();
      folderRead.refused = Refusal{
          folder, noLine, std::string("cannot be read: ") + error.what()};
    }
    std::vector<std::string> names;
    for (const Output output : folderRead.outputs) {
      std::string name = folderRead.name;
      if (folderRead.outputs.size() > 1) {
        name += std::string("_") + named(output).name;
      }
      // A test name holds letters, digits and '_' alone: "missing-file" run
      // to "/dev/full" is missing_file__dev_full.
      std::replace_if(
          name.begin(), name.end(),
          [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
      // Two folders can make one name, as dup-a and dup_a do, and gtest
      // aborts, running no test, on a name given twice.
      if (testNames.count(name) > 0 && !folderRead.refused) {
        folderRead.refused = Refusal{folder, noLine,
                                     "its test name " + name +
                                         " is another folder's: rename one"};
      }
      while (!testNames.insert(name).second) {
        name += '_';
      }
      names.push_back(name);
    }
    const auto read = std::make_shared<const Case>(folderRead);
    for (size_t i = 0; i < names.size(); i++) {
      runs.push_back({read, read->outputs[i], names[i]});
    }
  }
  return runs;
}

// Runs a case folder, as read and not refused, to output, and checks what
// the run gave against it.
void runCase(const Case &golden, Output output) {
  const fs::path caseDir = casesDir / golden.name;
  ScratchDir work;
  const fs::path input = work.path / "myfile.txt";

  if (golden.hasInput) {
    copyInput(caseDir / "input", work.path);
  }
  int fifo = -1;
  size_t fifoBytes = 0;
  if (!golden.endless.empty()) {
    fifo = openFullFifo(input, golden.endless, fifoBytes);
    ASSERT_GE(fifo, 0) << "cannot make and fill a FIFO";
  }
  if (golden.growTo) {
    fs::resize_file(input, *golden.growTo);
  }
  if (golden.unreadable) {
    fs::permissions(input, fs::perms::none);
  }

  const RunResult got =
      runTool(work, golden.args, output, golden.sigpipe, golden.unreadable);
  // What the tool took from the FIFO is what went in less what is left.
  size_t fifoLeft = 0;
  if (fifo >= 0) {
    fifoLeft = drain(fifo).size();
    close(fifo);
  }
  if (!got.cannotRun.empty()) {
    GTEST_SKIP() << got.cannotRun;
  }

  if (named(output).captured) {
    expectBytes("stdout", caseDir / "stdout", golden.out, got.out);
  }
  const fs::path errFile = caseDir / "stderr";
  expectBytes("stderr", errFile, withErrorTexts(golden.err, errFile), got.err);
  if (got.status != golden.status) {
    failAt(caseDir / "status", 1,
           "exit status differs: expected " + std::to_string(golden.status) +
               ", got " + std::to_string(got.status));
  }

  // Checks that this system cannot make are named at the end, as a skip.
  std::vector<std::string> notChecked;
  if (golden.takesAtMost) {
    const std::uintmax_t atMost = *golden.takesAtMost;
    const fs::path bound = caseDir / "takes-at-most";
    auto expectAtMost = [&](const std::string &what, std::uintmax_t took) {
      if (took > atMost) {
        failAt(bound, 1,
               what + std::to_string(took) + " bytes; it allows " +
                   std::to_string(atMost));
      }
    };
    if (fifo >= 0 && fifoBytes <= atMost) {
      failAt(bound, 1, "needs an endless FIFO holding more than that");
    } else if (fifo >= 0) {
      expectAtMost("the tool took from the FIFO ", fifoBytes - fifoLeft);
    } else if (got.io.bytesRead < 0) {
      notChecked.push_back("bytes read: " + got.io.whyNone);
    } else {
      expectAtMost("the run read ",
                   static_cast<std::uintmax_t>(got.io.bytesRead));
    }
  }
  if (golden.writes) {
    if (wrapper() != nullptr) {
      notChecked.emplace_back(
          "write calls: under LINEHEX_RUN_UNDER the wrapper's own count too");
    } else if (got.io.writeCalls < 0) {
      notChecked.push_back("write calls: " + got.io.whyNone);
    } else if (static_cast<std::uintmax_t>(got.io.writeCalls) !=
               *golden.writes) {
      failAt(caseDir / "writes", 1,
             "write calls differ: expected " + std::to_string(*golden.writes) +
                 ", got " + std::to_string(got.io.writeCalls));
    }
  }
  if (!notChecked.empty() && !testing::Test::HasFailure()) {
    std::string all;
    for (const std::string &each : notChecked) {
      all += (all.empty() ? "" : "; ") + each;
    }
    GTEST_SKIP() << "the rest passed; not checked here: " << all;
  }
}

class Golden : public testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, MatchesExpectedBytes) {
  const Case &golden = *GetParam().folder;
  if (golden.refused) {
    failAt(golden.refused->file, golden.refused->line, golden.refused->why);
    return;
  }
  // A fault the folder's rules miss still fails at the folder, not at
  // "unknown file".
  try {
    runCase(golden, GetParam().output);
  } catch (const std::exception &error) {
    failAt(casesDir / golden.name, noLine,
           std::string("the run stopped: ") + error.what());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(goldenRuns()),
                         [](const testing::TestParamInfo<GoldenRun> &info) {
                           return info.param.testName;
                         });

// The names in the first cell, in backquotes, of each row of the README
// table whose header's first cell is heading, with their lines (a row may
// name several, as `a`, `b`), and the header's line.
struct Table {
  int headerLine = noLine;
  std::map<std::string, int> names;
};

Table tableOf(const std::string &heading) {
  Table table;
  std::istringstream page(readBytes(TESTS_README));
  int number = 0;
  for (std::string line; std::getline(page, line);) {
    number++;
    if (line.rfind("| " + heading + " |", 0) == 0) {
      table.headerLine = number;
    } else if (table.headerLine != noLine && line.rfind("|", 0) != 0) {
      break;
    } else if (table.headerLine != noLine) {
      const std::string cell = line.substr(1, line.find('|', 1) - 1);
      for (size_t open = cell.find('`'), close = 0;
           open != std::string::npos &&
           (close = cell.find('`', open + 1)) != std::string::npos;
           open = cell.find('`', close + 1)) {
        table.names.emplace(cell.substr(open + 1, close - open - 1), number);
      }
    }
  }
  return table;
}

// Fails at the README's row of each name that the runner does not know, and
// at the table's header for each that it knows and the table lacks.
template <typename Known>
void expectTableNames(const std::string &heading, const Known &known) {
  const Table table = tableOf(heading);
  std::set<std::string> names;
  for (const auto &each : known) {
    names.insert(each.name);
    if (table.names.count(each.name) == 0) {
      failAt(TESTS_README, table.headerLine,
             "the table of " + heading + "s has no row for `" + each.name +
                 "`, which the runner knows");
    }
  }
  for (const auto &[name, line] : table.names) {
    if (names.count(name) == 0) {
      failAt(TESTS_README, line,
             "`" + name + "`: the runner knows no " + heading +
                 " of that name");
    }
  }
}

TEST(Readme, NamesWhatTheRunnerKnows) {
  expectTableNames("file", caseFiles);
  expectTableNames("output", outputNames);
}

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
      runTool(work, {}, Output::file, SigpipeAtStart::byDefault, false);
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

// ctest runs each test by a name from a list it made of the runner's tests,
// made again only once the runner is newer than it. A name from a list made
// before its case folder was removed or renamed selects nothing here, which
// must fail, not pass.
int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (!GTEST_FLAG_GET(list_tests) &&
      testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    fprintf(stderr,
            "golden_test: no test matches \"%s\": build again, and ctest "
            "lists the cases as they now stand\n",
            GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  return failed;
}
