// SPDX-License-Identifier: GPL-3.0-or-later
// The input level meter's text.
#include "window/input_meter.h"

#include <cmath>

QString InputLevelText(unsigned peak) {
  if (peak == 0) return "IN -inf dBFS";
  return QString("IN %1 dBFS").arg(std::lround(20 * std::log10(static_cast<double>(peak) / InputMeter::FullScale)));
}
