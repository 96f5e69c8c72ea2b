/*
 * Binds the shared picture window to the QR-code column; TfrmPicture does the rest.
 */
#include "windows/settings/QRCodeFrm.h"

TfrmQRCode::TfrmQRCode(QWidget* parent) : TfrmPicture(PictureColumn::QRCode, QStringLiteral("设置二维码"), parent)
{
    setObjectName(QStringLiteral("frmQRCode"));
}
