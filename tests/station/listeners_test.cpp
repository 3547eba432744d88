// SPDX-License-Identifier: GPL-3.0-or-later
// Shared sinks: every listener hears what the station's receiver prints.
#include "station/listeners.h"

#include "rx/receiver_fixture.h"
#include "station/station.h"
#include "support/deep_channel.h"

namespace {
struct Heard : ReceiveSink {
  void MainPaneCharacter(char ch) override { text += ch; }
  void SquelchClosed() override { text += '|'; }
  std::string text;
};
}  // namespace

class Listeners : public ReceiverTest {
 protected:
  static void SetUpTestSuite() { Air = RenderText("CQ DE G4ABC", 2, 1000); }  // before the test's controls
  static std::vector<int16_t> Air;
};
std::vector<int16_t> Listeners::Air;

// Two listeners hear the same characters as the pane; one removed hears no
// more, the other goes on.
TEST_F(Listeners, EachHearsWhatTheStationReceiverPrints) {
  StartReceiving(2);
  Heard a, b;
  station.Heard.Add(a);
  station.Heard.Add(b);
  station.Heard.Add(a);  // once only
  Play(Air);
  const size_t half = Air.size() / 2 / CaptureBlockLen;
  for (size_t i = 0; i < half; ++i) FeedBlock();
  EXPECT_EQ(a.text, form.Memo1.Text());
  station.Heard.Remove(a);
  for (size_t i = half; i * CaptureBlockLen < Air.size() + 4 * CaptureBlockLen; ++i) FeedBlock();
  station.Heard.Remove(b);
  EXPECT_EQ(b.text, form.Memo1.Text());
  EXPECT_NE(b.text.find("CQ DE G4ABC"), std::string::npos) << b.text;
  EXPECT_EQ(b.text.substr(0, a.text.size()), a.text);
  EXPECT_LT(a.text.size(), b.text.size());
}
