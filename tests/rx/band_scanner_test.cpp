// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner on recordings of several signals at once, made from the
// transmitter's own output moved to their centres in white noise: each over
// found once, at its centre and speed, with its text; nothing on noise,
// silence, a carrier or keyed Morse.
#include "rx/band_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "modem/speed.h"
#include "support/band_mix.h"
#include "support/deep_channel.h"

namespace {
std::vector<BandOver> Scan(const std::vector<int16_t>& audio, double low = BandScanner::DefaultLow,
                           double high = BandScanner::DefaultHigh) {
  std::vector<BandOver> overs;
  BandScanner scanner(low, high, [&](const BandOver& o) { overs.push_back(o); });
  for (size_t i = 0; i < audio.size(); i += 2048) scanner.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  scanner.Finish();
  return overs;
}

// The lines, for a failure's message.
std::string Lines(const std::vector<BandOver>& overs) {
  std::string s;
  for (const BandOver& o : overs)
    s += std::to_string(o.Start) + " " + std::to_string(o.Centre) + " " + std::to_string(o.Speed) + " " + o.Text + "\n";
  return s;
}

int Speed(int item) { return item == 2 ? 4 : item + 1; }

// The seconds a signal lasts.
double Length(const BandSignal& s) { return BandSignalAlone(s).size() / 8000.0; }

// A deep receiver built at the signal's own centre, alone on the recording.
std::string DeepAlone(const BandSignal& s, const std::vector<int16_t>& audio) {
  std::string text;
  DeepReceiver rx(SpeedProfiles[s.SpeedItem], s.Centre, [&text](char m, char) { text += m; });
  rx.Feed(audio.data(), audio.size());
  return text;
}

struct FoundCase {
  const char* Name;
  std::vector<BandSignal> Sent;
};

// Texts of the lengths operators send, different for every signal.
std::string Text(int i) { return "CQ DE G" + std::to_string(i) + "ABC " + TestText(20, 40 + i) + " K"; }
}  // namespace

// Each signal sent is one line: its centre within 1.5 Hz (the deep receiver
// tracks it; the search's bins are 0.98 Hz), its speed, its start at one of
// the two idle symbols it opens with or at its first character (a receiver
// that first locked on a neighbour or an alias starts again from shortly
// before), its text within 5 % (the SNRs are 6 to 8 dB over the deep
// receiver's 1 % points), and no line more. Where a deep receiver built at
// the signal's centre on the same recording does worse than 5 % itself (its
// search reaches the neighbours, and it locks late), the line may be as late
// and within 2 points of it.
TEST(BandScanner, FindsEachSignalAtItsCentreAndSpeed) {
  const FoundCase cases[] = {
      {"three speeds across the band", {{Text(1), 0, 520, -12, 2}, {Text(2), 1, 1437, -10, 5}, {Text(3), 2, 2310, -8, 1}}},
      {"centres 100 Hz apart at speeds 1 and 2",
       {{Text(4), 0, 900, -10, 1}, {Text(5), 1, 1000, -10, 3}, {Text(6), 1, 1100, -10, 2}, {Text(7), 0, 1200, -10, 4}}},
      {"centres 160 Hz apart at speed 4", {{Text(8), 2, 1500, -6, 1}, {Text(9), 2, 1660, -6, 2}, {Text(10), 2, 1820, -6, 1.5}}},
      {"the ends of the band", {{Text(11), 0, 305, -12, 1}, {Text(12), 2, 2695, -8, 2}}},
      // 2 dB over the deep receiver's 1 % point: in its first seconds so few
      // tones were used that a comb two tone steps off fitted as well, and
      // the search started there.
      {"a weak speed-1 signal at first fitting a comb two steps off", {{TestText(40, 519), 0, 1333.1, -18.4, 3}}},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.Name);
    double seconds = 0;
    for (const BandSignal& s : c.Sent) seconds = std::max(seconds, s.Start + Length(s) + 12);
    const std::vector<int16_t> audio = MixBand(c.Sent, seconds, 3);
    const std::vector<BandOver> overs = Scan(audio);
    EXPECT_EQ(overs.size(), c.Sent.size()) << Lines(overs);
    for (const BandSignal& s : c.Sent) {
      SCOPED_TRACE(s.Centre);
      const BandOver* found = nullptr;
      for (const BandOver& o : overs)
        if (std::abs(o.Centre - s.Centre) < 1.5) found = &o;
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Speed, Speed(s.SpeedItem));
      const double symbol = 1.0 / Speed(s.SpeedItem);  // s
      const double alone = CharacterErrorRate(s.Text, DeepAlone(s, audio));
      EXPECT_GT(found->Start, s.Start - 0.5);
      EXPECT_LT(found->Start, s.Start + 2 * symbol + 0.5 + (alone > 0.05 ? 5 * symbol : 0));
      EXPECT_LT(CharacterErrorRate(s.Text, found->Text), std::max(0.05, alone + 0.02)) << found->Text;
    }
  }
}

