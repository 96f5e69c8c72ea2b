#pragma once
// The interface-text window: the delivered wording and the school's wording of
// every replaceable text, the template expression that prints it, and the hidden
// entrance to the developer console.

#include "widgets/BaseFrm.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TfrmTranslate : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmTranslate(QWidget* parent = nullptr);

    void sgDblClickCell(int row, int column);
    void lblEditOldTextDblClick();
    void lblDeveloperDblClick();
    void btnSaveClick();

    // [t."<name>"]：[d."<name>"]
    static QString TemplateExpression(const QString& column);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateEditable();
    void colourRow(int row);

    QLabel* Label1;
    QLabel* lblDeveloper;
    QLabel* lblEditOldText;
    QCheckBox* chkModifyOldText;
    QTableWidget* sg;
    QPushButton* btnSave;
    QLabel* lblMsg;
    bool m_filling = false;
};
