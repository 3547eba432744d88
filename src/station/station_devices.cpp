// SPDX-License-Identifier: GPL-3.0-or-later
// Reading, applying and remembering the station's devices.
#include "station/station_devices.h"

#include "audio/capture.h"
#include "audio/playback.h"
#include "audio/wave_device.h"
#include "modem/modem_state.h"
#include "station/dial.h"
#include "station/settings_file.h"
#include "station/station.h"
#include "tx/ptt.h"

namespace {
bool IsPttMethod(const std::string& text) { return ParsePttMethod(text).has_value(); }
}  // namespace

void LoadStationDevices() {
  SettingsFile& s = ExtendedSettings;
  Ptt& ptt = TheStation().Keying;
  ChosenInputDevice = s.GetString(InputDeviceKey, "");
  ChosenOutputDevice = s.GetString(OutputDeviceKey, "");
  // A text that IsPttMethod rejects is replaced by "setup", which parses, so the optional
  // dereferenced here holds a method.
  ptt.SetMethod(*ParsePttMethod(s.GetValid(PttKey, IsPttMethod, "setup")));
  SetPlaybackLevel(static_cast<int>(s.GetInt(TxLevelKey, 0, TxLevelMin, TxLevelMax)));
  // Set before Open, because a rig's line is handed this pointer when it is made.
  ptt.SetDialSink(&DialFrequencyHz);
  ptt.SetWatchdog(std::chrono::minutes(s.GetInt(TxWatchdogKey, 0, 0, MaxTxWatchdogMinutes)));
  if (ptt.Method().Kind != PttKind::SetUp) ptt.Open();
}

StationDevices CurrentStationDevices() {
  const Ptt& ptt = TheStation().Keying;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(ptt.Watchdog()).count();
  return {ChosenInputDevice, ChosenOutputDevice, ptt.Method(), static_cast<int>(minutes), PlaybackLevel()};
}

void ApplyStationDevices(const StationDevices& d) {
  SettingsFile& s = ExtendedSettings;
  s.Set(InputDeviceKey, d.Input);
  s.Set(OutputDeviceKey, d.Output);
  s.Set(PttKey, PttMethodText(d.Ptt));
  // Off stays unwritten in a file that never named it.
  if (d.TxWatchdogMinutes || s.GetString(TxWatchdogKey, "") != "") s.Set(TxWatchdogKey, std::to_string(d.TxWatchdogMinutes));
  // A level of 0 is written only over an existing key: going from -6 back to 0 must replace the
  // -6, or it would return at the next start.
  if (d.TxLevel != 0 || s.Find(TxLevelKey)) s.Set(TxLevelKey, std::to_string(d.TxLevel));
  SaveExtendedSettings();  // a file that cannot be written is reported; the choices apply all the same
  ChosenOutputDevice = d.Output;
  // The new name is stored before capture restarts, since StartCapture is given no device name.
  // Capture that is not running stays stopped.
  if (d.Input != ChosenInputDevice) {
    ChosenInputDevice = d.Input;
    ModemStateRecord& m = TheStation().Record();
    if (m.CaptureRunning) {
      StopCapture();
      EmptyReadyQueue(m);  // the stop's numbers point into released buffers
      StartCapture(m, m.SampleRate);
    }
  }
  Ptt& ptt = TheStation().Keying;
  ptt.SetWatchdog(std::chrono::minutes(d.TxWatchdogMinutes));
  SetPlaybackLevel(d.TxLevel);
  // Open retires the old line by the marks kept with it, not by the method, so naming the new
  // method first still gets the old port released and closed.
  ptt.SetMethod(d.Ptt);
  ptt.Open();
}
