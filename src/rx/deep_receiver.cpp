// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver: complex baseband at 500 samples/s, matched filters under
// the symbol envelope, a maximum-likelihood choice among the 45 patterns with
// one unknown phase per symbol, blind acquisition, decision-directed tracking
// of timing and frequency, and a squelch on the receiver's own likelihoods.
#include "rx/deep_receiver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modem/tables.h"

DeepReceiver::DeepReceiver(const SpeedProfile& profile, double centre, CharSink chars, SymbolSink symbols, double span,
                           bool settle)
    : DeepReceiver(std::make_shared<const deep::FilterBank>(profile), centre, std::move(chars), std::move(symbols), span,
                   settle) {}

DeepReceiver::DeepReceiver(std::shared_ptr<const deep::FilterBank> bank, double centre, CharSink chars,
                           SymbolSink symbols, double span, bool settle)
    : sharedBank_(std::move(bank)),
      bank_(*sharedBank_),
      // The ring holds the acquisition's symbols, and as many again kept
      // until a lock is settled. Carriers are taken out where the search
      // looks and a signal found there has its tones and probes (9 steps
      // out), up to 200 Hz; one keyed on is found in frames of two symbols.
      front_(centre, (settle ? 2 : 1) * (deep::AcquireSymbols + 4) * bank_.SymbolLen2(),
             std::min(std::clamp(span, 1.0, deep::MaxSearchSpan) + 9 * bank_.Spacing(), 200.0),
             2 * bank_.SymbolLen2() / deep::BasebandRate),
      detector_(bank_),
      acquisition_(front_, bank_, detector_, span), timing_(bank_), frequency_(bank_.Spacing()),
      chars_(std::move(chars)), symbols_(std::move(symbols)), settle_(settle) {}

void DeepReceiver::Reset() {
  front_.Reset();
  decided_ = printedAt_ = 0;
  Forget();
}

void DeepReceiver::Forget() {
  detector_.Reset();
  acquisition_.Reset();
  timing_.Reset();
  frequency_.Reset();
  squelch_.Reset();
  locked_ = false;
  text_ = PairText();
}

void DeepReceiver::Feed(const int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (front_.Push(samples[i])) Decimated();
}

void DeepReceiver::Decimated() {
  double carrier;
  if (front_.CarrierStarted(&carrier)) HearAgain(carrier);
  else Advance();
}

void DeepReceiver::HearAgain(double carrier) {
  // A lock far from the carrier was on a signal beside it; one that printed
  // within its last two symbols is on a signal too (on a carrier it would
  // have read idle symbols).
  const uint64_t now = front_.Count();
  if (locked_ && (std::abs(carrier - frequency_.Offset()) > 5 * bank_.Spacing() || now - printedAt_ < 2 * bank_.SymbolLen2()))
    return Advance();
  // The ring as it would have been without the carrier, heard again from
  // its oldest sample, or from the last character printed (none twice).
  Forget();
  front_.Rewind(std::max(now > front_.Size() ? now - front_.Size() : 0, printedAt_));
  while (front_.Count() < now) {
    front_.Forward();
    Advance();
  }
}

void DeepReceiver::Advance() {
  const uint64_t count = front_.Count(), heard = count - front_.First();
  const unsigned len = bank_.SymbolLen2();
  if (count % (len / 2) == 0 && heard >= len) acquisition_.UpdateSpectrum();
  if (!locked_ && count % (len / deep::Acquisition::Fingers) == 0 && heard >= len) Search(count - len);
  while (locked_) {
    const double m0 = std::ceil(timing_.Next() / deep::Decimation);
    if (m0 < front_.First() || count > m0 + front_.Size()) {
      timing_.Skip();  // before the first sample or already overwritten: nothing to decide
    } else if (m0 + len <= count) {
      DecideSymbol();
    } else {
      break;
    }
  }
}

void DeepReceiver::Search(uint64_t windowStart) {
  double offset = frequency_.Offset();
  deep::Lock lock;
  const bool found = acquisition_.Step(windowStart, offset, lock);
  frequency_.Set(offset);
  if (!found) return;
  frequency_.Lock(lock.Offset);
  timing_.Lock(lock.Start);
  detector_.Lock(lock.Amplitude2, lock.MeanPattern);
  squelch_.Open(lock.Latest);
  text_ = PairText();
  locked_ = true;
}

void DeepReceiver::Refit() {
  // An early lock is timed on few symbols, mostly an over's opening idle
  // tone, whose envelope times the start to about L / 100: too coarse for
  // the phases of a wide pair. The settling pairs since then tell it within
  // +-L / 32, short of the start where three pairs' phases could all repeat.
  constexpr int RefitSteps = 4;  // L / 128 each
  const int symbols = std::min(deep::AcquireSymbols, timing_.SymbolsSinceLock());
  double score = 0;
  timing_.Move(acquisition_.Timing(timing_.Next(), symbols, frequency_.Offset(), 0, RefitSteps, score));
}

