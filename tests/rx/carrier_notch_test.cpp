// SPDX-License-Identifier: GPL-3.0-or-later
// The carrier canceller on its own, on the 500/s baseband of the
// transmitter's signal: carriers taken out (steady, drifting, two, keyed
// on and off), the signal's own tones left alone, an idle tone held too.
#include "rx/deep/carrier_notch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "modem/modem_state.h"
#include "rx/deep_receiver.h"
#include "modem/speed.h"
#include "modem/tables.h"
#include "station/headless.h"
#include "station/station.h"
#include "support/deep_channel.h"
#include "ui/form.h"

namespace {
using deep::CarrierNotch;
using cfloat = std::complex<float>;
constexpr double Pi = 3.14159265358979323846;
constexpr double Rate = 500;  // baseband samples/s

// 8000/s audio moved down by 1000 Hz and averaged over 16 samples: a
// boxcar's nulls at multiples of 500 Hz take out the image at -2000 Hz.
std::vector<cfloat> Baseband(const std::vector<double>& audio) {
  std::vector<cfloat> out(audio.size() / 16);
  for (size_t m = 0; m < out.size(); ++m) {
    std::complex<double> s;
    for (size_t j = 16 * m; j < 16 * m + 16; ++j) s += audio[j] * std::polar(1.0, -2 * Pi * 1000 * (j % 8) / 8000.0);
    out[m] = cfloat(s / 16.0);
  }
  return out;
}

std::vector<double> Samples(const std::vector<int16_t>& v) { return {v.begin(), v.end()}; }

// A carrier at `hz` from the centre, amplitude a, drifting `drift` Hz/s, on
// from `on` to `off` seconds.
struct Carrier {
  double Hz, Amplitude, Drift = 0, On = 0, Off = 1e9;
};
std::vector<double> CarrierAudio(size_t n, const Carrier& c) {
  std::vector<double> out(n);
  double phase = 0.3;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / 8000.0;
    if (t >= c.On && t < c.Off) out[i] = c.Amplitude * std::cos(phase);
    phase = std::remainder(phase + 2 * Pi * (1000 + c.Hz + c.Drift * t) / 8000, 2 * Pi);
  }
  return out;
}

std::vector<double> Plus(std::vector<double> a, const std::vector<double>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

std::vector<double> WhiteNoise(size_t n, double rms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, rms);
  std::vector<double> out(n);
  for (double& v : out) v = g(rng);
  return out;
}

// What the canceller hands on, with the number of lines it followed at each
// sample, fed in blocks of 7 (the deep receiver feeds one at a time).
struct Cancelled {
  std::vector<cfloat> Out;
  std::vector<int> Lines;
};
Cancelled Cancel(const std::vector<cfloat>& in, double low = -200, double high = 200, double seconds = 2) {
  CarrierNotch notch(Rate, low, high, seconds);
  Cancelled r{in, {}};
  for (size_t i = 0; i < in.size(); i += 7) {
    notch.Process(r.Out.data() + i, std::min<size_t>(7, in.size() - i));
    r.Lines.insert(r.Lines.end(), std::min<size_t>(7, in.size() - i), notch.Lines());
  }
  return r;
}

// Power of a - b over seconds [from, to), over the power of ref there, dB.
double ErrorDb(const std::vector<cfloat>& a, const std::vector<cfloat>& b, const std::vector<cfloat>& ref, double from,
               double to) {
  double e = 0, p = 0;
  for (size_t m = static_cast<size_t>(from * Rate); m < static_cast<size_t>(to * Rate) && m < a.size(); ++m) {
    e += std::norm(a[m] - b[m]);
    p += std::norm(ref[m]);
  }
  return 10 * std::log10(e / p);
}

double Rms(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return std::sqrt(s / v.size());
}

// The frames the deep receiver looks for a carrier keyed on in: two symbols.
double KeyedFrame(int speedItem) { return 2.0 * SpeedProfiles[speedItem].SymbolLen / 8000; }

std::vector<double> Text(int speedItem, unsigned chars, uint32_t seed) {
  return Samples(RenderText(TestText(chars, seed), speedItem));
}

