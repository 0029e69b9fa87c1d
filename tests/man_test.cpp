// SPDX-License-Identifier: MIT
// The man page renders without a warning, carries the project's version and
// release date, and its example is what the tool prints for the shipped
// sample.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string readText(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The few roff escapes the example uses, turned back into the bytes shown.
std::string unescape(const std::string &line) {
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

TEST(ManPage, RendersWithoutWarnings) {
  const std::string command =
      std::string(GROFF_PATH) + " -man -ww -z " + MAN_PAGE + " 2>&1";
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

TEST(ManPage, HeaderCarriesVersionAndDate) {
  std::istringstream page(readText(MAN_PAGE));
  std::string header;
  while (std::getline(page, header) && header.rfind(".TH ", 0) != 0) {
  }
  EXPECT_EQ(header, std::string(".TH LINEHEX 1 ") + RELEASE_DATE +
                        " \"linehex " + VERSION + "\" \"User Commands\"");
}

TEST(ManPage, ExampleIsTheSampleOutput) {
  std::istringstream page(readText(MAN_PAGE));
  std::string shown;
  bool inExample = false;
  for (std::string line; std::getline(page, line);) {
    if (line == "$ linehex") {
      inExample = true;
    } else if (inExample && line == ".EE") {
      break;
    } else if (inExample) {
      shown += unescape(line) + "\n";
    }
  }
  EXPECT_EQ(shown, readText(SAMPLE_STDOUT));
}

} // namespace
