// SPDX-License-Identifier: GPL-3.0-or-later
// The band activity window: the scanner's spectrum as a waterfall, its
// signals and the call signs they name, refreshed as blocks come in.
#include "window/band_view.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sstream>

#include "platform/regular_file.h"
#include "station/dial.h"
#include "station/qso_log.h"
#include "station/settings_file.h"
#include "station/station.h"

namespace {
// Switch asks the scanner for this same range, and the waterfall's conversions between Hz and
// pixels rest on it, so spectrum, scale and marks agree.
constexpr double LowHz = BandScanner::DefaultLow, HighHz = BandScanner::DefaultHigh;
constexpr int WaterfallWidth = 600;  // pixels: 4 Hz each
constexpr int WaterfallRows = 200;   // 0.512 s each (the scanner's frames): 102 s
constexpr double RowSeconds = 0.512;
constexpr double RangeDb = 30;       // over the row's median, black to white
constexpr int TextShown = 80;        // characters of a row's text, the newest

QString Utc(std::time_t t) {
  const std::tm utc = UtcTime(t);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &utc);
  return text;
}

// Wall-clock time of a moment on the scanner's clock.
std::time_t WallTime(double scannerSeconds) {
  // The age is rounded to whole seconds and taken off the present time: with the scanner at 100.0
  // s, a character at 97.4 s is 2.6 s old and is dated 3 seconds ago.
  return std::time(nullptr) - static_cast<std::time_t>(std::lround(TheStation().Band.Seconds() - scannerSeconds));
}

QTableWidget* MakeTable(QWidget* parent, const QStringList& columns, const QString& name, const QString& description) {
  auto* t = new QTableWidget(0, columns.size(), parent);
  t->setHorizontalHeaderLabels(columns);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->verticalHeader()->hide();
  t->horizontalHeader()->setStretchLastSection(true);
  t->setAccessibleName(name);
  t->setAccessibleDescription(description);
  return t;
}

// The item is made on the cell's first use and then belongs to the table. Unchanged text is not
// set again, as Refresh brings the same values repeatedly.
void SetCell(QTableWidget* t, int row, int column, const QString& text, bool right = false) {
  QTableWidgetItem* item = t->item(row, column);
  if (!item) t->setItem(row, column, item = new QTableWidgetItem);
  if (item->text() != text) item->setText(text);
  if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
}  // namespace

