#pragma once
// F1 and 使用帮助: the guide that comes with the program, opened at the section
// of the window in front. The HelpUrl setting (section Main of Config.ini) may
// send help to a school's or support's page instead; F1 then adds the section
// as the address's fragment, which a copy of the guide on the web understands.

#include <QString>

class QWidget;

// The guide's section for a window, by the window's object name ("frmEdit" →
// "entry"); empty for a name without a section of its own.
QString GuideAnchor(const QString& windowName);
// The section for a key pressed in `focus`: that of the nearest widget, from
// focus up to and including window, that has one.
QString GuideAnchorAt(const QWidget* focus, const QWidget* window);
// Where help goes for a section: HelpUrl when set, else the local guide;
// empty when there is neither.
QString HelpAddress(const QString& anchor = QString());
// Opens help at the section; says so when there is no guide or no browser.
void OpenGuide(const QString& anchor = QString());
// F1 anywhere in window opens the guide at the section of the part in focus.
void InstallGuideKey(QWidget* window);
