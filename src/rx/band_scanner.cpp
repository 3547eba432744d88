// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner: an averaged 8192-point spectrum of the input searched for
// the mode's comb of nine tones (8 Hz apart at speeds 1 and 2, 16 Hz at speed
// 4); each comb found gets a slot whose deep receivers hear the signal moved
// to their own centre (the analytic signal times the slot's oscillator), from
// a few seconds before it was found, so that the over's first symbols are
// copied too. Speeds 1 and 2 share the 8 Hz comb: both are tried, and a
// signal whose symbols the speed-2 receiver reads twice each is speed 1.
#include "rx/band_scanner.h"

#include <algorithm>
#include <cmath>

#include "modem/speed.h"
#include "modem/tables.h"
#include "rx/fft.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double Rate = 8000;                // samples/s
constexpr int HilbertHalf = 63;              // taps each side; the analytic signal lags the input by this
constexpr unsigned HilbertLen = 2 * HilbertHalf + 1;
constexpr unsigned HistoryLen = 1u << 18;    // analytic samples kept: 32.8 s
constexpr uint64_t ReplaySamples = 30 * 8000;  // a new slot's receivers start this far back at most
constexpr unsigned FftLen = 8192;            // 0.98 Hz bins: tones 8 Hz apart resolve
constexpr unsigned Hop = 2048;               // samples: the slots are fed every 0.256 s
constexpr unsigned FrameHops = 2;            // and a spectrum frame made every 0.512 s
// Hz either side of a slot's centre that its deep receivers search: the scanner
// found the comb within a bin, and a neighbour may sit 100 Hz away.
constexpr double ScannerSpan = 20;
constexpr double Smoothing = 1.0 / 8;        // per frame: about 4 s of averaging
// The slow spectrum that tells a comb from its aliases one or two tone steps
// away: about 33 s, over which a signal uses every one of its nine tones
// (in 4 s a weak speed-1 signal has sent only eight tones, often of six or
// fewer different ones, and a comb shifted by a step fits it as well).
constexpr double SlowSmoothing = 1.0 / 64;
// Hz: the centre every slot's receivers are built for. A slot's shift moves
// the band 300..2700 Hz to Home - 2400 .. Home + 2400 (the centre at Home);
// what it moves below 0 Hz or above 4000 Hz folds back, and from 1475 Hz to
// 1975 Hz that lands more than the receivers' 250 Hz from Home.
constexpr double Home = 1700;

// The comb test, on each tooth's power over the noise floor less one (its
// "excess"; noise alone averages 0 with a spread of about 0.15): six of the
// nine teeth must have at least MinExcess and TeethRatio of the strongest
// tooth but the centre (which the idle symbols light), each gap between the teeth at most GapRatio of the median tooth and
// the places one step beyond each end at most OutsideRatio of it. A carrier
// or keyed Morse lights one tooth, or every place near it alike; a comb of
// the other spacing across one or two signals lights some gaps, or a few
// teeth far more than the others.
constexpr double MinExcess = 0.6;
constexpr double TeethRatio = 0.1;
constexpr double GapRatio = 0.35;
constexpr double OutsideRatio = 0.5;
constexpr double DynamicRange = 1e8;  // 80 dB
// Frames averaged before the first search: the first few are too noisy.
constexpr unsigned WarmFrames = 8;
// A comb scoring this many times a followed signal's own failing comb over
// it replaces it.
constexpr double ReplaceRatio = 1.2;
// A comb whose tones are not all used yet fits one or two tone steps off as
// well: while one there scores this much of it, neither is started.
constexpr double AmbiguousRatio = 0.85;
// A new slot starts on a comb one or two tone steps away when that scores
// this much more on the slow spectrum (the sum of nine teeth's excess;
// noise spreads it by about 0.15) and also a share over it.
constexpr double SettleMargin = 1.0;
constexpr double SettleRatio = 1.2;

// Symbols without an open one after which an over has ended.
constexpr double EndSymbols = 5;
// After an over ends, its place is not searched again for this long: the
// averaged spectrum still shows it. A new over there is replayed from the end.
constexpr uint64_t HoldOffSamples = 10 * 8000;
// Of the speed-2 receiver's consecutive non-idle symbols, this share read
// the same twice in a row, in one of the two phases, makes the signal speed
// 1, once that phase has seen TwiceDecide such pairs (a text's doubled
// letters, "EFFTTC", repeat two of a phase's first three).
constexpr double TwiceShare = 0.6;
constexpr unsigned TwiceDecide = 6;
// Where errors blur the doubles (a weak signal), speed 1 when the speed-1
// receiver's mean margin is this many times the speed-2 receiver's, once
// they have decided MarginSymbols and twice as many; speed 2 when it is not
// and doubles have not shown in twice TwiceDecide pairs. (A strong signal's
// margins are capped alike at both speeds: there the doubles tell.)
constexpr double MarginRatio = 1.5;
constexpr unsigned MarginSymbols = 8;
// Hz: the centres of a comb found again, or of the same signal's receiver
// as tracked, lie this close (a comb's bin is 0.98 Hz).
constexpr double SameCentre = 2.5;
// Symbols in a row at an alias after which a receiver starts again.
constexpr unsigned AliasSymbols = 4;
// It is fed again from this many symbols before the first of them.
constexpr double RestartSymbols = 2;
// Or, where it tracks a tone step or two off, the search started the slot
// on an alias of the signal's comb: the slot moves there, at most this often.
constexpr unsigned MostMoves = 2;
constexpr double SteadyHz = 1;  // the most its offset may wander over those symbols
constexpr unsigned WaitSymbols = 4 * AliasSymbols;
// Of an over's first open symbols, how many may come before an idle one
// that shows the character before it was not the over's.
constexpr unsigned OpeningSymbols = 3;
constexpr int IdleTone = 5;  // the tone an idle symbol holds
// A symbol under this share of the idle's likelihood after it is the noise before the over.
constexpr double NoiseShare = 0.1;
// Open non-idle symbols after which a slot's receiver is copying an over.
constexpr unsigned CopiedSymbols = 16;
// An over is reported with at least this many open non-idle symbols.
constexpr unsigned MinHeard = 3;
// Open symbols the speed-1 receiver on trial must have heard at the slot's centre before it vouches for it.
constexpr unsigned OtherOpen = 2;

