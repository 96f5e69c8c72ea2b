/*
 * Puts up the program's message, choice, input and file dialogs, and can answer them from queues
 * instead of showing them. The message functions go through box(), while ShowChoice, InputBox and
 * the file name functions each test g_test themselves. In test mode a message, choice or input
 * prompt is recorded in g_shown, and the reply comes from the queue for that kind of dialog, so
 * replies must be queued after setTestMode, which empties everything.
 */
#include "app/Messages.h"

#include "data/ADOHelper.h"
#include "data/AppContext.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <optional>

namespace {
bool g_test = false;
QList<Messages::Shown> g_shown;
QQueue<bool> g_answers;
// An entry without a value stands for a cancelled input, which keeps it distinct from an accepted
// empty text.
QQueue<std::optional<QString>> g_inputs;
QQueue<QString> g_files;
QQueue<int> g_choices;

QWidget* parentWindow()
{
    // With no active window the modal one is used; if that is null too, the dialog opens without a
    // parent.
    QWidget* w = QApplication::activeWindow();
    return w ? w : QApplication::activeModalWidget();
}

QMessageBox::StandardButton box(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons)
{
    if (g_test) {
        g_shown.append({caption, text});
        // Only a box with a Yes button consumes an answer. With true queued once, the first
        // question returns Yes and the next No, since an empty queue counts as No.
        if (buttons & QMessageBox::Yes)
            return (!g_answers.isEmpty() && g_answers.dequeue()) ? QMessageBox::Yes : QMessageBox::No;
        return QMessageBox::Ok;
    }
    QMessageBox mb(icon, caption, text, buttons, parentWindow());
    return static_cast<QMessageBox::StandardButton>(mb.exec());
}
} // namespace

void ShowDone(const QString& text) { box(QMessageBox::Information, QStringLiteral("完成"), text, QMessageBox::Ok); }
void ShowError(const QString& text) { box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok); }
bool ShowConfirm(const QString& text)
{
    return box(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
void ShowHint(const QString& text) { box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok); }
void ShowErrorReport(const QString& method, const QString& message)
{
    ShowError(ErrorReportText(method, message));
}
void ShowGeneralError(const QString& text) { box(QMessageBox::Critical, ProductTitle(), text, QMessageBox::Ok); }
void ShowMessage(const QString& text) { box(QMessageBox::NoIcon, ProductTitle(), text, QMessageBox::Ok); }

// Returns the index of the pressed button in the caller's list. The last button is the way out:
// Escape, closing the box, or an empty test queue gives its index. An empty list gives -1.
int ShowChoice(const QString& caption, const QString& text, const QStringList& buttons)
{
    const int last = int(buttons.size()) - 1;
    if (g_test) {
        // The buttons are recorded with the text, so text "T" with buttons A and B is stored as
        // "T", a line break and "[A|B]".
        g_shown.append({caption, text + QStringLiteral("\n[") + buttons.join(u'|') + u']'});
        return g_choices.isEmpty() ? last : g_choices.dequeue();
    }
    QMessageBox mb(QMessageBox::Critical, caption, text, QMessageBox::NoButton, parentWindow());
    // Kept in the caller's order, because the box may arrange its buttons by role and platform.
    QList<QAbstractButton*> pressed;
    for (int i = 0; i <= last; ++i)
        pressed.append(mb.addButton(buttons.at(i), i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (last >= 0) mb.setEscapeButton(pressed.at(last));
    mb.exec();
    const int index = int(pressed.indexOf(mb.clickedButton()));
    return index < 0 ? last : index;
}

// Value is both the proposed text and the result; it changes only when true is returned, so a
// cancelled input leaves the caller's text as it was.
bool InputBox(const QString& title, const QString& prompt, QString& value)
{
    if (g_test) {
        g_shown.append({title, prompt});
        if (g_inputs.isEmpty()) return false;
        const std::optional<QString> next = g_inputs.dequeue();
        if (!next) return false;
        value = *next;
        return true;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parentWindow(), title, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = text;
    return ok;
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    // File names are taken from one queue shared by the open and save dialogs, in call order, and
    // these calls are not recorded in g_shown. An empty name means cancelled, as with the real
    // dialog.
    if (g_test) return g_files.isEmpty() ? QString() : g_files.dequeue();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    if (g_test) return g_files.isEmpty() ? QString() : g_files.dequeue();
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

namespace Messages {
// Switching in either direction drops recorded messages and unused replies, so nothing carries
// over from one test to the next.
void setTestMode(bool on)
{
    g_test = on;
    g_shown.clear();
    g_answers.clear();
    g_inputs.clear();
    g_files.clear();
    g_choices.clear();
}
bool testMode() { return g_test; }
void setNextAnswer(bool yes) { g_answers.enqueue(yes); }
// Null queues a cancelled input. The text is copied, so the caller's string need not outlive the
// call.
void setNextInput(const QString* value)
{
    g_inputs.enqueue(value ? std::optional<QString>(*value) : std::nullopt);
}
void setNextFileName(const QString& path) { g_files.enqueue(path); }
void setNextChoice(int index) { g_choices.enqueue(index); }
// Hands over the messages recorded so far and leaves the list empty, so each message is returned
// once.
QList<Shown> takeShown()
{
    QList<Shown> out;
    out.swap(g_shown);
    return out;
}
} // namespace Messages
