// Tone peaks within the fixed search ranges, the one-or-two decision, the
// shift convention, and a 1 Hz AFC step after six symbols of net error.
#include "rx/tones.h"

#include <algorithm>
#include <iterator>

#include "modem/modem_state.h"
#include "modem/speed.h"
#include "modem/tables.h"
#include "rx/fft.h"
#include "rx/receive_sink.h"
#include "rx/receiver.h"
#include "rx/squelch.h"
#include "ui/form.h"

float ToneSpectrum[2 * 4096 + 1];
float ToneMags[90];
float ToneMax[9];
uint32_t ToneBin[9];
int32_t RxTones[2];
ReceiveSink* RxSink = nullptr;

namespace {
// The AFC keeps the centre on the waterfall, Hz.
constexpr unsigned LowestCentre = 802;
constexpr unsigned HighestCentre = 1112;

// The tone index with the largest ToneMax above 0, the lowest winning a tie;
// -1 when none is above 0.
int Strongest(int skip) {
  int best = -1;
  float max = 0.0f;
  for (int t = 0; t < 9; ++t)
    if (t != skip && ToneMax[t] > max) max = ToneMax[t], best = t;
  return best;
}

int PairIndex(int a, int b) {
  int i = 0;
  while (PairTable[i].First != a || PairTable[i].Second != b) ++i;  // every a <= b is present
  return i;
}

void WriteMain() {
  Ui.Memo1->Insert(ModemState.RxChar);
  if (RxSink && ModemState.RxChar[0] != '\0') RxSink->MainPaneCharacter(ModemState.RxChar[0]);
}

// Tones a <= b into the receive panes.
void DecodePair(int a, int b) {
  ModemStateRecord& m = ModemState;
  if (m.ShiftPending) {
    m.ShiftPending = false;
    const char shifted = a == 1 && b == 9 ? '?' : a == 2 && b == 8 ? '@' : a == 3 && b == 7 ? '=' : 0;
    if (shifted) {  // written whether printing is on or not
      m.RxChar[0] = shifted;
      WriteMain();
      Ui.Memo2->Insert(m.RxChar);
      return;
    }
    // Any other pair reads as if no shift had come before it.
  }
  const int pair = PairIndex(a, b);
  if (pair == IdleSymbol) return;
  if (pair == ShiftSymbol) {
    m.ShiftPending = true;
    return;
  }
  m.RxChar[0] = MainAlphabet[pair];
  if (!m.PrintOn) return;
  WriteMain();
  m.RxChar[0] = AltAlphabet[pair];
  Ui.Memo2->Insert(m.RxChar);
}
}  // namespace

void ClearToneDisplay() {
  Canvas& image = *Ui.Image3;
  image.SetBrushColor(clBlack);
  image.Rectangle({0, 0, image.Width(), image.Height()});
}

void MeasureTones() {
  const ModemStateRecord& m = ModemState;
  // One symbol at 4000/s; at speeds 2 and 4 it fills the first half and the
  // rest stays zero, so bins are always 1/8.192 of a tone step.
  std::fill(std::begin(ToneSpectrum), std::end(ToneSpectrum), 0.0f);
  for (unsigned j = 0; j < m.HalfLen; ++j)
    ToneSpectrum[2 * j + 1] = static_cast<float>(static_cast<double>(History[m.SyncOffset + j]) * m.ToneWindow[j]);
  FftForward(ToneSpectrum, m.SpeedFactor == 4 ? 2048 : 4096);

  Canvas& image = *Ui.Image3;
  ClearToneDisplay();
  image.SetPenColor(clGreen);
  // The band edges as entries of a spectrum of this size.
  const bool half = m.SpeedFactor == 1;
  const unsigned s = half ? m.HalfBandLoIndex : m.BandLoIndex;
  const unsigned e = half ? m.HalfBandHiIndex : m.BandHiIndex;
  for (unsigned i = s; i <= e; i += 2) {
    const unsigned pos = (i - s) / 2;
    ToneMags[pos] = static_cast<float>(Magnitude(ToneSpectrum[i], ToneSpectrum[i + 1]));
    // A bar hanging from the top edge.
    image.MoveTo(static_cast<int>(pos), 0);
    image.LineTo(static_cast<int>(pos), BarLength(static_cast<long double>(ToneMags[pos]) * m.ToneScale, image.Height()));
  }
}

void DecodeTones() {
  ModemStateRecord& m = ModemState;
  for (int t = 0; t < 9; ++t) {
    const ToneBinRange& r = ToneBinRanges[t];
    ToneMax[t] = 0.0f;
    for (int p = r.Low; p <= r.High; ++p)
      if (ToneMags[p] > ToneMax[t]) ToneMax[t] = ToneMags[p], ToneBin[t] = static_cast<uint32_t>(p);
  }

  const int best = Strongest(-1);
  if (best < 0) {
    // All zero (digital silence): no tone to decode or to measure; a pending
    // shift stays pending.
    RxTones[0] = RxTones[1] = 0;
    SquelchPasses(0, 0);
  } else {
    // The AFC error: below the range centre counts +1, above -1, in every
    // symbol whether AFC is on or not.
    const uint32_t centre = static_cast<uint32_t>(ToneBinRanges[best].Centre);
    if (ToneBin[best] < centre) ++m.AfcCount;
    if (ToneBin[best] > centre) --m.AfcCount;

    // A pair unless the strongest is more than PairRatio times the runner-up.
    int second = Strongest(best);
    const float secondMax = second < 0 ? 0.0f : ToneMax[second];
    if (static_cast<long double>(m.PairRatio) * secondMax < ToneMax[best]) second = best;
    RxTones[0] = std::min(best, second) + 1;
    RxTones[1] = std::max(best, second) + 1;
    if (SquelchPasses(RxTones[0], RxTones[1])) DecodePair(RxTones[0], RxTones[1]);
  }

  if (!m.AfcOn) return;
  if (m.AfcCount > 5) {
    m.AfcCount = 0;
    if (m.CentreFreq > LowestCentre) SetCentreFrequency(m.CentreFreq - 1);
  } else if (m.AfcCount < -5) {
    m.AfcCount = 0;
    if (m.CentreFreq < HighestCentre) SetCentreFrequency(m.CentreFreq + 1);
  }
}
