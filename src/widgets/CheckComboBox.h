#pragma once
// A drop-down of check boxes: clicking an entry ticks or unticks it and keeps
// the list open; the box shows the ticked entries joined by the delimiter.

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

class TCheckComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckComboBox(QWidget* parent = nullptr);

    void clearItems();
    void addCheckItem(const QString& text);
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    QStringList checkedTexts() const;
    QString delimiter() const { return m_delimiter; }
    void setDelimiter(const QString& d);
    // The ticked entries joined by the delimiter.
    QString checkedText() const { return checkedTexts().join(m_delimiter); }

Q_SIGNALS:
    void checkedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hidePopup() override;

private:
    void refreshText();
    QStandardItemModel* m_model;
    QString m_delimiter = QStringLiteral(",");
    bool m_keepOpen = false;
};
