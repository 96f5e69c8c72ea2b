#pragma once
// The user guide that comes with the program: guide/index.html with its
// pictures, one section per window (index.html#anchor).

#include <QString>
#include <QStringList>

// Where it is looked for, in order: beside the program (the build copies it
// there, a portable folder carries it), then where the package installs it.
QStringList GuideFolders();
// The first of those folders that holds index.html (no trailing '/'); empty
// when there is none.
QString GuidePath();
// The guide's address (a file URL) at the section anchor, or at its top for an
// empty anchor; empty when there is no guide.
QString GuideUrl(const QString& anchor = QString());
