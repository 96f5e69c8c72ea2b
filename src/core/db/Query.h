#pragma once
// The result of one query, fetched whole: a row count known at once, fields by
// name (without regard to letter case), read as text, integer, number or blob.
// Rows are kept packed: each row's cells one after the other in byte chunks
// (QueryCells.h), found from the row's start and a mark every eighth cell, so
// a list of a million receipts costs about its own bytes. The chunks never
// move once written: a growing single buffer would copy everything it holds at
// each step, and fresh memory is what a large result costs most.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Query;
// Lets go of a result on a worker thread when it is large (freeing a million
// rows takes a good part of a second), at once when it is small.
void DisposeLater(Query&& query);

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

    // A cell found once, for code that reads several cells of each of many
    // rows: rowCells finds a row's first cells in one pass, where each read by
    // row and column looks for its cell anew. Valid while the result is (its
    // storage never moves); reads as the calls by row and column above.
    class Cell
    {
    public:
        CellType type() const;
        qint64 asInteger() const;
        double asFloat() const;
        QByteArrayView textView() const;

    private:
        friend class Query;
        const char* p = nullptr; // nullptr: NULL
    };
    // Cells 0 to count-1 of a row into out; past the fields or the rows they read as NULL.
    void rowCells(int row, int count, Cell* out) const;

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
    void endRow();
    // A cell of another result copied as it is (type and bytes).
    void appendCell(const Query& from, int row, int column);
    // A whole row of another result with the same fields, copied as it is and
    // ended: its bytes at once where both keep rows packed, else cell by cell.
    void appendRow(const Query& from, int row);
    // Every row of part (same fields) after this one's, its storage taken over
    // where both keep rows packed (or both hold only cells shared from the same
    // results, shared in the same order), else copied row by row; part is left closed.
    void takeRows(Query&& part);
    // Cells of another, complete result taken over without copying their bytes:
    // shareCells keeps that result's storage alive with this one and gives the
    // handle that appendShared takes. Past the room for shared storage the
    // handle is -1 and appendShared copies.
    int shareCells(const Query& from);
    void appendShared(int handle, const Query& from, int row, int column);

    // The other result's rows are this one's first rows, cell for cell (same
    // fields, same types, same bytes).
    bool startsWith(const Query& prefix) const;

    // The rows whose cells in the given columns hold needle, in row order:
    // texts byte for byte but for the case of ASCII letters, numbers by their
    // shortest text, blobs never. Only rows of `among` (in row order) when
    // given. A pass over the cells' own bytes, no copy of them (QueryFind.cpp).
    std::vector<int> findRows(QByteArrayView needle, const QList<int>& columns,
                              const std::vector<int>* among = nullptr) const;

    // Text form of a stored value: numbers in their shortest form, NULL empty.
    static QString text(const QVariant& v);

private:
    // Values in blocks that never move: a single growing array would copy
    // itself at each step and hold up to twice what it needs. The first block
    // grows as needed, so that a small result stays small.
    template <class T> class Blocks
    {
    public:
        static constexpr size_t kBlock = size_t(1) << 16;
        void push(T v)
        {
            if (m_size % kBlock == 0) {
                m_blocks.emplace_back();
                if (m_blocks.size() > 1) m_blocks.back().reserve(kBlock);
            }
            m_blocks.back().push_back(v);
            ++m_size;
        }
        T operator[](size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
        size_t size() const { return m_size; }
        void clear()
        {
            m_blocks.clear();
            m_size = 0;
        }
        void reserve(size_t n) { m_blocks.reserve(n / kBlock + 1); }

    private:
        std::vector<std::vector<T>> m_blocks;
        size_t m_size = 0;
    };

    const char* cell(int row, int column) const;
    const char* rowStart(int row) const;
    int marksPerRow() const { return m_fields.isEmpty() ? 0 : int((m_fields.size() - 1) / 8); }
    // Room in the last chunk for a cell of `bytes` bytes, the row begun there
    // moved along when it must go on in a fresh chunk; the chunk to append to.
    QByteArray& beginCell(CellType t, qsizetype bytes);
    void appendVarintCell(CellType t, unsigned char tag, quint64 value);
    void appendBytes(Query::CellType t, const char* data, int size);
    void appendRaw(const char* cell, qsizetype size);
    // Rows with cells of other results are found cell by cell from then on.
    void scatter();

    bool m_open = false;
    int m_cursor = 0;
    int m_rows = 0;
    QStringList m_fields;
    std::vector<QByteArray> m_chunks;
    // Packed rows: row → chunk (high bits) and place of its first cell; per
    // row, where each eighth cell begins after the row's start (0xffff: further).
    Blocks<quint32> m_rowStarts;
    Blocks<quint16> m_marks;
    // Once cells of other results are shared in: cell → chunk and place.
    bool m_scattered = false;
    Blocks<quint32> m_cellOffsets;
    std::vector<unsigned char> m_kinds; // per field, the kinds of cell it holds (1 << CellType)
    qsizetype m_rowBegin = 0;           // place of the row being written in the last chunk
    int m_rowCells = 0;                 // its cells so far
};
