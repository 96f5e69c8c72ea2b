#include "core/base/IniHelper.h"

#include "core/base/AppContext.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

// A line-based reader and writer: a write touches only the one line it changes,
// so hand-made comments, other sections and their layout survive every write.
// The file is UTF-8; the bytes of untouched lines are never decoded and re-encoded.

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

struct IniLine
{
    QByteArray text; // without its line ending
    QByteArray eol;  // "\n", "\r\n" or empty on a last line without one
};

struct IniFile
{
    bool bom = false;
    QList<IniLine> lines;
};

IniFile SplitLines(const QByteArray& raw)
{
    IniFile file;
    QByteArray data = raw;
    if (data.startsWith(kBom)) {
        file.bom = true;
        data.remove(0, kBom.size());
    }
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        IniLine line;
        if (nl < 0) {
            line.text = data.mid(start);
            start = data.size();
        } else {
            line.text = data.mid(start, nl - start);
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            start = nl + 1;
        }
        file.lines.append(line);
    }
    return file;
}

QByteArray JoinLines(const IniFile& file)
{
    QByteArray out;
    if (file.bom) out += kBom;
    for (const IniLine& line : file.lines)
        out += line.text + line.eol;
    return out;
}

// The line ending new lines get: the one the file already uses.
QByteArray FileEol(const IniFile& file)
{
    for (const IniLine& line : file.lines)
        if (!line.eol.isEmpty()) return line.eol;
    return "\n";
}

// "[name]" gives the trimmed name; anything else gives nothing.
std::optional<QString> SectionName(const QString& trimmed)
{
    if (!trimmed.startsWith(u'[')) return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0) return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

