// The PTT policy over the one line in use: when it is keyed and released,
// what the operator is told, release before every close, and rig calls on a
// thread of their own with a time limit. The described COM1..COM4 port of
// the Set Up panel is the default method.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ptt_line.h"

// The method in force. Takes effect at the next OpenPtt (or OpenComPort for
// the Set Up panel's port); changing it closes nothing.
void SetPttMethod(const PttMethod& method);
const PttMethod& PttMethodInForce();
// What a line that fails does to a transmission under way; the station's
// switching installs its end of transmission. Nothing until then.
void SetPttFailureHandler(void (*endTransmission)());
// Where a rig's dial frequency goes (Hz, 0 when unknown), from the rig's thread.
void SetDialFrequencySink(std::atomic<int64_t>* sink);

// Closes the line in use (released first) and opens the method in force.
// SetUp opens PttPort unless it is "NONE" and says "Cannot open COM Port"
// when it cannot; another method names itself and the reason.
void OpenPtt();
// The Set Up panel's port: open and close only while the method is SetUp.
void OpenComPort();
void CloseComPort();
// Keying and releasing; nothing without a line. A failure is a warning
// naming the method and the reason; while transmitting it ends the
// transmission, and the line is closed.
void KeyPtt();
void ReleasePtt();
// Releases when keyed, then closes.
void ClosePtt();
// UI thread, a few times a second: a rig's failure or silence (beyond its time
// limit), or a serial device gone while keyed, is handled as above.
void ServicePtt();

// For the status bar: "COM1", "serial /dev/ttyUSB0 rts", "rigctld
// 127.0.0.1:4532", "none", with "failed" when the line has failed.
std::string PttStatusText();
// Whether a line is open (a rig's may still fail in the background).
bool PttLineOpen();
// The radio's own word on PTT as a rig last reported it: 1 keyed, 0 not, -1 unknown.
int RigReportedPtt();

// "Test PTT": opens `method` in place of the line in use and keys it; "" or
// what went wrong. EndPttTest follows in either case.
std::string BeginPttTest(const PttMethod& method);
// A second later: releases and closes the test line, reopens the line in use
// without warnings, and says what happened.
std::string EndPttTest();
