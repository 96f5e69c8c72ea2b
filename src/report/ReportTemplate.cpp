/*
 * Looks up template pages by name and converts band types and object kinds to and from their names
 * through two tables, each serving both directions so that reading and writing agree.
 */
#include "report/ReportTemplate.h"

#include <array>
#include <utility>

namespace report {

namespace {
// A new enumerator needs an entry here and a larger array size; without one its name comes out
// empty.
const std::array<std::pair<BandType, const char*>, 5> kBandNames{{
    {BandType::ReportTitle, "ReportTitle"},
    {BandType::PageHeader, "PageHeader"},
    {BandType::MasterData, "MasterData"},
    {BandType::Footer, "Footer"},
    {BandType::PageFooter, "PageFooter"},
}};
const std::array<std::pair<ObjectKind, const char*>, 5> kObjectNames{{
    {ObjectKind::Text, "Text"},
    {ObjectKind::Line, "Line"},
    {ObjectKind::Rect, "Rect"},
    {ObjectKind::Picture, "Picture"},
    {ObjectKind::Barcode, "Barcode"},
}};
} // namespace

// With duplicate names the first page wins; null when none matches.
Page* ReportTemplate::findPage(const QString& pageName)
{
    for (Page& p : pages)
        if (p.name == pageName) return &p;
    return nullptr;
}

const Page* ReportTemplate::findPage(const QString& pageName) const
{
    // The cast only reuses the lookup above, which changes nothing.
    return const_cast<ReportTemplate*>(this)->findPage(pageName);
}

QString bandTypeName(BandType t)
{
    for (const auto& [type, name] : kBandNames)
        if (type == t) return QString::fromLatin1(name);
    return {};
}

// The comparison is case-sensitive, and *t keeps its value when the name is unknown.
bool bandTypeFromName(const QString& name, BandType* t)
{
    for (const auto& [type, n] : kBandNames)
        if (name == QLatin1String(n)) {
            *t = type;
            return true;
        }
    return false;
}

QString objectKindName(ObjectKind k)
{
    for (const auto& [kind, name] : kObjectNames)
        if (kind == k) return QString::fromLatin1(name);
    return {};
}

bool objectKindFromName(const QString& name, ObjectKind* k)
{
    for (const auto& [kind, n] : kObjectNames)
        if (name == QLatin1String(n)) {
            *k = kind;
            return true;
        }
    return false;
}

} // namespace report
