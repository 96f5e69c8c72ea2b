#pragma once
// The school's wordings of the interface texts (tb_Translate): row 1 holds the
// program's own texts, row 2 what the school shows instead, one column a text.

#include <QList>
#include <QString>

struct Wording
{
    QString field;    // the column: a name read from the table itself
    QString original; // row 1
    QString shown;    // row 2
};

// Stores every wording's shown text and, with originalsToo, its original text,
// all in one transaction: all of them or none. False for an empty list, when a
// statement failed (reported) or changed nothing.
bool SaveWordings(const QList<Wording>& wordings, bool originalsToo);
