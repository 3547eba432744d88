// SPDX-License-Identifier: GPL-3.0-or-later
// The sync display and AutoSync, on History contents made to order.
#include "rx/sync.h"

#include "receiver_fixture.h"
#include "station/receiving.h"
#include "station/station.h"

namespace {
// History at `level` everywhere, with an energy dip ending at each column
// in `dips`: the four columns up to it are zero, so the four-column mean is
// 0 there and above 0 at every other column of the run.
void FillWithDips(std::initializer_list<unsigned> dips, float level = 1.0f) {
  Receiver& rx = TheStation().Main;
  const unsigned w = TheStation().Speed().SymbolLen / 128;
  std::fill(rx.History, rx.History + MaxSymbolLen, level);
  for (unsigned c : dips)
    for (unsigned k = c < 3 ? 0 : c - 3; k <= c; ++k) std::fill(rx.History + k * w, rx.History + (k + 1) * w, 0.0f);
}

// Height in pixels of the white bar of column c, counted up from row 63.
int BarHeight(const Canvas& image, int c) {
  int h = 0;
  while (h < 64 && image.Pixel(c, 63 - h) == clWhite) ++h;
  return h;
}
}  // namespace

class Sync : public ReceiverTest {};

// AutoSync takes the first symbol's dip c1 only when the second symbol's dip
// c2 lies 61..67 columns after it, and never c1 = 0.
TEST_F(Sync, AutoSyncWindow) {
  struct Case {
    unsigned c1, c2;
    bool moves;
  };
  const Case cases[] = {{20, 80, false}, {20, 81, true}, {20, 84, true},  {20, 87, true},
                        {20, 88, false}, {0, 64, false}, {63, 127, true}};
  for (int item : {0, 1, 2}) {
    for (const Case& k : cases) {
      Start(item);
      std::fill(std::begin(station.Main.SyncRing), std::end(station.Main.SyncRing), 0.0f);  // so column 0 can dip
      FillWithDips({k.c1, k.c2});
      UpdateSyncDisplay(station.Main, station.Speed());
      const unsigned w = SymbolLen() / 128;
      EXPECT_EQ(station.Main.SyncOffset, k.moves ? k.c1 * w : SymbolLen() / 4) << item << ": " << k.c1 << ", " << k.c2;
    }
  }
  Start(1);
  station.Main.AutoSyncOn = false;
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(station.Main.SyncOffset, 1024u);
}

// Equal minima in one half: the lower column is the dip.
TEST_F(Sync, LowerColumnWinsATie) {
  Start(1);
  FillWithDips({20, 25, 86});  // 66 and 61 columns before the second dip: both would do
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(station.Main.SyncOffset, 20u * 32);
}

// With a level v everywhere a column's energy is 2 v^2 per pair; just after
// the ring was cleared columns 0, 1, 2 show a quarter, a half and three
// quarters of the mean. A bar shows trunc(A) - 1 pixels.
TEST_F(Sync, ColumnHeightsFromAClearedRing) {
  Start(1);                           // speed 2: 7 pairs per column, SyncScale 0.006
  FillWithDips({}, std::sqrt(125.0f));  // E = 14 * 125 = 1750, A = 10.5
  UpdateSyncDisplay(station.Main, station.Speed());
  const int heights[] = {1, 4, 6, 9, 9};  // A = 2.625, 5.25, 7.875, 10.5, 10.5
  for (int c = 0; c < 5; ++c) EXPECT_EQ(BarHeight(form.Image2, c), heights[c]) << c;
  for (int c = 0; c < 128; ++c) EXPECT_NE(form.Image2.Pixel(c, 50), clWhite) << c;  // nothing above
}

TEST_F(Sync, BarsBelowTwoAreInvisibleAndFrom65Full) {
  Start(1);
  FillWithDips({}, std::sqrt(1.99f / 0.084f));  // A just under 2: 14 v^2 * 0.006
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(BarHeight(form.Image2, 40), 0);
  FillWithDips({}, std::sqrt(65.5f / 0.084f));
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(form.Image2.Pixel(100, 0), clWhite);
  EXPECT_EQ(BarHeight(form.Image2, 100), 64);
}

// At speed 4 the last pair of column 127 reads station.Main.History[2048], one beyond
// the two symbols in use.
TEST_F(Sync, Speed4ReadsOneSampleBeyondTheHistory) {
  Start(2);
  FillWithDips({}, 0.0f);
  station.Main.History[2048] = 40.0f;  // alone it gives column 127 A = 1600 * 0.01 / 4 = 4
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(BarHeight(form.Image2, 127), 3);
  EXPECT_EQ(BarHeight(form.Image2, 126), 0);
}

// The red marker covers rows 0..62 at SyncOffset / W; the pen is left dark
// green, so the next clear draws a green frame where the first was black.
TEST_F(Sync, MarkerAndFrame) {
  Start(1);
  FillWithDips({}, 0.0f);
  UpdateSyncDisplay(station.Main, station.Speed());
  for (int y = 0; y < 63; ++y) ASSERT_EQ(form.Image2.Pixel(32, y), clRed) << y;
  EXPECT_EQ(form.Image2.Pixel(32, 63), clBlack);  // frame drawn with the start-up pen
  EXPECT_EQ(form.Image2.Pixel(100, 0), clBlack);
  EXPECT_EQ(form.Image2.PenColor(), clGreen);
  station.Main.SyncOffset = 10 * 32;
  UpdateSyncDisplay(station.Main, station.Speed());
  EXPECT_EQ(form.Image2.Pixel(10, 20), clRed);
  EXPECT_EQ(form.Image2.Pixel(32, 20), clBlack);
  for (auto [x, y] : {std::pair{100, 0}, {127, 30}, {0, 30}, {100, 63}}) EXPECT_EQ(form.Image2.Pixel(x, y), clGreen) << x << "," << y;
  EXPECT_EQ(form.Image2.Pixel(64, 30), clBlack);
}

TEST_F(Sync, ClickRule) {
  struct Case {
    int item;
    MouseButton button;
    int x;
    unsigned offset;
  };
  const Case cases[] = {
      {0, MouseButton::Left, 10, 640},    {1, MouseButton::Left, 10, 320},    {2, MouseButton::Left, 10, 160},
      {1, MouseButton::Left, 0, 0},       {1, MouseButton::Left, 63, 2016},   {1, MouseButton::Left, 64, 1024},
      {1, MouseButton::Left, -1, 1024},   {1, MouseButton::Right, 10, 1024},  {1, MouseButton::Middle, 10, 1024},
  };
  for (const Case& k : cases) {
    Start(k.item);
    Image2MouseUp(k.button, k.x);
    EXPECT_EQ(station.Main.SyncOffset, k.offset) << k.item << " x " << k.x;
  }
}
