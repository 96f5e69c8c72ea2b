#include "report/ReportData.h"

#include "core/base/Decimal.h"

#include <QDateTime>

#include <cstring>

namespace report {

// The pointer leads into the map: clear() makes it invalid, and a later add under the same name
// changes the query behind it. Names must match in case.
const Query* DataSources::find(const QString& name) const
{
    const auto it = m_sets.find(name);
    return it == m_sets.end() ? nullptr : &it->second;
}

namespace {

// Inside the brackets: ds."Field", ds.Field, Page or Pages.
bool parseInner(const QString& inner, ExprPart* part)
{
    const QString s = inner.trimmed();
    if (s == QLatin1String("Page")) {
        part->kind = ExprPart::PageNo;
        return true;
    }
    if (s == QLatin1String("Pages")) {
        part->kind = ExprPart::PageCount;
        return true;
    }
    // The first dot divides the two names, so ds.a.b means field "a.b" of ds. No dot, or a dot at
    // the very start, leaves no data set name and is refused.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    QString field = s.mid(dot + 1).trimmed();
    // Only a pair of quotes is removed. A lone quote stays in the name and is refused by the check
    // that follows.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.mid(1, field.size() - 2);
    if (field.isEmpty() || field.contains(QLatin1Char('"'))) return false;
    part->kind = ExprPart::Field;
    part->dataSet = s.left(dot).trimmed();
    part->text = field;
    return !part->dataSet.isEmpty();
}

} // namespace

bool ParseExpression(const QString& text, std::vector<ExprPart>* parts, QString* error)
{
    parts->clear();
    qsizetype pos = 0;
    // The text No. [d."Code"]! becomes the literal "No. ", the field Code of d and the literal
    // "!". An empty text gives no parts. After an error, *parts still holds what was read before
    // it.
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            parts->push_back({ExprPart::Literal, text.mid(pos), {}});
            break;
        }
        if (open > pos) parts->push_back({ExprPart::Literal, text.mid(pos, open - pos), {}});
        // The first closing bracket ends the expression, so a field name cannot contain one.
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            if (error) *error = QStringLiteral("表达式缺少“]”：%1").arg(text);
            return false;
        }
        ExprPart part;
        if (!parseInner(text.mid(open + 1, close - open - 1), &part)) {
            if (error) *error = QStringLiteral("无法识别的表达式：%1").arg(text.mid(open, close - open + 1));
            return false;
        }
        parts->push_back(part);
        pos = close + 1;
    }
    return true;
}

namespace {

// One side of a condition: a single bracketed part of the kinds allowed.
bool conditionPart(const QString& text, bool fieldAllowed, ExprPart* out)
{
    std::vector<ExprPart> parts;
    if (!text.startsWith(QLatin1Char('[')) || !ParseExpression(text, &parts, nullptr) || parts.size() != 1)
        return false;
    const ExprPart::Kind k = parts[0].kind;
    if (k == ExprPart::Literal || (k == ExprPart::Field && !fieldAllowed)) return false;
    *out = parts[0];
    return true;
}

} // namespace

bool ParseCondition(const QString& text, Condition* out, QString* error)
{
    *out = Condition();
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    const auto invalid = [&] {
        if (error)
            *error = QStringLiteral("显示条件应写成 [数据集.\"字段\"] > 数字，或 [Page] < [Pages]（页码比较）：%1").arg(text);
        return false;
    };
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    Condition c;
    if (close < 0 || !conditionPart(t.left(close + 1), true, &c.field)) return invalid();
    QString rest = t.mid(close + 1).trimmed();
    static const std::pair<const char*, Condition::Op> ops[] = {
        {">=", Condition::GreaterEqual}, {"<=", Condition::LessEqual}, {"<>", Condition::NotEqual},
        {"!=", Condition::NotEqual},     {">", Condition::Greater},     {"<", Condition::Less},
        {"=", Condition::Equal}};
    for (const auto& [symbol, op] : ops)
        if (rest.startsWith(QLatin1String(symbol))) {
            c.op = op;
            rest = rest.mid(qsizetype(strlen(symbol))).trimmed();
            break;
        }
    if (c.op == Condition::Always) return invalid();
    Decimal number;
    if (ReadNumber(rest, &number)) {
        c.against.kind = ExprPart::Literal;
        c.against.text = rest;
    } else if (!conditionPart(rest, false, &c.against)) {
        return invalid();
    }
    *out = c;
    return true;
}

bool ConditionHolds(const Condition& c, const QString& value, int page, int pages)
{
    if (c.op == Condition::Always) return true;
    const auto side = [&](const ExprPart& p, const QString& fieldValue) {
        switch (p.kind) {
        case ExprPart::PageNo: return QString::number(page);
        case ExprPart::PageCount: return QString::number(pages);
        case ExprPart::Field: return fieldValue;
        case ExprPart::Literal: return p.text;
        }
        return QString();
    };
    Decimal v, n;
    ReadNumber(side(c.against, QString()), &n);
    const QString left = side(c.field, value);
    if (!left.trimmed().isEmpty() && !ReadNumber(left, &v)) return c.op == Condition::NotEqual;
    switch (c.op) {
    case Condition::Always: return true;
    case Condition::Equal: return v == n;
    case Condition::NotEqual: return !(v == n);
    case Condition::Greater: return n < v;
    case Condition::GreaterEqual: return !(v < n);
    case Condition::Less: return v < n;
    case Condition::LessEqual: return !(n < v);
    }
    return true;
}

QString FormatValue(const QString& value, const QString& format)
{
    if (format.isEmpty() || value.isEmpty()) return value;
    if (format.startsWith(QLatin1String("fixed:"))) {
        // Exact decimals, rounded half up: the printed amount is the stored one.
        Decimal v;
        // "fixed:2" turns 1580 into 1580.00. The count is held between 0 and 9, and one that
        // cannot be read counts as 0.
        const int decimals = format.mid(6).toInt();
        return ReadNumber(value, &v) ? v.toFixed(qBound(0, decimals, 9)) : value;
    }
    if (format.startsWith(QLatin1String("date:"))) {
        // The form with a time is tried first. A plain date is taken as midnight, so a pattern
        // with hours and minutes prints 00:00 for it.
        QDateTime dt = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(value, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt.isValid() ? dt.toString(format.mid(5)) : value;
    }
    return value;
}

} // namespace report
