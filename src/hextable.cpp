// SPDX-License-Identifier: MIT
#include "hextable.h"

#include <cstring>

namespace {

// The first two cells of every row; not a string, so no terminator.
constexpr char hexPrefix[2] = {'0', 'x'};

// Each cell is one line of
//   "Multidimensional array output of hexOut at [%d][%d] = %d\n"
// with its row, its column and its code. The lines are written from these
// fixed texts, which costs far fewer instructions than a printf call per
// line.
constexpr char cellHead[] = "Multidimensional array output of hexOut at [";
constexpr char cellMiddle[] = "][";
constexpr char cellCode[] = "] = ";

// Rows are handed to the stream sixteen at a time, which costs fewer
// instructions than one fwrite per row or one for the whole table.
constexpr int rowsPerWrite = 16;

char *appendText(char *out, const char text[], size_t length) {
  memcpy(out, text, length);
  return out + length;
}

// Plain decimal, as %d prints it, for 0 to 999.
char *appendDecimal(char *out, int value) {
  if (value >= 100) {
    *out++ = static_cast<char>('0' + (value / 100));
  }
  if (value >= 10) {
    *out++ = static_cast<char>('0' + (value / 10 % 10));
  }
  *out++ = static_cast<char>('0' + (value % 10));
  return out;
}

} // namespace

int formatCellRow(char out[], int row, const char cells[cellsPerRow]) {
  char *next = out;
  for (int k = 0; k < cellsPerRow; k++) {
    next = appendText(next, cellHead, sizeof cellHead - 1);
    next = appendDecimal(next, row);
    next = appendText(next, cellMiddle, sizeof cellMiddle - 1);
    next = appendDecimal(next, k);
    next = appendText(next, cellCode, sizeof cellCode - 1);
    next = appendDecimal(next, static_cast<unsigned char>(cells[k]));
    *next++ = '\n';
  }
  return static_cast<int>(next - out);
}

void printHexTable(FILE *out, const char hexText[], int hexLength) {
  char hexOut[maxHexLength][cellsPerRow];

  // A row starts at every digit, not every second one, so neighbouring rows
  // share a digit, and the last row's cell 3 is the hex text's terminator.
  for (int i = 0; i < hexLength; i++) {
    hexOut[i][0] = hexPrefix[0];
    hexOut[i][1] = hexPrefix[1];
    hexOut[i][2] = hexText[i];
    hexOut[i][3] = hexText[i + 1];
  }

  char pending[rowsPerWrite * maxCellRowBytes];
  int used = 0;
  for (int j = 0; j < hexLength; j++) {
    used += formatCellRow(pending + used, j, hexOut[j]);
    if ((j + 1) % rowsPerWrite == 0 || j + 1 == hexLength) {
      fwrite(pending, 1, static_cast<size_t>(used), out);
      used = 0;
    }
  }
}