void DeepReceiver::DecideSymbol() {
  deep::Window w;
  deep::Spectrum spectrum;
  bank_.Correlate(front_, timing_.Next(), frequency_.Offset(), w, &spectrum);
  detector_.UpdateNoise(w, 0.05);
  // Until a few pairs have steered the timing (the acquisition's symbols
  // are mostly idle, a lone tone that tells no timing), each tone keeps its
  // own phase.
  detector_.Cancelling(front_.Notch(), frequency_.Offset());
  const bool spreading = detector_.Spreading();
  deep::Decision d = detector_.Decide(w, timing_.Coherent(), spectrum);
  if (squelch_.Leading(timing_.Next(), d.Likelihood)) {
    Emit(DeepSymbol{decided_++, timing_.Next(), frequency_.Offset(), d.Pair, d.Margin, d.Likelihood, false});
    timing_.Skip();
    return;
  }
  if (!Settled()) {
    if (const int step = acquisition_.Weigh(w, d.Pair, detector_.N0())) {
      MoveComb(step * bank_.Spacing());
      bank_.Correlate(front_, timing_.Next(), frequency_.Offset(), w, &spectrum);
      d = detector_.Decide(w, timing_.Coherent(), spectrum);
    } else if (Settled()) {
      while (squelch_.Kept() > 0) Print(squelch_.TakeOldest());
    }
  }
  const double n0 = detector_.N0();
  const int a = bank_.ToneOf(d.Pair, 0), b = bank_.ToneOf(d.Pair, 1);
  detector_.Learn(w, spectrum, d.Pair);
  squelch_.Average(d.Likelihood);

  // Only a symbol above noise steers the loops. A fading that spreads the
  // tones (flutter) turns their phases at random within a symbol: then
  // where its power lies steers them.
  double spreadHz = 0, timeError = 0;
  const bool spreadHeard = spreading && detector_.SpreadErrors(w, spectrum, d.Pair, spreadHz, timeError);
  const bool heard = d.Steering >= deep::SymbolLevel && !spreading;
  frequency_.Track(spreading ? spreadHz : bank_.FrequencyError(w, spectrum, d.Pair), heard || spreadHeard);
  if (!spreading) {
    if (timing_.Settle(a != b && heard)) {
      Refit();  // this symbol's error is in the fit
    } else if (a != b && heard) {
      timeError = timing_.PairError(w, a, b);
    }
    if (heard) timing_.Align(w, a != b, n0, timeError);
  }
  const double start = timing_.Advance(timeError);
  frequency_.Probe(w, n0);

  // A start one alias away told by the energy under the envelope, on the
  // previous symbol, whose window one alias later has now come in whole.
  const double alias = bank_.Alias();
  const DeepSymbol& p = squelch_.Pending();
  if (heard && squelch_.HasPending() && pendingSteering_ >= deep::SymbolLevel && bank_.Available(front_, p.Start - alias) &&
      bank_.Available(front_, p.Start + alias)) {
    deep::Window v;
    bank_.Correlate(front_, p.Start, p.Offset, v);
    const double here = bank_.BestEnergy(v.Whole, true);
    double fit[2];
    for (int side = 0; side < 2; ++side) {
      bank_.Correlate(front_, p.Start + (2 * side - 1) * alias, p.Offset, v);
      fit[side] = (bank_.BestEnergy(v.Whole, true) - here) / n0;
    }
    timing_.AliasFit(fit[0], fit[1]);
  }

  // A symbol is let through once the next one is decided.
  const bool gone = squelch_.Gone(d.Likelihood, d.Energy);
  if (squelch_.HasPending()) Emit(squelch_.Release(d.Likelihood, d.Energy));
  squelch_.Hold(DeepSymbol{decided_++, start, frequency_.Offset(), d.Pair, d.Margin, d.Likelihood, false}, d.Energy);
  pendingSteering_ = d.Steering;
  if (Settled()) frequency_.StepOutside(spreading);  // before, the weighing moves the comb
  if (gone) {  // the signal has gone (not faded): search again
    Emit(squelch_.Release(0, 0));
    // A lock never settled was on an alias of a signal mostly outside its
    // comb (one on the signal itself settles on the idle that ends an
    // over): what it kept goes to the trace only.
    while (squelch_.Kept() > 0) {
      DeepSymbol k = squelch_.TakeOldest();
      k.Open = false;
      Print(k);
    }
    locked_ = false;
    acquisition_.Lost(frequency_.Offset());
  }
}

void DeepReceiver::MoveComb(double hz) {
  // What was decided at the comb before is decided again at the new one;
  // the frequency loop starts afresh there.
  frequency_.Lock(frequency_.Offset() + hz);
  detector_.Cancelling(front_.Notch(), frequency_.Offset());
  squelch_.EachHeld([&](DeepSymbol& s) {
    deep::Window v;
    deep::Spectrum spectrum;
    bank_.Correlate(front_, s.Start, s.Offset + hz, v, &spectrum);
    const deep::Decision d = detector_.Decide(v, timing_.Coherent(), spectrum);
    s.Offset += hz;
    s.Pair = d.Pair;
    s.Margin = d.Margin;
    s.Likelihood = d.Likelihood;
  });
  squelch_.Rejudge();
}

void DeepReceiver::Emit(const DeepSymbol& s) {
  if (Settled()) return Print(s);
  // Kept; the oldest printed when the ring, a symbol on, would no longer hold it.
  const double ringEnd = static_cast<double>(front_.Count() + bank_.SymbolLen2()) - static_cast<double>(front_.Size());
  while (squelch_.Kept() > 0 && std::ceil(squelch_.Oldest().Start / deep::Decimation) < ringEnd) Print(squelch_.TakeOldest());
  squelch_.Keep(s);
}

void DeepReceiver::Print(const DeepSymbol& s) {
  char main, alt;
  if (s.Open && text_.Next(s.Pair, main, alt)) chars_(main, alt), printedAt_ = front_.Count();
  if (symbols_) symbols_(s);
}

bool PairText::Next(int pair, char& main, char& alt) {
  const TonePair& p = PairTable[pair];
  if (shift_) {
    shift_ = false;
    main = alt = ShiftedCharacter(p);
    if (main) return true;
  }
  if (pair == IdleSymbol) return false;
  if (pair == ShiftSymbol) {
    shift_ = true;
    return false;
  }
  main = MainAlphabet[pair];
  alt = AltAlphabet[pair];
  return true;
}

double DeepReceiver::Snr() const { return locked_ ? detector_.Snr(front_.NoiseBandwidth()) : -99; }
