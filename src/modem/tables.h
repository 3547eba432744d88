// SPDX-License-Identifier: GPL-3.0-or-later
// Constant tables of the mode: tone offsets, the 45 tone pairs and their two
// alphabets, the receiver's tone search ranges, the test sequence and Morse.
#pragma once
#include <cstdint>

constexpr int PairCount = 45;     // pair indexes 0..44
constexpr int IdleSymbol = 0;     // pair index of tones (5, 5)
constexpr int ShiftSymbol = 5;    // pair index of tones (4, 6)
constexpr int TestSequenceLength = 115;
constexpr int MorseFirstCode = 44;  // ','
constexpr int MorseLastCode = 90;   // 'Z'

struct TonePair {
  int32_t First;   // tone number 1..9
  int32_t Second;  // tone number 1..9, >= First
};

struct ToneBinRange {
  int32_t Low, Centre, High;  // positions in the tone spectrum, inclusive
};

extern const TonePair PairTable[PairCount];
// The shift convention: after the shift pair, (1, 9), (2, 8) and (3, 7) are
// '?', '@' and '=' in both panes; 0 for any other pair, which then reads as
// if no shift had come before it.
char ShiftedCharacter(const TonePair& p);
extern const char MainAlphabet[PairCount];  // NUL: no character
extern const char AltAlphabet[PairCount];
extern const float ToneOffsetsNarrow[9];  // Hz, speeds 1 and 2
extern const float ToneOffsetsWide[9];    // Hz, speed 4
extern const ToneBinRange ToneBinRanges[9];
extern const int32_t TestSequence[TestSequenceLength];  // row numbers 1..45
extern const char* const TestMessage;  // what one pass of TestSequence spells in the main pane
extern const uint8_t MorseCodes[47];   // by code - 44; lowest MorseLengths bits, MSB first, 1 = dash
extern const int32_t MorseLengths[47];
