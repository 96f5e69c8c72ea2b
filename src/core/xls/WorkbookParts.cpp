#include "core/xls/WorkbookParts.h"

#include "core/base/NumberText.h"

#include <QDateTime>

namespace {
constexpr int kMaxNameLength = 31;
}

QString TruncatedText(const QString& s, qsizetype max)
{
    if (s.size() <= max) return s;
    // Keep both halves of a surrogate pair or neither.
    return s.left(QChar::isHighSurrogate(s.at(max - 1).unicode()) ? max - 1 : max);
}

QString SheetBaseName(const QString& wanted)
{
    QString name = wanted;
    for (QChar& c : name)
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20) c = u'_';
    // Excel also refuses a name that starts or ends with an apostrophe.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

QString NumberedSheetName(const QString& base, int number)
{
    if (number == 1) {
        QString name = TruncatedText(base, kMaxNameLength);
        while (name.endsWith(u'\'')) // the cut may leave one at the end
            name.chop(1);
        return name.isEmpty() ? QStringLiteral("Sheet1") : name;
    }
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    return TruncatedText(base, kMaxNameLength - suffix.size()) + suffix;
}

int DisplayWidth(const QString& s)
{
    int width = 0;
    for (QChar c : s)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

QString CellText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return *static_cast<const QString*>(v.constData());
    case QMetaType::Double:
    case QMetaType::Float:
        return ShortestText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}
