#pragma once
// Reading and writing templates as XML (the .fr3 files). The root element
// carries the format version; an element or attribute this build does not know
// makes the load fail with its name and line, so a newer or damaged template is
// never printed half-understood.

#include "report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

namespace report {

// On failure *error holds a message for the operator and *out is unchanged.
bool ReadTemplate(const QByteArray& xml, ReportTemplate* out, QString* error);
bool LoadTemplate(const QString& path, ReportTemplate* out, QString* error);

QByteArray WriteTemplate(const ReportTemplate& t);
bool SaveTemplate(const QString& path, const ReportTemplate& t, QString* error);

} // namespace report
