// SPDX-License-Identifier: GPL-3.0-or-later
// An RGB pixel buffer with the few drawing operations the displays need. The
// engine draws into it; the window only shows it.
#pragma once
#include <cstdint>
#include <vector>


// Colour values as 0x00BBGGRR: red in the low byte.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t clBlack = Rgb(0, 0, 0);
constexpr uint32_t clWhite = Rgb(255, 255, 255);
constexpr uint32_t clRed = Rgb(255, 0, 0);
constexpr uint32_t clGreen = Rgb(0, 128, 0);

// (Left, Top) inclusive, (Right, Bottom) exclusive, in pixels.
struct WaveRect {
  int32_t Left, Top, Right, Bottom;
};

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  const uint32_t* Pixels() const { return pixels_.data(); }  // row-major
  // Counts the drawing operations, so that a view converts only a changed canvas.
  unsigned Changes() const { return changes_; }

  uint32_t Pixel(int x, int y) const;  // clBlack outside the canvas
  void SetPixel(int x, int y, uint32_t colour);  // ignored outside
  uint32_t PenColor() const { return pen_; }
  void SetPenColor(uint32_t colour) { pen_ = colour; }
  uint32_t BrushColor() const { return brush_; }
  void SetBrushColor(uint32_t colour) { brush_ = colour; }
  // A line from the pen position to (x, y) in the pen colour, the end point
  // not drawn; the pen position moves to (x, y).
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // (left, top) inclusive, (right, bottom) exclusive.
  void FillRect(const WaveRect& r);   // brush only
  void Rectangle(const WaveRect& r);  // brush inside, one-pixel pen outline
  // Copies src onto dest of the same size within this canvas.
  void CopyRect(const WaveRect& dest, const WaveRect& src);

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
  uint32_t pen_ = clBlack;
  uint32_t brush_ = clWhite;
  int penX_ = 0, penY_ = 0;
  unsigned changes_ = 0;
};
