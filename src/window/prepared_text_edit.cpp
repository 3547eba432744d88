// SPDX-License-Identifier: GPL-3.0-or-later
// Pasting into the type-ahead and call boxes.
#include "window/prepared_text_edit.h"

#include <QMimeData>
#include <string>

#include "station/macro_text.h"
#include "window/qt/adapters.h"

void PreparedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  // Characters beyond Latin-1 stay as pasted (the engine reads each as the
  // substitute byte); the Latin-1 runs between them are prepared.
  QString out;
  std::string run;
  const auto flush = [&] {
    out += ToQt(OperatorText(run));
    run.clear();
  };
  for (QChar c : source->text()) {
    if (c.unicode() < 256 && c.unicode() != 26) {
      run += static_cast<char>(c.unicode());
    } else {
      flush();
      out += c;
    }
  }
  flush();
  insertPlainText(out);
}
