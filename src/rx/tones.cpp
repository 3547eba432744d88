// SPDX-License-Identifier: GPL-3.0-or-later
// Tone peaks within the fixed search ranges, the one-or-two decision, the
// shift convention, and a 1 Hz AFC step after six symbols of net error.
#include "rx/tones.h"

#include <algorithm>
#include <iterator>

#include "modem/speed_setup.h"
#include "modem/tables.h"
#include "rx/fft.h"
#include "rx/measure.h"
#include "rx/receive_sink.h"
#include "rx/receiver.h"
#include "rx/squelch.h"

namespace {
// The tone index with the largest ToneMax above 0, the lowest winning a tie;
// -1 when none is above 0.
int Strongest(const Receiver& r, int skip) {
  int best = -1;
  float max = 0.0f;
  for (int t = 0; t < 9; ++t)
    if (t != skip && r.ToneMax[t] > max) max = r.ToneMax[t], best = t;
  return best;
}

int PairIndex(int a, int b) {
  int i = 0;
  while (PairTable[i].First != a || PairTable[i].Second != b) ++i;  // every a <= b is present
  return i;
}

void MoveCentre(Receiver& r, const SpeedSetup& s, unsigned f) {
  if (r.MoveCentre) r.MoveCentre(r, s, f);
  else SetReceiverCentre(r, s, f);
}

void Write(TextBox* pane, const char* text) {
  if (pane) pane->Insert(text);
}

void WriteMain(Receiver& r) {
  Write(r.Out.Main, r.RxChar);
  if (r.Sink && r.RxChar[0] != '\0') r.Sink->MainPaneCharacter(r.RxChar[0]);
}

// Tones a <= b into the receive panes.
void DecodePair(Receiver& r, int a, int b) {
  if (r.ShiftPending) {
    r.ShiftPending = false;
    const char shifted = ShiftedCharacter({a, b});
    if (shifted) {  // written whether printing is on or not
      r.RxChar[0] = shifted;
      WriteMain(r);
      Write(r.Out.Alt, r.RxChar);
      return;
    }
    // Any other pair reads as if no shift had come before it.
  }
  const int pair = PairIndex(a, b);
  if (pair == IdleSymbol) return;
  if (pair == ShiftSymbol) {
    r.ShiftPending = true;
    return;
  }
  r.RxChar[0] = MainAlphabet[pair];
  if (!r.PrintOn) return;
  WriteMain(r);
  r.RxChar[0] = AltAlphabet[pair];
  Write(r.Out.Alt, r.RxChar);
}
}  // namespace

void ClearToneDisplay(Receiver& r) {
  Canvas* image = r.Out.Tones;
  if (!image) return;
  image->SetBrushColor(clBlack);
  image->Rectangle({0, 0, image->Width(), image->Height()});
}

void MeasureTones(Receiver& r, const SpeedSetup& m) {
  float* const ToneSpectrum = r.ToneSpectrum;
  // One symbol at 4000/s; at speeds 2 and 4 it fills the first half and the
  // rest stays zero, so bins are always 1/8.192 of a tone step.
  std::fill(std::begin(r.ToneSpectrum), std::end(r.ToneSpectrum), 0.0f);
  for (unsigned j = 0; j < m.HalfLen; ++j)
    ToneSpectrum[2 * j + 1] = static_cast<float>(static_cast<double>(r.History[r.SyncOffset + j]) * m.ToneWindow[j]);
  FftForward(ToneSpectrum, m.Profile.ToneFftLen);

  Canvas* image = r.Out.Tones;
  ClearToneDisplay(r);
  if (image) image->SetPenColor(clGreen);
  // The band edges as entries of a spectrum of this size.
  const bool half = m.Profile.HalfBand;
  const unsigned s = half ? r.HalfBandLoIndex : r.BandLoIndex;
  const unsigned e = half ? r.HalfBandHiIndex : r.BandHiIndex;
  for (unsigned i = s; i <= e; i += 2) {
    const unsigned pos = (i - s) / 2;
    r.ToneMags[pos] = static_cast<float>(Magnitude(ToneSpectrum[i], ToneSpectrum[i + 1]));
    if (!image) continue;
    // A bar hanging from the top edge.
    image->MoveTo(static_cast<int>(pos), 0);
    image->LineTo(static_cast<int>(pos),
                  BarLength(static_cast<long double>(r.ToneMags[pos]) * m.Profile.ToneScale, image->Height()));
  }
}

void DecodeTones(Receiver& r, const SpeedSetup& s) {
  const float pairRatio = s.Profile.PairRatio;
  for (int t = 0; t < 9; ++t) {
    const ToneBinRange& range = ToneBinRanges[t];
    r.ToneMax[t] = 0.0f;
    for (int p = range.Low; p <= range.High; ++p)
      if (r.ToneMags[p] > r.ToneMax[t]) r.ToneMax[t] = r.ToneMags[p], r.ToneBin[t] = static_cast<uint32_t>(p);
  }

  const int best = Strongest(r, -1);
  if (best < 0) {
    // All zero (digital silence): no tone to decode or to measure; a pending
    // shift stays pending.
    r.RxTones[0] = r.RxTones[1] = 0;
    SquelchPasses(r);
  } else {
    // A pair unless the strongest is more than PairRatio times the runner-up.
    int second = Strongest(r, best);
    const float secondMax = second < 0 ? 0.0f : r.ToneMax[second];
    if (static_cast<long double>(pairRatio) * secondMax < r.ToneMax[best]) second = best;
    r.RxTones[0] = std::min(best, second) + 1;
    r.RxTones[1] = std::max(best, second) + 1;
    const bool passes = SquelchPasses(r);

    // The AFC error: below the range centre counts +1, above -1, in every
    // symbol whether AFC is on or not; with the squelch on, only in those it
    // let through, so that the AFC stands still on noise.
    const uint32_t centre = static_cast<uint32_t>(ToneBinRanges[best].Centre);
    if (passes && r.ToneBin[best] < centre) ++r.AfcCount;
    if (passes && r.ToneBin[best] > centre) --r.AfcCount;
    if (passes) DecodePair(r, r.RxTones[0], r.RxTones[1]);
  }

  r.Last.Decided = best >= 0;
  r.Last.Tones[0] = r.RxTones[0];
  r.Last.Tones[1] = r.RxTones[1];
  std::copy(std::begin(r.ToneMax), std::end(r.ToneMax), r.Last.ToneMax);

  if (!r.AfcOn) return;  // it keeps the centre on the waterfall
  if (r.AfcCount > 5) {
    r.AfcCount = 0;
    if (r.CentreFreq > LowestCentre) MoveCentre(r, s, r.CentreFreq - 1);
  } else if (r.AfcCount < -5) {
    r.AfcCount = 0;
    if (r.CentreFreq < HighestCentre) MoveCentre(r, s, r.CentreFreq + 1);
  }
}
