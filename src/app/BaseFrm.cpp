/*
 * Gives dialogs a common font and, on each new showing, centres them before calling FormShow.
 */
#include "app/BaseFrm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

QString DialogFontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

TfrmBase::TfrmBase(QWidget* parent) : QDialog(parent)
{
    QFont f = font();
    // Only the family changes; the inherited size stays.
    f.setFamily(DialogFontFamily());
    setFont(f);
}

void TfrmBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return; // restored from minimised: not a new showing
    centreOnOwner();
    FormShow();
}

void TfrmBase::centreOnOwner()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // An area centred on (500, 400) puts a 200 by 100 dialog at (401, 351), since its own centre
    // is (99, 49).
    if (area.isValid()) move(area.center() - rect().center());
}