// A weak speed-4 signal (2 dB over its 1 % point) a few seconds in has used
// few of its tones: the comb two tone steps (32 Hz) below fitted it better
// than its own (the idle tone that comb's seventh tooth, its centre the
// signal's third tone, not yet sent; the signal's top tones, not yet sent
// either, cost its own comb), and a slot started there, out of its
// receivers' reach (20 Hz either side): the line was garbage
// ("84''7U,4D4,...") or never came. An over opens with the idle tone, its
// comb's centre, and many pairs hold it: a speed-4 comb whose centre is
// dark is not the signal's.
TEST(BandScanner, StartsNoSpeed4SlotOnACombWithItsCentreDark) {
  struct Case {
    int Text;
    double Centre;
    uint32_t Seed;
  };
  const Case cases[] = {{576, 720.4145244, 153}, {573, 1107.210246, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Centre);
    const BandSignal s{TestText(40, c.Text), 2, c.Centre, -12.2, 3};
    const std::vector<BandOver> overs = Scan(MixBand({s}, s.Start + Length(s) + 12, c.Seed));
    ASSERT_EQ(overs.size(), 1u) << Lines(overs);
    EXPECT_NEAR(overs[0].Centre, s.Centre, 1.5);
    EXPECT_NEAR(overs[0].Start, s.Start, 0.5);
    EXPECT_LT(CharacterErrorRate(s.Text, overs[0].Text), 0.05) << overs[0].Text;
  }
}

// A strong speed-2 signal whose speed-2 receiver first locked a tone step
// below it and printed three characters there (dropped) before its tracking
// walked it onto the signal: it hears that stretch again, so the line is
// whole from the over's first character (before, it began 3.2 s late with
// "DUS", and three characters more were wrong).
TEST(BandScanner, HearsAgainWhatItPrintedAtAnAlias) {
  const BandSignal s{TestText(60, 78), 1, 612.9, 4, 3.98};
  const std::vector<int16_t> audio = MixBand({s}, s.Start + Length(s) + 12, 38);
  const std::vector<BandOver> overs = Scan(audio);
  ASSERT_EQ(overs.size(), 1u) << Lines(overs);
  EXPECT_NEAR(overs[0].Start, s.Start, 0.5);
  EXPECT_EQ(overs[0].Text + " ", s.Text);  // the line leaves out the space at the end
}

// A strong speed-2 signal whose text opens with doubled letters ("EFFTTC'T"):
// of the speed-2 receiver's first six pairs of symbols in a row, two of the
// three in one phase repeated, as each symbol of a speed-1 signal does, and
// it was taken for speed 1 (the whole line garbage). It takes more pairs in
// that phase than doubled letters give.
TEST(BandScanner, TakesDoubledLettersForNoSlowerSpeed) {
  const BandSignal s{TestText(60, 1525), 1, 2218.79, 4.2, 5.14};
  ASSERT_EQ(s.Text.rfind("EFFTTC'T", 0), 0u) << s.Text;
  const std::vector<BandOver> overs = Scan(MixBand({s}, s.Start + Length(s) + 12, 362));
  ASSERT_EQ(overs.size(), 1u) << Lines(overs);
  EXPECT_EQ(overs[0].Speed, 2);
  EXPECT_EQ(overs[0].Text, s.Text);
}

