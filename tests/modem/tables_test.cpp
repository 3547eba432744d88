// SPDX-License-Identifier: GPL-3.0-or-later
// The constant tables against the mode's definition.
#include "modem/tables.h"

#include <gtest/gtest.h>

#include <string>

// Nine tones give 9 + 8 + ... + 1 = 45 unordered pairs, counting a tone paired with itself.
TEST(Tables, EveryUnorderedTonePairOccursExactlyOnce) {
  for (int a = 1; a <= 9; ++a) {
    for (int b = a; b <= 9; ++b) {
      int matches = 0;
      for (const TonePair& p : PairTable) matches += p.First == a && p.Second == b;
      EXPECT_EQ(matches, 1) << a << "," << b;
    }
  }
  // The count above looks only for a <= b, so an extra row stored high tone first, such as 6,4,
  // would go unnoticed without this check.
  for (const TonePair& p : PairTable) EXPECT_LE(p.First, p.Second);
}

TEST(Tables, AlphabetsAsStrings) {
  // The explicit length matters: entries 0 and 5 are NUL, and a plain C string comparison would
  // stop at the first.
  EXPECT_EQ(std::string(MainAlphabet, PairCount),
            std::string("\0ABCD\0FGHIJKLMNOPQRSTUVWXYZ1234567890,.'/)(E ", PairCount));
  EXPECT_EQ(std::string(AltAlphabet, PairCount),
            std::string("\0OV.0E741IQ,9M6A3J85T2B /'EHUPGSNFRLDKCYX)(ZW", PairCount));
}

TEST(Tables, SpecialSymbols) {
  EXPECT_EQ(PairTable[IdleSymbol].First, 5);
  EXPECT_EQ(PairTable[IdleSymbol].Second, 5);
  EXPECT_EQ(PairTable[ShiftSymbol].First, 4);
  EXPECT_EQ(PairTable[ShiftSymbol].Second, 6);
  EXPECT_EQ(MainAlphabet[43], 'E');  // tone 9 alone, not the shift
  EXPECT_EQ(PairTable[43].First, 9);
  EXPECT_EQ(PairTable[43].Second, 9);
}

TEST(Tables, ToneOffsetsAreEvenlySpacedAboutTone5) {
  for (int t = 0; t < 9; ++t) {
    // Index t is tone t + 1, so tone 5 sits at 0 and the narrow set runs from -32 to 32. These
    // small multiples are exact in a float, hence no tolerance.
    EXPECT_EQ(ToneOffsetsNarrow[t], 8.0f * (t - 4));
    EXPECT_EQ(ToneOffsetsWide[t], 16.0f * (t - 4));
    EXPECT_LE(ToneBinRanges[t].Low, ToneBinRanges[t].Centre);
    EXPECT_LE(ToneBinRanges[t].Centre, ToneBinRanges[t].High);
  }
}

// Decodes row numbers with the main alphabet and the shift convention, as the
// receiver does.
std::string DecodeRows(const int32_t* rows, int count) {
  std::string out;
  bool shift = false;
  for (int i = 0; i < count; ++i) {
    // Rows count from 1, the tables from 0; a row of 0 would index before their start.
    const int pair = rows[i] - 1;
    if (pair == ShiftSymbol) {
      shift = true;
      continue;
    }
    // A shift covers just the next row, even if that row yields no character; a repeated shift row
    // merely leaves it pending.
    if (shift) {
      shift = false;
      if (const char c = ShiftedCharacter(PairTable[pair])) out += c;
      continue;
    }
    if (MainAlphabet[pair]) out += MainAlphabet[pair];
  }
  return out;
}

TEST(Tables, TestSequenceReadsTheWholeCharacterSet) {
  EXPECT_EQ(DecodeRows(TestSequence, TestSequenceLength), TestMessage);
  EXPECT_STREQ(TestMessage,
               "THIS TEST MESSAGE WILL PRINT OUT THE WHOLE KEMRO CHARACTER SET "
               "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890,.'/)(?@=");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TestSequence[i], 1);
  // Rows 1 to 43 in order, except that row 6, whose main alphabet entry is NUL, gives way to row
  // 44, the E at index 43.
  for (int i = 66; i <= 108; ++i) EXPECT_EQ(TestSequence[i], i - 65 == 6 ? 44 : i - 65) << i;
  // Three shifted pairs, which decode to the closing ?@= of the message.
  const int32_t tail[] = {6, 21, 6, 14, 6, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TestSequence[109 + i], tail[i]);
}

TEST(Tables, MorsePatterns) {
  struct Case {
    char c;
    const char* pattern;
  };
  const Case cases[] = {
      {',', "--..--"}, {'-', ""},      {'.', ".-.-.-"}, {'/', "-..-."},  {'0', "-----"}, {'1', ".----"},
      {'2', "..---"},  {'3', "...--"}, {'4', "....-"},  {'5', "....."},  {'6', "-...."}, {'7', "--..."},
      {'8', "---.."},  {'9', "----."}, {':', "...-.-"}, {';', ".-.-."},  {'<', "-....-"}, {'=', "-...-"},
      {'>', ".-.--."}, {'?', "..--.."}, {'@', ""},     {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},
      {'D', "-.."},    {'E', "."},     {'F', "..-."},   {'G', "--."},    {'H', "...."},  {'I', ".."},
      {'J', ".---"},   {'K', "-.-"},   {'L', ".-.."},   {'M', "--"},     {'N', "-."},    {'O', "---"},
      {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},    {'T', "-"},     {'U', "..-"},
      {'V', "...-"},   {'W', ".--"},   {'X', "-..-"},   {'Y', "-.--"},   {'Z', "--.."},
  };
  // One case for each character code from ',' (44) to 'Z' (90).
  ASSERT_EQ(sizeof cases / sizeof cases[0], 47u);
  for (const Case& k : cases) {
    const int i = k.c - MorseFirstCode;
    std::string got;
    // The first element is the highest of the length's bits, 1 for a dash. F, "..-.", is length 4
    // and code 2; without the length its leading dots would be lost.
    for (int e = MorseLengths[i]; e >= 1; --e) got += (MorseCodes[i] >> (e - 1)) & 1 ? '-' : '.';
    EXPECT_EQ(got, k.pattern) << k.c;
    EXPECT_LT(MorseCodes[i], 1u << MorseLengths[i]) << k.c;  // no stray bits
  }
}
