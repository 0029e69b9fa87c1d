// SPDX-License-Identifier: MIT
// Runs the tool's own main, compiled from src/main.cpp as linehexMain, on
// arbitrary bytes as myfile.txt, and checks what must hold for every input.
// The tool's buffers keep their real sizes, so AddressSanitizer sees an
// access past them by the tool's own code or by its calls into stdio
// (fgets, puts, printf, fwrite), but not by stdio's own copying into the
// buffers that setvbuf gives it.
//
// Like the tool, it works in the current directory: run it in an empty one,
// where it writes myfile.txt and linehex_fuzz.out.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hextable.h"

int linehexMain();

namespace {

constexpr char inputName[] = "myfile.txt";
// The summary line and the table line as the tool is meant to print them,
// written down here rather than taken from the tool.
constexpr char summaryFormat[] = "Raw hex data of ' %s ' is: \t %s \n";
constexpr char cellFormat[] =
    "Multidimensional array output of hexOut at [%d][%d] = %d\n";
// Far more than the longest output: 792 table lines of under 64 bytes each.
constexpr size_t outputCapacity = 1 << 17;

char output[outputCapacity];
constexpr char outputName[] = "linehex_fuzz.out";

// Stops the fuzzer with what failed, unless it holds.
void check(bool holds, const char *what) {
  if (!holds) {
    fprintf(stderr, "linehex_fuzz: %s\n", what);
    abort();
  }
}

// How many bytes a difference shows, from the first that differs.
constexpr std::ptrdiff_t shownBytes = 32;

// Writes the bytes from text, up to end and at most shownBytes of them, as a
// C string literal, so that a blank, a tab or a carriage return shows.
void printEscaped(const char *text, const char *end) {
  fputc('"', stderr);
  for (const char *at = text; at < end && at - text < shownBytes; at++) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte == '\n') {
      fputs("\\n", stderr);
    } else if (byte == '\t') {
      fputs("\\t", stderr);
    } else if (byte == '\r') {
      fputs("\\r", stderr);
    } else if (byte == '"' || byte == '\\') {
      fprintf(stderr, "\\%c", byte);
    } else if (byte < ' ' || byte > '~') {
      fprintf(stderr, "\\%03o", byte);
    } else {
      fputc(byte, stderr);
    }
  }
  fputc('"', stderr);
}

// Stops the fuzzer unless the output at text goes on with part, the length
// bytes of expected, which were made from copy: else it names both and shows
// the bytes from the first where they part. Returns where the output goes on.
const char *expectNext(const char *text, const char *end, const char *expected,
                       size_t length, const char *part, const char *copy) {
  size_t same = 0;
  while (same < length && text + same < end && text[same] == expected[same]) {
    same++;
  }
  if (same < length) {
    fprintf(stderr,
            "linehex_fuzz: %s differs from %s, at its byte %zu (byte %td of "
            "the output):\n  expected: ",
            part, copy, same, text + same - output);
    printEscaped(expected + same, expected + length);
    fputs("\n  got:      ", stderr);
    printEscaped(text + same, end);
    fputc('\n', stderr);
    abort();
  }
  return text + length;
}

// The line the tool must have taken: at most maxLineLength bytes, up to and
// including the first line feed, cut at the first NUL.
size_t expectedLine(const uint8_t *data, size_t size) {
  size_t length = 0;
  while (length < size && length < static_cast<size_t>(maxLineLength)) {
    length++;
    if (data[length - 1] == '\n') {
      break;
    }
  }
  const void *nul = memchr(data, '\0', length);
  if (nul != nullptr) {
    length = static_cast<size_t>(static_cast<const uint8_t *>(nul) - data);
  }
  return length;
}

void writeInput(const uint8_t *data, size_t size) {
  const int fd = open(inputName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0, "cannot create myfile.txt");
  check(write(fd, data, size) == static_cast<ssize_t>(size),
        "cannot write myfile.txt");
  close(fd);
}

size_t readOutput() {
  const ssize_t length = pread(fileno(stdout), output, sizeof output, 0);
  check(length >= 0 && static_cast<size_t>(length) < sizeof output,
        "cannot read back the output");
  return static_cast<size_t>(length);
}

// Checks the table lines in [text, end) against the hex digits: four lines
// per digit, in row and column order.
void checkTable(const char *text, const char *end, const char *hex,
                int hexLength) {
  char expected[2 * sizeof cellFormat]; // the format and three short numbers
  for (int j = 0; j < hexLength; j++) {
    const int row[cellsPerRow] = {'0', 'x', hex[j], hex[j + 1]};
    for (int k = 0; k < cellsPerRow; k++) {
      const int length =
          snprintf(expected, sizeof expected, cellFormat, j, k, row[k]);
      text = expectNext(text, end, expected, static_cast<size_t>(length),
                        "a table line",
                        "cellFormat, the fuzz target's copy of its format");
    }
  }
  check(text == end, "output continues after the table");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  writeInput(data, size);
  // The tool prints to stdout; keep that in a file the checks can read
  // back. Reopened for every run, so that the tool's setvbuf is the first
  // thing done to the stream, as ISO C asks.
  check(freopen(outputName, "w+", stdout) != nullptr,
        "cannot open linehex_fuzz.out");

  check(linehexMain() == 0, "a readable file must exit 0");

  const size_t outputLength = readOutput();
  const char *text = output;
  const char *end = output + outputLength;
  size_t lineLength = expectedLine(data, size);

  // Echo: the line as read and one more line feed, unless nothing was read.
  if (size > 0) {
    char echo[maxLineLength + 1];
    memcpy(echo, data, lineLength);
    echo[lineLength] = '\n';
    text = expectNext(text, end, echo, lineLength + 1, "the echo",
                      "the line as read and a line feed");
  }
  if (lineLength > 0 && data[lineLength - 1] == '\n') {
    lineLength--;
  }

  // The summary line: the line, less its line feed, and two uppercase
  // digits per byte, set into the line's format.
  char line[maxLineLength + 1] = {};
  memcpy(line, data, lineLength);
  char hex[maxHexLength + 1] = {};
  for (size_t i = 0; i < lineLength; i++) {
    snprintf(hex + (2 * i), 3, "%02X", static_cast<unsigned>(data[i]));
  }
  char summary[sizeof summaryFormat + sizeof line + sizeof hex];
  const int summaryLength =
      snprintf(summary, sizeof summary, summaryFormat, line, hex);
  text = expectNext(text, end, summary, static_cast<size_t>(summaryLength),
                    "the summary line",
                    "summaryFormat, the fuzz target's copy of its format");

  checkTable(text, end, hex, static_cast<int>(2 * lineLength));
  return 0;
}
