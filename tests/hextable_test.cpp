// SPDX-License-Identifier: MIT
// The cell-table stage on hex texts whose rows are easy to write down, and
// its line writer against the C library's printf.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hextable.h"

namespace {

// The table line as the tool is meant to print it, written down here rather
// than taken from the tool, so that a wrong text in the tool is caught.
constexpr char cellFormat[] =
    "Multidimensional array output of hexOut at [%d][%d] = %d\n";

std::string tableOf(const std::string &hexText) {
  char *bytes = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&bytes, &size);
  printHexTable(out, hexText.c_str(), static_cast<int>(hexText.size()));
  fclose(out);
  std::string printed(bytes, size);
  free(bytes);
  return printed;
}

bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct TableCase {
  const char *hexText;
  const char *printed;
};

// GoogleTest's listing and its failure messages show this beside the name.
void PrintTo(const TableCase &table, std::ostream *out) {
  *out << '"' << table.hexText << '"';
}

class HexTable : public testing::TestWithParam<TableCase> {};

TEST_P(HexTable, PrintsEveryCellRowByRow) {
  EXPECT_EQ(tableOf(GetParam().hexText), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexTable,
    testing::Values(
        TableCase{"", ""},
        TableCase{"41",
                  "Multidimensional array output of hexOut at [0][0] = 48\n"
                  "Multidimensional array output of hexOut at [0][1] = 120\n"
                  "Multidimensional array output of hexOut at [0][2] = 52\n"
                  "Multidimensional array output of hexOut at [0][3] = 49\n"
                  "Multidimensional array output of hexOut at [1][0] = 48\n"
                  "Multidimensional array output of hexOut at [1][1] = 120\n"
                  "Multidimensional array output of hexOut at [1][2] = 49\n"
                  "Multidimensional array output of hexOut at [1][3] = 0\n"},
        TableCase{"C3A9",
                  "Multidimensional array output of hexOut at [0][0] = 48\n"
                  "Multidimensional array output of hexOut at [0][1] = 120\n"
                  "Multidimensional array output of hexOut at [0][2] = 67\n"
                  "Multidimensional array output of hexOut at [0][3] = 51\n"
                  "Multidimensional array output of hexOut at [1][0] = 48\n"
                  "Multidimensional array output of hexOut at [1][1] = 120\n"
                  "Multidimensional array output of hexOut at [1][2] = 51\n"
                  "Multidimensional array output of hexOut at [1][3] = 65\n"
                  "Multidimensional array output of hexOut at [2][0] = 48\n"
                  "Multidimensional array output of hexOut at [2][1] = 120\n"
                  "Multidimensional array output of hexOut at [2][2] = 65\n"
                  "Multidimensional array output of hexOut at [2][3] = 57\n"
                  "Multidimensional array output of hexOut at [3][0] = 48\n"
                  "Multidimensional array output of hexOut at [3][1] = 120\n"
                  "Multidimensional array output of hexOut at [3][2] = 57\n"
                  "Multidimensional array output of hexOut at [3][3] = 0\n"}),
    [](const testing::TestParamInfo<TableCase> &info) {
      const std::string hexText = info.param.hexText;
      return hexText.empty() ? std::string("empty") : "text_" + hexText;
    });

// Rows past 9 print their numbers in plain decimal: twelve digits give
// rows 0 to 11, the last two of them with two figures.
TEST(HexTable, TwoFigureRowNumbersArePlainDecimal) {
  const char *lastRows =
      "Multidimensional array output of hexOut at [9][3] = 65\n"
      "Multidimensional array output of hexOut at [10][0] = 48\n"
      "Multidimensional array output of hexOut at [10][1] = 120\n"
      "Multidimensional array output of hexOut at [10][2] = 65\n"
      "Multidimensional array output of hexOut at [10][3] = 66\n"
      "Multidimensional array output of hexOut at [11][0] = 48\n"
      "Multidimensional array output of hexOut at [11][1] = 120\n"
      "Multidimensional array output of hexOut at [11][2] = 66\n"
      "Multidimensional array output of hexOut at [11][3] = 0\n";
  EXPECT_TRUE(endsWith(tableOf("0123456789AB"), lastRows));
}

// The longest hex text fills every row the table has room for.
TEST(HexTable, LongestTextFillsEveryRow) {
  const char *lastRows =
      "Multidimensional array output of hexOut at [196][3] = 70\n"
      "Multidimensional array output of hexOut at [197][0] = 48\n"
      "Multidimensional array output of hexOut at [197][1] = 120\n"
      "Multidimensional array output of hexOut at [197][2] = 70\n"
      "Multidimensional array output of hexOut at [197][3] = 0\n";
  EXPECT_TRUE(endsWith(tableOf(std::string(maxHexLength, 'F')), lastRows));
}

// Every line the stage can print is what printf makes of the format: for
// each row the table can have, each column and each code a cell can hold.
// The bytes after the row's lines must stay as they were.
TEST(CellRow, MatchesPrintfForEveryRowColumnAndCode) {
  std::vector<int> codes = {0, 'x'};
  for (int code = '0'; code <= '9'; code++) {
    codes.push_back(code);
  }
  for (int code = 'A'; code <= 'F'; code++) {
    codes.push_back(code);
  }
  constexpr char untouched = '\x7f';
  for (int row = 0; row < maxHexLength; row++) {
    for (const int code : codes) {
      const char cells[cellsPerRow] = {
          static_cast<char>(code), static_cast<char>(code),
          static_cast<char>(code), static_cast<char>(code)};
      std::string expected;
      for (int column = 0; column < cellsPerRow; column++) {
        char line[maxCellLineBytes + 1];
        snprintf(line, sizeof line, cellFormat, row, column, code);
        expected += line;
      }
      char out[maxCellRowBytes];
      memset(out, untouched, sizeof out);
      const int length = formatCellRow(out, row, cells);
      ASSERT_GE(length, 0);
      ASSERT_LE(length, maxCellRowBytes);
      ASSERT_EQ(std::string(out, static_cast<size_t>(length)), expected)
          << "row " << row << ", code " << code;
      ASSERT_EQ(std::string(out + length, sizeof out - length),
                std::string(sizeof out - length, untouched))
          << "row " << row << ", code " << code << ": written past its lines";
    }
  }
}

} // namespace