// The scanner's spectrum, newest row at the top, each signal in progress
// marked over its centre with its speed.
class BandWaterfall : public QWidget {
 public:
  // The image keeps its size whatever the window's; paintEvent stretches it. In RGB32 a pixel is
  // one QRgb, which lets AddRow write a scan line as an array of them.
  explicit BandWaterfall(QWidget* parent) : QWidget(parent), image_(WaterfallWidth, WaterfallRows, QImage::Format_RGB32) {
    image_.fill(Qt::black);
    setMinimumSize(WaterfallWidth / 2, WaterfallRows);
    setAccessibleName("Band waterfall");
    setAccessibleDescription("The band from 300 to 2700 Hz over the last hundred seconds, each signal marked with its speed");
  }
  void AddRow(const std::vector<float>& spectrum) {
    std::vector<float> row(WaterfallWidth);
    for (int x = 0; x < WaterfallWidth; ++x) {
      // A column shows the strongest bin it touches, so a narrow signal is not averaged away.
      // Column 0 covers 300 to 304 Hz. Rounding the first bin down gives every column at least one
      // bin even where bins are wider than 4 Hz, provided the spectrum reaches that far.
      const double f0 = LowHz + x * (HighHz - LowHz) / WaterfallWidth, f1 = f0 + (HighHz - LowHz) / WaterfallWidth;
      float p = 0;
      for (size_t k = static_cast<size_t>(f0 / BandScanner::BinHz); k < f1 / BandScanner::BinHz && k < spectrum.size(); ++k)
        p = std::max(p, spectrum[k]);
      row[x] = p;
    }
    // The median stands for the noise: signals filling less than half the columns barely move it.
    // It is found in a copy because nth_element reorders its input. The lower limit of 1e-20 keeps
    // a silent row from dividing by zero.
    std::vector<float> sorted = row;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double floor = std::max(sorted[sorted.size() / 2], 1e-20f);
    // The picture moves down one row, the oldest dropping off, before row 0 is overwritten. Source
    // and destination overlap, which memmove allows and memcpy does not.
    std::memmove(image_.scanLine(1), image_.scanLine(0), static_cast<size_t>(image_.bytesPerLine()) * (WaterfallRows - 1));
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(0));
    for (int x = 0; x < WaterfallWidth; ++x) {
      // The level becomes a fraction of RangeDb. At the median or below, the pixel is dark blue
      // (0, 0, 96); 15 dB above gives 0.5 and orange (255, 127, 48); 30 dB or more gives yellow
      // (255, 255, 0).
      const double db = std::clamp(10 * std::log10(std::max<double>(row[x], 1e-20) / floor), 0.0, RangeDb) / RangeDb;
      line[x] = qRgb(static_cast<int>(255 * std::min(1.0, 2 * db)), static_cast<int>(255 * db), static_cast<int>(96 * (1 - db)));
    }
    update();
  }
  // The marks are replaced as a whole, so a signal missing from the new list loses its mark.
  void SetMarks(std::vector<std::pair<double, int>> marks) {
    marks_ = std::move(marks);
    update();
  }
  // Called with the centre and speed of the mark double-clicked; while it is empty, double-clicks
  // do nothing.
  std::function<void(double centre, int speed)> Chosen;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), image_);
    p.setPen(Qt::white);
    for (int hz = 500; hz < HighHz; hz += 500) {  // a scale every 500 Hz
      const int x = X(hz);
      p.drawLine(x, height() - 6, x, height());
      p.drawText(x + 2, height() - 2, QString::number(hz));
    }
    for (const auto& [centre, speed] : marks_) {
      const int x = X(centre);
      p.fillRect(x - 7, 0, 14, 14, QColor(200, 0, 0));
      p.drawText(QRect(x - 7, 0, 14, 14), Qt::AlignCenter, QString::number(speed));
    }
  }
  // Takes the nearest mark less than 10 pixels away sideways, a little beyond its 14-pixel box.
  // The height of the click does not matter, so the trace below a mark works too.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    const std::pair<double, int>* best = nullptr;
    for (const auto& m : marks_)
      if (std::abs(X(m.first) - e->position().x()) < 10 && (!best || std::abs(X(m.first) - e->position().x()) < std::abs(X(best->first) - e->position().x())))
        best = &m;
    if (best && Chosen) Chosen(best->first, best->second);
  }

 private:
  // Scales to the widget's present width, as the stretched image does, so marks stay over their
  // signals after a resize: 1500 Hz is at pixel 300 of 600.
  int X(double hz) const { return static_cast<int>((hz - LowHz) / (HighHz - LowHz) * width()); }
  QImage image_;
  std::vector<std::pair<double, int>> marks_;
};

// Call signs named by their place beside CQ or DE, each once, in the order found. The word after
// DE is added before the one in front of it, so "AA1AA DE BB2BB" gives BB2BB first, if both pass
// LooksLikeCall; AnswerRow relies on this to pick the sender.
std::vector<std::string> CallsIn(const std::string& text) {
  std::vector<std::string> words, calls;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  auto add = [&calls](const std::string& w) {
    if (LooksLikeCall(w) && std::find(calls.begin(), calls.end(), w) == calls.end()) calls.push_back(w);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] == "CQ" || words[i] == "DE") && i + 1 < words.size()) add(words[i + 1]);
    if (words[i] == "DE" && i > 0) add(words[i - 1]);
  }
  return calls;
}