// A weak speed-4 signal (3 dB over its 1 % point) beside one 30 dB stronger
// 160 Hz below: its receiver's tracking, pulled toward the neighbour, walked
// past half a tone step 6 s in and the squelch closed there; the over ended
// and the rest of it came as a second line. It is heard again at the slot's
// centre from the last open symbol: one line, within 5 % (the deep receiver
// alone makes no error on it).
TEST(BandScanner, HearsAgainWhereItsTrackingWalkedOff) {
  const BandSignal weak{TestText(60, 774), 2, 830.94, -11.2, 2}, strong{TestText(80, 874), 2, 670.94, 18.8, 1};
  const std::vector<BandOver> overs =
      Scan(MixBand({weak, strong}, std::max(weak.Start + Length(weak), strong.Start + Length(strong)) + 12, 674));
  int lines = 0;
  for (const BandOver& o : overs)
    if (std::abs(o.Centre - weak.Centre) < 20) {
      ++lines;
      EXPECT_LT(CharacterErrorRate(weak.Text, o.Text), 0.05) << o.Text;
    }
  EXPECT_EQ(lines, 1) << Lines(overs);
}

namespace {
// A weak signal (3 dB over its 1 % point) beside one 30 dB stronger, the
// bench's neighbour trials: a weak text of 60 characters from `start` s, the
// strong one's of 80 from 1 s, `apart` Hz from it.
std::vector<BandSignal> BesideAStrongOne(int item, double centre, double apart, int trial) {
  const double threshold[3] = {-20.4, -17.2, -14.2};  // dB: the deep receiver's 1 % points
  return {{TestText(60, 700 + trial), item, centre, threshold[item] + 3, 2},
          {TestText(80, 800 + trial), item, centre + apart, threshold[item] + 33, 1}};
}

std::vector<BandOver> ScanBeside(const std::vector<BandSignal>& sent, int trial) {
  double seconds = 0;
  for (const BandSignal& s : sent) seconds = std::max(seconds, s.Start + Length(s) + 12);
  return Scan(MixBand(sent, seconds, 600 + trial));
}
}  // namespace

