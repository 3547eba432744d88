// SPDX-License-Identifier: GPL-3.0-or-later
// The speed profiles, the one place speed is known, and the frequency plan
// of a centre at a profile.
#pragma once
#include <cstddef>
#include <cstdint>

// The symbol envelope: one raised-cosine cycle over the symbol, or a flat top
// between raised-cosine ramps.
enum class ShapeKind { RaisedCosine, FlatTop };
// How a waterfall column (about 0.97 Hz) is read from the receive spectrum:
// two bins summed (speed 1), one bin (speed 2), half a bin (speed 4).
enum class WaterfallColumn { TwoBins, OneBin, HalfBin };

struct SpeedProfile {
  unsigned SpeedFactor;      // nominal symbols per second
  unsigned SymbolLen;        // samples per symbol at 8000/s
  unsigned SyncOffset;       // default, SymbolLen / 4
  float PairRatio;
  float SyncScale;
  float ToneScale;
  const float* ToneOffsets;  // 9 Hz offsets
  unsigned BandEdge;         // Hz from the centre to each band edge
  unsigned ToneFftLen;       // points of the tone transform
  bool HalfBand;             // the tone band's indices at half the receive transform's resolution
  ShapeKind Shape;
  WaterfallColumn Column;
};
constexpr size_t SpeedCount = 3;
constexpr unsigned MaxSymbolLen = 8192;  // samples, speed 1
// The receive side works at 4000 samples/s, every second sample.
constexpr unsigned ReceiveNyquistHz = 2000;
extern const SpeedProfile SpeedProfiles[SpeedCount];  // by the speed selector's item index

// The profile index of `symbolsPerSecond`, or -1 when no profile has it.
int SpeedIndex(unsigned symbolsPerSecond);

// The centres the waterfall shows, which the AFC, a click and --centre may
// choose, Hz (tone 5).
constexpr unsigned LowestCentre = 802, HighestCentre = 1112;

// The band of centre f Hz at a profile and transform length.
struct BandPlan {
  int32_t LowEdgeFreq, HighEdgeFreq;  // Hz
  unsigned BandLoIndex;               // odd, 1-based interleaved entries
  unsigned BandHiIndex;               // even
  unsigned HalfBandLoIndex, HalfBandHiIndex;
  unsigned LowEdgeX, HighEdgeX, CentreX;  // waterfall columns
};
BandPlan PlanBand(const SpeedProfile& p, unsigned symbolLen, unsigned nyquistHz, unsigned f);
