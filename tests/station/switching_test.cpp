// SPDX-License-Identifier: GPL-3.0-or-later
// Receive/transmit switching: controls, timers, queue and type-ahead.
#include "station/switching.h"

#include "engine_fixture.h"
#include "station/station.h"

// Drives the transmit button of the in-memory form and checks what each change of direction
// enables, clears and keeps. Button1Click toggles the mode, so the number of clicks so far decides
// whether the engine is sending or receiving. The tests plant leftovers in the queues before a
// click to see whether the switch removes them.
class Switching : public EngineTest {};

TEST_F(Switching, ControlsTimersAndQueuesInEachMode) {
  Start(1);
  // A leftover entry, so that an empty queue after the click proves the switch to transmit cleared
  // it.
  TheStation().Tx.Queue[0] = 5;
  TheStation().Tx.QueueCount = 1;
  form.Memo4.Insert("HELLO");
  Button1Click();
  EXPECT_EQ(form.Button1.Caption(), "Tx OFF");
  EXPECT_TRUE(station.Record().Transmitting);
  EXPECT_EQ(TheStation().Tx.QueueCount, 0u);
  EXPECT_EQ(TheStation().Tx.Queue[0], 0u);
  struct Row {
    bool Transmit, Receive;
    bool (*get)(MemoryForm&);
  };
  // Each row gives a control's enabled state while transmitting, then while receiving. The same
  // table is checked after each click. Only Button1 stays enabled in both modes, since it is the
  // way back.
  const Row rows[] = {
      {false, true, [](MemoryForm& f) { return f.Timer1.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.Timer3.Enabled(); }},
      {true, false, [](MemoryForm& f) { return f.Timer2.Enabled(); }},
      {true, false, [](MemoryForm& f) { return f.Button3.Enabled(); }},
      {true, false, [](MemoryForm& f) { return f.Button9.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.Button2.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.Button4.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.Button5.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.Button6.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.RadioGroup3.Enabled(); }},
      {false, true, [](MemoryForm& f) { return f.SetUp1.Enabled(); }},
      {true, true, [](MemoryForm& f) { return f.Button1.Enabled(); }},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].get(form), rows[i].Transmit) << "row " << i;
  EXPECT_EQ(form.Memo4.Text(), "HELLO");  // typed while receiving, sent now
  // Leftovers again, this time in the sync ring and the ready queue, which the return to receive
  // must empty.
  station.Main.SyncRing[2] = 1;
  station.Main.SyncRingIndex = 3;
  station.Record().ReadyQueue[0] = 4;
  station.Record().ReadyCount = 1;
  Button1Click();
  EXPECT_EQ(form.Button1.Caption(), "Tx ON");
  EXPECT_FALSE(station.Record().Transmitting);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].get(form), rows[i].Receive) << "row " << i;
  EXPECT_EQ(form.Memo4.Text(), "");  // not taken for sending: discarded
  EXPECT_EQ(station.Main.SyncRing[2], 0.0f);
  EXPECT_EQ(station.Main.SyncRingIndex, 0u);
  EXPECT_EQ(station.Record().ReadyQueue[0], 0u);
  EXPECT_EQ(station.Record().ReadyCount, 0u);
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
}

// "Tx OFF" during the identification, then "Tx ON": it carries on from its
// next block, with CW I/D and Tune Up enabled although it runs.
TEST_F(Switching, IdentificationSurvivesAReturnToReceive) {
  Start(1);
  Button1Click();
  // Set by hand to stand in the middle of a run: 4 of 26 blocks sent, so there is more to send
  // after the return.
  station.Record().CwIdOn = true;
  station.Record().CwIdRunBlocks = 26;
  station.Record().CwIdSent = 4;
  Button1Click();
  Button1Click();
  EXPECT_TRUE(station.Record().CwIdOn);
  EXPECT_EQ(station.Record().CwIdSent, 4u);
  EXPECT_TRUE(form.Button3.Enabled() && form.Button9.Enabled());
  // One symbol at speed 1 is 4096 samples. Advancing the audio by that much and firing the
  // transmit timer once sends one block, taking the count from 4 to 5 rather than restarting it.
  audio.Advance(4096);
  form.Timer2.Fire();
  EXPECT_EQ(station.Record().CwIdSent, 5u);
}