// Qt::Window makes this a window of its own although it has a parent, which still deletes it.
// Answer and Call are used without a test, so the caller must supply both; Closed may be empty.
BandView::BandView(Actions actions, QWidget* parent) : QWidget(parent, Qt::Window), actions_(std::move(actions)) {
  setWindowTitle("Band Activity");
  auto* layout = new QVBoxLayout(this);
  waterfall_ = new BandWaterfall(this);
  layout->addWidget(waterfall_, 2);
  // Show fills these columns by number and AnswerRow reads the text back from column 5, so a
  // change of order must be made in all three places.
  Activity = MakeTable(this, {"UTC", "Offset Hz", "RF kHz", "Speed", "SNR dB", "Text"}, "Band activity",
                       "One row a signal: the time of its last character, its audio offset, the radio frequency, its "
                       "speed, its SNR and its text, newest at the right; double-click to answer");
  Calls = MakeTable(this, {"Call", "UTC", "Offset Hz", "Speed", "SNR dB", "Heard"}, "Call signs heard",
                    "The call signs in the texts: when, where and how often; double-click to put one in the call box");
  // A text wider than its column loses its oldest characters, not its newest.
  Activity->setWordWrap(false);
  Activity->setTextElideMode(Qt::ElideLeft);
  layout->addWidget(Activity, 2);
  layout->addWidget(Calls, 1);
  Status = new QLabel(this);
  Status->setAccessibleName("Band activity status");
  layout->addWidget(Status);
  resize(720, 640);

  waterfall_->Chosen = [this](double centre, int speed) { Status->setText(actions_.Answer(centre, speed)); };
  connect(Activity, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { AnswerRow(row); });
  connect(Calls, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (QTableWidgetItem* call = Calls->item(row, 0)) actions_.Call(call->text());
  });
}

// The row number serves both the table and rows_, which Show keeps in step. The call signs come
// from the cell, which holds at most the newest 80 characters.
void BandView::AnswerRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Status->setText(actions_.Answer(rows_[row].Centre, rows_[row].Speed));
  // The station it answers: the one its text names first, the sender after CQ or DE.
  const QTableWidgetItem* text = Activity->item(row, 5);
  const std::vector<std::string> calls = CallsIn(text ? text->text().toStdString() : "");
  if (!calls.empty()) actions_.Call(QString::fromStdString(calls.front()));
}

void BandView::Switch(bool on) {
  ExtendedSettings.Set(BandViewKey, on ? "on" : "off");
  SaveExtendedSettings();
  if (!on) {
    TheStation().Band.Set(false);
    hide();
    return;
  }
  // Overs that have ended arrive through this callback, those in progress through Refresh. It
  // captures this, so it must not be called once the window is destroyed.
  TheStation().Band.Set(true, LowHz, HighHz, [this](const BandOver& o) {
    Show(o, true);
    Heard(o, true);
  });
  // The saved form is "x,y,width,height". Anything but four parts, or a side under 200 pixels, is
  // passed over: "40,60,720" puts the window beside its parent instead.
  std::vector<int> g;
  std::istringstream in(ExtendedSettings.GetString(BandViewGeometryKey, ""));
  for (std::string part; std::getline(in, part, ',');) g.push_back(std::atoi(part.c_str()));
  // Placing and showing the window causes move and resize events, which Qt may hold back until
  // show(). The flag stays set through both, so that RememberGeometry does not save them as the
  // operator's choice.
  restoring_ = true;
  if (g.size() == 4 && g[2] >= 200 && g[3] >= 200) setGeometry(g[0], g[1], g[2], g[3]);
  else if (parentWidget()) move(parentWidget()->frameGeometry().topRight());  // beside the described window
  show();
  restoring_ = false;
}

void BandView::Refresh() {
  const BandScanner* scanner = TheStation().Band.Scanner();
  if (!scanner || !isVisible()) return;
  if (TheStation().Band.Seconds() < lastRow_) lastRow_ = 0;  // a scanner started afresh
  // At most one row is added a call, and the time is taken afresh, so rows missed during a delay
  // are not made up.
  if (TheStation().Band.Seconds() - lastRow_ >= RowSeconds) {
    lastRow_ = TheStation().Band.Seconds();
    waterfall_->AddRow(scanner->Spectrum());
  }
  std::vector<std::pair<double, int>> marks;
  for (const BandOver& o : scanner->Active()) {
    marks.emplace_back(o.Centre, o.Speed);
    Show(o, false);
    Heard(o, false);
  }
  waterfall_->SetMarks(std::move(marks));
}

