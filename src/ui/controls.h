// SPDX-License-Identifier: GPL-3.0-or-later
// Toolkit-neutral controls the engine drives: enabled/visible/caption state,
// focus, radio groups, sliders and timers. The window implements them over Qt
// widgets; the CLI and the tests use the in-memory versions below.
#pragma once
#include <functional>
#include <string>

class Control {
 public:
  virtual ~Control() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool on) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Keyboard focus; the form records which control holds it.
  virtual void TakeFocus() = 0;
};

class RadioGroup : public virtual Control {
 public:
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
};

class TrackBar : public virtual Control {
 public:
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
};

class Timer {
 public:
  virtual ~Timer() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual unsigned Interval() const = 0;  // ms
  virtual void SetInterval(unsigned ms) = 0;
  std::function<void()> OnTimer;
};

// In-memory state, the reference model of the contracts above.
class MemoryControl : public virtual Control {
 public:
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Visible() const override { return visible_; }
  void SetVisible(bool on) override { visible_ = on; }
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& text) override { caption_ = text; }
  void TakeFocus() override {}

 private:
  bool enabled_ = true;
  bool visible_ = true;
  std::string caption_;
};

class MemoryRadioGroup : public RadioGroup, public MemoryControl {
 public:
  int ItemIndex() const override { return index_; }
  void SetItemIndex(int index) override { index_ = index; }

 private:
  int index_ = 0;
};

class MemoryTrackBar : public TrackBar, public MemoryControl {
 public:
  int Position() const override { return position_; }
  void SetPosition(int position) override { position_ = position; }

 private:
  int position_ = 0;
};

// A timer that fires only when its owner says so: the CLI and the tests step
// time by hand.
class ManualTimer : public Timer {
 public:
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool on) override { enabled_ = on; }
  unsigned Interval() const override { return interval_; }
  void SetInterval(unsigned ms) override { interval_ = ms; }
  // One tick: runs the handler if the timer is enabled. Returns whether it ran.
  bool Fire() {
    if (!enabled_ || !OnTimer) return false;
    OnTimer();
    return true;
  }

 private:
  bool enabled_ = false;
  unsigned interval_ = 0;
};
