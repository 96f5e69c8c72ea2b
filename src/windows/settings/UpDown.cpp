/*
 * Two auto-repeating arrow buttons change the number in a line edit by one per click and keep it
 * within a range. setAssociate has to come first, since stepBy does nothing without a box. Each
 * step reads the box, clamps the sum and writes it back, so the box and m_position agree
 * afterwards.
 */
#include "windows/settings/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("btnUp"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName(QStringLiteral("btnDown"));
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// The box is not owned and must outlive its use here. min must not exceed max, or std::clamp in
// setPosition has undefined behaviour.
void TUpDown::setAssociate(QLineEdit* associate, int min, int max)
{
    m_associate = associate;
    m_min = min;
    m_max = max;
    m_position = min;
}

void TUpDown::setPosition(int value)
{
    m_position = std::clamp(value, m_min, m_max);
}

void TUpDown::stepBy(int steps)
{
    if (!m_associate) return;
    // Steps start from what the box holds when that is a whole number.
    int current = m_position;
    bool ok = false;
    const int typed = m_associate->text().trimmed().toInt(&ok);
    if (ok) current = typed;
    // With a range of 1 to 10, a typed 99 and one step up give 100, which is clamped to 10. Text
    // such as abc steps from m_position instead.
    setPosition(current + steps);
    m_associate->setText(QString::number(m_position));
}
