#include "windows/history/ReceiptGrid.h"

#include "widgets/grid/DataGrid.h"

QList<GridColumn> ReceiptAuditColumns()
{
    // Each row gives the column name, the caption and the database field. Name and field can
    // differ in case, as in Paytype and PayType.
    const char* columns[][3] = {
        {"School", "学校信息", "School"},
        {"Grade", "班级信息", "Grade"},
        {"StudentName", "学生姓名", "StudentName"},
        {"StudentPhone", "学生电话", "StudentPhone"},
        {"IDCard", "身份证号", "IDCard"},
        {"Address", "现在住址", "Address"},
        {"Major", "上课内容", "Major"},
        {"Teacher", "上课老师", "Teacher"},
        {"Classtime", "上课时间", "Classtime"},
        {"Classroom", "上课地点", "Classroom"},
        {"Paytype", "收款方式", "PayType"},
        {"Accountant", "会计", "Accountant"},
        {"Cashier", "出纳", "Cashier"},
        {"Creater", "制单人", "Creater"},
        {"Remark", "收据备注", "Remark"},
        {"PrintCount", "打印次数", "PrintCount"},
        {"LastPrintMan", "最后打印人", "LastPrintMan"},
        {"LastPrintTime", "最后打印时间", "LastPrintTime"},
        {"StatusEditCount", "状态修改次数", "StatusEditCount"},
        {"LastStatusEditor", "最后修改状态人", "LastStatusEditor"},
        {"LastStatusEditTime", "最后修改状态时间", "LastStatusEditTime"},
        {"DataEditCount", "单据修改次数", "DataEditCount"},
        {"LastDataEditor", "最后修改单据人", "LastDataEditor"},
        {"LastDataEditTime", "最后修改单据时间", "LastDataEditTime"},
    };
    QList<GridColumn> out;
    for (const auto& c : columns)
        out.push_back({QString::fromLatin1(c[0]), QString::fromUtf8(c[1]), QString::fromLatin1(c[2]), 100});
    // The display kinds are matched by column name, so renaming a column above means changing it
    // here too.
    SetColumnDisplay(out, GridDisplay::Phone, {QStringLiteral("StudentPhone")});
    SetColumnDisplay(out, GridDisplay::IdCard, {QStringLiteral("IDCard")});
    SetColumnDisplay(out, GridDisplay::DateTime,
                     {QStringLiteral("LastPrintTime"), QStringLiteral("LastStatusEditTime"),
                      QStringLiteral("LastDataEditTime")});
    return out;
}

namespace {
// Reads the status from the query record, not from the displayed cell, and needs an exact match.
bool isVoid(const GridModel& m, int record)
{
    return m.query().asString(record, QStringLiteral("Status")) == QStringLiteral("作废");
}
} // namespace

void ColourVoidReceipts(TDataGrid* grid)
{
    // A default QColor is invalid and stands for no colour of its own, so other rows keep their
    // normal look.
    grid->model()->setRowColor(
        [](const GridModel& m, int record) { return isVoid(m, record) ? QColor(Qt::red) : QColor(); });
}

void LeaveVoidReceiptsOutOfSums(TDataGrid* grid) { grid->setSummaryLeaveOut(isVoid, QStringLiteral("作废")); }

QList<GridColumn> RefundColumns()
{
    QList<GridColumn> out{{QStringLiteral("RefundOf"), QStringLiteral("退费原收据号"), QStringLiteral("RefundOf"), 140},
                          {QStringLiteral("Refunded"), QStringLiteral("已退金额"), QStringLiteral("Refunded"), 90}};
    SetColumnDisplay(out, GridDisplay::Money, {QStringLiteral("Refunded")});
    return out;
}

QColor RefundColour() { return QColor(0x15, 0x65, 0xC0); }

namespace {
bool isRefund(const GridModel& m, int record)
{
    return !m.query().asString(record, QStringLiteral("RefundOf")).isEmpty();
}
} // namespace

void MarkRefunds(TDataGrid* grid)
{
    grid->model()->setRowColor([](const GridModel& m, int record) {
        if (isVoid(m, record)) return QColor(Qt::red);
        return isRefund(m, record) ? RefundColour() : QColor();
    });
    grid->setSummaryMarked([](const GridModel& m, int record) { return !isVoid(m, record) && isRefund(m, record); },
                           QStringLiteral("含退费单 %1 张（按负数计入）"));
}
