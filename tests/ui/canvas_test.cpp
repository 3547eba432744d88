// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas drawing as the displays use it.
#include "ui/canvas.h"

#include <gtest/gtest.h>

TEST(Canvas, LinesLeaveTheirEndPointOut) {
  Canvas c(8, 8);
  c.SetPenColor(clRed);
  c.MoveTo(2, 7);
  c.LineTo(2, 3);  // rows 7..4
  for (int y = 0; y < 8; ++y) EXPECT_EQ(c.Pixel(2, y), y >= 4 ? clRed : clWhite) << y;
  c.MoveTo(0, 0);
  c.LineTo(0, 0);  // nothing
  EXPECT_EQ(c.Pixel(0, 0), clWhite);
  c.MoveTo(5, -3);
  // The line starts above the canvas and ends below it, so both edge rows are painted only if
  // clipping trims it instead of dropping it.
  c.LineTo(5, 20);  // clipped
  EXPECT_EQ(c.Pixel(5, 0), clRed);
  EXPECT_EQ(c.Pixel(5, 7), clRed);
}

TEST(Canvas, RectangleIsBrushInsideAPenFrame) {
  Canvas c(6, 5);
  c.SetBrushColor(clBlack);
  c.SetPenColor(clGreen);
  // Right and bottom are exclusive: on this 6 by 5 canvas the frame lands on column 5 and row 4.
  c.Rectangle({0, 0, 6, 5});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool edge = x == 0 || y == 0 || x == 5 || y == 4;
      EXPECT_EQ(c.Pixel(x, y), edge ? clGreen : clBlack) << x << "," << y;
    }
  c.SetBrushColor(clWhite);
  // Covers just (1,1) and (2,1), in the brush colour with no pen frame.
  c.FillRect({1, 1, 3, 2});
  EXPECT_EQ(c.Pixel(1, 1), clWhite);
  EXPECT_EQ(c.Pixel(2, 1), clWhite);
  EXPECT_EQ(c.Pixel(3, 1), clBlack);
  EXPECT_EQ(c.Pixel(1, 2), clBlack);
}

TEST(Canvas, ScrollUpByOneRow) {
  Canvas c(3, 4);
  // Red holds the row and green the column, so a pixel copied from the wrong place shows.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) c.SetPixel(x, y, Rgb(y, x, 0));
  c.CopyRect({0, 0, 3, 3}, {0, 1, 3, 4});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.Pixel(x, y), Rgb(y + 1, x, 0));
  EXPECT_EQ(c.Pixel(1, 3), Rgb(3, 1, 0));  // the last row stays until redrawn
  // Rows now hold 1, 2, 3, 3 and must become 1, 1, 2, 3; copying top row first would smear 1 down
  // to the bottom.
  c.CopyRect({0, 1, 3, 4}, {0, 0, 3, 3});  // and down again, overlapping
  EXPECT_EQ(c.Pixel(2, 3), Rgb(3, 2, 0));
  EXPECT_EQ(c.Pixel(2, 1), Rgb(1, 2, 0));
}
