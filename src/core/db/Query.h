#pragma once
// The result of one query, fetched whole: a row count known at once, fields by
// name (without regard to letter case), read as text, integer, number or blob.
// Rows are kept packed (byte chunks and an offset per cell), so a grid of a
// hundred thousand receipts costs tens of megabytes, not hundreds. The chunks
// never move once written: a growing single buffer would copy everything it
// holds at each step, and fresh memory is what a large result costs most.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Query
{
public:
    enum CellType : char { Null = 0, Integer = 1, Float = 2, Text = 3, Blob = 4 };

    bool isOpen() const { return m_open; }
    int recordCount() const { return m_open ? m_rows : 0; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when there is no such field
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Cell access by row; an unknown field or row reads as NULL.
    CellType type(int row, int column) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& field) const { return value(row, fieldIndex(field)); }
    // Text form: numbers in their shortest form, NULL empty.
    QString asString(int row, int column) const;
    QString asString(int row, const QString& field) const { return asString(row, fieldIndex(field)); }
    qint64 asInteger(int row, int column) const;
    qint64 asInteger(int row, const QString& field) const { return asInteger(row, fieldIndex(field)); }
    double asFloat(int row, int column) const;
    double asFloat(int row, const QString& field) const { return asFloat(row, fieldIndex(field)); }
    QByteArray asBlob(int row, const QString& field) const;
    bool isNull(int row, const QString& field) const { return type(row, fieldIndex(field)) == Null; }
    // The UTF-8 bytes of a text cell without copying (empty for other types).
    QByteArrayView textView(int row, int column) const;

    // Cursor over the rows, first to last.
    void first() { m_cursor = 0; }
    void next() { ++m_cursor; }
    bool eof() const { return m_cursor >= recordCount(); }
    int position() const { return m_cursor; }
    QString str(const QString& field) const { return asString(m_cursor, field); }
    qint64 integer(const QString& field) const { return asInteger(m_cursor, field); }
    double number(const QString& field) const { return asFloat(m_cursor, field); }

    void close();

    // Filling, used by the database helpers: open(fields), then per row each
    // cell in column order, then endRow().
    void open(QStringList fields);
    // Room for this many rows of the open fields, when it is known beforehand.
    void reserve(int rows);
    void appendNull();
    void appendInteger(qint64 v);
    void appendFloat(double v);
    void appendText(const char* utf8, int size);
    void appendBlob(const char* data, int size);
    void endRow() { ++m_rows; }
    // A cell of another result copied as it is (type and bytes).
    void appendCell(const Query& from, int row, int column);
    // Cells of another, complete result taken over without copying their bytes:
    // shareCells keeps that result's storage alive with this one and gives the
    // handle that appendShared takes. Past the room for shared storage the
    // handle is -1 and appendShared copies.
    int shareCells(const Query& from);
    void appendShared(int handle, const Query& from, int row, int column);

    // The other result's rows are this one's first rows, cell for cell (same
    // fields, same types, same bytes).
    bool startsWith(const Query& prefix) const;

    // Text form of a stored value: numbers in their shortest form, NULL empty.
    static QString text(const QVariant& v);

private:
    const char* cell(int row, int column) const;
    // Starts a cell of the given payload size in a chunk with room for it.
    QByteArray& beginCell(CellType t, qsizetype payload);
    void appendBytes(CellType t, const char* data, int size);
    quint32 offsetAt(size_t i) const;
    void pushOffset(quint32 offset);

    bool m_open = false;
    int m_cursor = 0;
    int m_rows = 0;
    QStringList m_fields;
    std::vector<QByteArray> m_chunks; // cells: type byte, then 8 bytes or a length (7 bits a byte) and bytes
    // row * fieldCount + column → chunk (high bits) and place in it, in blocks of 65,536
    std::vector<std::vector<quint32>> m_offsets;
    size_t m_offsetCount = 0;
};
