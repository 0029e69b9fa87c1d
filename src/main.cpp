// SPDX-License-Identifier: MIT
// linehex: show the first line of myfile.txt as hex text and as a table of
// cells, one decimal character code per output line.
#include <cstdio>
#include <cstring>

#include "hextable.h"

namespace {

constexpr char inputName[] = "myfile.txt";
constexpr char summaryFormat[] = "Raw hex data of ' %s ' is: \t %s \n";
constexpr int hexTextSize = maxHexLength + 1;
// Room for the most one run prints: the echo, the summary line (its format
// counted whole) and the whole table.
constexpr int maxOutputBytes = (maxLineLength + 1) +
                               (static_cast<int>(sizeof summaryFormat) - 1) +
                               maxLineLength + maxHexLength + maxTableBytes;

// A whole run's output fits, so stdout takes one write whatever it is; a
// terminal would otherwise get a write per line.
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
void buildHexText(char hexText[], const char line[], int lineLength) {
  constexpr char digits[] = "0123456789ABCDEF";
  constexpr int bitsPerDigit = 4;
  constexpr unsigned lowDigit = 0x0F;
  char *next = hexText;
  for (int i = 0; i < lineLength; i++) {
    const auto byte = static_cast<unsigned char>(line[i]);
    *next++ = digits[byte >> bitsPerDigit];
    *next++ = digits[byte & lowDigit];
  }
  *next = '\0';
}

// The summary line is summaryFormat with the line and the hex text for its
// two "%s". Its fixed pieces are written straight from the format: the same
// bytes as printf gives, without the cost of starting printf's machinery.
static_assert(conversionCount(summaryFormat, 's') == 2,
              "summaryFormat must hold exactly two %s");
constexpr int lineAt = conversionAt(summaryFormat, 0);
constexpr int hexAt = conversionAt(summaryFormat, 1);

void printSummary(const char line[], const char hexText[]) {
  constexpr int middleAt = lineAt + conversionLength;
  fwrite(summaryFormat, 1, lineAt, stdout);
  fputs(line, stdout);
  fwrite(summaryFormat + middleAt, 1, hexAt - middleAt, stdout);
  fputs(hexText, stdout);
  fputs(summaryFormat + hexAt + conversionLength, stdout);
}

// Anything still buffered goes out here, so a full disk or a closed stdout
// is seen even when every earlier write only filled the buffer.
bool outputFailed() { return fflush(stdout) != 0 || ferror(stdout) != 0; }

} // namespace

int main() {
  char inputLine[readLimit] = {};
  char hexText[hexTextSize] = {};
  // fgets takes at most readLimit - 1 characters, so one read of this size
  // is all it ever needs: nothing past the first line's limit is read.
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
  if (outputFailed()) {
    perror("Error writing output");
    return 1;
  }
  return 0;
}
