// SPDX-License-Identifier: GPL-3.0-or-later
// What a receiver tells beyond its panes (Receiver::Sink): each character it
// writes into the main pane, and its squelch closing (the receive log).
#pragma once

class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // After ch has gone into the main pane.
  virtual void MainPaneCharacter(char ch) = 0;
  // The squelch was open and has closed: an over has ended.
  virtual void SquelchClosed() = 0;
};
