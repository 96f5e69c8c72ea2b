#pragma once
// Handing files, folders and web addresses to the desktop, and the calculator.

#include <QString>
#include <QStringList>
#include <functional>

// Opens a file, folder or web address with the desktop's default handler
// without waiting. False when the desktop has no program for it (nothing opened).
bool OpenWithShell(const QString& target);
// The desktop's opener hands a local page to the browser by its path, without
// the section after '#'. For such an address (a file URL with a fragment) this
// writes a small page into the user's cache folder that sends the browser on to
// the section, and gives its path (empty when it could not be written);
// OpenWithShell opens that page in its place.
QString PageOpeningSection(const QString& url);
// Tests replace the opener to see what would have been opened, and say whether
// a program would have been found for it.
void SetShellOpener(std::function<void(const QString&)> opener, bool found = true);

// After an export: "已导出到：<path>", and the file opened when asked; when no
// program opens it, says so and offers its folder instead.
void ShowExported(const QString& path, bool open);
// Opens a web address; when there is no browser, says so with the address.
void OpenWebPage(const QString& url);

// Calculators tried in order on PATH.
QStringList CalculatorCandidates();
// Starts the first calculator found; false when there is none.
bool StartCalculator();

class QLineEdit;
class QChar;
class QString;
// Passes the typed keys of a line edit through a rule that may clear the key
// (set it to the null character) to refuse it.
using KeyPressRule = void (*)(const QString& text, QChar& key);
void InstallKeyPressRule(QLineEdit* edit, KeyPressRule rule);
// Makes a line edit a number box: keys pass through NumericKeyPress.
void InstallNumericKeyFilter(QLineEdit* edit);