// Hz between neighbouring tones at a speed.
double ToneSpacing(size_t speed) { return SpeedProfiles[speed].ToneOffsets[1] - SpeedProfiles[speed].ToneOffsets[0]; }

constexpr int SpeedSlow = 0, SpeedMid = 1, SpeedFast = 2;  // profile indexes
}  // namespace

// One trial receiver's account of the over it hears.
struct Track {
  std::string Text;
  bool CharPending = false;      // a character came; its symbol is next
  double Base = 0;               // analytic sample of the receiver's sample 0
  double FirstOpen = -1, LastOpen = -1, FirstChar = -1, LastChar = -1;  // analytic samples: symbol starts
  size_t Before = 0;             // the text's length before the pending character
  std::vector<double> CharAt;    // analytic sample: each character's symbol start
  unsigned Aliased = 0;          // symbols in a row decided at an alias
  bool Dropped = false;          // of them, one printed a character (dropped)
  double AliasFrom = 0;          // analytic sample: the first of them
  double AliasOffset = 0;        // Hz from the slot's centre: the latest of them, as tracked
  double AliasLow = 0, AliasHigh = 0;  // Hz: the least and the most of them
  unsigned AliasPairs = 0;       // of them, symbols of two tones (one tone fits every alias alike)
  uint64_t ReplayedFrom = 0;     // analytic sample: where the latest restart replayed from
  double WalkedFrom = -1;        // analytic sample: the open symbol before the squelch closed past half a step
  bool Rehearing = false;        // heard again from there, not yet back on the signal
  bool ResetDue = false;
  bool Back = false;             // due because it came back from an alias by itself
  int LastPair = 0;              // the latest open symbol's pair
  double LastLikelihood = 0;     // and its likelihood against noise
  double Snr = 0;                // dB: the receiver's estimate at the latest open symbol (it averages)
  double OffsetSum = 0;
  unsigned Open = 0, Heard = 0;  // open symbols; of them, not idle
  unsigned Decided = 0;          // open symbols decided, not at an alias nor idle
  double MarginSum = 0;          // their margins
  // Consecutive non-idle open symbols, by the parity of the later one: how
  // many, and how many repeated the one before.
  int PrevPair = -1;
  uint64_t PrevNumber = 0;
  unsigned Pairs[2] = {}, Same[2] = {};

  double MeanMargin() const { return MarginSum / std::max(Decided, 1u); }

  void Clear() {
    Text.clear();
    CharPending = false;
    FirstOpen = LastOpen = FirstChar = LastChar = -1;
    CharAt.clear();
    Aliased = 0;
    Dropped = false;
    AliasFrom = AliasOffset = AliasLow = AliasHigh = 0;
    AliasPairs = 0;
    ReplayedFrom = 0;
    WalkedFrom = -1;
    Rehearing = false;
    ResetDue = false;
    Back = false;
    LastPair = 0;
    LastLikelihood = 0;
    Snr = OffsetSum = 0;
    Open = Heard = Decided = 0;
    MarginSum = 0;
    PrevPair = -1;
    Pairs[0] = Pairs[1] = Same[0] = Same[1] = 0;
  }
};

struct BandScanner::Slot {
  bool Active = false;
  double Centre = 0;  // Hz: where the oscillator takes the signal from
  bool Wide = false;  // speed 4; otherwise speeds 1 and 2 on trial
  int Speed = -1;     // profile index once known
  // Analytic samples: where the receivers began, fed so far, and found at
  // (or where a receiver was last heard again from): an over's end is
  // counted from there before its receivers' first open symbol.
  uint64_t Origin = 0, Fed = 0, Found = 0;
  unsigned Moves = 0;  // times its receivers moved it onto an alias of its comb
  bool Holds = true;  // its own comb passed the search's test at the latest frame
  double Score = 0;   // and scored this
  std::unique_ptr<DeepReceiver> Rx[SpeedCount];
  Track Tracks[SpeedCount];
};

namespace {
// The signal's half width, Hz from the centre to the band's edge.
double HalfWidth(bool wide) { return SpeedProfiles[wide ? SpeedFast : SpeedSlow].BandEdge; }

// Whether a slot feeds its receiver k: the decided one, or speed 4 alone, or both of 1 and 2.
bool Feeds(int speed, bool wide, size_t k) {
  if (speed >= 0) return static_cast<int>(k) == speed;
  return wide ? k == SpeedFast : k != SpeedFast;
}

// Whether text holds a character other than the space.
bool Printable(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }
}  // namespace

