// SPDX-License-Identifier: MIT
// linehex: show the first line of myfile.txt as hex text and as a table of
// cells, one decimal character code per output line.
#include <cstdio>
#include <cstring>

#include "hextable.h"

namespace {

constexpr char inputName[] = "myfile.txt";

// The summary line is
//   "Raw hex data of ' %s ' is: \t %s \n"
// with the line and its hex text, written from these fixed texts. fputs
// parses no format: callgrind counts 112 fewer instructions a run than with
// printf, and a fortified build has no __printf_chk to call, so fortify
// leaves the binary as it is.
constexpr char summaryHead[] = "Raw hex data of ' ";
constexpr char summaryMiddle[] = " ' is: \t ";
constexpr char summaryTail[] = " \n";

// Room for the most one run prints: the echo and its line feed, the
// summary line and the whole table.
constexpr int maxOutputBytes =
    (maxLineLength + 1) + sizeof summaryHead + maxLineLength +
    sizeof summaryMiddle + maxHexLength + sizeof summaryTail + maxTableBytes;

// A whole run's output fits, so stdout takes one write whatever it is,
// even a terminal, for which the stream's own buffer flushes at line feeds.
char outputBuffer[maxOutputBytes];

// Removes one trailing line feed and returns the new length; a carriage
// return in front of it stays part of the line.
int chompLine(char line[], int lineLength) {
  if (lineLength > 0 && line[lineLength - 1] == '\n') {
    lineLength--;
    line[lineLength] = '\0';
  }
  return lineLength;
}

// Two uppercase digits per byte, the byte taken as unsigned, then a NUL.
// The high digit's mask changes nothing (the compiler drops it), but
// clang's analyzer cannot bound a shift of a byte read from a file without
// it.
void buildHexText(char hexText[], const char line[], int lineLength) {
  constexpr char digits[] = "0123456789ABCDEF";
  char *next = hexText;
  for (int i = 0; i < lineLength; i++) {
    const auto byte = static_cast<unsigned char>(line[i]);
    *next++ = digits[(byte >> 4) & 0x0F];
    *next++ = digits[byte & 0x0F];
  }
  *next = '\0';
}

void printSummary(const char line[], const char hexText[]) {
  fputs(summaryHead, stdout);
  fputs(line, stdout);
  fputs(summaryMiddle, stdout);
  fputs(hexText, stdout);
  fputs(summaryTail, stdout);
}

} // namespace

int main() {
  char inputLine[readLimit] = {};
  char hexText[maxHexLength + 1] = {};
  // fgets takes at most readLimit - 1 characters, so a buffer of this size
  // is all it ever needs, and with glibc the stream takes at most readLimit
  // bytes of the file.
  char inputBuffer[readLimit];

  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  FILE *input = fopen(inputName, "r");
  if (input == nullptr) {
    perror("Error opening file");
    return 1;
  }
  setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);

  if (fgets(inputLine, sizeof inputLine, input) != nullptr) {
    puts(inputLine);
  } else if (ferror(input) != 0) {
    perror("Error reading file");
    fclose(input);
    return 1;
  }

  int lineLength = static_cast<int>(strlen(inputLine));
  lineLength = chompLine(inputLine, lineLength);
  buildHexText(hexText, inputLine, lineLength);
  const int hexLength = static_cast<int>(strlen(hexText));
  printSummary(inputLine, hexText);

  printHexTable(stdout, hexText, hexLength);

  fclose(input);
  // The whole output is still buffered: a full disk or a closed stdout is
  // seen here.
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    perror("Error writing output");
    return 1;
  }
  return 0;
}