bool IsComment(const QString& trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

struct KeyValue
{
    QString key;
    QString value;
};

std::optional<KeyValue> ParseKeyLine(const QString& trimmed)
{
    if (trimmed.isEmpty() || IsComment(trimmed)) return std::nullopt;
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    return KeyValue{trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()};
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key stands in the file: the first line holding it inside any section of
// that name, and the line after which a new key of the first such section goes.
struct KeyPosition
{
    qsizetype keyLine = -1;
    qsizetype sectionEnd = -1; // last non-blank line of the first matching section
    QString storedKey;
    QString value;
};

KeyPosition FindKey(const IniFile& file, const QString& section, const QString& key)
{
    KeyPosition pos;
    bool inSection = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const QString trimmed = QString::fromUtf8(file.lines[i].text).trimmed();
        if (const auto name = SectionName(trimmed)) {
            inSection = SameName(*name, section);
            inFirstSection = inSection && pos.sectionEnd < 0;
            if (inFirstSection) pos.sectionEnd = i;
            continue;
        }
        if (!inSection) continue;
        if (inFirstSection && !trimmed.isEmpty()) pos.sectionEnd = i;
        if (pos.keyLine >= 0) continue;
        if (const auto kv = ParseKeyLine(trimmed); kv && SameName(kv->key, key)) {
            pos.keyLine = i;
            pos.storedKey = kv->key;
            pos.value = kv->value;
        }
    }
    return pos;
}

// Reads the whole file; nothing when it is missing or cannot be read.
std::optional<QByteArray> ReadRaw(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

std::optional<QString> ReadValue(const QString& section, const QString& key, const QString& fileName)
{
    const auto raw = ReadRaw(IniFilePath(fileName));
    if (!raw) return std::nullopt;
    const IniFile file = SplitLines(*raw);
    const KeyPosition pos = FindKey(file, section, key);
    if (pos.keyLine < 0) return std::nullopt;
    return pos.value;
}

// Decimal with an optional sign, or hexadecimal after "0x"; nothing otherwise.
std::optional<int> ParseInteger(const QString& text)
{
    bool ok = false;
    qlonglong v = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        const bool allHex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        if (digits.isEmpty() || !allHex) return std::nullopt;
        v = digits.toLongLong(&ok, 16);
    } else {
        v = text.toLongLong(&ok, 10);
    }
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// Names and values are single lines; a line break would forge other lines.
bool FitsOnOneLine(const QString& text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

bool ValidName(const QString& section, const QString& key)
{
    return FitsOnOneLine(section) && FitsOnOneLine(key) && !section.trimmed().isEmpty() &&
           !section.contains(u']') && !key.trimmed().isEmpty() && !key.contains(u'=') &&
           !IsComment(key.trimmed()) && !key.trimmed().startsWith(u'[');
}

// Replaces the file in one step: a temporary file beside it is written, flushed
// to the disk and renamed over it, so a power cut leaves the old or the new file.
bool SaveRaw(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(data) != data.size() || !f.flush() || ::fdatasync(f.handle()) != 0) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    // The rename itself lives in the folder's entry list.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

// Loads the file for a change. A missing file is empty; a file without the
// owner's write permission counts as read-only even for root.
std::optional<IniFile> LoadForWrite(const QString& path)
{
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir()) return std::nullopt;
    if (!info.exists()) return IniFile{};
    if (!info.isFile() || !(info.permissions() & QFileDevice::WriteOwner)) return std::nullopt;
    const auto raw = ReadRaw(path);
    if (!raw) return std::nullopt;
    return SplitLines(*raw);
}

bool Store(const QString& path, const IniFile& before, const IniFile& after, bool existed)
{
    const QByteArray data = JoinLines(after);
    if (existed && data == JoinLines(before)) return true;
    return SaveRaw(path, data);
}

bool WriteValue(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    if (!ValidName(section, key) || !FitsOnOneLine(value)) return false;
    const QString path = IniFilePath(fileName);
    const auto loaded = LoadForWrite(path);
    if (!loaded) return false;
    IniFile file = *loaded;
    const KeyPosition pos = FindKey(file, section, key);
    const QByteArray eol = FileEol(file);
    if (pos.keyLine >= 0) {
        file.lines[pos.keyLine].text = (pos.storedKey + u'=' + value).toUtf8();
    } else if (pos.sectionEnd >= 0) {
        IniLine& last = file.lines[pos.sectionEnd];
        if (last.eol.isEmpty()) last.eol = eol;
        file.lines.insert(pos.sectionEnd + 1, IniLine{(key.trimmed() + u'=' + value).toUtf8(), eol});
    } else {
        if (!file.lines.isEmpty()) {
            if (file.lines.last().eol.isEmpty()) file.lines.last().eol = eol;
            if (!file.lines.last().text.trimmed().isEmpty()) file.lines.append(IniLine{{}, eol});
        }
        file.lines.append(IniLine{(u'[' + section.trimmed() + u']').toUtf8(), eol});
        file.lines.append(IniLine{(key.trimmed() + u'=' + value).toUtf8(), eol});
    }
    return Store(path, *loaded, file, QFileInfo::exists(path));
}

} // namespace

QString IniFilePath(const QString& fileName)
{
    if (fileName == CONFIG_INI) return DataPath(QStringLiteral("Config.ini"));
    return fileName;
}

QString ReadIniString(const QString& section, const QString& key, const QString& def, const QString& fileName)
{
    try {
        return ReadValue(section, key, fileName).value_or(def);
    } catch (...) {
        return QString();
    }
}

int ReadIniInteger(const QString& section, const QString& key, int def, const QString& fileName)
{
    try {
        const auto text = ReadValue(section, key, fileName);
        if (!text) return def;
        return ParseInteger(*text).value_or(def);
    } catch (...) {
        return -1;
    }
}

bool ReadIniBool(const QString& section, const QString& key, bool def, const QString& fileName)
{
    try {
        return ReadIniInteger(section, key, def ? 1 : 0, fileName) != 0;
    } catch (...) {
        return false;
    }
}

bool WriteIniString(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    try {
        return WriteValue(section, key, value, fileName);
    } catch (...) {
        return false;
    }
}

bool WriteIniInteger(const QString& section, const QString& key, int value, const QString& fileName)
{
    return WriteIniString(section, key, QString::number(value), fileName);
}

bool WriteIniBool(const QString& section, const QString& key, bool value, const QString& fileName)
{
    return WriteIniString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), fileName);
}

bool DeleteIniKey(const QString& section, const QString& key, const QString& fileName)
{
    try {
        const QString path = IniFilePath(fileName);
        if (!QFileInfo::exists(path)) return true;
        const auto loaded = LoadForWrite(path);
        if (!loaded) {
            // Nothing to remove is no failure, even in a file we may not write.
            const auto raw = ReadRaw(path);
            return raw && FindKey(SplitLines(*raw), section, key).keyLine < 0;
        }
        IniFile file = *loaded;
        // Every copy goes, so that a read afterwards finds no older duplicate.
        for (KeyPosition pos = FindKey(file, section, key); pos.keyLine >= 0;
             pos = FindKey(file, section, key)) {
            file.lines.removeAt(pos.keyLine);
        }
        return Store(path, *loaded, file, true);
    } catch (...) {
        return false;
    }
}

bool IniFileStamp::changed(const QString& fileName)
{
    const QString now = IniFilePath(fileName);
    const QFileInfo info(now);
    const QDateTime t = info.exists() ? info.lastModified() : QDateTime();
    const qint64 n = info.exists() ? info.size() : -1;
    if (now == path && t == time && n == size) return false;
    path = now;
    time = t;
    size = n;
    return true;
}
