#include "hextable.h"

namespace {

// The first two cells of every row; not a string, so no terminator.
constexpr char hexPrefix[2] = {'0', 'x'};
constexpr char cellFormat[] =
    "Multidimensional array output of hexOut at [%d][%d] = %d\n";
// The three "%d" give way to at most "197", "3" and "120".
constexpr int conversionChars = 6;
constexpr int widestFigures = 7;
static_assert(static_cast<int>(sizeof cellFormat) - 1 - conversionChars +
                  widestFigures ==
              maxCellLineBytes);

// A row starts at every digit, not every second one, so neighbouring rows
// share a digit, and the last row's cell 3 is the hex text's terminator.
void fillHexOut(char hexOut[][cellsPerRow], const char hexText[],
                int hexLength) {
  for (int i = 0; i < hexLength; i++) {
    hexOut[i][0] = hexPrefix[0];
    hexOut[i][1] = hexPrefix[1];
    hexOut[i][2] = hexText[i];
    hexOut[i][3] = hexText[i + 1];
  }
}

void printHexOut(FILE *out, const char hexOut[][cellsPerRow], int hexLength) {
  for (int j = 0; j < hexLength; j++) {
    for (int k = 0; k < cellsPerRow; k++) {
      fprintf(out, cellFormat, j, k, static_cast<unsigned char>(hexOut[j][k]));
    }
  }
}

} // namespace

void printHexTable(FILE *out, const char hexText[], int hexLength) {
  char hexOut[maxHexLength][cellsPerRow];

  fillHexOut(hexOut, hexText, hexLength);
  printHexOut(out, hexOut, hexLength);
}