BandScanner::BandScanner(double low, double high, OverSink ended)
    : low_(std::max(low, DefaultLow)), high_(std::min(high, DefaultHigh)), ended_(std::move(ended)) {
  input_.assign(2 * HilbertLen, 0.0f);
  for (int wide = 0; wide < 2; ++wide) {  // bins from the centre's: teeth, the gaps between them, one step beyond
    CombPlaces& p = places_[wide];
    const double d = (wide ? 16 : 8) / BinHz;
    p.Half = wide ? 2 : 1;  // a speed-4 tone is wider
    for (int k = 0; k < 9; ++k) p.Teeth[k] = static_cast<int>(std::lround((k - 4) * d));
    for (int k = 0; k < 8; ++k) p.Gaps[k] = static_cast<int>(std::lround((k - 3.5) * d));
    p.Outside[0] = static_cast<int>(std::lround(-5 * d));
    p.Outside[1] = -p.Outside[0];
  }
  for (int n = 1; n <= HilbertHalf; n += 2)  // 2 / (pi n) at odd n, Blackman-windowed
    hilbert_[n / 2] = static_cast<float>(2 / (Pi * n) *
                                         (0.42 + 0.5 * std::cos(Pi * n / (HilbertHalf + 1)) +
                                          0.08 * std::cos(2 * Pi * n / (HilbertHalf + 1))));
  history_.assign(HistoryLen, {});
  window_.resize(FftLen);
  for (unsigned n = 0; n < FftLen; ++n) window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * Pi * (n + 0.5) / FftLen));
  fftWork_.assign(2 * FftLen + 1, 0.0f);
  spectrum_.assign(FftLen / 2 + 1, 0.0f);
  prefix_.assign(spectrum_.size() + 1, 0.0);
  slow_.assign(spectrum_.size(), 0.0f);
  slowPrefix_.assign(spectrum_.size() + 1, 0.0);
  sorted_.reserve(spectrum_.size());
  candidates_.reserve(2 * spectrum_.size());
  endedList_.reserve(EndedKept);
  shifted_.resize(Hop);
  report_.Text.reserve(8192);
  // The slots' receivers of one speed share their filter bank's tables.
  std::shared_ptr<const deep::FilterBank> banks[SpeedCount];
  for (size_t k = 0; k < SpeedCount; ++k) banks[k] = std::make_shared<const deep::FilterBank>(SpeedProfiles[k]);
  for (int i = 0; i < MaxSignals; ++i) {
    auto s = std::make_unique<Slot>();
    Slot* slot = s.get();
    for (size_t k = 0; k < SpeedCount; ++k) {
      Track& t = slot->Tracks[k];
      const double spacing = ToneSpacing(k);  // Hz
      t.Text.reserve(8192);
      t.CharAt.reserve(8192);
      s->Rx[k] = std::make_unique<DeepReceiver>(
          banks[k], Home,
          [&t](char main, char) {
            t.Before = t.Text.size();
            t.Text += main;
            t.CharPending = true;
          },
          [&t, slot, k, spacing](const DeepSymbol& d) {
            // The search found the comb within half a bin: a receiver
            // tracking more than half a tone step away has locked on an
            // alias, and what it prints is garbage; if it stays there it
            // starts again (or moves the slot). Only symbols the squelch
            // let through count: on noise the offset is the search's guess.
            const bool alias = std::abs(d.Offset) > 0.5 * spacing;
            if (d.Open && alias && t.Aliased == 0) t.Dropped = false;
            if (alias && t.CharPending) t.Text.resize(t.Before), t.CharPending = false, t.Dropped = true;
            // Back from an alias by itself (its tracking walked it onto the
            // signal), it hears again what it printed there.
            if (d.Open && !alias && t.Aliased > 0 && t.Dropped) t.ResetDue = t.Back = true;
            if (d.Open) {
              if (alias && t.Aliased == 0) t.AliasFrom = t.Base + d.Start, t.AliasLow = t.AliasHigh = d.Offset, t.AliasPairs = 0;
              if (alias) {
                t.AliasOffset = d.Offset;
                t.AliasLow = std::min(t.AliasLow, d.Offset);
                t.AliasHigh = std::max(t.AliasHigh, d.Offset);
                t.AliasPairs += PairTable[d.Pair].First != PairTable[d.Pair].Second;
              }
              t.Aliased = alias ? t.Aliased + 1 : 0;
              // Held steady on symbols of one tone, it waits for some of two.
              if (t.Aliased >= AliasSymbols)
                t.ResetDue = t.AliasHigh - t.AliasLow > SteadyHz || t.AliasPairs >= AliasSymbols ||
                             t.Aliased >= WaitSymbols;
            }
            const double at = t.Base + d.Start;
            // The squelch closing, just after an open symbol, on one more
            // than a quarter tone step off: the tracking walked off the
            // signal (a strong neighbour pulls it), which may still be there.
            if (!d.Open && std::abs(d.Offset) > 0.25 * spacing && t.Aliased == 0 && t.LastOpen >= 0 &&
                at - t.LastOpen < 1.5 * SpeedProfiles[k].SymbolLen)
              t.WalkedFrom = t.LastOpen;
            if (d.Open && !alias) t.WalkedFrom = -1, t.Rehearing = false;  // back on it
            // Idle symbols (one tone for as long as the over idles) fill a
            // speed-1 receiver's window whatever the speed: their margins
            // tell nothing of it.
            if (d.Open && !alias && d.Pair != IdleSymbol) ++t.Decided, t.MarginSum += d.Margin;
            // An over opens with idle symbols (the transmitter sends one
            // before it takes the first character): a character decided
            // just before one of them among the over's first open symbols,
            // on a symbol at noise level or holding the idle tone (the idle
            // heard with a neighbour's or the noise's energy in one more
            // tone), is not the over's. (A pair's likelihood is a third
            // to a half of the idle tone's, whose power is all in one.)
            if (d.Open && !alias && d.Pair == IdleSymbol && t.Open < OpeningSymbols && t.CharAt.size() == 1 &&
                t.CharAt[0] == t.LastOpen &&
                (t.LastLikelihood < std::max(deep::SymbolLevel, NoiseShare * d.Likelihood) ||
                 PairTable[t.LastPair].First == IdleTone ||
                 PairTable[t.LastPair].Second == IdleTone)) {
              t.Text.clear();
              t.CharAt.clear();
              t.FirstChar = t.LastChar = -1;
              --t.Heard;
              if (t.FirstOpen == t.LastOpen) t.FirstOpen = at;
            }
            if (d.Open && !alias) {
              t.LastPair = d.Pair;
              t.LastLikelihood = d.Likelihood;
              if (t.FirstOpen < 0) t.FirstOpen = at;
              t.LastOpen = at;
              t.Snr = slot->Rx[k]->Snr();
              t.OffsetSum += d.Offset;
              ++t.Open;
            }
            if (t.CharPending) {
              if (t.FirstChar < 0) t.FirstChar = at;
              t.CharAt.push_back(at);
              t.LastChar = at;
              t.CharPending = false;
            }
            const bool heard = d.Open && !alias && d.Pair != IdleSymbol;
            if (heard) {
              ++t.Heard;
              if (t.PrevPair >= 0 && d.Number == t.PrevNumber + 1) {
                ++t.Pairs[d.Number % 2];
                t.Same[d.Number % 2] += d.Pair == t.PrevPair;
              }
              t.PrevNumber = d.Number;
            }
            t.PrevPair = heard ? d.Pair : -1;
          },
          ScannerSpan, false);
    }
    slots_.push_back(std::move(s));
  }
}

