/*
 * Binds the shared picture window to the logo column; TfrmPicture does the rest.
 */
#include "windows/settings/LogoFrm.h"

TfrmLogo::TfrmLogo(QWidget* parent) : TfrmPicture(PictureColumn::Logo, QStringLiteral("设置 Logo"), parent)
{
    setObjectName(QStringLiteral("frmLogo"));
}
