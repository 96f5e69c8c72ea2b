#pragma once
// The rule of number boxes, apart from any widget.

#include <QChar>
#include <QString>

// Key filter of number boxes: lets through backspace, digits, one "." and one "-".
// A swallowed key comes back as QChar(0).
void NumericKeyPress(const QString& text, QChar& key);