// An over is recognised by its start, within 1 s, and its centre, within 20 Hz. The centre is
// stored anew at each report, so a drifting signal keeps its row: 700, 712, then 725 Hz match step
// by step, though the last is 25 Hz from the first.
void BandView::Show(const BandOver& o, bool ended) {
  // The row of this over, or a new one at the top.
  int row = -1;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (std::abs(rows_[i].Start - o.Start) < 1 && std::abs(rows_[i].Centre - o.Centre) < 20) row = static_cast<int>(i);
  if (row < 0) {
    row = 0;
    // Both lists get the new entry at the front, which keeps their indexes equal.
    rows_.insert(rows_.begin(), {o.Centre, o.Speed, o.Start});
    Activity->insertRow(0);
  }
  rows_[row].Centre = o.Centre;
  const int64_t dial = DialFrequencyHz.load();
  SetCell(Activity, row, 0, Utc(WallTime(o.LastChar)) + (ended ? "" : " *"));
  SetCell(Activity, row, 1, QString::number(o.Centre, 'f', 1), true);
  // The radio frequency is the dial plus the audio offset: 7030000 Hz and 700 Hz show as 7030.700.
  // Without a dial frequency the cell is blank.
  SetCell(Activity, row, 2, dial > 0 ? QString::number((dial + o.Centre) / 1000.0, 'f', 3) : QString(), true);
  SetCell(Activity, row, 3, QString::number(o.Speed), true);
  SetCell(Activity, row, 4, QString::number(o.Snr, 'f', 1), true);
  const std::string& text = o.Text;
  SetCell(Activity, row, 5, QString::fromStdString(text.size() > TextShown ? text.substr(text.size() - TextShown) : text));
}

// Until the over ends, only the text before its last space is searched: in "CQ DE BB2B" the
// unfinished call sign waits, and a text without a space gives nothing.
void BandView::Heard(const BandOver& o, bool ended) {
  // While the over goes on, its last word may still be coming.
  const size_t words = ended ? o.Text.size() : o.Text.rfind(' ') == std::string::npos ? 0 : o.Text.rfind(' ');
  for (const std::string& call : CallsIn(o.Text.substr(0, words))) {
    int row = -1;
    for (int r = 0; r < Calls->rowCount(); ++r)
      if (Calls->item(r, 0) && Calls->item(r, 0)->text().toStdString() == call) row = r;
    if (row < 0) {
      row = Calls->rowCount();
      Calls->insertRow(row);
      SetCell(Calls, row, 0, QString::fromStdString(call));
    }
    // Heard: the overs it was named in, counted once each.
    counted_.insert({call, std::lround(o.Start * 1000)});
    // Refresh reports the same over many times, but the same call and start in milliseconds make
    // the same pair, so the count grows only with a new over. This needs an over's Start to stay
    // unchanged between reports.
    const auto heard = std::count_if(counted_.begin(), counted_.end(), [&call](const auto& c) { return c.first == call; });
    SetCell(Calls, row, 5, QString::number(heard), true);
    SetCell(Calls, row, 1, Utc(WallTime(o.LastChar)));
    SetCell(Calls, row, 2, QString::number(o.Centre, 'f', 1), true);
    SetCell(Calls, row, 3, QString::number(o.Speed), true);
    SetCell(Calls, row, 4, QString::number(o.Snr, 'f', 1), true);
  }
}

// Writes what Switch reads back. geometry() and setGeometry() both leave out the window frame, so
// the place does not shift by the frame's size each time.
void BandView::RememberGeometry() {
  if (restoring_ || !isVisible()) return;
  const QRect g = geometry();
  ExtendedSettings.Set(BandViewGeometryKey, QString("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString());
  SaveExtendedSettings();
}

void BandView::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  RememberGeometry();
}

void BandView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  RememberGeometry();
}

// Closing only tells the owner; the scanner is stopped in Switch(false), whose hide() sends no
// close event and so does not lead back here.
void BandView::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (actions_.Closed) actions_.Closed();
}
