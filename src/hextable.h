// SPDX-License-Identifier: MIT
// The cell table: every hex digit of the first line starts a row of four cells.
#ifndef LINEHEX_HEXTABLE_H
#define LINEHEX_HEXTABLE_H

#include <cstdio>

// The tool's one size limit: fgets stores at most readLimit - 1 characters of
// the first line, and every other buffer follows from that.
inline constexpr int readLimit = 100;
inline constexpr int maxLineLength = readLimit - 1;
// Two digits per character; also the most rows the table can have.
inline constexpr int maxHexLength = 2 * maxLineLength;

inline constexpr int cellsPerRow = 4;
// One table line: the row, the column and the cell's character code.
inline constexpr char cellFormat[] =
    "Multidimensional array output of hexOut at [%d][%d] = %d\n";
// The longest table line, "Multidimensional array output of hexOut at
// [197][3] = 120" and its line feed, and so the longest table.
inline constexpr int maxCellLineBytes = 58;
inline constexpr int maxCellRowBytes = cellsPerRow * maxCellLineBytes;
inline constexpr int maxTableBytes = maxHexLength * maxCellRowBytes;

// Output formats are printf formats, but their lines are written from their
// fixed pieces, which the code finds at compile time: a conversion is a '%'
// and its letter, and conversionAt gives where the n-th one starts (-1 when
// there are fewer). conversionCount counts them, or gives -1 when one is not
// '%' followed by letter.
inline constexpr int conversionLength = 2;

constexpr int conversionAt(const char format[], int n) {
  for (int i = 0; format[i] != '\0'; i++) {
    if (format[i] == '%' && n-- == 0) {
      return i;
    }
  }
  return -1;
}

constexpr int conversionCount(const char format[], char letter) {
  int count = 0;
  for (int i = 0; format[i] != '\0'; i++) {
    if (format[i] == '%') {
      if (format[i + 1] != letter) {
        return -1;
      }
      count++;
    }
  }
  return count;
}

// Writes into out, which has room for maxCellRowBytes, the row's table lines:
// for each column k the bytes that cellFormat gives for row, k and the code
// of cells[k], taken as unsigned. Returns their count; no NUL follows. Rows
// run from 0 to maxHexLength - 1.
int formatCellRow(char out[], int row, const char cells[cellsPerRow]);

// Fills the table from hexText (hexLength digits and a NUL) and prints every
// cell to out, one line per cell, row by row.
void printHexTable(FILE *out, const char hexText[], int hexLength);

#endif