// An over opens with idle symbols (the transmitter sends one before it
// takes the first character). Beside a strong neighbour a weak speed-2
// receiver decided the first of them as the idle tone and one more (the
// neighbour's energy in it), or the noise just before them as a pair, and
// the line began with a character too many ("FEVXSN5", "3AOPI)"). The line
// begins with the over's first character, at one of its idle symbols.
TEST(BandScanner, PrintsNothingBeforeAnOversOpeningIdle) {
  struct Case {
    const char* Name;
    double Centre;
    int Trial;
  };
  const Case cases[] = {
      {"the opening idle decided with one more tone", 1236.88, 12},
      {"the noise before it decided as a pair", 1461.68, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<BandSignal> sent = BesideAStrongOne(1, c.Centre, -100, c.Trial);
    const BandSignal& weak = sent[0];
    const std::vector<BandOver> overs = ScanBeside(sent, c.Trial);
    const BandOver* line = nullptr;
    for (const BandOver& o : overs)
      if (std::abs(o.Centre - weak.Centre) < 1.5) line = &o;
    ASSERT_NE(line, nullptr) << Lines(overs);
    EXPECT_EQ(line->Text.substr(0, 2), weak.Text.substr(0, 2));  // and not one more before
    EXPECT_GT(line->Start, weak.Start - 0.25);
    EXPECT_LT(line->Start, weak.Start + 1.25);
  }
}

// A weak speed-4 signal beside one 30 dB stronger 160 Hz above: its
// receiver's tracking walked off, and the receiver heard again from there
// locked a tone step below the signal, steadily; the slot moved there and
// printed garbage ("WAOA8UW8,/3OPKWYLQP" at 701 Hz; kept from moving, the
// over split in two and 2 s of it were lost). The slow spectrum shows the
// slot's comb and not the ones below it: the lock is moved onto the slot's
// comb. One line at the signal's centre, its text within 15 % (a few
// characters decided before the lock is moved are lost).
TEST(BandScanner, HearsAgainOnTheSlotsCombWhereItWalkedOff) {
  const std::vector<BandSignal> sent = BesideAStrongOne(2, 716.78, 160, 41);
  const BandSignal& weak = sent[0];
  const std::vector<BandOver> overs = ScanBeside(sent, 41);
  std::vector<const BandOver*> lines;
  for (const BandOver& o : overs)
    if (std::abs(o.Centre - weak.Centre) < 40) lines.push_back(&o);
  ASSERT_EQ(lines.size(), 1u) << Lines(overs);
  EXPECT_NEAR(lines[0]->Centre, weak.Centre, 1.5);
  EXPECT_LT(CharacterErrorRate(weak.Text, lines[0]->Text), 0.15) << lines[0]->Text;
}

// A weak speed-2 signal beside one 30 dB stronger 100 Hz above (the bench's
// neighbour trial 27): its speed-2 receiver locked on the noise a tone step
// below before the over began, was started again there, then locked a step
// above, twice, while the speed-1 receiver on trial heard the signal at the
// slot's centre from its first symbol. The line began 7 s late ("HTUE ..."
// for "EEI EO E 0YHTUE ..."). That receiver's word puts the lock right, and
// the receiver begun after it hears the over again from its start.
TEST(BandScanner, PutsRightALockTheOtherReceiverRulesOut) {
  const std::vector<BandSignal> sent = BesideAStrongOne(1, 736.25, 100, 27);
  const BandSignal& weak = sent[0];
  const std::vector<BandOver> overs = ScanBeside(sent, 27);
  const BandOver* line = nullptr;
  for (const BandOver& o : overs)
    if (std::abs(o.Centre - weak.Centre) < 40) {
      ASSERT_EQ(line, nullptr) << Lines(overs);
      line = &o;
    }
  ASSERT_NE(line, nullptr) << Lines(overs);
  EXPECT_NEAR(line->Centre, weak.Centre, 1.5);
  EXPECT_EQ(line->Speed, 2);
  EXPECT_NEAR(line->Start, weak.Start, 0.5);
  EXPECT_LT(CharacterErrorRate(weak.Text, line->Text), 0.05) << line->Text;
}

// A speed-1 signal among five others (the bench's copied trial 10), copied
// cleanly for a minute: near its end its own comb failed in a frame of the
// 4 s spectrum while a comb four tone steps up, lit by the tones it had used
// of late, passed; that comb took the slot's place and the over was never
// reported (a line came from the next slot, begun 38 s late). A comb of a
// signal's kind over a signal whose over is being copied is that signal.
TEST(BandScanner, KeepsASlotWhoseOverItIsCopying) {
  const std::vector<BandSignal> sent = {
      {TestText(60, 1000), 0, 1610.8303, -17.5041463, 3.84069794},
      {TestText(60, 1001), 1, 2230.37754, -1.35189145, 3.66718205},
      {TestText(60, 1002), 2, 1828.86166, -11.0914584, 5.92435199},
      {TestText(60, 1003), 1, 1472.2477, 0.681836134, 2.1645012},
      {TestText(60, 1004), 2, 1025.71421, 2.77363913, 1.8091879},
      {TestText(60, 1005), 2, 2698.46323, 1.45297383, 2.51339525},
  };
  const BandSignal& s = sent[0];
  const std::vector<BandOver> overs = Scan(MixBand(sent, s.Start + Length(s) + 12, 310));
  const BandOver* line = nullptr;
  for (const BandOver& o : overs)
    if (std::abs(o.Centre - s.Centre) < 1.5) line = &o;
  ASSERT_NE(line, nullptr) << Lines(overs);
  EXPECT_NEAR(line->Start, s.Start, 1.5);
  EXPECT_LT(CharacterErrorRate(s.Text, line->Text), 0.05) << line->Text;
}

// Twenty signals at once, 120 Hz apart across the band.
TEST(BandScanner, FollowsTwentyAtOnce) {
  std::vector<BandSignal> sent;
  for (int i = 0; i < BandScanner::MaxSignals; ++i) sent.push_back({Text(i), i % 2, 330.0 + 120 * i, -6, 1 + 0.3 * i});
  const std::vector<BandOver> overs = Scan(MixBand(sent, 60, 5));
  ASSERT_EQ(overs.size(), sent.size()) << Lines(overs);
  for (const BandSignal& s : sent) {
    int found = 0;
    for (const BandOver& o : overs)
      found += std::abs(o.Centre - s.Centre) < 1.5 && o.Speed == Speed(s.SpeedItem) && CharacterErrorRate(s.Text, o.Text) < 0.05;
    EXPECT_EQ(found, 1) << s.Centre << "\n" << Lines(overs);
  }
}

// A reply on the same frequency a few seconds after an over ends is an over
// of its own, its text not mixed with the first's.
TEST(BandScanner, TellsOversApartInTime) {
  const BandSignal first{"CQ CQ DE G4ABC G4ABC K", 1, 800, -8, 1};
  const BandSignal reply{"G4ABC DE M0XYZ UR 599 K", 1, 800, -8, first.Start + Length(first) + 3};
  const std::vector<BandOver> overs = Scan(MixBand({first, reply}, reply.Start + Length(reply) + 12, 8));
  ASSERT_EQ(overs.size(), 2u) << Lines(overs);
  for (size_t i = 0; i < 2; ++i) {
    const BandSignal& s = i == 0 ? first : reply;
    EXPECT_NEAR(overs[i].Centre, s.Centre, 1.5);
    EXPECT_NEAR(overs[i].Start, s.Start, 1.5);
    EXPECT_EQ(overs[i].Text, s.Text);
  }
}

// The Morse identification before an over is not a signal of the mode: one
// line, the over's. (The deep receiver itself prints a few characters of
// garbage on the identification and into the over's first symbols, so only
// the over's end is compared.)
TEST(BandScanner, TakesNoMorseIdentificationForASignal) {
  BandSignal id{"", 0, 1400, 0, 2};
  id.Audio = CwIdAlone("M0XYZ", 1400);
  const BandSignal over{"QRL? DE M0XYZ K", 0, 1400, -10, 2 + id.Audio.size() / 8000.0 + 0.5};
  const std::vector<BandOver> overs = Scan(MixBand({id, over}, over.Start + Length(over) + 12, 8));
  ASSERT_EQ(overs.size(), 1u) << Lines(overs);
  EXPECT_NEAR(overs[0].Centre, 1400, 1.5);
  EXPECT_EQ(overs[0].Speed, 1);
  EXPECT_NE(overs[0].Text.find("M0XYZ K"), std::string::npos) << overs[0].Text;
}

// The search narrowed to 1000..2000 Hz hears only the signal there.
TEST(BandScanner, SearchesOnlyItsBand) {
  const std::vector<BandSignal> sent = {{Text(1), 0, 520, -8, 1}, {Text(2), 1, 1437, -8, 1}, {Text(3), 2, 2310, -8, 1}};
  const std::vector<BandOver> overs = Scan(MixBand(sent, Length(sent[0]) + 12, 4), 1000, 2000);
  ASSERT_EQ(overs.size(), 1u) << Lines(overs);
  EXPECT_NEAR(overs[0].Centre, 1437, 1.5);
}

// Nothing but the mode's comb of tones starts a receiver that prints: not
// noise, not silence, not a carrier (clean, or strong in noise), not keyed
// Morse.
TEST(BandScanner, InventsNothing) {
  auto carrier = [](double hz) {
    std::vector<int16_t> a(8000 * 100);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * hz * i / 8000)));
    return a;
  };
  auto morse = [] {
    std::vector<int16_t> a;
    while (a.size() < 8000 * 100) {
      const std::vector<int16_t> id = CwIdAlone("G4ABC", 1234);
      a.insert(a.end(), id.begin(), id.end());
      a.insert(a.end(), 8000, 0);
    }
    return a;
  };
  struct Case {
    const char* Name;
    std::vector<int16_t> Audio;
  };
  BandSignal tone{"", 0, 0, 20, 0}, keyed{"", 0, 0, 20, 0};
  tone.Audio = carrier(1234.5);
  keyed.Audio = morse();
  const Case cases[] = {
      {"white noise", MixBand({}, 300, 11)},
      {"digital silence", std::vector<int16_t>(8000 * 60, 0)},
      {"a carrier in noise", MixBand({tone}, 100, 12)},
      {"a clean carrier", tone.Audio},
      {"keyed Morse in noise", MixBand({keyed}, 100, 13)},
      {"clean keyed Morse", keyed.Audio},
  };
  for (const Case& c : cases) {
    const std::vector<BandOver> overs = Scan(c.Audio);
    EXPECT_TRUE(overs.empty()) << c.Name << ": " << overs.size() << " lines, the first " << (overs.empty() ? "" : overs[0].Text);
  }
  // Dithered silence: +-1 LSB.
  std::vector<int16_t> dither(8000 * 120);
  uint32_t r = 1;
  for (int16_t& s : dither) s = static_cast<int16_t>(((r = r * 1664525u + 1013904223u) >> 16) % 3) - 1;
  EXPECT_TRUE(Scan(dither).empty());
}

