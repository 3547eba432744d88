// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of the control contracts.
#include "window/qt/adapters.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTextBlock>
#include <algorithm>

namespace {
constexpr char Substitute = 26;
}

// Each byte becomes one QChar, zero bytes included since the size is passed, so lengths and
// positions agree on both sides.
QString ToQt(const std::string& s) {
  QString q = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(QChar(Substitute), QChar::ReplacementCharacter);
  return q;
}

// Works per UTF-16 unit, so a character stored as a surrogate pair becomes two substitute bytes
// and positions still match the document's.
std::string FromQt(const QString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.size()));
  for (QChar c : s) out += c.unicode() < 256 && c != QChar::ReplacementCharacter ? static_cast<char>(c.unicode()) : Substitute;
  return out;
}

// A widget of none of these kinds, such as a text edit or slider, has an empty caption, and
// SetCaption() leaves it alone.
std::string QtControl::Caption() const {
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) return FromQt(b->text());
  if (auto* l = qobject_cast<QLabel*>(widget_)) return FromQt(l->text());
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) return FromQt(g->title());
  return {};
}

void QtControl::SetCaption(const std::string& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(ToQt(text));
  else if (auto* l = qobject_cast<QLabel*>(widget_)) l->setText(ToQt(text));
  else if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(ToQt(text));
}

int QtTextBox::SelLength() const {
  const QTextCursor c = edit_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

// The start is clamped first because the room left for the length depends on it: in a text of 10,
// Select(8, 5) selects 2. Length 0 only places the caret, as StampOvers() uses it.
void QtTextBox::Select(int start, int length) {
  start = std::clamp(start, 0, Length());
  length = std::clamp(length, 0, Length() - start);
  QTextCursor c = edit_->textCursor();
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  edit_->setTextCursor(c);
}

std::string QtTextBox::SelText() const {
  // Qt marks line breaks inside a selection as paragraph separators.
  QString s = edit_->textCursor().selectedText();
  // The separator lies beyond Latin-1, so FromQt() would otherwise turn each line break into the
  // substitute byte.
  s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return FromQt(s);
}

// Replaces any selection. textCursor() returns a copy, so the moved cursor has to be set back for
// the caret to follow the text.
void QtTextBox::Insert(const std::string& text) {
  QTextCursor c = edit_->textCursor();
  c.insertText(ToQt(text));
  edit_->setTextCursor(c);
  edit_->ensureCursorVisible();
}

std::string QtClipboard::Text() const { return FromQt(QGuiApplication::clipboard()->text()); }
void QtClipboard::SetText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQt(text)); }

QtRadioGroup::QtRadioGroup(QGroupBox* box, const QStringList& items)
    : QtControl(box), group_(new QButtonGroup(box)) {
  // The maximum avoids dividing by zero for an empty list. A box 100 high with 4 items gives rows
  // of (100 - 15 - 4) / 4 = 20, with buttons 17 high.
  const int top = 15, row = (box->height() - top - 4) / std::max<int>(1, static_cast<int>(items.size()));
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], box);
    b->setGeometry(8, top + i * row, box->width() - 12, std::min(row, 17));
    // The id is the item's index, which lets ItemIndex() return checkedId() directly, -1 for none.
    group_->addButton(b, i);
  }
}

void QtRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = group_->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    group_->setExclusive(false);  // an exclusive group cannot be cleared
    checked->setChecked(false);
    group_->setExclusive(true);
  }
}

QtTimer::QtTimer(QObject* context) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, context ? context : &timer_, [this] {
    if (OnTimer) OnTimer();
  });
}

// Starting a running timer begins its interval anew, so enabling it again postpones the tick.
void QtTimer::SetEnabled(bool on) {
  enabled_ = on;
  if (on) timer_.start();
  else timer_.stop();
}

void QtTimer::Wake() {
  // Queued even on this thread, so a wake sent while a handler runs is seen
  // after that handler has put the timer to sleep.
  QMetaObject::invokeMethod(
      &timer_, [this] {
        // Tested when the call arrives, so a timer disabled meanwhile stays off, and repeated
        // wakes do not push back a tick already due.
        if (enabled_ && !timer_.isActive()) timer_.start();
      },
      Qt::QueuedConnection);
}

CanvasView::CanvasView(Canvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas), image_(canvas.Width(), canvas.Height(), QImage::Format_RGB32) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  Refresh();
}

void CanvasView::Refresh() {
  if (canvas_.Changes() == shown_) return;
  shown_ = canvas_.Changes();
  const uint32_t* p = canvas_.Pixels();
  for (int y = 0; y < canvas_.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    // The canvas keeps red in the low byte and QRgb keeps it in the third, so a plain copy would
    // swap red and blue: 0xFF8000 becomes red 0, green 128, blue 255.
    for (int x = 0; x < canvas_.Width(); ++x, ++p) line[x] = qRgb(*p & 0xFF, (*p >> 8) & 0xFF, (*p >> 16) & 0xFF);
  }
  update();
}

// Brings the image up to date first, hence the cast. The returned QImage is shared until written,
// so a later Refresh() does not alter it.
QImage CanvasView::Image() const {
  const_cast<CanvasView*>(this)->Refresh();
  return image_;
}

void CanvasView::paintEvent(QPaintEvent*) {
  // Catches drawing done since the last Refresh(); the update() this causes queues one more paint,
  // which finds nothing new unless the canvas changed again.
  Refresh();
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

void CanvasView::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void CanvasView::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(e->position().toPoint().x(), e->position().toPoint().y(), e->button());
}
