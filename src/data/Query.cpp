/*
 * Keeps a fetched result in memory and converts its cells on demand. open() takes over the field
 * names and rows and puts the cursor on the first row; close() drops them. The typed readers go
 * through value(), so a bad row, an unknown field or a cursor past the end ends in one null
 * QVariant, which they turn into zero or empty.
 */
#include "data/Query.h"

#include "data/NumberText.h"

int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Query::value(int row, int column) const
{
    // The column is checked against the field names, not the row's own length, so open() must be
    // given rows with a cell for every field.
    if (!m_open || row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size()) return {};
    return m_rows.at(row).at(column);
}

qint64 Query::asInteger(int row, const QString& field) const
{
    const QVariant v = value(row, field);
    switch (v.typeId()) {
    case QMetaType::LongLong: return v.toLongLong();
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    case QMetaType::Double: return static_cast<qint64>(v.toDouble());
    // Text must be a whole number apart from outer blanks: " 12 " gives 12, while "12.5" gives 0.
    default: return v.toString().trimmed().toLongLong();
    }
}

double Query::asFloat(int row, const QString& field) const
{
    const QVariant v = value(row, field);
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toDouble();
    return v.toDouble();
}

QByteArray Query::asBlob(int row, const QString& field) const
{
    const QVariant v = value(row, field);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

void Query::close()
{
    m_open = false;
    m_cursor = 0;
    m_fields.clear();
    m_rows.clear();
}

void Query::open(QStringList fields, QList<QVariantList> rows)
{
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_cursor = 0;
    m_open = true;
}

QString Query::text(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return {};
    case QMetaType::Double: return ShortestText(v.toDouble());
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}
