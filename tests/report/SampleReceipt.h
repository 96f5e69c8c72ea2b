#pragma once
// A stored receipt for the printing tests: header row with totals in words and
// lines with their place-value split columns, as the entry window stores them.

#include "core/db/ADOHelper.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptLines.h"

#include <QString>
#include <QStringList>

struct SampleLine
{
    QString name;
    double num;
    double price;
};

inline bool StoreSampleReceipt(const QString& receiptNo, const QList<SampleLine>& lines)
{
    double total = 0, count = 0;
    for (const SampleLine& l : lines) {
        total += l.num * l.price;
        count += l.num;
    }
    const QString totalText = QString::number(total, 'f', 9);
    if (!InsertSQL(
            QStringLiteral(
                "insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, "
                "Cashier, Creater, TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, "
                "School, Grade, StudentName, StudentPhone, Major, Teacher, Classtime, PrintCount, "
                "StatusEditCount, DataEditCount) values (0, '正常', ?, '2026-03-05 09:30:00', '微信', "
                "'李会计', '赵出纳', '王老师', ?, ?, ?, ?, ?, ?, '春季学期', '实验小学', '三年级二班', "
                "'张小明', '13800000000', '钢琴', '周老师', '周六上午', 0, 0, 0)"),
            {receiptNo, count, QuantityInWords(Decimal::parse(QString::number(count)).value()), totalText,
             AmountInWords(Decimal::parse(totalText).value()), totalText,
             AmountInWords(Decimal::parse(totalText).value())}))
        return false;
    int index = 0;
    for (const SampleLine& l : lines) {
        const QString sub = QString::number(l.num * l.price, 'f', 9);
        // Slots 1 to 12 go into the numbered columns; slot 0 is not used here.
        QString digits[13];
        SplitAmount(sub, digits);
        QString sql = QStringLiteral(
            "insert into tb_ReceiptDetail ([index], ReceiptNO, Code, Name, ProUnit, Num, Price, "
            "Discount, DiscountPrice, SubTotal, ActualSubTotal, Remark");
        // Braced initialisers are evaluated left to right, so ++index has taken effect when the
        // code is built: the first line gets index 1 and code C1. Discount 10 means full price,
        // which is why price and subtotal each appear twice.
        SqlParams params{++index,
                         receiptNo,
                         QStringLiteral("C%1").arg(index),
                         l.name,
                         QStringLiteral("期"),
                         l.num,
                         l.price,
                         10,
                         l.price,
                         sub,
                         sub,
                         QString()};
        QString marks = QStringLiteral("?,?,?,?,?,?,?,?,?,?,?,?");
        // Columns, marks and values must grow in step: 12 fixed ones plus 2 × 12 split ones make
        // 36.
        for (int i = 1; i <= 12; ++i) {
            sql += QStringLiteral(", SubTotal%1, ActualSubTotal%1").arg(i);
            marks += QStringLiteral(",?,?");
            params << digits[i] << digits[i];
        }
        if (!InsertSQL(sql + QStringLiteral(") values (") + marks + QStringLiteral(")"), params))
            return false;
    }
    return true;
}
