// SPDX-License-Identifier: MIT
#include "hextable.h"

#include <climits>
#include <cstring>

namespace {

// The first two cells of every row; not a string, so no terminator.
constexpr char hexPrefix[2] = {'0', 'x'};

// A table line is cellFormat with its three "%d" filled in; the pieces
// around them are copied from cellFormat itself.
constexpr int cellConversions = 3;
static_assert(conversionCount(cellFormat, 'd') == cellConversions,
              "cellFormat must hold exactly three %d");
constexpr int rowAt = conversionAt(cellFormat, 0);
constexpr int columnAt = conversionAt(cellFormat, 1);
constexpr int codeAt = conversionAt(cellFormat, 2);
constexpr int formatLength = static_cast<int>(sizeof cellFormat) - 1;

// How many figures %d gives for a value that is not negative.
constexpr int figuresOf(unsigned value) {
  constexpr unsigned ten = 10;
  int figures = 1;
  for (; value >= ten; value /= ten) {
    figures++;
  }
  return figures;
}

// The widest numbers a line holds: the last row, the last column and the
// largest code of a byte.
constexpr int rowFigures = figuresOf(maxHexLength - 1);
constexpr int columnFigures = figuresOf(cellsPerRow - 1);
constexpr int codeFigures = figuresOf(UCHAR_MAX);
static_assert(formatLength - cellConversions * conversionLength + rowFigures +
                  columnFigures + codeFigures ==
              maxCellLineBytes);

// Copies cellFormat's characters from..to-1; the bounds are constants, so
// each copy compiles to a few moves.
char *appendPiece(char *out, int from, int to) {
  memcpy(out, cellFormat + from, static_cast<size_t>(to - from));
  return out + (to - from);
}

// Plain decimal, as %d prints a value that is not negative, for values of
// up to maxFigures figures.
constexpr int maxFigures = 3;
static_assert(rowFigures <= maxFigures && columnFigures <= maxFigures &&
              codeFigures <= maxFigures);

char *appendDecimal(char *out, unsigned value) {
  constexpr unsigned ten = 10;
  const unsigned tens = value / ten;
  const unsigned ones = value - tens * ten;
  if (tens >= ten) {
    *out++ = static_cast<char>('0' + tens / ten);
    *out++ = static_cast<char>('0' + tens % ten);
  } else if (tens > 0) {
    *out++ = static_cast<char>('0' + tens);
  }
  *out++ = static_cast<char>('0' + ones);
  return out;
}

// One table line, its row number already in digits. Every byte of rowText
// is copied; the "][" that follows covers any that a shorter number leaves
// over.
char *appendCellLine(char *out, const char rowText[rowFigures], int rowDigits,
                     unsigned column, unsigned code) {
  static_assert(columnAt - (rowAt + conversionLength) >= rowFigures - 1);
  char *next = appendPiece(out, 0, rowAt);
  memcpy(next, rowText, rowFigures);
  next += rowDigits;
  next = appendPiece(next, rowAt + conversionLength, columnAt);
  next = appendDecimal(next, column);
  next = appendPiece(next, columnAt + conversionLength, codeAt);
  next = appendDecimal(next, code);
  return appendPiece(next, codeAt + conversionLength, formatLength);
}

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

} // namespace

// The row number is the same on the row's four lines, so it is turned into
// digits once; with the columns unrolled, each column's number is a constant.
int formatCellRow(char out[], int row, const char cells[cellsPerRow]) {
  char rowText[rowFigures] = {};
  const int rowDigits = static_cast<int>(
      appendDecimal(rowText, static_cast<unsigned>(row)) - rowText);
  char *next = out;
#pragma GCC unroll cellsPerRow
  for (unsigned k = 0; k < cellsPerRow; k++) {
    next = appendCellLine(next, rowText, rowDigits, k,
                          static_cast<unsigned char>(cells[k]));
  }
  return static_cast<int>(next - out);
}

namespace {

// Lines are gathered a few rows at a time and handed to out in one call,
// which keeps the stream's cost per call off every line.
constexpr int rowsPerHandOff = 16;
constexpr int pendingBytes = rowsPerHandOff * maxCellRowBytes;

void printHexOut(FILE *out, const char hexOut[][cellsPerRow], int hexLength) {
  char pending[pendingBytes];
  int used = 0;
  for (int j = 0; j < hexLength; j++) {
    if (used > pendingBytes - maxCellRowBytes) {
      fwrite(pending, 1, static_cast<size_t>(used), out);
      used = 0;
    }
    used += formatCellRow(pending + used, j, hexOut[j]);
  }
  if (used > 0) {
    fwrite(pending, 1, static_cast<size_t>(used), out);
  }
}

} // namespace

void printHexTable(FILE *out, const char hexText[], int hexLength) {
  char hexOut[maxHexLength][cellsPerRow];

  fillHexOut(hexOut, hexText, hexLength);
  printHexOut(out, hexOut, hexLength);
}
