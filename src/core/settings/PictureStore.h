#pragma once
// The two pictures of the settings row (the logo and the QR code), kept as
// JPEG bytes in one nullable binary column each of tb_Setting.

#include <QByteArray>
#include <QString>

enum class PictureColumn { Logo, QRCode };

QString PictureColumnName(PictureColumn column); // "Logo" / "QRCode"

enum class StoredPicture {
    NoRow,  // tb_Setting holds no row
    Empty,  // the column is NULL
    Bytes,  // data holds the stored bytes
    Failed, // the read failed (reported)
};

// Reads the column from the first row of tb_Setting.
StoredPicture ReadStoredPicture(PictureColumn column, QByteArray* data);
// Sets the column in every row (the one settings row) to the bytes, bound as
// the binary parameter; true when a row changed.
bool StorePicture(PictureColumn column, const QByteArray& jpeg);
// Sets the column to NULL in every row; true when a row changed.
bool RemovePicture(PictureColumn column);
