// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's frequency loop: a second-order loop on each heard
// symbol's measured frequency error, and a test for a whole tone step off
// (signal just outside the band at one end, none in the tone at the other,
// and the comb a step that way fitting the symbols clearly better).
#pragma once
#include "rx/deep/filter_bank.h"

namespace deep {
// A symbol's evidence (|c|^2 units) that its comb is not a tone step off:
// the best pattern's energy with a phase for each tone, no pattern
// favoured, at the window's comb less that at the comb a step below (side
// 0) or above (1). Near zero unless the symbol has a tone at that end of
// the band (for) or just outside it (against).
double StepFit(const Window& w, int side);

class FrequencyLoop {
 public:
  // spacing: Hz between neighbouring tones, the step the one-step test corrects by.
  explicit FrequencyLoop(double spacing) : spacing_(spacing) {}
  void Reset() { Lock(0); }
  // Tracking begins at `offset` Hz, with no drift and nothing seen outside the band.
  void Lock(double offset);
  void Set(double offset) { offset_ = offset; }  // the search's guess, while not tracking
  double Offset() const { return offset_; }      // Hz from the centre
  double Drift() const { return drift_; }        // Hz per symbol

  // A symbol's measured error (Hz); only a heard one steers, the drift goes on regardless.
  void Track(double errorHz, bool heard);
  // Each probe one step outside the band against the far end's tone,
  // relative to the symbol's strongest tone, averaged; and StepFit over n0
  // (the noise) summed over the last symbols.
  void Probe(const Window& w, double n0);
  // The offset moved a whole step when the probes show it off by one and
  // the symbols fit the comb there clearly better; true then. spreading:
  // the signal's fading spreads each tone past its matched filter (flutter).
  bool StepOutside(bool spreading);

 private:
  const double spacing_;
  double offset_ = 0, drift_ = 0;
  double outside_[2] = {};  // averaged (probe outside the band - the far end's tone) / (N0 + strongest tone)
  double fit_[2] = {};      // StepFit below, above over N0, summed over about the last FitSymbols, at most StepEvidence
};
}  // namespace deep
