#pragma once
// The QR code printed on the receipts (payment or contact).

#include "windows/settings/PictureFrm.h"

class TfrmQRCode : public TfrmPicture
{
    Q_OBJECT
public:
    explicit TfrmQRCode(QWidget* parent = nullptr);
};
