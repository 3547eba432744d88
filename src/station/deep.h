// The station's deep receiver: beside the described receiver on the same
// captured blocks (in test mode, the same test sequence), at the station's
// speed and centre, with panes of its own.
#pragma once
#include "rx/deep_receiver.h"
#include "rx/receive_sink.h"
#include "ui/text_box.h"

struct DeepOutputs {
  TextBox* Main = nullptr;           // main alphabet; may be null
  TextBox* Alt = nullptr;            // alternative alphabet; may be null
  DeepReceiver::SymbolSink Symbols;  // every decided symbol, for a trace; may be empty
  ReceiveSink* Log = nullptr;        // hears each main-alphabet character (the receive log); may be null
};

// On: the blocks the capture ring receives from now on are fed to a deep
// receiver (built here, at the speed and centre in force); off: it goes.
void SetDeepReceiver(bool on, DeepOutputs out = {});
// The running deep receiver, or nullptr when it is off.
const DeepReceiver* StationDeepReceiver();

// After each Timer3 tick: feeds the blocks the ring gained since the last
// call (in test mode, as many blocks of the test sequence). A speed change, or a centre moved further than the receiver's own
// tracking should follow (the operator retuned; AFC steps stay within it),
// rebuilds it at the new speed and centre. Nothing when it is off.
void FeedDeepReceiver();

// The window's switch for the deep receiver's pane, "deep-receiver = on|off"
// in the extended settings; off when absent.
bool DeepPaneRemembered();
// Sets it and writes the extended settings back.
void RememberDeepPane(bool on);
