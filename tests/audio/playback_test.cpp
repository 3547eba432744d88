// SPDX-License-Identifier: GPL-3.0-or-later
// Playback priming, the played-buffer flags and the device's lifetime.
#include "audio/playback.h"

#include <cstring>
#include <vector>

#include "engine_fixture.h"
#include "station/station.h"
#include "station/switching.h"

// Runs transmissions on the fixture's virtual output and checks which samples play, when the
// OutDone flags are set and when the device opens. The sink collects the played samples in
// `played`, audio.Advance() moves the device on by a number of samples, and the tests fire Timer2
// by hand to refill buffers. Button1Click() toggles, so one call starts a transmission and the
// next ends it.
class Playback : public EngineTest {
 protected:
  void SetUp() override {
    audio.PlaybackSink = [this](const int16_t* s, unsigned n) { played.insert(played.end(), s, s + n); };
  }
  std::vector<int16_t> played;
};

TEST_F(Playback, PrimingWithAndWithoutPttDelay) {
  struct Case {
    const char* delay;
    bool silentFirst;
  };
  // Only the exact text "ON" puts a silent buffer first; lower case, a longer word and an empty
  // setting do not.
  const Case cases[] = {{"ON", true}, {"NONE", false}, {"", false}, {"on", false}, {"ONX", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    station.ResetRecord();
    played.clear();
    std::strcpy(station.Record().PttDelay, c.delay);
    Start(2);
    Button1Click();
    // Plays just the two primed buffers of 2048 samples, as Timer2 has not been fired.
    audio.Advance(2 * 2048);
    ASSERT_EQ(played.size(), 4096u);
    const std::vector<int16_t> idle(TheStation().Tx.Waves[0], TheStation().Tx.Waves[0] + 2048);
    const std::vector<int16_t> first(played.begin(), played.begin() + 2048);
    EXPECT_EQ(first, c.silentFirst ? std::vector<int16_t>(2048, 0) : idle);
    EXPECT_EQ(std::vector<int16_t>(played.begin() + 2048, played.end()), idle);
    Button1Click();
  }
}

TEST_F(Playback, BuffersAreOneSymbolAtEachSpeed) {
  for (int item = 0; item < 3; ++item) {
    station.ResetRecord();
    Start(item);
    Button1Click();
    const unsigned n = station.Speed().SymbolLen;
    // One sample short of a symbol must leave buffer 0 unfinished; the next sample completes it,
    // and buffer 1 needs a full symbol more.
    audio.Advance(n - 1);
    EXPECT_FALSE(station.Record().OutDone[0]);
    audio.Advance(1);
    EXPECT_TRUE(station.Record().OutDone[0]);
    EXPECT_FALSE(station.Record().OutDone[1]);
    audio.Advance(n);
    EXPECT_TRUE(station.Record().OutDone[1]);
    Button1Click();
  }
}

TEST_F(Playback, NotificationIsIgnoredUnlessTransmitting) {
  Start(1);
  Button1Click();  // the output opened for the station's record, nothing played yet
  // Changed by hand while the output stays open, so the record's flag is the only difference
  // between the ignored and the accepted notifications.
  station.Record().Transmitting = false;
  PlaybackCallback(0);
  PlaybackCallback(1);
  EXPECT_FALSE(station.Record().OutDone[0] || station.Record().OutDone[1]);
  station.Record().Transmitting = true;
  PlaybackCallback(1);
  EXPECT_TRUE(station.Record().OutDone[1]);
  EXPECT_FALSE(station.Record().OutDone[0]);
  // Tx OFF's reset reports both queued buffers: no flag changes.
  station.Record().OutDone[0] = false;
  station.Record().OutDone[1] = false;
  Button1Click();
  EXPECT_FALSE(station.Record().OutDone[0] || station.Record().OutDone[1]);
}

// After an odd number of refills a new transmission still starts with
// buffer 0, and the first refill follows the two primed buffers without a gap.
TEST_F(Playback, RestartAfterAnOddNumberOfRefills) {
  Start(2);
  Button1Click();
  // Each refill moves OutIndex to the other buffer: 0, 1, 0, 1.
  for (int k = 0; k < 3; ++k) {
    audio.Advance(2048);
    form.Timer2.Fire();
  }
  EXPECT_EQ(TheStation().Tx.OutIndex, 1u);
  Button1Click();
  Button1Click();
  EXPECT_EQ(TheStation().Tx.OutIndex, 0u);
  played.clear();
  form.Memo4.Insert("E");
  audio.Advance(2048);
  form.Timer2.Fire();
  audio.Advance(2048);
  form.Timer2.Fire();
  audio.Advance(2048);
  form.Timer2.Fire();
  audio.Advance(2048);
  ASSERT_EQ(played.size(), 4u * 2048);
  // Samples 6144 to 8191 are the fourth buffer: two primed ones, the first refill, then the
  // second, which must carry Waves[43].
  EXPECT_EQ(std::vector<int16_t>(played.begin() + 3 * 2048, played.end()),
            std::vector<int16_t>(TheStation().Tx.Waves[43], TheStation().Tx.Waves[43] + 2048));
}

TEST_F(Playback, OutputThatCannotOpenIsReportedAndTransmitStaysOn) {
  Start(1);
  audio.FailOutput = true;
  Button1Click();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "QQ0QQ Kemro2000 Program");
  EXPECT_EQ(alerts[0].second, "Cannot Open Audio Output Device");
  // A failed open does not fall back to receive; transmit lasts until the next click.
  EXPECT_TRUE(station.Record().Transmitting);
  EXPECT_TRUE(form.Timer2.Enabled());
  audio.Advance(8192);
  // With no device nothing finishes playing, so no flag may be set however far time advances.
  EXPECT_FALSE(form.Timer2.Fire() && (station.Record().OutDone[0] || station.Record().OutDone[1]));
  EXPECT_EQ(PlaybackBuffer(0), nullptr);
  Button1Click();  // back to receive: nothing to stop
  EXPECT_FALSE(station.Record().Transmitting);
}

TEST_F(Playback, FormatIs8000HzMono16Bit) {
  Start(1);
  Button1Click();
  EXPECT_EQ(audio.LastFormat.SamplesPerSec, 8000u);
  EXPECT_EQ(audio.LastFormat.Channels, 1u);
  EXPECT_EQ(audio.LastFormat.BitsPerSample, 16u);
  // One transmission opens the output once, not once per buffer.
  EXPECT_EQ(audio.OutputsOpened, 1u);
}
