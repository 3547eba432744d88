// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's filter bank alone: the frequency error a symbol shows,
// on its own and beside a station far stronger outside the band.
#include "rx/deep/filter_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modem/tables.h"
#include "rx/deep/front_end.h"
#include "support/deep_channel.h"

// The transmitter's "EEEE" (three idle symbols, then the top tone four
// times) a fifth of the symbol rate off the centre or not, alone and with
// a steady carrier 30 dB over it where the lowest tone of a station beside
// it lies (centres 100 Hz apart, 160 Hz at speed 4: four and a half or two
// tone steps above the top tone). Each of the top tone's symbols measures
// the error within 0.3 of the symbol rate. A symbol cut hard into halves
// left the carrier's sidelobes in each half's filters, as strong as the
// signal's own there (errors of 0.5 / 2.5 / 8.5 Hz at speeds 1 / 2 / 4,
// the loop pulled a weak signal's comb toward its neighbour until it lost
// the lock); the halves that the envelope takes to zero at both ends are
// off by 0.05 / 0.45 / 0.4 Hz.
TEST(DeepFilterBank, FrequencyErrorIsTheSignalsBesideAStrongStation) {
  for (int item = 0; item < 3; ++item) {
    const deep::FilterBank bank(SpeedProfiles[item]);
    const double apart = item == 2 ? 160 : 100;
    for (double carrierDb : {-200.0, 30.0})
      for (double share : {-0.2, 0.0, 0.2}) {
        const double rate = deep::InputRate / bank.SymbolLen(), errorHz = share * rate;
        Channel c;
        c.OffsetHz = errorHz;
        c.TailSamples = 0;
        c.CarrierHz = 1000 + apart + bank.ToneHz(0);
        c.CarrierDb = carrierDb;
        const std::vector<int16_t> audio = ApplyChannel(RenderText("EEEE", item), c);
        deep::FrontEnd in(1000, 8192);
        for (int16_t x : audio) in.Push(x);
        const int top = bank.PatternOf(deep::Tones - 1, deep::Tones - 1);
        for (int symbol = 4; symbol < 7; ++symbol) {
          deep::Window w;
          deep::Spectrum spectrum;
          bank.Correlate(in, symbol * static_cast<double>(bank.SymbolLen()), 0, w, &spectrum);
          EXPECT_NEAR(bank.FrequencyError(w, spectrum, top), errorHz, 0.3 * rate)
              << "speed item " << item << ", carrier " << carrierDb << " dB, symbol " << symbol;
        }
      }
  }
}
