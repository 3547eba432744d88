// SPDX-License-Identifier: GPL-3.0-or-later
// PNG output through libpng, 8-bit RGB, one spooled row at a time.
#include "cli/waterfall_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "platform/descriptor_io.h"

namespace {
// libpng reports errors by longjmp: nothing with a destructor may live
// between the setjmp and the calls that can fail.
bool WriteRows(std::FILE* out, std::FILE* spool, unsigned width, unsigned rows, png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in any call below jumps back to this setjmp and takes the branch as if it had
  // just returned nonzero. The destroy call accepts a null info, so one exit serves both failures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < rows; ++y) {
    // A short read means the spool holds fewer than rows times width pixels. png_error does not
    // return: it jumps to the cleanup above.
    if (std::fread(row, 3, width, spool) != width) png_error(png, "spool");
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

WaterfallPng::~WaterfallPng() {
  if (spool_) std::fclose(spool_);
}

std::string WaterfallPng::Open(const std::string& path) {
  if (std::string why = out_.Open(path); !why.empty()) return why;
  const int spool = OpenTemporaryFile();
  spool_ = spool >= 0 ? StreamOver(spool, "w+b") : nullptr;
  if (!spool_) return std::string("cannot create a temporary file for the waterfall: ") + std::strerror(errno);
  return "";
}

// All rows must have the same width, because Finish reads the spool back using the width of the
// last one.
void WaterfallPng::AddRow(const Canvas& image, int y) {
  width_ = static_cast<unsigned>(image.Width());
  row_.resize(3 * width_);
  for (unsigned x = 0; x < width_; ++x) {
    const uint32_t c = image.Pixel(static_cast<int>(x), y);  // 0x00BBGGRR
    // The lowest byte is red, as PNG wants it first: 0x00102030 is stored as 30, 20, 10 (hex).
    row_[3 * x] = c & 0xFF;
    row_[3 * x + 1] = (c >> 8) & 0xFF;
    row_[3 * x + 2] = (c >> 16) & 0xFF;
  }
  // After one failed write nothing more is spooled, and Finish reports the failure instead of
  // building an image from partial rows.
  if (!spoolFailed_ && std::fwrite(row_.data(), 3, width_, spool_) != width_) spoolFailed_ = true;
  ++rows_;
}

std::string WaterfallPng::Finish() {
  // This comes first because a PNG cannot have zero height.
  if (rows_ == 0) return "the input is shorter than one symbol: no waterfall to write to " + out_.Name();
  if (spoolFailed_ || std::fflush(spool_) != 0)
    return std::string("cannot spool the waterfall to a temporary file: ") + std::strerror(errno);
  // A stream must be repositioned between writing and reading.
  std::rewind(spool_);
  // fclose below closes the descriptor it is given, so the stream gets a copy and out_ keeps its
  // own for Commit.
  const int fd = CopyDescriptor(out_.Descriptor());
  std::FILE* out = fd >= 0 ? StreamOver(fd, "wb") : nullptr;
  if (!out) return out_.WriteError();
  errno = 0;
  const bool written = WriteRows(out, spool_, width_, rows_, row_.data());
  // Saved now, since fclose may overwrite errno.
  const int why = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    // The drawing error wins, then the one fclose left. A spool that merely ends early sets no
    // errno, so EIO stands in.
    errno = !written && why != 0 ? why : errno != 0 ? errno : EIO;
    return out_.WriteError();
  }
  return out_.Commit();
}
