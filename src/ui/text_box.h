// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-line text boxes and the clipboard, as the engine uses them: every
// write is an insertion at the caret that replaces the selection.
#pragma once
#include <string>

#include "ui/controls.h"

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

class TextBox : public virtual Control {
 public:
  virtual std::string Text() const = 0;
  virtual int Length() const = 0;
  virtual int SelStart() const = 0;
  virtual int SelLength() const = 0;
  // Selection from start (clamped to 0..Length) for length characters
  // (clamped to what follows start).
  virtual void Select(int start, int length) = 0;
  virtual std::string SelText() const = 0;
  // Replaces the selection with text; the caret ends after the insertion.
  virtual void Insert(const std::string& text) = 0;
  virtual void Clear() = 0;
  void SelectAll() { Select(0, Length()); }
  void CaretToEnd() { Select(Length(), 0); }
  // Cut and Copy do nothing without a selection; the clipboard keeps its text.
  void CutToClipboard(Clipboard& clip);
  void CopyToClipboard(Clipboard& clip) const;
  void PasteFromClipboard(const Clipboard& clip) { Insert(clip.Text()); }
};

class MemoryClipboard : public Clipboard {
 public:
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

class MemoryTextBox : public TextBox, public MemoryControl {
 public:
  std::string Text() const override { return text_; }
  int Length() const override { return static_cast<int>(text_.size()); }
  int SelStart() const override { return start_; }
  int SelLength() const override { return length_; }
  void Select(int start, int length) override;
  std::string SelText() const override { return text_.substr(start_, length_); }
  void Insert(const std::string& text) override;
  void Clear() override;

 private:
  std::string text_;
  int start_ = 0;
  int length_ = 0;
};