// The transmitter's idle symbol (tone 5 alone) over and over, as a
// station sends while nothing is typed.
std::vector<double> Idle(int speedItem, double seconds) {
  MemoryForm form;
  StartEngine(static_cast<size_t>(speedItem), std::nullopt);
  TheStation().Tx.BuildWave(TheStation().Speed(), IdleSymbol);
  const unsigned len = SpeedProfiles[speedItem].SymbolLen;
  std::vector<double> out;
  while (out.size() < seconds * 8000) out.insert(out.end(), TheStation().Tx.Waves[IdleSymbol], TheStation().Tx.Waves[IdleSymbol] + len);
  return out;
}
}  // namespace

// A carrier 10 dB over a keyed signal in noise (0 dB in 2500 Hz), between
// two tones or on one: found within 2.6 s (a 2 s frame and three looks),
// later near the over's opening idle tone (within 6 Hz it is not pure
// until the idle ends); then what is left of it at least 25 dB under it,
// and the signal handed on within `SignalDb` of what it was: the tone
// under the carrier loses what a loop of 0.04 Hz takes from its symbols.
TEST(CarrierNotch, TakesOutACarrierOverAKeyedSignal) {
  struct Case {
    int Speed;
    double Steps;     // tone steps from the centre
    double FoundBy;   // s
    double SignalDb;  // the output's difference from the signal and noise without the carrier, dB under the signal
  };
  for (const Case& c : {Case{0, 0.5, 5.0, -20}, Case{0, 2, 2.6, -15}, Case{1, 0.5, 3.6, -20}, Case{1, 2, 2.6, -18},
                        Case{2, 0.5, 2.6, -20}, Case{2, 2, 2.6, -17}}) {
    SCOPED_TRACE(testing::Message() << "speed item " << c.Speed << ", " << c.Steps << " steps");
    const double spacing = SpeedProfiles[c.Speed].ToneOffsets[1] - SpeedProfiles[c.Speed].ToneOffsets[0];
    const std::vector<double> signal = Text(c.Speed, 40 * SpeedProfiles[c.Speed].SpeedFactor, 3);
    const double s = Rms(signal);
    const std::vector<double> noise = WhiteNoise(signal.size(), s * std::sqrt(4000 / 2500.0), 5);
    const std::vector<double> carrier = CarrierAudio(signal.size(), {c.Steps * spacing, s * std::sqrt(20)});
    const std::vector<cfloat> clean = Baseband(Plus(signal, noise)), wanted = Baseband(signal),
                              in = Baseband(Plus(Plus(signal, noise), carrier)), alone = Baseband(carrier);
    const Cancelled r = Cancel(in);
    const double found = static_cast<double>(std::find(r.Lines.begin(), r.Lines.end(), 1) - r.Lines.begin()) / Rate;
    EXPECT_LE(found, c.FoundBy);
    EXPECT_EQ(*std::max_element(r.Lines.begin(), r.Lines.end()), 1);
    const double end = static_cast<double>(in.size()) / Rate - 1;
    EXPECT_LT(ErrorDb(r.Out, clean, alone, found + 1, end), -25);
    EXPECT_LT(ErrorDb(r.Out, clean, wanted, found + 1, end), c.SignalDb);
  }
}

// Without a carrier nothing is touched, bit for bit: keyed text and an
// idle tone held for 10 s (the over's opening, an operator not typing), in
// noise from the copy limit up and clean, at every speed, with the 2 s
// frames alone and with the deep receiver's two-symbol frames beside them.
// The idle tone is a line too, but it dips to nothing at every symbol's edge.
TEST(CarrierNotch, LeavesTheSignalAloneIdleToneHeldToo) {
  for (int speed = 0; speed < 3; ++speed)
    for (double snrDb : {-20.0, -10.0, 0.0, 30.0, 200.0})
      for (double seconds : {2.0, KeyedFrame(speed)}) {
        SCOPED_TRACE(testing::Message() << "speed item " << speed << ", " << snrDb << " dB, frames of " << seconds << " s");
        std::vector<double> signal = Idle(speed, 10);
        const std::vector<double> text = Text(speed, 20 * SpeedProfiles[speed].SpeedFactor, 4);
        signal.insert(signal.end(), text.begin(), text.end());
        const std::vector<double> noise =
            WhiteNoise(signal.size(), Rms(signal) * std::sqrt(4000 / 2500.0 * std::pow(10, -snrDb / 10)), 6);
        const std::vector<cfloat> in = Baseband(Plus(signal, noise));
        const Cancelled r = Cancel(in, -200, 200, seconds);
        EXPECT_EQ(*std::max_element(r.Lines.begin(), r.Lines.end()), 0);
        EXPECT_EQ(r.Out, in);
      }
}