BandScanner::~BandScanner() = default;

void BandScanner::Feed(const int16_t* samples, size_t count) {
  const float* h = hilbert_;
  for (size_t i = 0; i < count; ++i) {
    input_[inputPos_] = input_[inputPos_ + HilbertLen] = samples[i];
    inputPos_ = (inputPos_ + 1) % HilbertLen;
    const float* x = &input_[inputPos_];  // the last HilbertLen samples, oldest first
    const float* mid = x + HilbertHalf;
    float im = 0;
    for (int n = 1; n <= HilbertHalf; n += 2) im += h[n / 2] * (mid[-n] - mid[n]);
    history_[count_ & (HistoryLen - 1)] = {*mid, im};
    ++count_;
    if (count_ % Hop == 0) {
      if (count_ >= FftLen && count_ % (FrameHops * Hop) == 0) Analyse();
      for (auto& s : slots_)
        if (s->Active) FeedSlot(*s, count_);
    }
  }
  for (auto& s : slots_)
    if (s->Active) FeedSlot(*s, count_);
}

void BandScanner::Finish() {
  for (auto& s : slots_)
    if (s->Active) {
      FeedSlot(*s, count_);
      if (s->Active) Close(*s, true);
    }
}

void BandScanner::Analyse() {
  // The last FftLen analytic samples' real parts (the input, delayed), Hann-windowed.
  for (unsigned n = 0; n < FftLen; ++n) {
    fftWork_[2 * n + 1] = window_[n] * history_[(count_ - FftLen + n) & (HistoryLen - 1)].real();
    fftWork_[2 * n + 2] = 0;
  }
  FftForward(fftWork_.data(), FftLen);
  // A plain mean over the first frames, then an exponential average.
  const float a = static_cast<float>(std::max(Smoothing, 1.0 / (frames_ + 1)));
  const float slowA = static_cast<float>(std::max(SlowSmoothing, 1.0 / (frames_ + 1)));
  ++frames_;
  for (size_t k = 0; k < spectrum_.size(); ++k) {
    const float re = fftWork_[2 * k + 1], im = fftWork_[2 * k + 2], power = re * re + im * im;
    spectrum_[k] += a * (power - spectrum_[k]);
    prefix_[k + 1] = prefix_[k] + spectrum_[k];
    slow_[k] += slowA * (power - slow_[k]);
    slowPrefix_[k + 1] = slowPrefix_[k] + slow_[k];
  }

  const double floor = Floor(spectrum_);
  if (!(floor > 0)) return;  // digital silence

  // Overs ended long ago no longer hold their place.
  endedList_.erase(std::remove_if(endedList_.begin(), endedList_.end(),
                                  [this](const Ended& e) { return e.At + ReplaySamples < count_; }),
                   endedList_.end());
  if (frames_ < WarmFrames) return;
  // Each followed signal's own comb, now.
  for (auto& s : slots_)
    if (s->Active) s->Holds = Comb(prefix_, std::lround(s->Centre / BinHz), s->Wide, floor, s->Score, true);
  candidates_.clear();
  Search(false, floor);
  Search(true, floor);
  std::sort(candidates_.begin(), candidates_.end(),
            [](const Candidate& x, const Candidate& y) { return x.Score > y.Score; });
  for (const Candidate& c : candidates_) {
    // A slot started on a comb of the other kind (or on noise, a moment
    // before the signal came) hears garbage: a far better comb over it whose
    // own no longer holds takes its place, and nothing it heard is reported.
    if (Ambiguous(c)) continue;
    // The same comb as a followed signal's, or an alias of it one or two
    // tone steps off, is that signal: its receivers move it if need be. A
    // comb of its kind over a signal whose over its receiver is copying is
    // that signal seen through the tones it used of late (its own comb, in
    // the 4 s spectrum, may fail a moment then).
    bool replace = false, blocked = false;
    for (const auto& s : slots_) {
      if (!s->Active || std::abs(s->Centre - c.Centre) >= HalfWidth(s->Wide) + HalfWidth(c.Wide)) continue;
      const int steps = StepsOff(s->Centre, c.Centre, c.Wide);
      if (!s->Holds && !(s->Wide == c.Wide && ((steps >= 0 && steps <= 2) || Copying(*s))) &&
          c.Score > ReplaceRatio * std::max(s->Score, 1.0))
        replace = true;
      else
        blocked = true;
    }
    if (blocked) continue;
    if (replace)
      for (auto& s : slots_)
        if (s->Active && std::abs(s->Centre - c.Centre) < HalfWidth(s->Wide) + HalfWidth(c.Wide)) s->Active = false;
    if (!Overlaps(c.Centre, HalfWidth(c.Wide), true)) Start(c);
  }
}

