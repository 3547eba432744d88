// SPDX-License-Identifier: GPL-3.0-or-later
// The decode's waterfall as one PNG, a row per receiver run. Rows are spooled
// to a temporary file as they come, so memory stays flat, and the image is
// written when the decode is complete and only then put in place.
#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "ui/canvas.h"

class WaterfallPng {
 public:
  WaterfallPng() = default;
  ~WaterfallPng();  // an unfinished image leaves nothing behind
  WaterfallPng(const WaterfallPng&) = delete;
  WaterfallPng& operator=(const WaterfallPng&) = delete;

  // Creates the temporary file at once, so a bad path shows before a long
  // decode. Returns an error message, empty on success.
  std::string Open(const std::string& path);
  // Appends row y of the canvas (its full width).
  void AddRow(const Canvas& image, int y);
  // Writes the image. Returns an error message, empty on success.
  std::string Finish();

 private:
  OutputFile out_;
  std::FILE* spool_ = nullptr;
  std::vector<uint8_t> row_;  // one row as RGB bytes
  unsigned width_ = 0, rows_ = 0;
  bool spoolFailed_ = false;
};
