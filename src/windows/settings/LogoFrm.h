#pragma once
// The school's logo printed on the receipts.

#include "windows/settings/PictureFrm.h"

class TfrmLogo : public TfrmPicture
{
    Q_OBJECT
public:
    explicit TfrmLogo(QWidget* parent = nullptr);
};