double BandScanner::Floor(const std::vector<float>& spectrum) {
  // The median over the searched band and a margin: the signals' teeth are
  // a small part of it.
  const size_t lo = static_cast<size_t>((low_ - 150) / BinHz), hi = static_cast<size_t>((high_ + 150) / BinHz);
  sorted_.assign(spectrum.begin() + lo, spectrum.begin() + hi);
  std::nth_element(sorted_.begin(), sorted_.begin() + sorted_.size() / 2, sorted_.end());
  // At most DynamicRange below the strongest bin: a clean tone's sidelobes and
  // its rounding's spurs are no signals.
  return std::max<double>(sorted_[sorted_.size() / 2], *std::max_element(sorted_.begin(), sorted_.end()) / DynamicRange);
}

int BandScanner::StepsOff(double a, double b, bool wide) {
  const double d = wide ? 16 : 8;  // Hz, a tone step
  const double steps = std::abs(a - b) / d;
  return std::abs(steps - std::round(steps)) * d < SameCentre ? static_cast<int>(std::lround(steps)) : -1;
}

namespace {
// Whether a slow spectrum's comb score a is clearly better than b.
bool ClearlyBetter(double a, double b) { return a > b + SettleMargin && a > SettleRatio * b; }
}  // namespace

double BandScanner::Settled(double centre, bool wide) {
  // The receivers' search reaches ScannerSpan either side: two narrow steps, one wide one.
  const int reach = wide ? 1 : 2;
  const long cb = std::lround(centre / BinHz);
  const double d = (wide ? 16 : 8) / BinHz;  // bins a step
  const long first = static_cast<long>(std::ceil(low_ / BinHz)), last = static_cast<long>(high_ / BinHz);
  const double floor = Floor(slow_);
  double here = 0, best = 0, score = 0;
  Comb(slowPrefix_, cb, wide, floor, here, true);
  long to = cb;
  for (int j = -reach; j <= reach; ++j) {
    const long b = cb + std::lround(j * d);
    if (j == 0 || b < first || b > last) continue;
    Comb(slowPrefix_, b, wide, floor, score, true);
    if (score > best && ClearlyBetter(score, here)) best = score, to = b;
  }
  return to == cb ? centre : to * BinHz;
}

bool BandScanner::SlowlyHolds(const Slot& s, int toward) {
  const double floor = Floor(slow_), step = (s.Wide ? 16 : 8) / BinHz;  // bins
  const long cb = std::lround(s.Centre / BinHz);
  double own = 0, next = 0, score = 0;
  if (!Comb(slowPrefix_, cb, s.Wide, floor, own, true) ||
      Comb(slowPrefix_, cb + std::lround(toward * step), s.Wide, floor, next, true) ||
      Comb(slowPrefix_, cb + std::lround(2 * toward * step), s.Wide, floor, score, true))
    return false;
  return ClearlyBetter(own, next);
}

bool BandScanner::Ambiguous(const Candidate& c) const {
  for (const Candidate& o : candidates_)
    if (o.Wide == c.Wide && o.Score >= AmbiguousRatio * c.Score && (StepsOff(o.Centre, c.Centre, c.Wide) == 1 || StepsOff(o.Centre, c.Centre, c.Wide) == 2))
      return true;
  return false;
}

double BandScanner::Excess(const std::vector<double>& prefix, long bin, bool wide, double floor) const {
  const int half = places_[wide].Half;
  return (prefix[bin + half + 1] - prefix[bin - half]) / ((2 * half + 1) * floor) - 1;
}

bool BandScanner::Comb(const std::vector<double>& prefix, long cb, bool wide, double floor, double& score, bool full) const {
  const CombPlaces& p = places_[wide];
  auto excess = [&](int offset) { return Excess(prefix, cb + offset, wide, floor); };
  double teeth[9], sum = 0, strongest = 0;
  int lit = 0;
  for (int k = 0; k < 9; ++k) {
    sum += teeth[k] = excess(p.Teeth[k]);
    lit += teeth[k] >= MinExcess;
    if (k != 4) strongest = std::max(strongest, teeth[k]);
    if (!full && lit + 8 - k < 6) return false;  // six can no longer be lit: most places on noise
  }
  const double below = excess(p.Outside[0]), above = excess(p.Outside[1]);
  score = sum - 4.5 * (below + above);
  if (lit < 6) return false;
  std::nth_element(teeth, teeth + 4, teeth + 9);
  const double median = teeth[4];
  if (*std::max_element(teeth, teeth + 4) < TeethRatio * strongest) return false;  // the sixth strongest
  double gap = 0;
  for (int k = 0; k < 8; ++k) gap = std::max(gap, excess(p.Gaps[k]));
  return gap <= GapRatio * median && std::max(below, above) <= OutsideRatio * median;
}

