#pragma once
// A growing byte buffer of BIFF8 records: little-endian values, each record a
// 4-byte header (type, size) followed by at most 8224 bytes of data.

#include <QByteArray>
#include <QChar>
#include <QtEndian>
#include <utility>

class BiffBuffer
{
public:
    static constexpr int kMaxRecordData = 8224;

    void reserve(qsizetype bytes) { m_data.reserve(bytes); }
    qsizetype size() const { return m_data.size(); }
    QByteArray take() { return std::exchange(m_data, QByteArray()); }

    // Opens a record whose size endRecord() fills in once its data is written.
    void beginRecord(quint16 type)
    {
        u16(type);
        m_sizeAt = m_data.size();
        u16(0);
    }
    void endRecord() { patchU16(m_sizeAt, static_cast<quint16>(m_data.size() - m_sizeAt - 2)); }
    // Data written since beginRecord().
    int recordDataSize() const { return static_cast<int>(m_data.size() - m_sizeAt - 2); }

    void u8(quint8 v) { m_data.append(static_cast<char>(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void bytes(const void* p, qsizetype n) { m_data.append(static_cast<const char*>(p), n); }
    // UTF-16 code units below 0x100 as single bytes (the compressed string form).
    void latin1(const QChar* p, qsizetype n)
    {
        const qsizetype at = m_data.size();
        m_data.resize(at + n);
        char* dst = m_data.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = static_cast<char>(p[i].unicode());
    }
    void patchU16(qsizetype at, quint16 v) { qToLittleEndian(v, m_data.data() + at); }
    void patchU32(qsizetype at, quint32 v) { qToLittleEndian(v, m_data.data() + at); }

    // A whole cell record in one append: the hot path of a large export.
    void numberCell(quint16 row, quint16 col, quint16 xf, double value)
    {
        char rec[18];
        qToLittleEndian<quint16>(0x0203, rec);
        qToLittleEndian<quint16>(14, rec + 2);
        qToLittleEndian(row, rec + 4);
        qToLittleEndian(col, rec + 6);
        qToLittleEndian(xf, rec + 8);
        qToLittleEndian(value, rec + 10);
        m_data.append(rec, sizeof rec);
    }
    void labelSstCell(quint16 row, quint16 col, quint16 xf, quint32 sst)
    {
        char rec[14];
        qToLittleEndian<quint16>(0x00FD, rec);
        qToLittleEndian<quint16>(10, rec + 2);
        qToLittleEndian(row, rec + 4);
        qToLittleEndian(col, rec + 6);
        qToLittleEndian(xf, rec + 8);
        qToLittleEndian(sst, rec + 10);
        m_data.append(rec, sizeof rec);
    }

private:
    template <typename T> void put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        m_data.append(b, sizeof b);
    }

    QByteArray m_data;
    qsizetype m_sizeAt = 0;
};
