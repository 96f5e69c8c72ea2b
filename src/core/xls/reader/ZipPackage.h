#pragma once
// The parts of an .xlsx file (a ZIP archive) read through minizip, one at a time,
// as a QIODevice for QXmlStreamReader. No part may inflate past kMaxPartBytes:
// the size the archive records is checked before inflating, and the bytes are
// counted while inflating, since a ZIP bomb may record any size it likes.

#include "core/xls/SheetStream.h"

#include <QIODevice>
#include <QString>

class ZipPackage;

// The part opened last, read from its start to its end.
class ZipPart : public QIODevice
{
public:
    explicit ZipPart(ZipPackage& package);
    ~ZipPart() override;

    bool isSequential() const override { return true; }
    // A sequential device without buffered bytes would count as ended: the part
    // ends when inflating it does.
    bool atEnd() const override { return (m_ended || m_failure) && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + (atEnd() ? 0 : 1); }
    // What went wrong when reading failed (kPartTooLarge, kDamagedZip), else 0.
    xlsstream::Refusal failure() const { return m_failure; }
    // Reads what is left and checks the part's checksum; false when the part is damaged.
    bool finish();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ZipPackage& m_package;
    quint64 m_read = 0;
    bool m_ended = false;
    xlsstream::Refusal m_failure{};
};

class ZipPackage
{
public:
    explicit ZipPackage(const char* path);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // False when the file is no ZIP archive minizip can read (cut short, damaged).
    bool isOpen() const { return m_zip != nullptr; }

    enum class Found
    {
        Yes,
        No,
        Refused // *why says it: kPartTooLarge, kDamagedZip
    };
    // Makes the part with this name (the case of letters does not count) the one a
    // ZipPart reads. One part at a time: open the next when the last one's ZipPart is done.
    Found open(const QString& name, xlsstream::Refusal* why);

private:
    friend class ZipPart;
    void* m_zip = nullptr; // unzFile
    bool m_partOpen = false;
};