// A tuner-upper keyed on in the middle of a keyed signal, 10 dB over it, in
// noise (0 dB in 2500 Hz), between two tones: with the deep receiver's
// two-symbol frames found within 1.25 frames of its start (0.95 and 0.5 s
// at speeds 2 and 4; with the 2 s frames alone it took 2 s, 8 symbols at
// speed 4), and taken out at least 25 dB once measured over the whole history.
TEST(CarrierNotch, FindsACarrierKeyedOnWithinTwoSymbols) {
  for (int speed = 1; speed < 3; ++speed) {
    SCOPED_TRACE(testing::Message() << "speed item " << speed);
    const double spacing = SpeedProfiles[speed].ToneOffsets[1] - SpeedProfiles[speed].ToneOffsets[0];
    const std::vector<double> signal = Text(speed, 40 * SpeedProfiles[speed].SpeedFactor, 3);
    const double s = Rms(signal), on = 8;
    const std::vector<double> noise = WhiteNoise(signal.size(), s * std::sqrt(4000 / 2500.0), 5);
    const std::vector<double> carrier = CarrierAudio(signal.size(), {0.5 * spacing, s * std::sqrt(20), 0, on, 18});
    const std::vector<cfloat> clean = Baseband(Plus(signal, noise)), in = Baseband(Plus(Plus(signal, noise), carrier)),
                              alone = Baseband(carrier);
    const Cancelled r = Cancel(in, -200, 200, KeyedFrame(speed));
    const double found = static_cast<double>(std::find(r.Lines.begin(), r.Lines.end(), 1) - r.Lines.begin()) / Rate;
    EXPECT_GT(found, on);
    EXPECT_LE(found, on + 1.25 * KeyedFrame(speed));
    EXPECT_LT(ErrorDb(r.Out, clean, alone, found + 2.5, 17.5), -25);
  }
}

// A carrier found steady, then drifting 1.2 Hz a minute for 60 s:
// followed all along (the loop's third pole takes up the drift's rate), at
// the carrier's frequency at the end, and what is left of it at least
// 25 dB down once the rate is learnt.
TEST(CarrierNotch, FollowsACarrierDrifting) {
  const size_t n = 65 * 8000;
  // The carrier's phase is the integral of its frequency: summed here.
  std::vector<double> audio(n);
  double phase = 0, hz = -30;
  for (size_t i = 0; i < n; ++i) {
    audio[i] = 3000 * std::cos(phase);
    if (i >= 5 * 8000) hz += 0.02 / 8000;
    phase = std::remainder(phase + 2 * Pi * (1000 + hz) / 8000, 2 * Pi);
  }
  const std::vector<double> noise = WhiteNoise(n, 2000, 7);
  const std::vector<cfloat> in = Baseband(Plus(audio, noise)), quiet = Baseband(noise), alone = Baseband(audio);
  CarrierNotch notch(Rate, -200, 200);
  std::vector<cfloat> out = in;
  for (size_t m = 0; m < in.size(); m += 50) {
    notch.Process(out.data() + m, std::min<size_t>(50, in.size() - m));
    if (m > 3 * Rate) {
      ASSERT_EQ(notch.Lines(), 1) << m / Rate << " s";
    }
  }
  EXPECT_NEAR(notch.LineHz(0), hz, 0.05);
  EXPECT_LT(ErrorDb(out, quiet, alone, 45, 65), -25);
}

// A carrier that moves 3 Hz at once (a tuner-upper retuned), in noise:
// the line the loop has lost is let go and the carrier found again, so
// that 12 s on what is left of it is 15 dB down or more. The lost line was
// held (its input over 0.1 s stays large when 3 Hz out of phase) and kept
// the carrier, within 6 Hz of it, from being found again: 0 dB left, and a
// tone that was not there subtracted.
TEST(CarrierNotch, LetsGoOfALineItHasLost) {
  const size_t n = 30 * 8000;
  std::vector<double> carrier(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    carrier[i] = 3000 * std::cos(phase);
    phase = std::remainder(phase + 2 * Pi * (1000 - 20 + (i >= 10 * 8000 ? 3 : 0)) / 8000, 2 * Pi);
  }
  const std::vector<double> noise = WhiteNoise(n, 2000, 9);
  const Cancelled c = Cancel(Baseband(Plus(carrier, noise)));
  EXPECT_LT(ErrorDb(c.Out, Baseband(noise), Baseband(carrier), 22, 30), -15);
}

