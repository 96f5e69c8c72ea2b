#pragma once
// Workstation settings in an INI file (section Main of Data/Config.ini).
// None of these raises or shows anything; callers that care look at the result.

#include <QDateTime>
#include <QString>

// The path every operation uses: CONFIG_INI resolves in the Data folder (DataDir),
// any other name is used unchanged.
QString IniFilePath(const QString& fileName);

QString ReadIniString(const QString& section, const QString& key, const QString& def, const QString& fileName);
int ReadIniInteger(const QString& section, const QString& key, int def, const QString& fileName);
bool ReadIniBool(const QString& section, const QString& key, bool def, const QString& fileName);
bool WriteIniString(const QString& section, const QString& key, const QString& value, const QString& fileName);
bool WriteIniInteger(const QString& section, const QString& key, int value, const QString& fileName);
bool WriteIniBool(const QString& section, const QString& key, bool value, const QString& fileName);
bool DeleteIniKey(const QString& section, const QString& key, const QString& fileName);

// What a cache read from an INI file last saw of it: true from changed() when
// the file's path, time or size differ since (and the first time).
struct IniFileStamp
{
    QString path;
    QDateTime time;
    qint64 size = -2;
    bool changed(const QString& fileName);
};