// Strong speed-1 signals near the bottom of the band (the bench's copied
// trials 24 and 75), alone here on the same noise. The speed-1 receiver took
// its lock less than a symbol into the over, on the opening idle alone: a
// tone step or two off (it was started again at aliases for 25 s; the line
// began "AXHTRSI" at 29.9 s), or timed half a symbol out ("NAAI CTI P1SOG II
// MW2IJH" for "AINRTINO DTO)Z II 'S2IJH"). The speed-2 receiver read each
// symbol twice at the slot's centre: the signal is speed 1, and the speed-1
// receiver, hearing it worse than the speed-2 one, hears the over again from
// there. (Not the band's edge: the same signals 1000 Hz up, or on other
// noise, came out clean before too.)
TEST(BandScanner, HearsAgainASlowSignalLockedOnItsOpeningIdle) {
  struct Case {
    const char* Name;
    BandSignal Sent;
    uint32_t Seed;
  };
  const Case cases[] = {
      {"locked a tone step or two off", {TestText(60, 1141), 0, 428.5524648, -0.2024594911, 5.324951811}, 324},
      {"timed half a symbol out", {TestText(60, 1654), 0, 383.3327457, -0.8716590938, 5.264172008}, 375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const BandSignal& s = c.Sent;
    const std::vector<BandOver> overs = Scan(MixBand({s}, s.Start + Length(s) + 12, c.Seed));
    ASSERT_EQ(overs.size(), 1u) << Lines(overs);
    EXPECT_EQ(overs[0].Speed, 1);
    EXPECT_NEAR(overs[0].Centre, s.Centre, 1.5);
    EXPECT_NEAR(overs[0].Start, s.Start, 0.5);
    EXPECT_EQ(overs[0].Text, s.Text.substr(0, s.Text.find_last_not_of(' ') + 1));
  }
}
