// The steps of a run.
#include "rx/run.h"

#include "rx/sync.h"
#include "rx/tones.h"

const RunResult& RunReceiver(Receiver& r, const int16_t* source) {
  AnalyseFrame(r, source);
  UpdateSyncDisplay(r);
  MeasureTones(r);
  DecodeTones(r);
  return r.Last;
}