// A carrier drifting from the start at 12 and 18 Hz a minute (0.2 and 0.3
// Hz/s: a frame smears it by 0.4 and 0.6 Hz), in noise: found while it
// drifts, followed from the frequency and drift it has at the end of the
// frame that found it, and left at least 20 dB down from 10 s on. Before,
// the loop set off at its mean frequency with no drift and lost it within
// seconds (0 dB left).
TEST(CarrierNotch, FollowsACarrierFoundDrifting) {
  for (double drift : {0.2, 0.3}) {
    const size_t n = 40 * 8000;
    const std::vector<double> carrier = CarrierAudio(n, {-20, 3000, drift}), noise = WhiteNoise(n, 2000, 9);
    const Cancelled c = Cancel(Baseband(Plus(carrier, noise)));
    EXPECT_LT(ErrorDb(c.Out, Baseband(noise), Baseband(carrier), 10, 40), -20) << drift << " Hz/s";
  }
}

// Two carriers at once, 40 Hz apart, 13 and 9.5 dB over a signal, each
// between two of its tones: both found (the weaker once a frame has few of
// the tones beside it) and both taken out.
TEST(CarrierNotch, TakesOutTwoCarriers) {
  const std::vector<double> signal = Text(1, 60, 8);
  const double s = Rms(signal);
  const std::vector<double> both =
      Plus(CarrierAudio(signal.size(), {-12, 4.5 * s}), CarrierAudio(signal.size(), {28, 3 * s}));
  const std::vector<cfloat> in = Baseband(Plus(signal, both)), wanted = Baseband(signal), alone = Baseband(both);
  const Cancelled r = Cancel(in);
  EXPECT_EQ(r.Lines[static_cast<size_t>(4.5 * Rate)], 2);
  EXPECT_EQ(r.Lines.back(), 2);
  EXPECT_LT(ErrorDb(r.Out, wanted, alone, 5.5, 28), -25);
}

// A tuner-upper keyed for 10 s in the middle of a signal: taken out while
// it is there, let go within 0.4 s of its end, so that nothing is
// subtracted afterwards (the output as the input from 0.5 s after it).
TEST(CarrierNotch, LetsGoOfACarrierThatEnds) {
  const std::vector<double> signal = Text(0, 30, 9);
  const double s = Rms(signal);
  const std::vector<double> tuner = CarrierAudio(signal.size(), {5, 4 * s, 0, 8, 18});
  const std::vector<cfloat> in = Baseband(Plus(signal, tuner)), wanted = Baseband(signal), alone = Baseband(tuner);
  const Cancelled r = Cancel(in);
  EXPECT_EQ(r.Lines[static_cast<size_t>(7.9 * Rate)], 0);
  EXPECT_EQ(r.Lines[static_cast<size_t>(17.9 * Rate)], 1);
  EXPECT_EQ(r.Lines[static_cast<size_t>(18.4 * Rate)], 0);
  EXPECT_LT(ErrorDb(r.Out, wanted, alone, 11, 18), -25);
  const size_t after = static_cast<size_t>(18.5 * Rate);
  EXPECT_TRUE(std::equal(r.Out.begin() + after, r.Out.end(), in.begin() + after));
}

// Outside the band it watches a carrier is left alone.
TEST(CarrierNotch, WatchesOnlyItsBand) {
  const std::vector<cfloat> in = Baseband(CarrierAudio(10 * 8000, {60, 3000}));
  EXPECT_EQ(Cancel(in, -50, 50).Out, in);
  EXPECT_EQ(Cancel(in, 50, 70).Lines.back(), 1);
}


