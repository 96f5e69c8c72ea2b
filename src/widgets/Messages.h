#pragma once
// The program's message boxes, input box and file dialogs. Each goes through one
// seam: in test mode nothing is shown, what would have been shown is recorded,
// and the answers come from what the test said beforehand.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

void ShowDone(const QString& text);  // "完成"
void ShowError(const QString& text); // "错误"
// The same with the engine's own words behind the box's 详细信息 (details) button.
void ShowError(const QString& text, const QString& details);
bool ShowConfirm(const QString& text); // "确认", Yes/No; true for Yes
void ShowHint(const QString& text);  // "提示"
// A database failure: the message when it is in the program's words, else a
// sentence saying what to do; "【方法】" method CR LF CR LF "【详情】" CR LF message
// under 详细信息.
void ShowErrorReport(const QString& method, const QString& message);
// The application's general error box, for errors no window handled.
void ShowGeneralError(const QString& text);
// A plain box without a fixed caption (captioned with the product title).
void ShowMessage(const QString& text);
// A box whose buttons carry the given words (the last one also answers Esc and
// closing); the index of the button pressed.
int ShowChoice(const QString& caption, const QString& text, const QStringList& buttons);
// The same with the engine's own words behind the box's 详细信息 (details) button.
int ShowChoice(const QString& caption, const QString& text, const QStringList& buttons,
               const QString& details);
// Input box; false when cancelled. A secret is typed hidden (secret true).
bool InputBox(const QString& title, const QString& prompt, QString& value, bool secret = false);

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
// The same with further folders offered beside the dialog's own places.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        const QStringList& places);
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);
// The same with several filters (";;" between them, the first one chosen at
// first); *chosen says which one the user left chosen.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filters,
                        QString* chosen);

namespace Messages {
// The words of the boxes' buttons: "是(&Y)", "否(&N)", "确定", "取消".
QString yesText();
QString noText();
QString okText();
QString cancelText();
// The boxes as they are shown outside test mode, for tests to look at unshown.
std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons, QWidget* parent = nullptr);
std::unique_ptr<QMessageBox> makeChoiceBox(const QString& caption, const QString& text, const QStringList& buttons,
                                           QWidget* parent = nullptr);

struct Shown
{
    QString caption;
    QString text;
    QString details = {}; // what the box holds under 详细信息
};
void setTestMode(bool on);
bool testMode();
void setNextAnswer(bool yes);                // next ShowConfirm (default: No)
void setNextInput(const QString* value);     // next InputBox; nullptr = cancel
void setNextFileName(const QString& path);   // next file dialog; empty = cancel
void setNextFileFilter(const QString& filter); // the filter chosen in the next save dialog (default: its first)
void setNextChoice(int index);               // next ShowChoice (default: the last button)
QList<Shown> takeShown();                    // boxes recorded since the last take
QString lastFileDialogStart();               // the folder or file name the last file dialog proposed
QStringList lastFileDialogPlaces();          // the folders it offered beside its own
QString lastFileDialogFilters();             // the filters it offered, ";;" between them
// Called with each box as the test mode records it, before the answer is taken
// (a test looks at the program's state while the box would be open).
void setOnShown(std::function<void(const Shown&)> hook);
} // namespace Messages