void BandScanner::Search(bool wide, double floor) {
  const long first = static_cast<long>(std::ceil(low_ / BinHz)), last = static_cast<long>(high_ / BinHz);
  // A speed-4 comb must have its centre lit: an over opens with the idle
  // tone there, and many pairs hold it. In a weak signal's first seconds,
  // the comb two tone steps below (its centre the signal's third tone,
  // which may not have been sent yet) can fit better than the signal's
  // own, and a slot started there is out of its receivers' reach
  // (ScannerSpan: one wide step).
  double score;
  for (long cb = first; cb <= last; ++cb)
    if (Comb(prefix_, cb, wide, floor, score, false) && (!wide || Excess(prefix_, cb, wide, floor) >= MinExcess))
      candidates_.push_back({cb * BinHz, score, wide});
}

bool BandScanner::Overlaps(double centre, double halfWidth, bool withEnded, const Slot* except) const {
  for (const auto& s : slots_)
    if (s->Active && s.get() != except && std::abs(s->Centre - centre) < HalfWidth(s->Wide) + halfWidth) return true;
  if (withEnded)
    for (const Ended& e : endedList_)
      if (e.At + HoldOffSamples > count_ && std::abs(e.Centre - centre) < e.HalfWidth + halfWidth) return true;
  return false;
}

void BandScanner::Start(const Candidate& c) {
  Slot* s = nullptr;
  for (auto& slot : slots_)
    if (!slot->Active) {
      s = slot.get();
      break;
    }
  if (!s) return;  // MaxSignals already followed
  s->Found = count_;
  s->Moves = 0;
  const double centre = Settled(c.Centre, c.Wide);
  Begin(*s, Overlaps(centre, HalfWidth(c.Wide), true) ? c.Centre : centre, c.Wide, c.Score,
        count_ > ReplaySamples ? count_ - ReplaySamples : 0);
}

void BandScanner::Begin(Slot& s, double centre, bool wide, double score, uint64_t origin) {
  s.Active = true;
  s.Centre = centre;
  s.Wide = wide;
  s.Speed = wide ? SpeedFast : -1;
  // Not into an over that ended here since (a reply comes after it), nor
  // before what the history holds. One that ended a whole number of tone
  // steps away was this signal heard at an alias: that stretch is heard again.
  for (const Ended& e : endedList_)
    if (std::abs(e.Centre - centre) < e.HalfWidth + HalfWidth(wide) && StepsOff(e.Centre, centre, wide) < 1)
      origin = std::max(origin, e.At);
  if (count_ > HistoryLen - 2 * Hop) origin = std::max(origin, count_ - (HistoryLen - 2 * Hop));
  s.Origin = s.Fed = std::min(origin, count_);
  s.Holds = true;
  s.Score = score;
  for (size_t k = 0; k < SpeedCount; ++k) {
    s.Rx[k]->Reset();
    s.Tracks[k].Clear();
    s.Tracks[k].Base = static_cast<double>(s.Origin);
  }
  FeedSlot(s, count_);
}

void BandScanner::Shift(const Slot& s, uint64_t from, unsigned n) {
  const double w = 2 * Pi * (Home - s.Centre) / Rate;  // rad per sample
  const std::complex<double> step = std::polar(1.0, w);
  std::complex<double> rot = std::polar(1.0, std::remainder(w * static_cast<double>(from), 2 * Pi));
  for (unsigned i = 0; i < n; ++i) {
    const std::complex<float> a = history_[(from + i) & (HistoryLen - 1)];
    const double v = a.real() * rot.real() - a.imag() * rot.imag();  // Re(a e^(i phase))
    // Rounded half away from zero, as std::lround does, without its call.
    const double c = std::clamp(v, -32768.0, 32767.0);
    int r = static_cast<int>(c);
    const double f = c - r;  // exact: |c| < 2^15
    r += (f >= 0.5) - (f <= -0.5);
    shifted_[i] = static_cast<int16_t>(r);
    rot *= step;
  }
}

bool BandScanner::Move(Slot& s, size_t k) {
  const Track& t = s.Tracks[k];
  const double offset = t.AliasOffset, to = s.Centre + offset;
  // A receiver that found the signal there tracks it steadily; one that
  // locked on noise wanders. Symbols of one tone (the idle ones an over
  // opens with) fit there as well as at the signal's centre.
  const int steps = StepsOff(s.Centre, to, s.Wide);
  if (s.Moves >= MostMoves || t.AliasPairs < AliasSymbols || t.AliasHigh - t.AliasLow > SteadyHz || steps < 1 || steps > 2 || to < low_ ||
      to > high_ || Overlaps(to, HalfWidth(s.Wide), false, &s))
    return false;
  // Speeds 1 and 2 on trial: a receiver at the wrong speed locks on aliases
  // of its own, so both must have found the signal there.
  for (size_t j = 0; j < SpeedCount; ++j)
    if (j != k && Feeds(s.Speed, s.Wide, j) && std::abs(s.Tracks[j].AliasOffset - offset) > SameCentre) return false;
  ++s.Moves;
  Begin(s, std::lround(to / BinHz) * BinHz, s.Wide, s.Score, s.Origin);
  return true;
}

