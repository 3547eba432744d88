// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of a receiver run: readiness, sources, waterfall line, clipping,
// band-pass and the normalised History.
#include "rx/receiver.h"

#include "modem/tables.h"
#include "receiver_fixture.h"
#include "rx/tones.h"
#include "station/station.h"

namespace {
constexpr uint32_t clAqua = Rgb(0, 255, 255);

// Row 19 of the waterfall, the line the last run drew.
std::vector<uint32_t> NewestLine(const Canvas& c) {
  std::vector<uint32_t> row(320);
  for (int x = 0; x < 320; ++x) row[x] = c.Pixel(x, 19);
  return row;
}

bool AllRed(const std::vector<uint32_t>& row) {
  return std::all_of(row.begin(), row.end(), [](uint32_t p) { return p == clRed; });
}
}  // namespace

class ReceiverRun : public ReceiverTest {};

// At speed 1 three waiting blocks are not a symbol: nothing runs or is drawn,
// and the timer stays enabled. The fourth runs on ring blocks 0..3, the
// next symbol on blocks 4..7.
TEST_F(ReceiverRun, RunsOnceASymbolsWorthOfBlocksWaits) {
  StartReceiving(0);
  std::vector<int16_t> blocks(8 * CaptureBlockLen);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<int16_t>(i / CaptureBlockLen + 1);
  Play(blocks);
  const std::vector<uint32_t> before(form.Image1.Pixels(), form.Image1.Pixels() + 320 * 20);
  for (int b = 0; b < 3; ++b) EXPECT_FALSE(FeedBlock());
  EXPECT_EQ(std::vector<uint32_t>(form.Image1.Pixels(), form.Image1.Pixels() + 320 * 20), before);
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_TRUE(FeedBlock());
  EXPECT_EQ(station.Main.Runs, 1u);
  EXPECT_TRUE(form.Timer1.Enabled());
  for (int b = 0; b < 4; ++b) EXPECT_EQ(b + 5 == 8, FeedBlock());
  // Every second sample of blocks 4..7 fills the newer half of station.Main.RxSamples,
  // blocks 0..3 moved down to the older half.
  const unsigned h = station.Speed().HalfLen;
  for (unsigned j = 0; j < h; ++j) {
    ASSERT_EQ(station.Main.RxSamples[j], static_cast<int16_t>(1 + 4 * j / h)) << j;
    ASSERT_EQ(station.Main.RxSamples[h + j], static_cast<int16_t>(5 + 4 * j / h)) << j;
  }
}

TEST_F(ReceiverRun, NothingRunsBeforeTheFirstBufferArrives) {
  StartReceiving(2);
  station.Record().BlocksIn = 3;  // counted, but no buffer has come back
  form.Timer1.Fire();
  EXPECT_EQ(station.Main.Runs, 0u);
}

// A backlog of eight blocks at speed 4 drains at one symbol per Timer1 event.
TEST_F(ReceiverRun, BacklogDrainsOneSymbolPerEvent) {
  StartReceiving(2);
  for (int b = 0; b < 8; ++b) {
    audio.Advance(CaptureBlockLen);
    form.Timer3.Fire();
  }
  for (unsigned runs = 1; runs <= 8; ++runs) {
    form.Timer1.Fire();
    EXPECT_EQ(station.Main.Runs, runs);
  }
  form.Timer1.Fire();
  EXPECT_EQ(station.Main.Runs, 8u);
}

// In test mode the symbol comes from TestWaves whatever was captured, and
// the cursor wraps from 114 to 0.
TEST_F(ReceiverRun, TestModeSourceAndWrap) {
  StartReceiving(1, 900);
  Play(std::vector<int16_t>(1 << 16, 20000));
  station.Record().TestOn = true;
  station.Record().TestPos = 114;
  FeedRuns(1);
  EXPECT_EQ(station.Record().TestPos, 0u);
  const int16_t* row = TestWaves[TestSequence[114] - 1];
  for (unsigned j = 0; j < station.Speed().HalfLen; ++j) ASSERT_EQ(station.Main.RxSamples[station.Speed().HalfLen + j], row[2 * j]) << j;
  FeedRuns(1);
  EXPECT_EQ(station.Record().TestPos, 1u);
}

// One sample beyond +-32500 at an even position turns the line of this run
// and of the next red; at an odd position it is never analysed.
TEST_F(ReceiverRun, ClippingThreshold) {
  struct Case {
    int16_t value;
    size_t position;
    bool clips;
  };
  const Case cases[] = {
      {32500, 100, false}, {-32500, 100, false}, {32501, 100, true},
      {-32501, 100, true}, {32767, 101, false},
  };
  for (const Case& k : cases) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    StartReceiving(2);
    std::vector<int16_t> s(8 * CaptureBlockLen, 0);
    s[k.position] = k.value;
    Play(s);
    FeedRuns(1);
    EXPECT_EQ(AllRed(NewestLine(form.Image1)), k.clips) << k.value;
    FeedRuns(1);
    EXPECT_EQ(AllRed(NewestLine(form.Image1)), k.clips) << k.value;
    EXPECT_EQ(AllRed(std::vector<uint32_t>(form.Image1.Pixels() + 18 * 320, form.Image1.Pixels() + 19 * 320)),
              k.clips);  // the first red line has scrolled up one row
    FeedRuns(1);
    EXPECT_FALSE(AllRed(NewestLine(form.Image1))) << k.value;
    StopCapture();
  }
}

