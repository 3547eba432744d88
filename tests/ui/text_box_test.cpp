// The text box contract on the in-memory model.
#include "ui/text_box.h"

#include <gtest/gtest.h>

TEST(TextBox, InsertReplacesTheSelectionAndMovesTheCaret) {
  MemoryTextBox t;
  t.Insert("HELLO");
  EXPECT_EQ(t.SelStart(), 5);
  t.Select(1, 3);
  EXPECT_EQ(t.SelText(), "ELL");
  // The caret lands just after the inserted text, 1 + 3 = 4, not at the end of the box.
  t.Insert("IPP");
  EXPECT_EQ(t.Text(), "HIPPO");
  EXPECT_EQ(t.SelStart(), 4);
  EXPECT_EQ(t.SelLength(), 0);
}

TEST(TextBox, SelectionIsClamped) {
  struct Case {
    int start, length, wantStart, wantLength;
  };
  // With three characters, the start is clamped to 0..3 and the length to what remains after it:
  // start 2, length 10 gives 3 - 2 = 1. A start of -2 moves to 0 without shortening the length,
  // and a negative length becomes 0.
  const Case cases[] = {{0, 1, 0, 1}, {-2, 1, 0, 1}, {2, 10, 2, 1}, {9, 1, 3, 0}, {1, -1, 1, 0}};
  for (const Case& c : cases) {
    MemoryTextBox t;
    t.Insert("ABC");
    t.Select(c.start, c.length);
    EXPECT_EQ(t.SelStart(), c.wantStart);
    EXPECT_EQ(t.SelLength(), c.wantLength);
  }
}

TEST(TextBox, ClipboardMovesText) {
  MemoryClipboard clip;
  clip.SetText("old");
  MemoryTextBox a, b;
  a.CutToClipboard(clip);  // nothing selected: clipboard kept
  EXPECT_EQ(clip.Text(), "old");
  a.Insert("XYZ");
  a.Select(0, 1);
  a.CutToClipboard(clip);
  EXPECT_EQ(a.Text(), "YZ");
  EXPECT_EQ(clip.Text(), "X");
  b.Insert("ab");
  // An empty selection is just a caret, so the paste goes in between the letters and replaces
  // nothing.
  b.Select(1, 0);
  b.PasteFromClipboard(clip);
  EXPECT_EQ(b.Text(), "aXb");
  a.SelectAll();
  a.CopyToClipboard(clip);
  EXPECT_EQ(clip.Text(), "YZ");
  EXPECT_EQ(a.Text(), "YZ");
  a.CaretToEnd();
  EXPECT_EQ(a.SelStart(), 2);
  a.Clear();
  EXPECT_EQ(a.Length(), 0);
}
