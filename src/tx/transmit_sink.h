// SPDX-License-Identifier: GPL-3.0-or-later
// Who hears of each character the transmitter takes from the type-ahead
// and puts on the air (the receive log).
#pragma once

class TransmitSink {
 public:
  virtual ~TransmitSink() = default;
  virtual void CharacterSent(char ch) = 0;
};

