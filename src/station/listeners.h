// SPDX-License-Identifier: GPL-3.0-or-later
// Sinks that several listeners share: what a receiver prints and its
// squelch's closes, and what the transmitter sends, told to each listener
// added (the receive log, a band view, an interface for a logger).
#pragma once
#include <vector>

#include "rx/receive_sink.h"
#include "tx/transmit_sink.h"

class ReceiveListeners : public ReceiveSink {
 public:
  // Adding one already there, or removing one that is not, changes nothing.
  void Add(ReceiveSink& s);
  void Remove(const ReceiveSink& s);
  bool Empty() const { return to_.empty(); }
  void MainPaneCharacter(char ch) override;
  void SquelchClosed() override;

 private:
  std::vector<ReceiveSink*> to_;
};

class TransmitListeners : public TransmitSink {
 public:
  void Add(TransmitSink& s);
  void Remove(const TransmitSink& s);
  bool Empty() const { return to_.empty(); }
  void CharacterSent(char ch) override;

 private:
  std::vector<TransmitSink*> to_;
};