// A carrier that began mid-way through what the ring holds is taken out of
// the samples before it was found back to where it began (to within the
// 0.25 s blocks it is judged in), and nothing before that is touched.
TEST(CarrierNotch, TakesACarrierOutOfTheEarlierSamplesBackToItsStart) {
  constexpr size_t Size = 4096, Onset = 1500;
  const std::vector<double> noise = WhiteNoise(Size * 16, 2000, 10);
  const std::vector<double> carrier = CarrierAudio(noise.size(), {-20, 4000, 0, Onset / Rate});
  const std::vector<cfloat> in = Baseband(Plus(noise, carrier)), quiet = Baseband(noise), alone = Baseband(carrier);
  std::vector<cfloat> ring(Size);
  CarrierNotch notch(Rate, -200, 200);
  double hz = 0;
  size_t found = 0;
  for (size_t m = 0; m < Size && !found; ++m) {
    ring[m] = in[m];
    notch.Process(&ring[m], 1);
    if (notch.Started(&hz)) {
      notch.TakeOutEarlier(ring.data(), Size, m);
      found = m;
    }
  }
  ASSERT_GT(found, Onset);
  EXPECT_NEAR(hz, -20, 0.05);
  EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + Onset - 125, in.begin()));
  EXPECT_LT(ErrorDb(ring, quiet, alone, (Onset + 125) / Rate, found / Rate), -25);
}

// The deep receiver under a carrier 10 dB over its signal from the start,
// between tones and on a tone, at every speed, 0 and +20 dB: it may have
// locked on the carrier before the carrier was found (2.6 s, up to 5 s
// beside the over's opening idle tone), then hears the ring again without
// it. Nothing is lost. On a tone what the loop leaves there (25 to 35 dB
// under the carrier) is far over the noise in a symbol's filter, the more
// so as the signal rises: judged against the noise alone, a lone tone read
// now and then as a pair with the carrier's tone (4 of these 100
// characters at 0 dB).
TEST(CarrierNotch, DeepReceiverCopiesUnderACarrier) {
  const std::string text = TestText(100, 11);
  for (int speed = 0; speed < 3; ++speed)
    for (const auto& [steps, snr] : {std::pair{0.5, 0.0}, std::pair{2.0, 0.0}, std::pair{2.0, 20.0}}) {
      SCOPED_TRACE(testing::Message() << "speed item " << speed << ", " << steps << " steps, " << snr << " dB");
      Channel c;
      c.SnrDb = snr;
      c.CarrierDb = 10;
      c.CarrierHz = 1000 + steps * (SpeedProfiles[speed].ToneOffsets[1] - SpeedProfiles[speed].ToneOffsets[0]);
      c.LeadSamples = 0.3 * SpeedProfiles[speed].SymbolLen;
      const std::vector<int16_t> audio = ApplyChannel(RenderText(text, speed), c);
      std::string copy;
      DeepReceiver rx(SpeedProfiles[speed], 1000, [&copy](char m, char) { copy += m; });
      for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
      EXPECT_EQ(CharacterErrorRate(text, copy), 0) << text << "\n" << copy;
    }
}

// A tuner-upper keyed on for 10 s from a third into an over, 10 dB over
// the signal, between tones 5 and 6, at 0 dB: the deep receiver's copy at
// most two characters in 100 wrong at speeds 2 and 4 (2 and 1 measured;
// before, the carrier was found only after 2 s, the frequency loop had
// been dragged a tone step off by then, and 12 went wrong at speed 2).
TEST(CarrierNotch, DeepReceiverCopiesThroughACarrierKeyedOn) {
  const std::string text = TestText(100, 11);
  for (int speed = 1; speed < 3; ++speed) {
    SCOPED_TRACE(testing::Message() << "speed item " << speed);
    Channel c;
    c.SnrDb = 0;
    c.LeadSamples = 0.3 * SpeedProfiles[speed].SymbolLen;
    std::vector<int16_t> audio = ApplyChannel(RenderText(text, speed), c);
    // The channel's noise is 2000 rms (no clipping): the signal's power is 0.625 x 2000^2.
    const double spacing = SpeedProfiles[speed].ToneOffsets[1] - SpeedProfiles[speed].ToneOffsets[0];
    const double on = audio.size() / 3 / 8000.0;
    const std::vector<double> tuner = CarrierAudio(audio.size(), {0.5 * spacing, 2000 * std::sqrt(2 * 10 * 0.625), 0, on, on + 10});
    for (size_t i = 0; i < audio.size(); ++i)
      audio[i] = static_cast<int16_t>(std::clamp(std::round(audio[i] + tuner[i]), -32768.0, 32767.0));
    std::string copy;
    DeepReceiver rx(SpeedProfiles[speed], 1000, [&copy](char m, char) { copy += m; });
    for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
    EXPECT_LE(CharacterErrorRate(text, copy), 0.02) << text << "\n" << copy;
  }
}
