// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard operations of text boxes and the in-memory text box.
#include "ui/text_box.h"

#include <algorithm>

// Builds cut and copy from the virtual selection calls, and keeps the in-memory box's selection
// inside its text, so that SelText and Insert can index it directly.
void TextBox::CutToClipboard(Clipboard& clip) {
  if (SelLength() == 0) return;
  clip.SetText(SelText());
  Insert("");
}

void TextBox::CopyToClipboard(Clipboard& clip) const {
  if (SelLength() > 0) clip.SetText(SelText());
}

void MemoryTextBox::Select(int start, int length) {
  start_ = std::clamp(start, 0, Length());
  // Clamped after start: with 5 characters, Select(3, 9) selects 2.
  length_ = std::clamp(length, 0, Length() - start_);
}

void MemoryTextBox::Insert(const std::string& text) {
  text_.replace(start_, length_, text);
  start_ += static_cast<int>(text.size());
  length_ = 0;
}

void MemoryTextBox::Clear() {
  text_.clear();
  start_ = length_ = 0;
}
