// SPDX-License-Identifier: MIT
// linehex: show the first line of myfile.txt as hex text and as a table of
// cells, one decimal character code per output line.
#include <cstdio>
#include <cstring>

#include "hextable.h"

namespace {

constexpr char inputName[] = "myfile.txt";

// The summary line, with the line and its hex text.
constexpr char summaryFormat[] = "Raw hex data of ' %s ' is: \t %s \n";

// Room for the most one run prints: the echo and its line feed, the
// summary line (its format's own bytes bound its fixed text) and the whole
// table.
constexpr int maxOutputBytes = (maxLineLength + 1) + sizeof summaryFormat +
                               maxLineLength + maxHexLength + maxTableBytes;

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
// clang-tidy 21's analyzer cannot bound a shift of a byte read from a file
// without it.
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

} // namespace

int main() {
  char inputLine[readLimit] = {};
  char hexText[maxHexLength + 1] = {};
  // fgets stores at most readLimit - 1 characters, so a buffer of this size
  // is all it needs, and the stream asks for at most a buffer a read: with
  // glibc at most readLimit bytes of a regular file are read, whatever its
  // size.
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
  printf(summaryFormat, inputLine, hexText);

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
