#pragma once
// The first start of a new installation sets the school up once: the school's
// name in the printed title, the super administrator's password, the prefix of
// the receipt numbers and the receipt form. It is due until it is marked done
// (FirstStartDone in section Main of Config.ini), and never on a database that
// was already used (a desk joining a shared database, an installation older than
// the mark): such a start is marked done without asking.

#include <QString>

// True on a new installation: no mark, and the database shows no sign of use
// (every super administrator still has the empty password, no receipt stored).
bool FirstStartDue();
// False when Config.ini could not be written (the window then comes again).
bool MarkFirstStartDone();

// The receipt's title for a school, as the delivered templates print it
// ([s."Title"]): "<school>收款收据"; a name that already ends in 收据 is the whole
// title. Blanks around the name are dropped.
QString ReceiptTitleFor(const QString& schoolName);
// A prefix the receipt numbers can carry into the verification code: at most
// kReceiptPrefixLength capital letters and digits, or none.
constexpr int kReceiptPrefixLength = 6;
bool ValidReceiptPrefix(const QString& prefix);

// The two delivered forms, by the template names the template menu lists.
QString TemplateNameA5();     // "A5收据"
QString TemplateNameThirds(); // "三等分收据"

struct SchoolSetup
{
    QString schoolName;    // empty: the title stays as it is
    QString password;      // empty: the sign-in asks for one, as for the delivered account
    QString receiptPrefix; // stored as given (see ValidReceiptPrefix)
    QString templateName;  // one of the template list; empty: the current template stays
};

// Stores each part through the function that owns it (tb_Setting's title, the
// account's hash, the numbering rule, the current template). False with the
// reason in *problem (Chinese, for a message box) at the first part that failed;
// what was stored before it stays.
bool ApplySchoolSetup(const SchoolSetup& setup, QString* problem);
