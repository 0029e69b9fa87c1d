// linehex: show the first line of myfile.txt as hex text and as a table of
// cells, one decimal character code per output line.
#include <cstdio>
#include <cstring>

#include "hextable.h"

namespace {

constexpr char inputName[] = "myfile.txt";
constexpr char summaryFormat[] = "Raw hex data of ' %s ' is: \t %s \n";
constexpr int digitsPerByte = 2;
constexpr int hexTextSize = maxHexLength + 1;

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
  char *digits = hexText;
  *digits = '\0';
  for (int i = 0; i < lineLength; i++) {
    snprintf(digits, digitsPerByte + 1, "%02X",
             static_cast<unsigned char>(line[i]));
    digits += digitsPerByte;
  }
}

// Anything still buffered goes out here, so a full disk or a closed stdout
// is seen even when every earlier write only filled the buffer.
bool outputFailed() { return fflush(stdout) != 0 || ferror(stdout) != 0; }

} // namespace

int main() {
  char inputLine[readLimit] = {};
  char hexText[hexTextSize] = {};

  FILE *input = fopen(inputName, "r");
  if (input == nullptr) {
    perror("Error opening file");
    return 1;
  }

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
  if (outputFailed()) {
    perror("Error writing output");
    return 1;
  }
  return 0;
}
