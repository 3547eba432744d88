// Tone detection: the spectrum of the symbol at SyncOffset on the tone
// display Image3, each tone's peak, one tone or two, the characters in the
// receive panes, and the AFC.
#pragma once
#include <cstdint>

// Work arrays, static; rebuilt in every run except where noted.
extern float ToneSpectrum[2 * 4096 + 1];  // 1-based interleaved, N = 4096 (2048 at speed 4)
extern float ToneMags[90];                // bin magnitudes across the tone band, 74 or 75 in use
extern float ToneMax[9];                  // peak magnitude of tone t + 1
extern uint32_t ToneBin[9];               // ToneMags position of that peak; kept when a range is all zero
extern int32_t RxTones[2];                // the last decided pair a <= b, tone numbers; 0 0 for an all-zero symbol

// Paints Image3 black, outlined with the canvas's current pen.
void ClearToneDisplay();
// The windowed symbol of History at SyncOffset transformed, its band drawn
// as bars on Image3 and kept in ToneMags.
void MeasureTones();
// From ToneMags: peaks, the pair, the characters into Memo1 and Memo2, the
// AFC count and step. An all-zero symbol is neither decoded nor measured.
void DecodeTones();
