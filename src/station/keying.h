// SPDX-License-Identifier: GPL-3.0-or-later
// The station's PTT (station/station.h owns it) as plain calls, for the
// faces, the switching and the settings.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "tx/ptt.h"

// The station's one PTT.
Ptt& StationPtt();

// The station's PTT as plain calls (see Ptt).
inline void SetPttMethod(const PttMethod& method) { StationPtt().SetMethod(method); }
inline const PttMethod& PttMethodInForce() { return StationPtt().Method(); }
inline void SetDialFrequencySink(std::atomic<int64_t>* sink) { StationPtt().SetDialSink(sink); }
inline void OpenPtt() { StationPtt().Open(); }
inline void OpenComPort() { StationPtt().OpenComPort(); }
inline void CloseComPort() { StationPtt().CloseComPort(); }
inline bool KeyPtt() { return StationPtt().Key(); }
inline void ReleasePtt() { StationPtt().Release(); }
inline void ClosePtt() { StationPtt().Close(); }
inline void ServicePtt() { StationPtt().Service(); }
// For the status bar: "COM1", "serial /dev/ttyUSB0 rts", "rigctld
// 127.0.0.1:4532", "none", with "(failed)" when the line has failed,
// "(keyed)" when a rig reports it, "(release unconfirmed)" while Alarm.
inline std::string PttStatusText() { return StationPtt().StatusText(); }
inline bool PttLineOpen() { return StationPtt().LineOpen(); }
inline std::string SetDialFrequency(int64_t hz) { return StationPtt().SetDial(hz); }
// The radio's own word on PTT as a rig last reported it: 1 keyed, 0 not, -1 unknown.
inline int RigReportedPtt() { return StationPtt().RigReported(); }
// "Test PTT": opens `method` in place of the line in use and keys it; "" or
// what went wrong. EndPttTest follows in either case, a second later: it
// releases and closes the test line, reopens the line in use without
// warnings, and says what happened.
inline std::string BeginPttTest(const PttMethod& method) { return StationPtt().BeginTest(method); }
inline std::string EndPttTest() { return StationPtt().EndTest(); }
