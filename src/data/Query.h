#pragma once
// The result of one query, fetched whole: a row count known at once, fields by
// name (without regard to letter case), read as text, integer, number or blob.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Query
{
public:
    bool isOpen() const { return m_open; }
    int recordCount() const { return m_open ? static_cast<int>(m_rows.size()) : 0; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when there is no such field
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Cell access by row; an unknown field or row reads as NULL.
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& field) const { return value(row, fieldIndex(field)); }
    QString asString(int row, const QString& field) const { return text(value(row, field)); }
    QString asString(int row, int column) const { return text(value(row, column)); }
    qint64 asInteger(int row, const QString& field) const;
    double asFloat(int row, const QString& field) const;
    QByteArray asBlob(int row, const QString& field) const;
    bool isNull(int row, const QString& field) const { return value(row, field).isNull(); }

    // Cursor over the rows, first to last.
    void first() { m_cursor = 0; }
    void next() { ++m_cursor; }
    bool eof() const { return m_cursor >= recordCount(); }
    int position() const { return m_cursor; }
    QString str(const QString& field) const { return asString(m_cursor, field); }
    qint64 integer(const QString& field) const { return asInteger(m_cursor, field); }
    double number(const QString& field) const { return asFloat(m_cursor, field); }

    void close();
    // Used by the database helpers.
    void open(QStringList fields, QList<QVariantList> rows);

    // Text form of a stored value: numbers in their shortest form, NULL empty.
    static QString text(const QVariant& v);

private:
    bool m_open = false;
    int m_cursor = 0;
    QStringList m_fields;
    QList<QVariantList> m_rows;
};
