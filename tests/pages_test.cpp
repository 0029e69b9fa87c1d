// SPDX-License-Identifier: MIT
// The pages and their copies: the man page renders without a warning (where
// groff is found), its date is the changelog's for its version, the
// examples in the man page and the README are the sample case's, the shipped
// sample is that case's input, and the man page's DIAGNOSTICS names the
// messages the cases expect. A failure is reported at the line of the file
// to fix where there is one, as a golden case's is.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "difference.h"

namespace {

constexpr char sampleStdout[] = CASES_DIR "/sample/stdout";
constexpr char sampleInput[] = CASES_DIR "/sample/input/myfile.txt";
// The build fills in the man page's version and date alone, so its lines are
// its source's, line for line: a failure is reported at the source's line,
// the one to edit.
constexpr char manPageSource[] = MAN_PAGE_SOURCE;
// gtest's line for a failure that concerns a whole file.
constexpr int noLine = -1;

std::string readText(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines of a page, each with its line feed, and the number of the first.
struct Excerpt {
  std::string text;
  int firstLine = 0;
};

// The lines after the one that is exactly start, up to the one that is
// exactly end, each passed through unescape.
template <typename Unescape>
Excerpt between(const char *path, const std::string &start,
                const std::string &end, Unescape unescape) {
  std::istringstream page(readText(path));
  Excerpt shown;
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(page, line);) {
    number++;
    if (!inside) {
      inside = line == start;
      shown.firstLine = number + 1;
    } else if (line == end) {
      return shown;
    } else {
      shown.text += unescape(line) + "\n";
    }
  }
  ADD_FAILURE_AT(path, noLine)
      << "no lines between \"" << start << "\" and \"" << end << "\"";
  return shown;
}

// Fails at the line of page where shown, an excerpt of it, parts from
// expected, the text of the file named source, showing both lines.
void expectShows(const char *page, const Excerpt &shown,
                 const std::string &expected, const char *source) {
  if (shown.text == expected) {
    return;
  }
  const Difference at = firstDifference(expected, shown.text);
  ADD_FAILURE_AT(page, shown.firstLine + at.line - 1)
      << "differs from line " << at.line << " of " << source
      << ":\n  that file: " << at.expected << "\n  this line: " << at.got;
}

// The few roff escapes the man page's example uses, turned back into the
// bytes shown.
std::string unescapeRoff(const std::string &line) {
  std::string plain;
  for (size_t i = 0; i < line.size(); i++) {
    if (line.compare(i, 2, "\\e") == 0) {
      plain += '\\';
      i++;
    } else if (line.compare(i, 4, "\\(aq") == 0) {
      plain += '\'';
      i += 3;
    } else if (line.compare(i, 2, "\\&") == 0) {
      i++;
    } else {
      plain += line[i];
    }
  }
  return plain;
}

// The README writes the summary line's tab as \t, which its text explains.
std::string unescapeReadme(const std::string &line) {
  std::string plain = line;
  const size_t tab = plain.find("\\t");
  if (tab != std::string::npos) {
    plain.replace(tab, 2, "\t");
  }
  return plain;
}

#ifdef GROFF_PATH
// A path for the shell, in single quotes.
std::string shellQuoted(const std::string &path) {
  std::string quoted = "'";
  for (const char c : path) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

#endif

TEST(ManPage, RendersWithoutWarnings) {
#ifndef GROFF_PATH
  GTEST_SKIP() << "no groff was found when the build was configured";
#else
  const std::string command = shellQuoted(GROFF_PATH) + " -man -ww -z " +
                              shellQuoted(MAN_PAGE) + " 2>&1";
  FILE *groff = popen(command.c_str(), "r");
  ASSERT_NE(groff, nullptr);
  std::string said;
  char chunk[256];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, groff)) > 0;) {
    said.append(chunk, got);
  }
  EXPECT_EQ(pclose(groff), 0);
  EXPECT_EQ(said, "");
#endif
}

