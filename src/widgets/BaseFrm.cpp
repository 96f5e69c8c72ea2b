#include "widgets/BaseFrm.h"

#include "widgets/GuideHelp.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

QString DialogFontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

TfrmBase::TfrmBase(QWidget* parent) : QDialog(parent)
{
    QFont f = font();
    f.setFamily(DialogFontFamily());
    setFont(f);
    InstallGuideKey(this);
}

void TfrmBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return; // restored from minimised: not a new showing
    centreOnOwner();
    resetStatusLine();
    FormShow();
}

void TfrmBase::resetStatusLine()
{
    // The status line tells about the last action of this showing only; the
    // text it was designed with comes back each time the window is shown.
    auto* label = findChild<QLabel*>(QStringLiteral("lblMsg"));
    if (!label) return;
    const QVariant designed = label->property("designedText");
    if (!designed.isValid()) {
        label->setProperty("designedText", label->text());
        // A long outcome wraps within the window instead of widening it.
        label->setWordWrap(true);
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
        label->setMinimumWidth(0);
        return;
    }
    label->setText(designed.toString());
}

void TfrmBase::centreOnOwner()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) move(area.center() - rect().center());
}
