// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a run.
#include "rx/run.h"

#include "rx/sync.h"
#include "rx/tones.h"

const RunResult& RunReceiver(Receiver& r, const SpeedSetup& s, const int16_t* source) {
  AnalyseFrame(r, s, source);
  UpdateSyncDisplay(r, s);
  MeasureTones(r, s);
  DecodeTones(r, s);
  ++r.Runs;
  return r.Last;
}
