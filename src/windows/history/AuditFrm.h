#pragma once
// The numbering audit window (单据号审计): for a period, each day's receipt
// numbers in order with what became of each, the missing numbers and the day's
// totals; exported to a workbook or printed as a table.

#include "core/history/NumberAudit.h"
#include "core/xls/XlsTable.h"
#include "widgets/BaseFrm.h"

#include <memory>

class QPrinter;

namespace Ui {
class frmAudit;
}

class TfrmAudit : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmAudit(QWidget* parent = nullptr);
    ~TfrmAudit() override;

    void btnAuditClick();
    void btnExportClick();
    void btnPrintClick();
    // Double-click on a receipt's row: its trail in the trail window.
    void showTrail(int row);
    // The shown audit as a printed table; false when the printer refused.
    bool printTo(QPrinter* printer) const;
    // What the export writes: the rows shown, amounts and counts as numbers.
    XlsTable exportTable() const;
    const QList<AuditDay>& days() const { return m_days; }

protected:
    void FormShow() override;

private:
    void fillTable();
    QString periodText() const;

    std::unique_ptr<Ui::frmAudit> ui;
    QList<AuditDay> m_days;
    QList<QStringList> m_rows; // as shown, exported and printed
};
