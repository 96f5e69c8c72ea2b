#include "core/base/NumericKey.h"

void NumericKeyPress(const QString& text, QChar& key)
{
    const char16_t c = key.unicode();
    if (c == u'\b' || (c >= u'0' && c <= u'9')) return;
    if ((c == u'.' || c == u'-') && !text.contains(key)) return;
    key = QChar(0);
}
