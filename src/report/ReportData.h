#pragma once
// Data sources of a report and the expressions that reach them. A template
// names a field as [ds."Field"] (or [ds.Field]); the text around it is copied.
// [Page] and [Pages] give the page number and the page count.

#include "core/db/Query.h"

#include <QString>
#include <map>
#include <vector>

namespace report {

// Named query results, each read at a current row.
class DataSources
{
public:
    // Registers a copy of the query under the name (a later add replaces it).
    void add(const QString& name, const Query& q) { m_sets[name] = q; }
    void clear() { m_sets.clear(); }
    const Query* find(const QString& name) const;

private:
    std::map<QString, Query> m_sets;
};

// One piece of a parsed expression: literal text, a field, or a page variable.
struct ExprPart
{
    enum Kind { Literal, Field, PageNo, PageCount } kind = Literal;
    QString text;    // Literal: the text; Field: the field name
    QString dataSet; // Field only
};

// Splits a text into its parts. An unclosed bracket or a bracket that is neither
// a field nor a page variable is an error (message in *error).
bool ParseExpression(const QString& text, std::vector<ExprPart>* parts, QString* error);

// When an object prints: a field or a page variable compared with a number or a
// page variable, e.g. [d."PrintCount"] > 0, or [Page] < [Pages] (every page but
// the last), [Page] = [Pages] (the last page only). Operators = <> != > >= < <=.
// An empty condition always holds.
struct Condition
{
    enum Op { Always, Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual } op = Always;
    ExprPart field;   // the left side: a Field, PageNo or PageCount part
    ExprPart against; // the right side: a Literal holding the number as written, PageNo or PageCount

    // Whether it reads [Pages]: known only once every page is laid out.
    bool usesPageCount() const
    {
        return field.kind == ExprPart::PageCount || against.kind == ExprPart::PageCount;
    }
};
bool ParseCondition(const QString& text, Condition* out, QString* error);
// Whether the condition holds for a field's value on the given page of so many
// (the page variables read page and pages): numbers compare exactly; an empty
// value counts as 0; a value that is no number satisfies only <> and !=.
bool ConditionHolds(const Condition& c, const QString& value, int page = 1, int pages = 1);

// A value in the object's display format: "fixed:N" gives N decimals for numbers,
// "date:pattern" rewrites a stored date or date-time; other values stay as they are.
QString FormatValue(const QString& value, const QString& format);

} // namespace report
