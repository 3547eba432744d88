// SPDX-License-Identifier: GPL-3.0-or-later
// The receive road: several receivers at different speeds on one capture.
#include "station/receive_road.h"

#include "modem/speed_setup.h"
#include "modem/tables.h"
#include "rx/receiver_fixture.h"
#include "station/station.h"
#include "support/deep_channel.h"

namespace {
// A receiver of its own beside the station's, with panes and (or without)
// displays.
struct Listener {
  Canvas waterfall{320, 20}, sync{128, 64}, tones{80, 64};
  MemoryTextBox main, alt;
  Receiver rx{};
  Listener(const SpeedSetup& s, unsigned centre, bool displays) {
    if (displays) SetReceiverOutputs(rx, {&waterfall, &TheStation().Record(), &sync, &tones, &main, &alt});
    else SetReceiverOutputs(rx, {nullptr, nullptr, nullptr, nullptr, &main, nullptr});
    rx.SyncOffset = s.Profile.SyncOffset;
    rx.AfcOn = rx.AutoSyncOn = rx.PrintOn = true;
    SetReceiverCentre(rx, s, centre);
  }
};

// What a receiver printed and where its timing and centre went.
std::string Heard(const Receiver& r, const TextBox& main) {
  return main.Text() + "|" + std::to_string(r.Runs) + " " + std::to_string(r.SyncOffset) + " " +
         std::to_string(r.CentreFreq);
}
// And what it drew.
std::string Drawn(const Canvas& waterfall) {
  return std::string(reinterpret_cast<const char*>(waterfall.Pixels()), 320 * 20 * sizeof *waterfall.Pixels());
}
}  // namespace

class Road : public ReceiverTest {
 protected:
  // A speed-1 station at 900 Hz and a speed-4 station at 1030 Hz on the air
  // together, each at half level: their bands (864..936 and 958..1102 Hz)
  // do not overlap, so each receiver should hear only its own. Rendered
  // before a test's controls exist (the transmitter has controls of its own).
  static void SetUpTestSuite() {
    const std::vector<int16_t> slow = RenderText("CQ DE G4ABC", 0, 900);
    const std::vector<int16_t> fast = RenderText("THE QUICK BROWN FOX 0123456789 DE G4ABC", 2, 1030);
    Air.assign(std::max(slow.size(), fast.size()) + 4 * MaxSymbolLen, 0);
    for (size_t i = 0; i < slow.size(); ++i) Air[i] = static_cast<int16_t>(Air[i] + slow[i] / 2);
    for (size_t i = 0; i < fast.size(); ++i) Air[i] = static_cast<int16_t>(Air[i] + fast[i] / 2);
  }
  static std::vector<int16_t> Air;

  // The station's receiver at speed 1 and (with `fast`) a speed-4 receiver
  // of its own on the road; `slow` false takes the station's off it. What
  // each heard and drew.
  std::pair<std::string, std::string> Listen(bool slow, bool fast, bool displays = true) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    form.Memo1.Clear();
    StartReceiving(0, 900u);
    Listener other(SetupOfSpeed(2), 1030, displays);
    if (fast) station.Road.Place(other.rx, SetupOfSpeed(2));
    if (!slow) station.Road.Remove(station.Main);
    Play(Air);
    for (size_t b = 0; b * CaptureBlockLen < Air.size(); ++b) FeedBlock();
    station.Road.Remove(other.rx);
    StopCapture();
    return {Heard(station.Main, form.Memo1) + Drawn(form.Image1),
            Heard(other.rx, other.main) + (displays ? Drawn(other.waterfall) : "")};
  }
};
std::vector<int16_t> Road::Air;

TEST_F(Road, ReceiversAtTwoSpeedsEachHearTheirOwnAsIfAlone) {
  const auto both = Listen(true, true);
  EXPECT_EQ(both.first, Listen(true, false).first);
  EXPECT_EQ(both.second, Listen(false, true).second);
  EXPECT_NE(both.first.find("CQ DE G4ABC"), std::string::npos) << both.first.substr(0, 60);
  EXPECT_NE(both.second.find("THE QUICK BROWN FOX 0123456789 DE G4ABC"), std::string::npos)
      << both.second.substr(0, 80);
}

// Without displays a receiver decodes exactly as with them.
TEST_F(Road, AReceiverWithoutDisplaysHearsTheSame) {
  const std::string shown = Listen(false, true).second;
  const std::string heard = Listen(false, true, false).second;
  EXPECT_EQ(shown.substr(0, heard.size()), heard);
  EXPECT_NE(heard.find("DE G4ABC"), std::string::npos);
}

