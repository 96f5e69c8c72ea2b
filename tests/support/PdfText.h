#pragma once
// A PDF's text as pdftotext reads it, without any white space: the characters
// printed, as a search finds them whatever the layout. Empty when it cannot be read.

#include <QProcess>
#include <QRegularExpression>
#include <QString>

inline QString PdfTextWithoutSpaces(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}