void BandScanner::PutRight(Slot& s, size_t k, bool mayReplay) {
  DeepReceiver& rx = *s.Rx[k];
  Track& t = s.Tracks[k];
  const double spacing = ToneSpacing(k);  // Hz
  const long steps = std::lround(rx.Offset() / spacing);
  if (!rx.Locked() || steps == 0 || std::abs(rx.Offset() - steps * spacing) > SameCentre) return;
  // Only for a receiver started again after the slot's origin (the history
  // before it lost): one that heard from there may be on the signal with its
  // tracking pulled away, and its own restart hears it again.
  const double since = t.Base > static_cast<double>(s.Origin) ? OtherHolds(s, k) : -1;
  if (since < 0 && !(t.Rehearing && SlowlyHolds(s, steps > 0 ? 1 : -1))) return;
  // Started after the other receiver first heard the signal (it was reset
  // from an alias lock before the signal had shown): it hears it again from
  // there, and its lock is put right as it goes.
  if (since >= 0 && mayReplay) {
    const uint64_t from = ShortlyBefore(since, k);
    if (static_cast<double>(from) < t.Base && MayReplay(s, k, from)) {
      Replay(s, k, from);
      return;
    }
  }
  rx.MoveLock(-steps * spacing);
  t.Aliased = 0;
  t.ResetDue = t.Back = false;
}

double BandScanner::OtherHolds(const Slot& s, size_t k) const {
  // The speed-1 receiver finds a speed-2 signal's centre too (its window
  // spans two symbols) and vouches for the speed-2 one; not the other way
  // round: a speed-1 receiver put right on a speed-2 signal gains the
  // margins that tell speed 1.
  if (s.Speed >= 0 || k != SpeedMid) return -1;
  return HeardAtCentre(s, SpeedSlow);
}

double BandScanner::HeardAtCentre(const Slot& s, size_t k) const {
  const Track& t = s.Tracks[k];
  const DeepReceiver& rx = *s.Rx[k];
  const double spacing = ToneSpacing(k);  // Hz
  const double len = SpeedProfiles[k].SymbolLen;  // samples
  return rx.Locked() && t.Aliased == 0 && t.Open >= OtherOpen && t.LastOpen >= 0 &&
                 static_cast<double>(s.Fed) - t.LastOpen <= EndSymbols * len && std::abs(rx.Offset()) < 0.25 * spacing
             ? t.FirstOpen
             : -1;
}

void BandScanner::HearSlowAgain(Slot& s) {
  // A speed-1 symbol holds twice the energy of a speed-2 receiver's, and
  // its margin is about twice a speed-2 one's. A speed-1 receiver hearing
  // the signal worse than the speed-2 one took its lock less than a symbol
  // into the over, on the opening idle alone: one tone fits the combs a
  // tone step or two off alike (there it is started again and again at
  // aliases) and times the symbols only by its start (half a symbol out,
  // its timing loop takes many symbols to mend). It hears the over again
  // from shortly before the speed-2 receiver first heard it at the slot's
  // centre, and locks anew.
  const Track &one = s.Tracks[SpeedSlow], &two = s.Tracks[SpeedMid];
  const double since = HeardAtCentre(s, SpeedMid);
  if (since < 0 || one.MeanMargin() >= two.MeanMargin()) return;
  const uint64_t from = ShortlyBefore(since, SpeedSlow);
  if (MayReplay(s, SpeedSlow, from)) Replay(s, SpeedSlow, from);
}

uint64_t BandScanner::ShortlyBefore(double at, size_t k) {
  return static_cast<uint64_t>(std::max(at - RestartSymbols * SpeedProfiles[k].SymbolLen, 0.0));
}

bool BandScanner::MayReplay(const Slot& s, size_t k, uint64_t from) const {
  return from > s.Tracks[k].ReplayedFrom && from >= s.Origin && from + HistoryLen - Hop > s.Fed;
}

void BandScanner::Restart(Slot& s, size_t k) {
  // From a little before it went astray, if that is later than the last
  // time: a later start than its first acquisition's, which found the alias.
  Track& t = s.Tracks[k];
  const uint64_t from = ShortlyBefore(t.AliasFrom, k);
  const bool again = MayReplay(s, k, from);
  if (t.Back && !again) {  // it tracks the signal: it goes on as it is
    t.ResetDue = t.Back = false;
    return;
  }
  if (again) {
    Replay(s, k, from);
    return;
  }
  s.Rx[k]->Reset();
  t.Aliased = 0;
  t.ResetDue = false;
  t.Base = static_cast<double>(s.Fed);
}

void BandScanner::Replay(Slot& s, size_t k, uint64_t from) {
  Track& t = s.Tracks[k];
  s.Rx[k]->Reset();
  t.Aliased = 0;
  t.ResetDue = false;
  t.Base = static_cast<double>(from);
  t.ReplayedFrom = from;
  t.Back = false;
  // What it printed from there on it prints again.
  const size_t kept = static_cast<size_t>(std::lower_bound(t.CharAt.begin(), t.CharAt.end(), static_cast<double>(from)) - t.CharAt.begin());
  t.Text.resize(kept);
  t.CharAt.resize(kept);
  t.FirstChar = kept ? t.CharAt.front() : -1;
  t.LastChar = kept ? t.CharAt.back() : -1;
  if (t.FirstOpen >= static_cast<double>(from)) t.FirstOpen = -1;
  for (uint64_t at = from; at < s.Fed && !t.ResetDue;) {
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>(s.Fed - at, Hop));
    Shift(s, at, n);
    s.Rx[k]->Feed(shifted_.data(), n);
    if (t.Aliased > 0) PutRight(s, k, false);
    at += n;
  }
  if (t.ResetDue) Restart(s, k);
}

