// SPDX-License-Identifier: GPL-3.0-or-later
// The shared sinks.
#include "station/listeners.h"

#include <algorithm>

namespace {
// The list holds plain pointers and owns nothing, so a sink has to be removed before it is
// destroyed. The search by address keeps a sink added twice from hearing everything twice.
template <typename T>
void AddOnce(std::vector<T*>& to, T& s) {
  if (std::find(to.begin(), to.end(), &s) == to.end()) to.push_back(&s);
}
template <typename T>
void RemoveAll(std::vector<T*>& to, const T& s) {
  to.erase(std::remove(to.begin(), to.end(), &s), to.end());
}
}  // namespace

void ReceiveListeners::Add(ReceiveSink& s) { AddOnce(to_, s); }
void ReceiveListeners::Remove(const ReceiveSink& s) { RemoveAll<ReceiveSink>(to_, s); }
void ReceiveListeners::MainPaneCharacter(char ch) {
  // Runs over the live vector in the order of adding, so a sink must not add or remove listeners
  // from inside the call.
  for (ReceiveSink* s : to_) s->MainPaneCharacter(ch);
}
void ReceiveListeners::SquelchClosed() {
  for (ReceiveSink* s : to_) s->SquelchClosed();
}

void TransmitListeners::Add(TransmitSink& s) { AddOnce(to_, s); }
void TransmitListeners::Remove(const TransmitSink& s) { RemoveAll<TransmitSink>(to_, s); }
void TransmitListeners::CharacterSent(char ch) {
  for (TransmitSink* s : to_) s->CharacterSent(ch);
}