// A speed faster than 4 symbols/s, as a fourth profile would set it up: 8
// symbols/s, half a capture block a symbol, tones 32 Hz apart, the band
// +-144 Hz, one bin of the 1024-point tone transform 1/8.192 of a tone
// step as at every speed. The transmitter renders a text with it and a
// receiver on the road copies it, two runs per captured block.
TEST_F(Road, ASpeedFasterThanABlockASymbolRunsOnSamples) {
  static const float Offsets[9] = {-128, -96, -64, -32, 0, 32, 64, 96, 128};  // Hz
  const SpeedProfile eight{8, 1024, 256, 2.0f, 0.02f, 0.004f, Offsets, 144, 1024, false,
                           ShapeKind::RaisedCosine, WaterfallColumn::HalfBin};
  static SpeedSetup setup;
  BuildSpeedSetup(eight, setup);
  StartReceiving(2, 1000u);
  const std::string text = "CQ CQ DE G4ABC 73";
  std::vector<int16_t> air(8 * setup.SymbolLen, 0);
  auto send = [&](int pair) {
    TheStation().Tx.BuildWave(setup, pair);  // the transmitter renders at it
    air.insert(air.end(), TheStation().Tx.Waves[pair], TheStation().Tx.Waves[pair] + setup.SymbolLen);
  };
  for (int i = 0; i < 8; ++i) send(IdleSymbol);
  for (char ch : text) send(static_cast<int>(std::find(MainAlphabet, MainAlphabet + PairCount, ch) - MainAlphabet));
  for (int i = 0; i < 8; ++i) send(IdleSymbol);

  Listener fast(setup, 1000, true);
  station.Road.Remove(station.Main);
  station.Road.Place(fast.rx, setup);
  Play(air);
  unsigned blocks = 0;
  for (; blocks * CaptureBlockLen < air.size(); ++blocks) FeedBlock();
  station.Road.Remove(fast.rx);
  EXPECT_EQ(fast.rx.Runs, 2 * blocks);
  EXPECT_NE(fast.main.Text().find(text), std::string::npos) << fast.main.Text();
}

namespace {
// A block-fed kind that keeps what it is handed.
struct Tap : BlockReceiver {
  CaptureCursor blocks{TheStation().Record()};
  std::vector<int16_t> heard;
  void Feed() override {
    while (const int16_t* b = blocks.Next()) heard.insert(heard.end(), b, b + CaptureBlockLen);
  }
};
}  // namespace

// A new kind on the road is one Place: it hears every captured block once,
// in order, beside the receivers, and nothing after its Remove.
TEST_F(Road, ABlockFedKindHearsEveryBlockOnceUntilRemoved) {
  StartReceiving(1, 1000u);
  std::vector<int16_t> air(5 * CaptureBlockLen);
  for (size_t i = 0; i < air.size(); ++i) air[i] = static_cast<int16_t>(i % 30011);
  Play(air);
  Tap tap;
  tap.blocks.Skip();
  station.Road.Place(tap);
  for (int b = 0; b < 4; ++b) FeedBlock();
  station.Road.Remove(tap);
  FeedBlock();
  EXPECT_EQ(tap.heard, std::vector<int16_t>(air.begin(), air.begin() + 4 * CaptureBlockLen));
  EXPECT_EQ(station.Main.Runs, 2u);  // the station's receiver ran as ever: 5 blocks, 4096 samples a symbol
}

// Where a cursor reads from when blocks came while it was not asked, or the
// capture count started again under it.
TEST(CaptureCursor, ReadsTheBlocksTheRingStillHolds) {
  struct Case {
    const char* what;
    unsigned before, after;       // BlocksIn when it last read, and now
    std::vector<unsigned> reads;  // the blocks it then reads, by BlocksIn
  };
  const Case cases[] = {
      {"three new", 10, 13, {10, 11, 12}},
      {"none new", 10, 10, {}},
      {"more than the ring holds", 10, 10 + CaptureBufferCount + 3,
       {13, 14, 15, 16, 17, 18, 19, 20}},
      {"count started again", 10, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModemStateRecord record{};
    // Each block's first sample is its number in the count.
    auto arrive = [](unsigned in) { CaptureRing[in % CaptureBufferCount * CaptureBlockLen] = static_cast<int16_t>(in); };
    for (unsigned in = c.after > CaptureBufferCount ? c.after - CaptureBufferCount : 0; in < c.after; ++in) arrive(in);
    CaptureCursor cursor(record);
    record.BlocksIn = c.before;
    cursor.Skip();
    record.BlocksIn = c.after;
    EXPECT_EQ(cursor.Restarted(), c.after < c.before);
    std::vector<unsigned> read;
    while (const int16_t* b = cursor.Next()) read.push_back(static_cast<unsigned>(*b));
    EXPECT_EQ(read, c.reads);
    arrive(record.BlocksIn++);  // and from then on each block as it comes
    const int16_t* next = cursor.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(*next, static_cast<int16_t>(c.after));
  }
}