// Silence draws a white line with the markers one column left of LowEdgeX,
// CentreX and HighEdgeX; the History stays zero.
TEST_F(ReceiverRun, SilentLineAndMarkers) {
  struct Case {
    int item;
    int low, centre, high;
  };
  for (const Case& k : {Case{0, 167, 204, 241}, Case{1, 167, 204, 241}, Case{2, 130, 204, 278}}) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    StartReceiving(k.item);
    FeedRuns(2);
    const auto row = NewestLine(form.Image1);
    for (int x = 0; x < 320; ++x) {
      const uint32_t want = x == k.low || x == k.high ? clRed : x == k.centre ? clAqua : clWhite;
      ASSERT_EQ(row[x], want) << "speed item " << k.item << " column " << x;
    }
    for (unsigned i = 0; i < SymbolLen(); ++i) ASSERT_EQ(station.Main.History[i], 0.0f);
    StopCapture();
  }
}

// Column x shows about 800.8 + 0.977 x Hz at every speed: a moderate tone
// darkens its own column most; at gain 40 that column is black.
TEST_F(ReceiverRun, ToneDarkensItsColumn) {
  for (int item : {0, 1, 2}) {
    for (double hz : {830.0, 1010.0, 1090.0}) {  // clear of the marker columns
      const int expected = static_cast<int>(std::lround((hz - 800.8) / 0.977));
      for (int position : {2, 5}) {  // gain 1, gain 40
        station.ResetRecord();
        ResetReceiver(station.Main);
        form.TrackBar1.SetPosition(position);
        StartReceiving(item);
        Play(Sine(hz, 1500, 4 * 8192));
        FeedRuns(3);
        const auto row = NewestLine(form.Image1);
        if (position == 5) {
          EXPECT_EQ(row[expected], clBlack) << item << " " << hz;
        } else {
          int darkest = 0;  // grey pixels: compare one channel; the markers are not grey
          for (int x = 0; x < 320; ++x)
            if (row[x] != clRed && row[x] != clAqua && (row[x] & 0xFF) < (row[darkest] & 0xFF)) darkest = x;
          EXPECT_NEAR(darkest, expected, 1) << item << " " << hz;
          EXPECT_GT(row[darkest] & 0xFF, 0u) << item << " " << hz;  // not saturated at gain 1
        }
        StopCapture();
      }
    }
  }
}

// The newest half of History peaks at 40 after the band-pass.
TEST_F(ReceiverRun, HistoryIsNormalisedTo40) {
  for (int item : {0, 1, 2}) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    StartReceiving(item);
    Play(Sine(1003, 3000, 4 * 8192));
    FeedRuns(3);
    const float peak = *std::max_element(station.Main.History + station.Speed().HalfLen, station.Main.History + SymbolLen());
    EXPECT_NEAR(peak, 40.0f, 1e-5f) << item;
    StopCapture();
  }
}

// The band-pass keeps BandLoIndex..BandHiIndex: a strong tone outside the
// band leaves History as the in-band tone alone would; inside the wider band
// of speed 4 it changes it.
TEST_F(ReceiverRun, BandPassKeepsOnlyTheToneBand) {
  struct Case {
    int item;
    double other;  // Hz, beside a tone at 1010 Hz
    bool kept;
  };
  const Case cases[] = {{0, 1150, false}, {1, 1150, false}, {2, 1150, false},
                        {1, 1062, false}, {2, 1062, true},  {1, 880, false}};
  for (const Case& k : cases) {
    std::vector<float> alone, both;
    for (bool withOther : {false, true}) {
      station.ResetRecord();
      ResetReceiver(station.Main);
      StartReceiving(k.item);
      auto s = Sine(1010, 2000, 4 * 8192);
      if (withOther) {
        const auto o = Sine(k.other, 20000, s.size());
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(s[i] / 2 + o[i] / 2);
      } else {
        for (int16_t& v : s) v = static_cast<int16_t>(v / 2);
      }
      Play(s);
      FeedRuns(3);
      (withOther ? both : alone).assign(station.Main.History + station.Speed().HalfLen, station.Main.History + SymbolLen());
      StopCapture();
    }
    float worst = 0;
    for (size_t i = 0; i < alone.size(); ++i) worst = std::max(worst, std::fabs(alone[i] - both[i]));
    if (k.kept) EXPECT_GT(worst, 10.0f) << k.item << " " << k.other;
    else EXPECT_LT(worst, 1.0f) << k.item << " " << k.other;  // of 40
  }
}

// The test sequence read back through the whole receiver: the decoder lags
// two runs, so one pass plus two runs ends with the whole text.
TEST_F(ReceiverRun, TestSequenceReadsBackAtEverySpeed) {
  for (int item : {0, 1, 2}) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    form.Memo1.Clear();
    form.Memo2.Clear();
    StartReceiving(item, 900);
    station.Record().TestOn = true;
    station.Record().TestPos = 0;
    FeedRuns(TestSequenceLength + 2);
    const std::string text = form.Memo1.Text();
    const std::string want = TestMessage;
    ASSERT_GE(text.size(), want.size()) << item;
    EXPECT_EQ(text.substr(text.size() - want.size()), want) << item;
    EXPECT_LE(text.size(), want.size() + 1) << item;  // at most the start-up transient before it
    StopCapture();
  }
}
