// SPDX-License-Identifier: GPL-3.0-or-later
// The mode's constant tables. The test sequence is spelled out from the
// message it carries so that its construction stays readable.
#include "modem/tables.h"

const TonePair PairTable[PairCount] = {
    {5, 5}, {4, 5}, {1, 2}, {1, 3}, {1, 4}, {4, 6}, {1, 5}, {1, 6}, {1, 7}, {3, 7},
    {1, 8}, {2, 3}, {2, 4}, {2, 8}, {2, 5}, {5, 6}, {2, 6}, {2, 9}, {3, 4}, {3, 5},
    {1, 9}, {3, 6}, {8, 9}, {3, 8}, {3, 3}, {2, 2}, {1, 1}, {3, 9}, {4, 7}, {4, 8},
    {4, 9}, {5, 7}, {5, 8}, {5, 9}, {6, 7}, {6, 8}, {6, 9}, {7, 8}, {7, 9}, {8, 8},
    {7, 7}, {6, 6}, {4, 4}, {9, 9}, {2, 7},
};

// sizeof of a string literal includes its terminator, so the arrays take the
// 45 characters and leave the final NUL out.
const char MainAlphabet[PairCount] = {
    '\0', 'A', 'B', 'C', 'D', '\0', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
    'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '1', '2', '3',
    '4', '5', '6', '7', '8', '9', '0', ',', '.', '\'', '/', ')', '(', 'E', ' ',
};
const char AltAlphabet[PairCount] = {
    '\0', 'O', 'V', '.', '0', 'E', '7', '4', '1', 'I', 'Q', ',', '9', 'M', '6',
    'A', '3', 'J', '8', '5', 'T', '2', 'B', ' ', '/', '\'', 'E', 'H', 'U', 'P',
    'G', 'S', 'N', 'F', 'R', 'L', 'D', 'K', 'C', 'Y', 'X', ')', '(', 'Z', 'W',
};

const float ToneOffsetsNarrow[9] = {-32, -24, -16, -8, 0, 8, 16, 24, 32};
const float ToneOffsetsWide[9] = {-64, -48, -32, -16, 0, 16, 32, 48, 64};

const ToneBinRange ToneBinRanges[9] = {
    {2, 5, 8},    {10, 13, 16}, {17, 21, 24}, {26, 29, 32}, {34, 37, 40},
    {43, 46, 49}, {51, 54, 57}, {59, 62, 65}, {66, 70, 73},
};

// 3 idle symbols; the message as MainAlphabet rows; rows 1..43 with the shift
// (row 6) replaced by "E" (row 44); then "?", "@", "=" with their shifts.
const char* const TestMessage =
    "THIS TEST MESSAGE WILL PRINT OUT THE WHOLE KEMRO CHARACTER SET "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890,.'/)(?@=";

const int32_t TestSequence[TestSequenceLength] = {
    1,  1,  1,
    // "THIS TEST MESSAGE WILL PRINT OUT THE WHOLE KEMRO CHARACTER SET "
    21, 9,  10, 20, 45, 21, 44, 20, 21, 45, 14, 44, 20, 20, 2,  8,  44, 45,
    24, 10, 13, 13, 45, 17, 19, 10, 15, 21, 45, 16, 22, 21, 45, 21, 9,  44,
    45, 24, 9,  16, 13, 44, 45, 12, 44, 14, 19, 16, 45, 4,  9,  2,  19, 2,
    4,  21, 44, 19, 45, 20, 44, 21, 45,
    1,  2,  3,  4,  5,  44, 7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
    37, 38, 39, 40, 41, 42, 43,
    6,  21, 6,  14, 6,  10,
};

const uint8_t MorseCodes[47] = {
    51, 0,  21, 18, 31, 15, 7,  3, 1,  0, 16, 24, 28, 30, 5,  10,
    33, 17, 22, 12, 0,  1,  8,  10, 4, 0, 2,  6,  0,  0,  7,  5,
    4,  3,  2,  7,  6,  13, 2,  0,  1, 1, 1,  3,  9,  11, 12,
};
const int32_t MorseLengths[47] = {
    6, 0, 6, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 5,
    6, 5, 6, 6, 0, 2, 4, 4, 3, 1, 4, 3, 4, 2, 4, 3,
    4, 2, 2, 3, 4, 4, 3, 3, 1, 3, 4, 3, 4, 4, 4,
};

char ShiftedCharacter(const TonePair& p) {
  const int32_t a = p.First, b = p.Second;
  return a == 1 && b == 9 ? '?' : a == 2 && b == 8 ? '@' : a == 3 && b == 7 ? '=' : 0;
}
