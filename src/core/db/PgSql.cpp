// The embedded engine's dialect in the server's words, and the splitting of
// scripts into statements.

#include "core/db/PgSql.h"

#include "core/db/SchemaUpgrade.h"

#include <QRegularExpression>

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }

// True when the text so far ends where a condition starts: after "where",
// "and", "or", "on", "not" or an opening parenthesis.
bool afterCondition(const QString& out)
{
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace()) --end;
    if (end == 0) return false;
    if (out.at(end - 1) == u'(') return true;
    qsizetype start = end;
    while (start > 0 && out.at(start - 1).isLetter()) --start;
    const QString word = out.mid(start, end - start).toLower();
    return word == u"where" || word == u"and" || word == u"or" || word == u"on" || word == u"not";
}

} // namespace

// One past the end of what a statement's words must not be read into, when
// it starts at i: a string literal ('…', '' inside), with quotedNames also a
// quoted name ("…"), a comment to the end of its line, a function body
// ($$…$$). i when none starts there; the text's end when it is not closed.
qsizetype PgPastVerbatim(const QString& sql, qsizetype i, bool quotedNames)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    if (c == u'\'' || (quotedNames && c == u'"')) {
        for (qsizetype j = i + 1; j < n; ++j)
            if (sql.at(j) == c) {
                if (j + 1 < n && sql.at(j + 1) == c) ++j;
                else return j + 1;
            }
        return n;
    }
    if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? n : end;
    }
    if (c == u'$' && i + 1 < n && sql.at(i + 1) == u'$') {
        const qsizetype end = sql.indexOf(QStringLiteral("$$"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// Splits a script at ";" outside literals, quoted names and comments.
QStringList PgSplitStatements(const QString& sql)
{
    QStringList out;
    QString current;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A ";" inside a literal, a comment or a function body ends nothing.
        if (const qsizetype past = PgPastVerbatim(sql, i, true); past > i) {
            current += sql.mid(i, past - i);
            i = past - 1;
        } else if (sql.at(i) == u';') {
            if (!current.trimmed().isEmpty()) out << current;
            current.clear();
        } else {
            current += sql.at(i);
        }
    }
    if (!current.trimmed().isEmpty()) out << current;
    return out;
}

// True when the statement holds nothing but comments.
bool PgOnlyComments(const QString& statement)
{
    for (const QString& line : statement.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QStringLiteral("--"))) return false;
    }
    return true;
}

// The server names result columns in lower case. Windows show field names and
// use them as keys (the wordings' columns, the designer's field list), so they
// get the spelling the embedded engine gives: as written in the statement (an
// alias such as mReceiptNo), else as the schema declares the column.
QHash<QString, QString> PgStatementSpellings(const QString& sql)
{
    QHash<QString, QString> out;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const QString w = it.next().captured(0);
        out.insert(w.toLower(), w); // the last spelling: the alias after "as"
    }
    return out;
}

QString PgColumnSpelling(const QString& name, const QHash<QString, QString>& statement)
{
    static const QHash<QString, QString> schema = [] {
        QHash<QString, QString> names;
        static const QRegularExpression column(
            QStringLiteral("^\\s*\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?\\s+(INTEGER|REAL|TEXT|BLOB)\\b"),
            QRegularExpression::MultilineOption);
        for (auto it = column.globalMatch(SchemaSql()); it.hasNext();) {
            const QString n = it.next().captured(1);
            if (!names.contains(n.toLower())) names.insert(n.toLower(), n);
        }
        return names;
    }();
    if (const auto it = statement.constFind(name); it != statement.constEnd()) return it.value();
    if (const auto it = schema.constFind(name); it != schema.constEnd()) return it.value();
    return name;
}

QString PgSql(const QString& sql, int* params)
{
    QString out;
    out.reserve(sql.size() + 16);
    int count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (const qsizetype past = PgPastVerbatim(sql, i, false); past > i) {
            out += sql.mid(i, past - i);
            i = past - 1;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0) {
                out += sql.mid(i);
                break;
            }
            out += u'"' + sql.mid(i + 1, end - i - 1).toLower() + u'"';
            i = end;
        } else if (c == u'?') {
            out += u'$' + QString::number(++count);
        } else if (c == u'+' && i + 1 < n && isIdentStart(sql.at(i + 1)) && afterCondition(out)) {
            // "+Column" keeps the embedded engine off an index; text has no sign here.
            continue;
        } else if (isIdentStart(c) && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == u'_'))) {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_')) ++j;
            const QString word = sql.mid(i, j - i);
            qsizetype k = j;
            while (k < n && sql.at(k).isSpace()) ++k;
            const bool call = k < n && sql.at(k) == u'(';
            // The embedded engine's like ignores the case of Latin letters.
            if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                out += QStringLiteral("ilike");
                i = j - 1;
                continue;
            }
            if (call && word.compare(QLatin1String("ifnull"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("coalesce");
            else if (call && word.compare(QLatin1String("instr"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("strpos");
            else
                out += word;
            i = j - 1;
        } else {
            out += c;
        }
    }
    if (params) *params = count;
    return out;
}
