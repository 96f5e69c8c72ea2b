#pragma once
// The working records shared across windows. Every field is text unless noted.

#include <QString>

struct TUser
{
    QString Id;
    QString Realname;
    QString Password; // never kept: the check runs against the stored hash
    QString Power;
    QString Status;
};

// The current receipt: the target of printing, status change, deletion and
// editing, and the filters of the history list and statistics while a query is built.
struct TReceiptMain
{
    QString id, BeginDate, EndDate, ReceiptNo, ReceiptNos, ReceiptDate, Paytype, Accountant, Cashier, Creater;
    QString TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark;
    QString PrintCount, LastPrintMan, LastPrintTime, Status, StatusEditCount, LastStatusEditor, LastStatusEditTime;
    QString DataEditCount, LastDataEditor, LastDataEditTime;
};

struct TStudent
{
    QString id, StudentName, StudentPhone, IDCard, Address, School, Grade, Major, Teacher, Classtime, Classroom;
};

struct TProduct
{
    QString id, Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark;
};

// Split digits: SubTotal[1] is the fen place, SubTotal[12] the place of 10^9.
struct TReceiptDetail
{
    QString id;
    int index = 0;
    QString Num, SubTotal, ActualSubTotal, Remark;
    // The line's prices as typed or computed, exact in nine decimals: rounding them
    // would change the amount the next time the line is worked out again.
    QString Price, DiscountPrice;
    QString SubTotalDigits[13];       // [1] … [12]
    QString ActualSubTotalDigits[13]; // [1] … [12]
};

// The print settings (tb_Setting row 1) as last loaded.
struct TSetting
{
    QString Title, sLabel, Remark;
    int TopMargin = 0, LeftMargin = 0; // millimetres, may be negative
    int SgAddRows = 10, DecimalDigits = 2;
    QString MoneySymbols;
    bool ShowSgProduct = true;
};

// The numbering rule (tb_ReceiptNO).
struct TReceiptNo
{
    QString CustomText, FormatDate;
    int NumLong = 4;
    bool OverAgain = false;
    int CurrDay = 0, CurrNum = 0;
};
