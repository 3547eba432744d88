// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas drawing: clipped to the canvas, integer coordinates.
#include "ui/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, clWhite) {}

uint32_t Canvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::SetPixel(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  ++changes_;
}

void Canvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void Canvas::LineTo(int x, int y) {
  if (x == penX_) {  // vertical, as every bar of the displays: the same pixels as below
    for (int cy = penY_, sy = penY_ < y ? 1 : -1; cy != y; cy += sy) SetPixel(x, cy, pen_);
    MoveTo(x, y);
    return;
  }
  // Bresenham from the pen position, stopping short of (x, y).
  int dx = std::abs(x - penX_), dy = -std::abs(y - penY_);
  int sx = penX_ < x ? 1 : -1, sy = penY_ < y ? 1 : -1;
  int err = dx + dy, cx = penX_, cy = penY_;
  while (cx != x || cy != y) {
    SetPixel(cx, cy, pen_);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      cx += sx;
    }
    if (e2 <= dx) {
      err += dx;
      cy += sy;
    }
  }
  MoveTo(x, y);
}

void Canvas::FillRect(const WaveRect& r) {
  int left = std::max(r.Left, 0), right = std::min(r.Right, width_);
  int top = std::max(r.Top, 0), bottom = std::min(r.Bottom, height_);
  if (right <= left) return;
  ++changes_;
  for (int y = top; y < bottom; ++y)
    std::fill_n(&pixels_[static_cast<size_t>(y) * width_ + left], right - left, brush_);
}

void Canvas::Rectangle(const WaveRect& r) {
  FillRect(r);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  for (int x = r.Left; x < r.Right; ++x) {
    SetPixel(x, r.Top, pen_);
    SetPixel(x, r.Bottom - 1, pen_);
  }
  for (int y = r.Top; y < r.Bottom; ++y) {
    SetPixel(r.Left, y, pen_);
    SetPixel(r.Right - 1, y, pen_);
  }
}

void Canvas::CopyRect(const WaveRect& dest, const WaveRect& src) {
  int w = std::min(dest.Right - dest.Left, src.Right - src.Left);
  int h = std::min(dest.Bottom - dest.Top, src.Bottom - src.Top);
  int sx = src.Left, sy = src.Top, dx = dest.Left, dy = dest.Top;
  // Clip both rectangles to the canvas by the same amounts.
  int cut = std::max({0, -sx, -dx});
  sx += cut, dx += cut, w -= cut;
  cut = std::max({0, -sy, -dy});
  sy += cut, dy += cut, h -= cut;
  w = std::min({w, width_ - sx, width_ - dx});
  h = std::min({h, height_ - sy, height_ - dy});
  if (w <= 0 || h <= 0) return;
  ++changes_;
  // Rows in the order that leaves an overlapping source intact; memmove
  // handles overlap within a row. No allocation: the waterfall scrolls in
  // every receiver run.
  for (int i = 0; i < h; ++i) {
    int row = dy <= sy ? i : h - 1 - i;
    std::memmove(&pixels_[static_cast<size_t>(dy + row) * width_ + dx],
                 &pixels_[static_cast<size_t>(sy + row) * width_ + sx], sizeof(uint32_t) * w);
  }
}
