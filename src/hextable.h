// SPDX-License-Identifier: MIT
// The cell table: every hex digit of the first line starts a row of four cells.
#ifndef LINEHEX_HEXTABLE_H
#define LINEHEX_HEXTABLE_H

#include <cstdio>

// The tool's one size limit: fgets stores at most readLimit - 1 characters of
// the first line, and the buffers of the line, its hex text, the table and
// the output are sized from that.
inline constexpr int readLimit = 100;
inline constexpr int maxLineLength = readLimit - 1;
// Two digits per character; also the most rows the table can have.
inline constexpr int maxHexLength = 2 * maxLineLength;

inline constexpr int cellsPerRow = 4;
// The table line's writer prints numbers of up to three figures, enough for
// the last row of the longest line; a limit that gives rows past 999 fails
// here rather than print wrong rows.
static_assert(maxHexLength - 1 <= 999,
              "row numbers past 999 need a wider decimal writer");
// The longest table line: a three-figure row, the last column and the
// largest code a byte can have.
inline constexpr int maxCellLineBytes =
    sizeof "Multidimensional array output of hexOut at [999][3] = 255\n" - 1;
inline constexpr int maxCellRowBytes = cellsPerRow * maxCellLineBytes;
inline constexpr int maxTableBytes = maxHexLength * maxCellRowBytes;

// Writes the row's four table lines into out, which has room for
// maxCellRowBytes, and returns their length; no NUL follows.
int formatCellRow(char out[], int row, const char cells[cellsPerRow]);

// Fills the table from hexText (hexLength digits and a NUL) and prints every
// cell to out, one line per cell, row by row.
void printHexTable(FILE *out, const char hexText[], int hexLength);

#endif
