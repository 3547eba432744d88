// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding, the refill's source priority, type-ahead and echo, through the
// virtual playback device.
#include "tx/transmitter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "modem/speed.h"
#include "station/station.h"
#include "station/switching.h"
#include "tx/cw_id.h"
#include "tx/ptt.h"

class Schedule : public EngineTest {
 protected:
  void SetUp() override {
    audio.PlaybackSink = [this](const int16_t* s, unsigned n) { played.insert(played.end(), s, s + n); };
  }
  void TxOn(int speedItem = 1) {
    Start(speedItem);
    Button1Click();
  }
  // One buffer plays, then the 10 ms tick refills it.
  void PlayAndRefill() {
    audio.Advance(station.Speed().SymbolLen);
    form.Timer2.Fire();
  }
  // Buffer k of what has been played so far.
  std::vector<int16_t> PlayedBuffer(size_t k) const {
    const size_t n = station.Speed().SymbolLen;
    if ((k + 1) * n > played.size()) return {};
    return {played.begin() + k * n, played.begin() + (k + 1) * n};
  }
  std::vector<int16_t> Row(int row) {
    station.Tx.BuildWave(station.Speed(), row);
    return {station.Tx.Waves[row], station.Tx.Waves[row] + station.Speed().SymbolLen};
  }
  std::vector<unsigned> Queue() const {
    return {station.Tx.Queue, station.Tx.Queue + station.Tx.QueueCount};
  }
  std::vector<int16_t> played;
};

// A transmitter and a PTT read the record they were handed, not the
// program's station's: what a second station in one process needs.
TEST(TransmitterRecord, PartsReadTheRecordTheyWereHanded) {
  TheStation().ResetRecord();
  ModemStateRecord own{};
  const auto tx = std::make_unique<Transmitter>(own);  // its rendered symbols are 737 KB
  EXPECT_EQ(tx->NextSource(), TxSource::Idle);
  own.CwIdOn = true;
  EXPECT_EQ(tx->NextSource(), TxSource::CwId);
  own.TuneOn = true;
  EXPECT_EQ(tx->NextSource(), TxSource::Tune);
  EXPECT_EQ(TheStation().Tx.NextSource(), TxSource::Idle);

  Ptt ptt(own);
  std::strcpy(own.PttPort, "COM3");
  std::strcpy(TheStation().Record().PttPort, "COM1");
  EXPECT_EQ(ptt.StatusText(), "COM3");
}

TEST(TransmitterEncode, Table) {
  struct Case {
    char ch;
    std::vector<unsigned> rows;
  };
  const Case cases[] = {
      {'A', {2}},      {'E', {44}},     {' ', {45}},     {'Z', {27}},  {'0', {37}}, {'(', {43}},
      {'?', {6, 21}},  {'@', {6, 14}},  {'=', {6, 10}},  {'a', {}},    {'\t', {}},  {'\n', {}},
      {'#', {}},       {'\xC4', {}},
  };
  for (const Case& c : cases) {
    TheStation().ResetRecord();
    Transmitter& tx = TheStation().Tx;
    tx.Reset();
    tx.Encode(c.ch);
    EXPECT_EQ(std::vector<unsigned>(tx.Queue, tx.Queue + tx.QueueCount), c.rows)
        << int(c.ch);
    for (unsigned i = tx.QueueCount; i < Transmitter::QueueLen; ++i) EXPECT_EQ(tx.Queue[i], 0u);
  }
}

TEST_F(Schedule, TypeAheadQueuesAndEchoesOneCharacterPerRefill) {
  form.Memo4.Insert("A?B");
  TxOn();
  PlayAndRefill();
  EXPECT_EQ(Queue(), (std::vector<unsigned>{2}));
  PlayAndRefill();
  EXPECT_EQ(Queue(), (std::vector<unsigned>{6, 21}));
  PlayAndRefill();
  EXPECT_EQ(Queue(), (std::vector<unsigned>{21, 3}));
  EXPECT_EQ(form.Memo5.Text(), "A?B");
  EXPECT_EQ(form.Memo4.Text(), "");
  PlayAndRefill();
  PlayAndRefill();
  PlayAndRefill();
  PlayAndRefill();
  // On the air: two primed idles, the idle of the first refill, then rows
  // 1, 5, 20, 2 (A, shift, T, B), then idle.
  const int rows[] = {0, 0, 0, 1, 5, 20, 2};
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(PlayedBuffer(k), Row(rows[k])) << k;
}

TEST_F(Schedule, SendingLeavesTheClipboardAlone) {
  form.SystemClipboard.SetText("operator's own");
  form.Memo4.Insert("AB");
  form.Memo5.Insert("OLD");
  form.Memo5.Select(1, 1);  // the echo goes in at Memo5's caret, over its selection
  TxOn();
  PlayAndRefill();
  PlayAndRefill();
  EXPECT_EQ(form.Memo5.Text(), "OABD");
  EXPECT_EQ(form.Memo4.Text(), "");
  EXPECT_EQ(form.SystemClipboard.Text(), "operator's own");
}

// A macro's {RX}: the type-ahead is taken up to its mark and no further.
TEST_F(Schedule, TakingStopsAtTheReceiveMark) {
  form.Memo4.Insert(std::string("AB") + ReceiveMark + "CD");
  TxOn();
  for (int k = 0; k < 6; ++k) PlayAndRefill();
  EXPECT_EQ(form.Memo5.Text(), "AB");
  EXPECT_EQ(form.Memo4.Text(), std::string(1, ReceiveMark) + "CD");
  EXPECT_EQ(station.Tx.QueueCount, 0u);
}

