/*
 * Reads, replaces and clears one picture column of tb_Setting, with PictureColumnName supplying
 * the column for the SQL text; a further enum value needs its own branch there, or it would work
 * on QRCode.
 */
#include "core/settings/PictureStore.h"

#include "core/db/ADOHelper.h"

QString PictureColumnName(PictureColumn column)
{
    return column == PictureColumn::Logo ? QStringLiteral("Logo") : QStringLiteral("QRCode");
}

StoredPicture ReadStoredPicture(PictureColumn column, QByteArray* data)
{
    Query q;
    if (!GetQuery(q, QStringLiteral(" select *         \r\n from   tb_Setting"))) return StoredPicture::Failed;
    if (q.recordCount() == 0) return StoredPicture::NoRow;
    const QString name = PictureColumnName(column);
    // NULL is sorted out before the blob is read, and *data is written only when the answer is
    // Bytes.
    if (q.isNull(0, name)) return StoredPicture::Empty;
    *data = q.asBlob(0, name);
    return StoredPicture::Bytes;
}

bool StorePicture(PictureColumn column, const QByteArray& jpeg)
{
    // The column name is one of two constants; only the picture is a value.
    const QString name = PictureColumnName(column);
    // Both %1 take the name, so the logo gives "set Logo=:Logo", and the same name goes along with
    // the bytes.
    return UpdateSQL(QStringLiteral(" update tb_Setting \r\n set %1=:%1").arg(name), name, &jpeg);
}

bool RemovePicture(PictureColumn column)
{
    return UpdateSQL(QStringLiteral(" update tb_Setting \r\n set %1 = null ").arg(PictureColumnName(column)));
}