// The date and version of a man page header of the form
//   .TH LINEHEX 1 YYYY-MM-DD "linehex VERSION" "User Commands"
// or false.
bool readHeader(const std::string &line, std::string &date,
                std::string &version) {
  const std::string head = ".TH LINEHEX 1 ";
  const std::string middle = " \"linehex ";
  const std::string tail = "\" \"User Commands\"";
  const std::string dateForm = "0000-00-00";
  const size_t versionAt = head.size() + dateForm.size() + middle.size();
  if (line.size() <= versionAt + tail.size() || line.rfind(head, 0) != 0 ||
      line.compare(versionAt - middle.size(), middle.size(), middle) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  date = line.substr(head.size(), dateForm.size());
  version = line.substr(versionAt, line.size() - tail.size() - versionAt);
  for (size_t i = 0; i < dateForm.size(); i++) {
    if ((dateForm[i] == '-') != (date[i] == '-') ||
        (date[i] != '-' &&
         std::isdigit(static_cast<unsigned char>(date[i])) == 0)) {
      return false;
    }
  }
  return version.find_first_not_of("0123456789.") == std::string::npos;
}

// The header the build stamps on the man page, and the changelog's heading
// for the version it names carries the same date.
TEST(ManPage, DateIsTheChangelogs) {
  std::istringstream page(readText(MAN_PAGE));
  std::string line;
  int number = 1;
  for (; std::getline(page, line) && line.rfind(".TH ", 0) != 0; number++) {
  }
  std::string date;
  std::string version;
  if (!readHeader(line, date, version)) {
    ADD_FAILURE_AT(manPageSource, number)
        << "not .TH LINEHEX 1 YYYY-MM-DD \"linehex VERSION\" "
        << "\"User Commands\" once built: " << cEscaped(line);
    return;
  }
  const std::string heading = "## " + version + " (";
  std::istringstream changelog(readText(CHANGELOG));
  number = 1;
  for (; std::getline(changelog, line) && line.rfind(heading, 0) != 0;
       number++) {
  }
  if (line.rfind(heading, 0) != 0) {
    ADD_FAILURE_AT(CHANGELOG, noLine)
        << "no heading " << heading << "DATE) for the version the man page "
        << "carries";
  } else if (line != heading + date + ")") {
    ADD_FAILURE_AT(CHANGELOG, number)
        << "the man page carries the date in CMakeLists.txt, "
        << "LINEHEX_RELEASE_DATE:\n  man page:  "
        << cEscaped(heading + date + ")")
        << "\n  this line: " << cEscaped(line);
  }
}

TEST(ManPage, ExampleIsTheSampleOutput) {
  expectShows(manPageSource,
              between(MAN_PAGE, "$ linehex", ".EE", unescapeRoff),
              readText(sampleStdout), sampleStdout);
}

// The example's first command writes the sample's input: printf's \n is a
// line feed.
TEST(ManPage, ExampleWritesTheSampleInput) {
  const Excerpt shown = between(MAN_PAGE, ".EX", "$ linehex", unescapeRoff);
  const std::string &command = shown.text;
  const std::string head = "$ printf '";
  const std::string tail = "' > myfile.txt\n";
  if (command.rfind(head, 0) != 0 ||
      command.size() < head.size() + tail.size() ||
      command.compare(command.size() - tail.size(), tail.size(), tail) != 0) {
    ADD_FAILURE_AT(manPageSource, shown.firstLine)
        << "not " << head << "...' > myfile.txt: " << cEscaped(command);
    return;
  }
  std::string written =
      command.substr(head.size(), command.size() - head.size() - tail.size());
  for (size_t at = 0; (at = written.find("\\n", at)) != std::string::npos;
       at++) {
    written.replace(at, 2, "\n");
  }
  const std::string expected = readText(sampleInput);
  if (written != expected) {
    ADD_FAILURE_AT(manPageSource, shown.firstLine)
        << "writes other bytes than " << sampleInput
        << " holds:\n  that file:   " << cEscaped(expected)
        << "\n  this writes: " << cEscaped(written);
  }
}

TEST(Examples, SampleIsTheSampleCasesInput) {
  expectShows(EXAMPLE_INPUT, {readText(EXAMPLE_INPUT), 1},
              readText(sampleInput), sampleInput);
}

// The message of every golden stderr, the text before its ": {ERROR}",
// and the stderr file of a case that expects it.
std::map<std::string, std::string> expectedMessages() {
  std::map<std::string, std::string> messages;
  for (const auto &entry : std::filesystem::directory_iterator(CASES_DIR)) {
    const std::string file = (entry.path() / "stderr").string();
    const std::string err = readText(file.c_str());
    const size_t colon = err.find(": {");
    if (colon != std::string::npos) {
      messages.emplace(err.substr(0, colon), file);
    }
  }
  return messages;
}

// The tags of DIAGNOSTICS, the ".B" line after each ".TP", and their lines.
std::map<std::string, int> manPageMessages() {
  std::istringstream page(readText(MAN_PAGE));
  std::map<std::string, int> messages;
  bool inside = false;
  bool tagNext = false;
  int number = 0;
  for (std::string line; std::getline(page, line);) {
    number++;
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH DIAGNOSTICS";
    } else if (inside && tagNext && line.rfind(".B ", 0) == 0) {
      messages.emplace(line.substr(3), number);
    }
    tagNext = line == ".TP";
  }
  return messages;
}

TEST(ManPage, DiagnosticsAreTheCasesMessages) {
  const std::map<std::string, std::string> expected = expectedMessages();
  const std::map<std::string, int> described = manPageMessages();
  ASSERT_FALSE(expected.empty()) << "no golden stderr holds a message";
  for (const auto &[message, line] : described) {
    if (expected.count(message) == 0) {
      ADD_FAILURE_AT(manPageSource, line)
          << "DIAGNOSTICS describes \"" << message
          << "\", which no golden stderr expects";
    }
  }
  for (const auto &[message, file] : expected) {
    if (described.count(message) == 0) {
      ADD_FAILURE_AT(file.c_str(), 1)
          << "expects \"" << message << "\", which the man page's "
          << "DIAGNOSTICS does not describe (" << manPageSource << ")";
    }
  }
}

TEST(Readme, ExampleIsTheSampleOutput) {
  expectShows(README, between(README, "$ linehex", "```", unescapeReadme),
              readText(sampleStdout), sampleStdout);
}

} // namespace
