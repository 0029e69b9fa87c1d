// SPDX-License-Identifier: MIT
// Runs the tool's own main, compiled from src/main.cpp as linehexMain, on
// arbitrary bytes as myfile.txt, and checks what must hold for every input.
// The tool's buffers keep their real sizes, so the sanitizers see any access
// past them.
//
// Like the tool, it works in the current directory: run it in an empty one,
// where it writes myfile.txt and linehex_fuzz.out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hextable.h"

int linehexMain();

namespace {

constexpr char inputName[] = "myfile.txt";
constexpr char summaryHead[] = "Raw hex data of ' ";
constexpr char summaryMiddle[] = " ' is: \t ";
constexpr char summaryTail[] = " \n";
// The table line as the tool is meant to print it.
constexpr char cellFormat[] =
    "Multidimensional array output of hexOut at [%d][%d] = %d\n";
constexpr int hexBase = 16;
constexpr int firstLetterValue = 10;
// Far more than the longest output: 792 table lines of under 64 bytes each.
constexpr size_t outputCapacity = 1 << 17;

char output[outputCapacity];
constexpr char outputName[] = "linehex_fuzz.out";

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "linehex_fuzz: %s\n", what);
  abort();
}

void check(bool holds, const char *what) {
  if (!holds) {
    fail(what);
  }
}

bool startsWith(const char *text, const char *end, const char *head) {
  const size_t length = strlen(head);
  return static_cast<size_t>(end - text) >= length &&
         memcmp(text, head, length) == 0;
}

int digitValue(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'A' && digit <= 'F') {
    return digit - 'A' + firstLetterValue;
  }
  return -1;
}

bool isHexDigitCode(int code) {
  return digitValue(static_cast<char>(code)) >= 0;
}

// The line the tool must have taken: at most maxLineLength bytes, up to and
// including the first line feed, cut at the first NUL.
size_t expectedLine(const uint8_t *data, size_t size, bool *endsInLineFeed) {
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
  *endsInLineFeed = length > 0 && data[length - 1] == '\n';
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
// per digit, in row and column order, each cell a code from the allowed set.
void checkTable(const char *text, const char *end, const char *hex,
                int hexLength) {
  char expected[2 * sizeof cellFormat]; // the format and three short numbers
  for (int j = 0; j < hexLength; j++) {
    const int row[cellsPerRow] = {'0', 'x', hex[j],
                                  j + 1 < hexLength ? hex[j + 1] : 0};
    for (int k = 0; k < cellsPerRow; k++) {
      const int code = row[k];
      check(code == '0' || code == 'x' || isHexDigitCode(code) ||
                (code == 0 && j == hexLength - 1 && k == cellsPerRow - 1),
            "cell code outside the allowed set");
      const int length =
          snprintf(expected, sizeof expected, cellFormat, j, k, code);
      check(startsWith(text, end, expected), "table line differs");
      text += length;
    }
  }
  check(text == end, "output continues after the table");
}

} // namespace

// The tool prints to stdout; keep that in a file the checks can read back.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
  if (freopen(outputName, "w+", stdout) == nullptr) {
    fail("cannot open linehex_fuzz.out");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  writeInput(data, size);
  check(ftruncate(fileno(stdout), 0) == 0, "cannot empty the output");
  rewind(stdout);
  clearerr(stdout);

  check(linehexMain() == 0, "a readable file must exit 0");

  const size_t outputLength = readOutput();
  const char *text = output;
  const char *end = output + outputLength;
  bool endsInLineFeed = false;
  const size_t lineLength = expectedLine(data, size, &endsInLineFeed);
  check(lineLength <= static_cast<size_t>(maxLineLength), "line too long");

  // Echo: the line as read and one more line feed, unless nothing was read.
  if (size > 0) {
    check(lineLength <= outputLength - 1 &&
              memcmp(text, data, lineLength) == 0 && text[lineLength] == '\n',
          "echo differs from the line");
    text += lineLength + 1;
  }
  const size_t textLength = lineLength - (endsInLineFeed ? 1 : 0);

  check(startsWith(text, end, summaryHead), "summary line expected");
  text += strlen(summaryHead);
  check(static_cast<size_t>(end - text) >= textLength &&
            memcmp(text, data, textLength) == 0,
        "summary line shows the wrong text");
  text += textLength;
  check(startsWith(text, end, summaryMiddle), "summary line malformed");
  text += strlen(summaryMiddle);

  // Exactly two uppercase digits per byte, decoding back to the line.
  const char *hex = text;
  const int hexLength = static_cast<int>(2 * textLength);
  check(end - hex >= hexLength, "hex text too short");
  for (size_t i = 0; i < textLength; i++) {
    const int high = digitValue(hex[2 * i]);
    const int low = digitValue(hex[2 * i + 1]);
    check(high >= 0 && low >= 0, "hex text holds a non-digit");
    check(high * hexBase + low == data[i],
          "hex text does not decode to the line");
  }
  text += hexLength;
  check(startsWith(text, end, summaryTail), "hex text has the wrong length");
  text += strlen(summaryTail);

  checkTable(text, end, hex, hexLength);
  return 0;
}
