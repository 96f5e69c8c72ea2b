#pragma once
// What the two workbook writers share: sheet names Excel accepts, cut texts,
// the width a text takes.

#include <QString>
#include <QVariant>

// The wanted name with the characters Excel refuses ([]:*?/\ and control
// characters) as '_' and apostrophes at either end removed; "Sheet1" when
// nothing is left.
QString SheetBaseName(const QString& wanted);
// Sheet `number` (from 1): the base cut to 31 characters, then "<base> (2)",
// "<base> (3)" ... cut so that the whole stays within 31 characters.
QString NumberedSheetName(const QString& base, int number);
// The text cut to at most `max` UTF-16 units without splitting a surrogate pair.
QString TruncatedText(const QString& s, qsizetype max);
// Columns a text takes in a sheet: CJK and other wide characters count two.
int DisplayWidth(const QString& s);
// A cell as text where the writer has no number or date for it: texts as they
// are, doubles in the shortest form, dates and times in the program's formats.
QString CellText(const QVariant& v);
