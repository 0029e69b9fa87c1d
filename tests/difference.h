// SPDX-License-Identifier: MIT
// Where two texts part, as the golden runner and the pages test report it.
#ifndef LINEHEX_TESTS_DIFFERENCE_H
#define LINEHEX_TESTS_DIFFERENCE_H

#include <algorithm>
#include <cstdio>
#include <string>

// Bytes as a C string literal, so that a blank at a line's end, a tab or a
// carriage return shows; octal escapes, since a hex one would swallow a
// digit after it.
inline std::string cEscaped(const std::string &bytes) {
  std::string literal = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      literal += "\\n";
    } else if (c == '\t') {
      literal += "\\t";
    } else if (c == '\r') {
      literal += "\\r";
    } else if (c == '"' || c == '\\') {
      literal += std::string("\\") + c;
    } else if (byte < ' ' || byte > '~') {
      char octal[sizeof "\\377"];
      snprintf(octal, sizeof octal, "\\%03o", byte);
      literal += octal;
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

// The first line, counted from 1, at which two texts that differ part, and
// that line of each, its line feed included, C-escaped, or what a text that
// ends before it says.
struct Difference {
  int line;
  std::string expected;
  std::string got;
};

inline Difference firstDifference(const std::string &expected,
                                  const std::string &got) {
  const auto parted =
      std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
  size_t lineStart = static_cast<size_t>(parted.first - expected.begin());
  while (lineStart > 0 && expected[lineStart - 1] != '\n') {
    lineStart--;
  }
  const int line = 1 + static_cast<int>(std::count(
                           expected.data(), expected.data() + lineStart, '\n'));
  auto shownLine = [lineStart](const std::string &bytes) {
    if (lineStart == bytes.size()) {
      return std::string("nothing: it ends before this line");
    }
    const size_t end = bytes.find('\n', lineStart);
    return cEscaped(bytes.substr(
        lineStart, end == std::string::npos ? end : end + 1 - lineStart));
  };
  return {line, shownLine(expected), shownLine(got)};
}

#endif
