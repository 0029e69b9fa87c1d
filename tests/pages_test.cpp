// SPDX-License-Identifier: MIT
// The pages and their copies: the man page renders without a warning (where
// groff is found), its date is the changelog's for its version, the
// examples in the man page and the README are the sample case's, the shipped
// sample is that case's input, and the man page's DIAGNOSTICS names the
// messages the cases expect.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr char sampleStdout[] = CASES_DIR "/sample/stdout";
constexpr char sampleInput[] = CASES_DIR "/sample/input/myfile.txt";

std::string readText(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines after the one that is exactly start, up to the one that is
// exactly end, each with its line feed, and each passed through unescape.
template <typename Unescape>
std::string between(const char *path, const std::string &start,
                    const std::string &end, Unescape unescape) {
  std::istringstream page(readText(path));
  std::string shown;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (!inside) {
      inside = line == start;
    } else if (line == end) {
      return shown;
    } else {
      shown += unescape(line) + "\n";
    }
  }
  ADD_FAILURE() << path << ": no lines between \"" << start << "\" and \""
                << end << "\"";
  return shown;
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

TEST(ManPage, RendersWithoutWarnings) {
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
}
#endif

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
  while (std::getline(page, line) && line.rfind(".TH ", 0) != 0) {
  }
  std::string date;
  std::string version;
  ASSERT_TRUE(readHeader(line, date, version))
      << MAN_PAGE << ": not .TH LINEHEX 1 YYYY-MM-DD \"linehex VERSION\" "
      << "\"User Commands\": " << line;
  const std::string heading = "## " + version + " (";
  const std::string changelog = readText(CHANGELOG);
  const size_t at = changelog.find("\n" + heading);
  ASSERT_NE(at, std::string::npos) << CHANGELOG << ": no heading " << heading;
  EXPECT_EQ(changelog.substr(at + 1, changelog.find('\n', at + 1) - at - 1),
            heading + date + ")");
}

TEST(ManPage, ExampleIsTheSampleOutput) {
  EXPECT_EQ(between(MAN_PAGE, "$ linehex", ".EE", unescapeRoff),
            readText(sampleStdout));
}

// The example's first command writes the sample's input: printf's \n is a
// line feed.
TEST(ManPage, ExampleWritesTheSampleInput) {
  const std::string command =
      between(MAN_PAGE, ".EX", "$ linehex", unescapeRoff);
  const std::string head = "$ printf '";
  const std::string tail = "' > myfile.txt\n";
  ASSERT_TRUE(
      command.rfind(head, 0) == 0 &&
      command.size() >= head.size() + tail.size() &&
      command.compare(command.size() - tail.size(), tail.size(), tail) == 0)
      << "not " << head << "...' > myfile.txt: " << command;
  std::string written =
      command.substr(head.size(), command.size() - head.size() - tail.size());
  for (size_t at = 0; (at = written.find("\\n", at)) != std::string::npos;
       at++) {
    written.replace(at, 2, "\n");
  }
  EXPECT_EQ(written, readText(sampleInput));
}

TEST(Examples, SampleIsTheSampleCasesInput) {
  EXPECT_EQ(readText(EXAMPLE_INPUT), readText(sampleInput));
}

// The message of every golden stderr, the text before its ": {ERROR}".
std::set<std::string> expectedMessages() {
  std::set<std::string> messages;
  for (const auto &entry : std::filesystem::directory_iterator(CASES_DIR)) {
    const std::string err = readText((entry.path() / "stderr").c_str());
    const size_t colon = err.find(": {");
    if (colon != std::string::npos) {
      messages.insert(err.substr(0, colon));
    }
  }
  return messages;
}

// The tags of DIAGNOSTICS: the ".B" line after each ".TP".
std::set<std::string> manPageMessages() {
  std::istringstream page(readText(MAN_PAGE));
  std::set<std::string> messages;
  bool inside = false;
  bool tagNext = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH DIAGNOSTICS";
    } else if (inside && tagNext && line.rfind(".B ", 0) == 0) {
      messages.insert(line.substr(3));
    }
    tagNext = line == ".TP";
  }
  return messages;
}

TEST(ManPage, DiagnosticsAreTheCasesMessages) {
  const std::set<std::string> expected = expectedMessages();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(manPageMessages(), expected);
}

TEST(Readme, ExampleIsTheSampleOutput) {
  EXPECT_EQ(between(README, "$ linehex", "```", unescapeReadme),
            readText(sampleStdout));
}

} // namespace
