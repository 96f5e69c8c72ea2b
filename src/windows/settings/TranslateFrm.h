#pragma once
// The interface-text window: the delivered wording and the school's wording of
// every replaceable text, the template expression that prints it, and the hidden
// entrance to the developer console.

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmTranslate;
}

class TfrmTranslate : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmTranslate(QWidget* parent = nullptr);
    ~TfrmTranslate() override;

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

    std::unique_ptr<Ui::frmTranslate> ui;
    bool m_filling = false;
};