void BandScanner::FeedSlot(Slot& s, uint64_t upTo) {
  while (s.Fed < upTo) {
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>(upTo - s.Fed, Hop));
    Shift(s, s.Fed, n);
    s.Fed += n;
    for (size_t k = 0; k < SpeedCount; ++k) {
      if (!Feeds(s.Speed, s.Wide, k)) continue;
      s.Rx[k]->Feed(shifted_.data(), n);
      if (s.Tracks[k].Aliased > 0) PutRight(s, k, true);
      if (!s.Tracks[k].ResetDue) continue;
      if (!s.Tracks[k].Back && Move(s, k)) return;  // and heard again up to now
      Restart(s, k);
    }
    if (s.Speed < 0) {
      Decide(s);
      if (s.Speed == SpeedSlow) HearSlowAgain(s);
    }
  }

  // The over has ended when its receiver has had no open symbol for a few
  // symbols' time (before the first, counted from when it was found).
  const size_t k = s.Speed >= 0 ? static_cast<size_t>(s.Speed) : s.Wide ? SpeedFast : SpeedSlow;
  const double len = SpeedProfiles[k].SymbolLen;
  double last = static_cast<double>(s.Found);
  for (size_t j = 0; j < SpeedCount; ++j)
    if (Feeds(s.Speed, s.Wide, j) && s.Tracks[j].LastOpen >= 0) last = std::max(last, s.Tracks[j].LastOpen + len);
  if (static_cast<double>(s.Fed) - last <= EndSymbols * len) return;
  // A receiver whose tracking walked off the signal has not heard its end:
  // it hears it again at the slot's centre from its last open symbol (once
  // from each place), and the end is counted afresh.
  bool replayed = false;
  for (size_t j = 0; j < SpeedCount; ++j) {
    Track& t = s.Tracks[j];
    if (!Feeds(s.Speed, s.Wide, j) || t.WalkedFrom < 0) continue;
    const uint64_t from = static_cast<uint64_t>(t.WalkedFrom);
    if (!MayReplay(s, j, from)) continue;
    t.Rehearing = true;
    Replay(s, j, from);
    replayed = true;
  }
  if (replayed) s.Found = s.Fed;
  else Close(s, true);
}

bool BandScanner::Copying(const Slot& s) const {
  if (s.Speed < 0) return false;
  const Track& t = s.Tracks[s.Speed];
  return t.Heard >= CopiedSymbols && t.LastOpen >= 0 &&
         static_cast<double>(s.Fed) - t.LastOpen <= EndSymbols * SpeedProfiles[s.Speed].SymbolLen;
}

void BandScanner::Decide(Slot& s, bool final) {
  // Speed 1 read by the speed-2 receiver: each symbol twice, in one phase.
  // On a strong signal that tells at once; where errors blur it, the margins
  // do: a speed-1 symbol holds twice the energy of a speed-2 receiver's, and
  // a speed-1 receiver's window over two speed-2 symbols fits neither.
  const Track &one = s.Tracks[SpeedSlow], &two = s.Tracks[SpeedMid];
  const unsigned pairs = two.Pairs[0] + two.Pairs[1];
  double share = 0;
  for (int p = 0; p < 2; ++p)
    if (two.Pairs[p] >= TwiceDecide) share = std::max(share, static_cast<double>(two.Same[p]) / two.Pairs[p]);
  const double m1 = one.MeanMargin(), m2 = two.MeanMargin();
  const bool enough = one.Decided >= MarginSymbols && two.Decided >= 2 * MarginSymbols;
  if (share >= TwiceShare) s.Speed = SpeedSlow;
  else if ((enough || final) && m1 >= MarginRatio * m2) s.Speed = SpeedSlow;
  else if ((enough && pairs >= 2 * TwiceDecide) || final) s.Speed = SpeedMid;
}

void BandScanner::Report(const Slot& s, BandOver& o) const {
  const Track& t = s.Tracks[s.Speed];
  auto seconds = [](double at) { return (at - HilbertHalf) / Rate; };
  o.Start = seconds(t.FirstOpen);
  o.FirstChar = seconds(t.FirstChar >= 0 ? t.FirstChar : t.FirstOpen);
  o.LastChar = seconds(t.LastChar >= 0 ? t.LastChar : t.FirstOpen);
  o.Centre = s.Centre + (t.Open ? t.OffsetSum / t.Open : 0);
  o.Speed = static_cast<int>(SpeedProfiles[s.Speed].SpeedFactor);
  o.Snr = t.Snr;
  // Without the spaces at either end; into the capacity reserved, mostly.
  const size_t a = t.Text.find_first_not_of(' '), b = t.Text.find_last_not_of(' ');
  if (a == std::string::npos) o.Text.clear();
  else o.Text.assign(t.Text, a, b - a + 1);
}

void BandScanner::Close(Slot& s, bool report) {
  if (s.Speed < 0) Decide(s, true);
  const Track& t = s.Tracks[s.Speed];
  if (report && t.Heard >= MinHeard && Printable(t.Text) && ended_) {
    Report(s, report_);
    ended_(report_);
  }
  const double len = SpeedProfiles[s.Speed].SymbolLen;
  const uint64_t at = t.LastOpen >= 0 ? static_cast<uint64_t>(t.LastOpen + len) : count_;
  if (endedList_.size() == EndedKept) endedList_.erase(endedList_.begin());
  endedList_.push_back({s.Centre, HalfWidth(s.Wide), std::min(at, count_)});
  s.Active = false;
}

std::vector<BandOver> BandScanner::Active() const {
  std::vector<BandOver> out;
  for (const auto& s : slots_)
    if (s->Active && s->Speed >= 0 && s->Tracks[s->Speed].FirstOpen >= 0) {
      out.emplace_back();
      Report(*s, out.back());
    }
  return out;
}
