#pragma once
// Two arrow buttons stepping the whole number of an associated box between a
// lowest and a highest value.

#include <QWidget>

class QLineEdit;

class TUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    // The box the arrows step and the range they keep to; the position starts at min.
    void setAssociate(QLineEdit* associate, int min, int max);
    int position() const { return m_position; }
    void setPosition(int value);
    void stepBy(int steps);

private:
    QLineEdit* m_associate = nullptr;
    int m_min = 0, m_max = 0, m_position = 0;
};
