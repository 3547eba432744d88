// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver switched on in the middle of an over, no idle before
// what it hears: an over's symbols may for a while use no tone at one end
// of the band, and then a comb a tone step off fits them as well as the
// signal's own. Nothing wrong is printed before the lock has settled, and
// the copy starts within a few characters of where the receiver came in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/tables.h"
#include "rx/deep_receiver.h"
#include "support/deep_channel.h"

namespace {
struct Copied {
  std::string Text;
  std::vector<double> Starts;  // input sample at which each character's (last) symbol began
};

Copied Receive(int speedItem, const std::vector<int16_t>& audio) {
  Copied c;
  bool printed = false;
  DeepReceiver rx(SpeedProfiles[speedItem], 1000, [&](char m, char) { c.Text += m, printed = true; },
                  [&](const DeepSymbol& s) {
                    if (printed) c.Starts.push_back(s.Start), printed = false;
                  });
  for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  return c;
}

struct MidOver {
  const char* Name;
  int SpeedItem;
  double FromSeconds;  // where the receiver comes in
  double OffsetHz, SnrDb;
};

// Clean and at 0 dB (14 to 20 dB over the 1 % points: the copy itself is
// clean), on the centre and off it, the receiver coming in where the last
// code printed 4 to 16 characters of garbage first (a comb one to five tone
// steps off) and where it did not. Within 3 characters: the lock waits for
// about three symbols of signal and decides those from its ring.
class DeepStart : public ::testing::TestWithParam<MidOver> {};
TEST_P(DeepStart, PrintsNothingWrongFromTheMiddleOfAnOver) {
  const MidOver& p = GetParam();
  const std::string text = TestText(70, 3);
  Channel ch;
  ch.SnrDb = p.SnrDb;
  ch.OffsetHz = p.OffsetHz;
  const std::vector<int16_t> whole = ApplyChannel(RenderText(text, p.SpeedItem), ch);
  const Copied all = Receive(p.SpeedItem, whole);
  ASSERT_EQ(all.Text, text);
  const double from = p.FromSeconds * 8000;
  size_t first = 0;  // the first character sent wholly after the receiver came in
  while (first < all.Starts.size() && all.Starts[first] < from) ++first;

  const Copied c = Receive(p.SpeedItem, std::vector<int16_t>(whole.begin() + static_cast<long>(from), whole.end()));
  ASSERT_LE(c.Text.size(), text.size() - first) << c.Text;
  const size_t at = text.size() - c.Text.size();
  EXPECT_EQ(c.Text, text.substr(at)) << "nothing wrong before the copy";
  EXPECT_LE(at, first + 3) << c.Text;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepStart,
    ::testing::Values(MidOver{"Speed1Clean", 0, 11.1, 0, 100}, MidOver{"Speed1Up30", 0, 19.9, 30, 100},
                      MidOver{"Speed1Down50", 0, 27.3, -50, 0}, MidOver{"Speed2Clean", 1, 3.6, 0, 100},
                      MidOver{"Speed2Up30", 1, 9.8, 30, 0}, MidOver{"Speed2Down50", 1, 5.0, -50, 100},
                      MidOver{"Speed4Clean", 2, 3.6, 0, 100}, MidOver{"Speed4Up30", 2, 5.5, 30, 0},
                      MidOver{"Speed4Down50", 2, 7.3, -50, 100}),
    [](const auto& p) { return std::string(p.param.Name); });
}  // namespace