TEST_F(Schedule, UnsendableCharactersAreEchoedButNotSent) {
  form.Memo4.Insert("a\n");
  TxOn();
  PlayAndRefill();
  PlayAndRefill();
  EXPECT_EQ(station.Tx.QueueCount, 0u);
  EXPECT_EQ(form.Memo5.Text(), "a\n");
}

// The transmitter tells the station's listeners (the receive log) each
// character as it goes into the queue, and only those that go on the air.
TEST_F(Schedule, ListenersHearWhatIsSentAndNothingElse) {
  struct Sent : TransmitSink {
    void CharacterSent(char ch) override { text += ch; }
    std::string text;
  } sent;
  station.Sent.Add(sent);
  form.Memo4.Insert("A?a\nB");
  TxOn();
  PlayAndRefill();
  PlayAndRefill();
  EXPECT_EQ(sent.text, "A?");
  for (int k = 0; k < 4; ++k) PlayAndRefill();
  station.Sent.Remove(sent);
  EXPECT_EQ(sent.text, "A?B");
  EXPECT_EQ(form.Memo5.Text(), "A?a\nB");
}

TEST_F(Schedule, EmptyTypeAheadLeavesClipboardAndEchoAlone) {
  form.SystemClipboard.SetText("kept");
  form.Memo5.Insert("old");
  TxOn();
  PlayAndRefill();
  PlayAndRefill();
  EXPECT_EQ(form.SystemClipboard.Text(), "kept");
  EXPECT_EQ(form.Memo5.Text(), "old");
  PlayAndRefill();
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(PlayedBuffer(k), Row(0)) << k;
}

TEST_F(Schedule, CaretGoesToTheEndAfterATake) {
  form.Memo4.Insert("ABCD");
  form.Memo4.Select(2, 0);
  TxOn();
  PlayAndRefill();
  EXPECT_EQ(form.Memo4.Text(), "BCD");
  EXPECT_EQ(form.Memo4.SelStart(), 3);
}

TEST_F(Schedule, SourcePriority) {
  struct Case {
    bool tune, cwid;
    unsigned queued;
    TxSource expected;
  };
  const Case cases[] = {
      {true, true, 2, TxSource::Tune},   {false, true, 2, TxSource::CwId},
      {false, false, 2, TxSource::Queued}, {false, false, 0, TxSource::Idle},
  };
  for (const Case& c : cases) {
    station.Record().TuneOn = c.tune;
    station.Record().CwIdOn = c.cwid;
    station.Tx.Queue[0] = c.queued;
    EXPECT_EQ(station.Tx.NextSource(), c.expected);
  }
}

TEST_F(Schedule, TuneToneIsContinuousAndHoldsTheQueue) {
  form.Memo4.Insert(std::string(40, 'E'));
  TxOn(2);
  station.Record().TuneOn = true;
  station.Record().TuneSampleCount = 0;
  std::vector<int> lengths;
  for (int k = 0; k < 8; ++k) {
    PlayAndRefill();
    lengths.push_back(form.Memo4.Length());
  }
  // Characters enter the queue until it holds five or six symbols, then stop.
  EXPECT_EQ(lengths[4], 35);
  EXPECT_EQ(lengths[7], 35);
  EXPECT_EQ(station.Tx.QueueCount, 5u);
  // Buffers 2.. are the tone: 30000 sin(x step), x counting across buffers.
  const unsigned n = station.Speed().SymbolLen;
  for (unsigned i = 0; i < 3 * n; ++i) {
    const double x = i;
    ASSERT_EQ(played[2 * n + i], static_cast<int16_t>(std::sin(x * double{station.Record().TunePhaseStep}) * 30000)) << i;
  }
}

// CwIdRunBlocks 25 plays floor(25 x SpeedFactor / 4) + 1 buffers: 7, 13, 26.
TEST_F(Schedule, IdentificationBufferCountAtEachSpeed) {
  const unsigned expected[] = {7, 13, 26};
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    station.ResetRecord();
    station.Tx.Reset();
    TxOn(item);
    std::strcpy(station.Record().MyCall, "G4ABC");
    StartCwId(station.Record());
    station.Record().CwIdRunBlocks = 25;
    form.Button1.SetEnabled(false);
    unsigned buffers = 0;
    while (station.Record().CwIdOn) {
      EXPECT_FALSE(form.Button3.Enabled());
      PlayAndRefill();
      ++buffers;
    }
    EXPECT_EQ(buffers, expected[item]);
    EXPECT_TRUE(form.Button1.Enabled() && form.Button3.Enabled() && form.Button9.Enabled());
    EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
    Button1Click();
    played.clear();
  }
}

TEST_F(Schedule, IdentificationBlocksCopyTheRenderingAndPadPastTheEnd) {
  TxOn(0);
  station.Record().CwIdOn = true;
  station.Record().CwIdRunBlocks = 63;  // 16 buffers of 8192: past the 128000 samples
  station.Record().CwIdSent = 0;
  CwIdSamples[0] = 111;
  CwIdSamples[CwIdCapacity - 1] = 222;
  for (int k = 0; k < 18; ++k) PlayAndRefill();
  const unsigned n = 8192;
  EXPECT_EQ(played[2 * n], 111);
  EXPECT_EQ(played[2 * n + CwIdCapacity - 1], 222);
  for (unsigned i = 2 * n + CwIdCapacity; i < 18 * n; ++i) ASSERT_EQ(played[i], 0) << i;
  EXPECT_FALSE(station.Record().CwIdOn);
}
