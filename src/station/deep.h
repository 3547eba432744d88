// SPDX-License-Identifier: GPL-3.0-or-later
// The station's deep receiver: beside the described receiver on the same
// captured blocks (in test mode, the same test sequence), at the station's
// speed and centre, with panes of its own.
#pragma once
#include <memory>

#include "rx/deep_receiver.h"
#include "rx/receive_sink.h"
#include "station/receive_road.h"
#include "ui/text_box.h"

struct DeepOutputs {
  TextBox* Main = nullptr;           // main alphabet; may be null
  TextBox* Alt = nullptr;            // alternative alphabet; may be null
  DeepReceiver::SymbolSink Symbols;  // every decided symbol, for a trace; may be empty
  ReceiveSink* Log = nullptr;        // hears each main-alphabet character (the receive log); may be null
};

class StationDeep : public BlockReceiver {
 public:
  // `record`: the station's (its centre, test mode and capture count);
  // `speed`: the station's speed in force, null before it first starts.
  StationDeep(const ModemStateRecord& record, const SpeedSetup* const& speed)
      : record_(record), station_(speed), blocks_(record) {}
  // On: the blocks the capture ring receives from now on are fed to a deep
  // receiver (built here, at the speed and centre in force); off: it goes.
  void Set(bool on, DeepOutputs out = {});
  // The running deep receiver, or nullptr when it is off.
  const DeepReceiver* Receiver() const { return rx_.get(); }
  // While on: from now the receiver hears `centre` Hz (100..3000) at the
  // speed of `profile` instead of the station's (a signal the band view
  // follows where the transmitter cannot go), until the station's speed or
  // centre changes or it is switched.
  void Follow(double centre, const SpeedProfile& profile);
  // Hz it follows; 0 while at the station's centre.
  double Following() const { return followHz_; }

  // After blocks came into the ring: feeds those gained since the last call
  // (in test mode, as many samples of the test sequence). A speed change,
  // or a centre moved further than the receiver's own tracking should
  // follow (the operator retuned; AFC steps stay within it), rebuilds it at
  // the new speed and centre. Nothing when it is off.
  void Feed() override;

 private:
  void Build();
  const int16_t* TestSamples(unsigned& count);

  const ModemStateRecord& record_;
  const SpeedSetup* const& station_;
  std::unique_ptr<DeepReceiver> rx_;
  const SpeedSetup* speed_ = nullptr;  // the station's when built
  unsigned centre_ = 0;
  double followHz_ = 0;  // Hz, 0: none
  const SpeedProfile* followed_ = nullptr;
  CaptureCursor blocks_;
  // Test mode: the described receiver reads the test sequence instead of
  // the captured blocks, and so does this one, a block's worth at a time.
  bool test_ = false;
  unsigned testPos_ = 0, testSample_ = 0;  // symbol of the sequence, sample within it
  DeepOutputs out_;
};

// The window's switch for the deep receiver's pane, "deep-receiver = on|off"
// in the extended settings; off when absent.
bool DeepPaneRemembered();
// Sets it and writes the extended settings back.
void RememberDeepPane(bool on);
