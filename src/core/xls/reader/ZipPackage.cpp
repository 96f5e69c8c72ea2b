#include "core/xls/reader/ZipPackage.h"

#include <unzip.h>

using namespace xlsstream;

ZipPackage::ZipPackage(const char* path) : m_zip(unzOpen64(path)) {}

ZipPackage::~ZipPackage()
{
    if (m_partOpen) unzCloseCurrentFile(m_zip);
    if (m_zip) unzClose(m_zip);
}

ZipPackage::Found ZipPackage::open(const QString& name, Refusal* why)
{
    if (m_partOpen) {
        unzCloseCurrentFile(m_zip);
        m_partOpen = false;
    }
    const QByteArray wanted = name.toUtf8();
    // 2: the case of letters does not count, as in the package's part names.
    const int located = unzLocateFile(m_zip, wanted.constData(), 2);
    if (located == UNZ_END_OF_LIST_OF_FILE) return Found::No;
    unz_file_info64 info{};
    if (located != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        *why = kDamagedZip;
        return Found::Refused;
    }
    if (info.uncompressed_size > kMaxPartBytes) {
        *why = kPartTooLarge;
        return Found::Refused;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
        *why = kDamagedZip;
        return Found::Refused;
    }
    m_partOpen = true;
    return Found::Yes;
}

ZipPart::ZipPart(ZipPackage& package) : m_package(package)
{
    QIODevice::open(QIODevice::ReadOnly);
}

ZipPart::~ZipPart() = default;

qint64 ZipPart::readData(char* data, qint64 maxSize)
{
    if (m_failure) return -1;
    if (m_ended || !m_package.m_partOpen || maxSize <= 0) return 0;
    const unsigned chunk = static_cast<unsigned>(std::min<qint64>(maxSize, 1 << 20));
    const int n = unzReadCurrentFile(m_package.m_zip, data, chunk);
    if (n < 0) {
        m_failure = kDamagedZip;
        return -1;
    }
    if (n == 0) {
        m_ended = true;
        return 0;
    }
    m_read += static_cast<quint64>(n);
    if (m_read > kMaxPartBytes) {
        m_failure = kPartTooLarge;
        return -1;
    }
    return n;
}

bool ZipPart::finish()
{
    char rest[16384];
    while (!m_failure && !m_ended)
        readData(rest, sizeof rest);
    if (m_failure) return false;
    m_package.m_partOpen = false;
    if (unzCloseCurrentFile(m_package.m_zip) != UNZ_OK) {
        m_failure = kDamagedZip; // the checksum does not match
        return false;
    }
    return true;
}
