#pragma once
// The container of an .xls file: a compound file (version 3, 512-byte sectors)
// that holds one stream, "Workbook".

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Writes the compound file whose Workbook stream is the concatenation of `parts`.
// The stream is padded with zeros to a whole number of sectors and at least 4096
// bytes, so that it never belongs in the mini stream. False with a message when
// the device refuses a write or the stream is too large.
bool WriteCompoundFile(QIODevice* out, const QList<QByteArray>& parts, QString* error);
