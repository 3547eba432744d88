// The receiver's run, once per symbol from Timer1: decimation, the windowed
// transform, the waterfall line, the band-pass into History, then symbol
// timing and tone decoding.
#pragma once
#include <cmath>
#include <cstdint>

#include "modem/modem_state.h"

// Work arrays, static and zero at program start; a run allocates nothing.
extern int16_t RxSamples[MaxSymbolLen];         // last SymbolLen samples at 4000/s, oldest first
extern float RxSpectrum[2 * MaxSymbolLen + 1];  // 1-based interleaved, N = SymbolLen
extern float BandSlice[MaxSymbolLen / 2];       // newest filtered half-window, normalised
extern float History[MaxSymbolLen];             // band-passed signal at 4000/s, two symbols, newest last

// Timer1 tick: one symbol's processing when AudioArrived is set and
// BlocksPerSymbol captured blocks wait; otherwise nothing at all.
void Timer1Timer();
// The first half of a run over one symbol of source audio (SymbolLen samples
// at 8000/s): waterfall scroll and line, RxSamples, band-pass, History.
void AnalyseFrame(const int16_t* source);
// The receiver's work arrays back to zero, as before its first run (tests, CLI).
void ResetReceiver();

// |re + i im|: squares summed in long double, root in double.
inline double Magnitude(float re, float im) {
  return std::sqrt(static_cast<double>(static_cast<long double>(re) * re + static_cast<long double>(im) * im));
}
// A display bar of v >= 0 pixels truncated toward zero; lengths beyond
// `limit` draw the same as `limit`, so they are cut there.
inline int BarLength(long double v, int limit) { return v < limit ? static_cast<int>(v) : limit; }
