// SPDX-License-Identifier: GPL-3.0-or-later
// Qt implementations of the engine's control contracts, over real widgets and
// the system clipboard, and the widget that shows a Canvas.
#pragma once
#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/text_box.h"

// 8-bit engine text <-> Qt strings: bytes map to the first 256 code points.
// A character beyond them becomes the substitute byte 26, which no alphabet
// holds (so it is echoed, never sent), and shows as the replacement character.
QString ToQt(const std::string& s);
std::string FromQt(const QString& s);

// Any widget: buttons, labels, panels, group boxes (caption = their text or title).
class QtControl : public virtual Control {
 public:
  explicit QtControl(QWidget* w) : widget_(w) {}
  bool Enabled() const override { return widget_->isEnabled(); }
  void SetEnabled(bool on) override { widget_->setEnabled(on); }
  bool Visible() const override { return !widget_->isHidden(); }
  void SetVisible(bool on) override { widget_->setVisible(on); }
  std::string Caption() const override;
  void SetCaption(const std::string& text) override;
  void TakeFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  QWidget* Widget() const { return widget_; }

 private:
  QWidget* widget_;
};

// A menu item.
class QtActionControl : public Control {
 public:
  explicit QtActionControl(QAction* a) : action_(a) {}
  bool Enabled() const override { return action_->isEnabled(); }
  void SetEnabled(bool on) override { action_->setEnabled(on); }
  bool Visible() const override { return action_->isVisible(); }
  void SetVisible(bool on) override { action_->setVisible(on); }
  std::string Caption() const override { return FromQt(action_->text()); }
  void SetCaption(const std::string& text) override { action_->setText(ToQt(text)); }
  void TakeFocus() override {}

 private:
  QAction* action_;
};

class QtTextBox : public TextBox, public QtControl {
 public:
  explicit QtTextBox(QPlainTextEdit* edit) : QtControl(edit), edit_(edit) {}
  std::string Text() const override { return FromQt(edit_->toPlainText()); }
  int Length() const override { return edit_->document()->characterCount() - 1; }
  int SelStart() const override { return edit_->textCursor().selectionStart(); }
  int SelLength() const override;
  void Select(int start, int length) override;
  std::string SelText() const override;
  void Insert(const std::string& text) override;
  void Clear() override { edit_->clear(); }

 private:
  QPlainTextEdit* edit_;
};

class QtClipboard : public Clipboard {
 public:
  std::string Text() const override;
  void SetText(const std::string& text) override;
};

// A titled group of radio buttons; item -1 means none selected.
class QtRadioGroup : public RadioGroup, public QtControl {
 public:
  QtRadioGroup(QGroupBox* box, const QStringList& items);
  int ItemIndex() const override { return group_->checkedId(); }
  void SetItemIndex(int index) override;
  QButtonGroup* Group() const { return group_; }

 private:
  QButtonGroup* group_;
};

class QtTrackBar : public TrackBar, public QtControl {
 public:
  explicit QtTrackBar(QSlider* s) : QtControl(s), slider_(s) {}
  int Position() const override { return slider_->value(); }
  void SetPosition(int position) override { slider_->setValue(position); }

 private:
  QSlider* slider_;
};

// Enabling (re)starts the interval, as the engine's handlers expect when they
// switch their timer off while they work and on again at the end. Ticks stop
// reaching OnTimer once `context` (when given) is destroyed; the QTimer itself
// is this object's own and has no Qt parent.
//
// A handler that found nothing to do may put its timer to sleep: no ticks,
// and so no wake-ups of the process, until Wake(). Enabled() is unchanged by
// either, so the engine sees the timer it set.
class QtTimer : public Timer {
 public:
  explicit QtTimer(QObject* context = nullptr);
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool on) override;
  unsigned Interval() const override { return static_cast<unsigned>(timer_.interval()); }
  void SetInterval(unsigned ms) override { timer_.setInterval(static_cast<int>(ms)); }
  void Sleep() { timer_.stop(); }
  // From any thread: an enabled, sleeping timer ticks again an interval after
  // the wake reaches this object's thread.
  void Wake();

 private:
  QTimer timer_;
  bool enabled_ = false;  // as the engine set it; only on this object's thread
};

// Shows a Canvas pixel for pixel from a persistent image and reports the
// mouse in its coordinates.
class CanvasView : public QWidget {
 public:
  CanvasView(Canvas& canvas, QWidget* parent);
  std::function<void(int x, int y)> OnMouseMove;
  std::function<void(int x, int y, Qt::MouseButton button)> OnMouseUp;
  // Converts the canvas and schedules a repaint, only when it has been drawn
  // on since the last time.
  void Refresh();
  QImage Image() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Canvas& canvas_;
  QImage image_;
  unsigned shown_ = ~0u;  // canvas Changes() that image_ shows
};
