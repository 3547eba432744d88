// What the described receiver tells beyond its panes: each character it
// writes into the main pane, and the squelch closing (the receive log).
#pragma once

class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // After ch has gone into Memo1.
  virtual void MainPaneCharacter(char ch) = 0;
  // The squelch was open and has closed: an over has ended.
  virtual void SquelchClosed() = 0;
};

// nullptr: the receiver tells nobody.
extern ReceiveSink* RxSink;
