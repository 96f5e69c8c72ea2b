#include "widgets/Messages.h"

#include "core/db/ErrorReports.h"
#include "core/base/AppContext.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

namespace {
bool g_test = false;
QList<Messages::Shown> g_shown;
QQueue<bool> g_answers;
QQueue<std::optional<QString>> g_inputs;
QQueue<QString> g_files;
QQueue<int> g_choices;
QString g_fileDialogStart;
QStringList g_fileDialogPlaces;
QString g_fileDialogFilters;
QQueue<QString> g_fileFilters;
std::function<void(const Messages::Shown&)> g_onShown;

void record(const Messages::Shown& shown)
{
    g_shown.append(shown);
    if (g_onShown) g_onShown(shown);
}

QWidget* parentWindow()
{
    QWidget* w = QApplication::activeWindow();
    // The modal widget is the fallback when no window of the program is active; if that is null
    // too, the dialog has no parent.
    return w ? w : QApplication::activeModalWidget();
}

QMessageBox::StandardButton box(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons, const QString& details = QString())
{
    if (g_test) {
        record({caption, text, details});
        if (buttons & QMessageBox::Yes)
            return (!g_answers.isEmpty() && g_answers.dequeue()) ? QMessageBox::Yes : QMessageBox::No;
        return QMessageBox::Ok;
    }
    const std::unique_ptr<QMessageBox> mb = Messages::makeBox(icon, caption, text, buttons, parentWindow());
    if (!details.isEmpty()) mb->setDetailedText(QStringLiteral("详细信息：\n") + details);
    return static_cast<QMessageBox::StandardButton>(mb->exec());
}
} // namespace

void ShowDone(const QString& text) { box(QMessageBox::Information, QStringLiteral("完成"), text, QMessageBox::Ok); }
void ShowError(const QString& text)
{
    // A message that carries the engine's words shows them under 详细信息.
    const qsizetype mark = text.indexOf(DetailsMark());
    if (mark >= 0) {
        ShowError(text.left(mark), text.mid(mark + DetailsMark().size()));
        return;
    }
    box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok);
}
void ShowError(const QString& text, const QString& details)
{
    box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, details);
}
bool ShowConfirm(const QString& text)
{
    return box(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
void ShowHint(const QString& text) { box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok); }
void ShowErrorReport(const QString& method, const QString& message)
{
    // The operator reads what went wrong and what to do; the method and the
    // engine's own words stay under 详细信息 for whoever helps.
    const bool ownWords = std::any_of(message.cbegin(), message.cend(),
                                      [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    ShowError(ownWords ? message
                       : QStringLiteral("操作没有完成：数据库报告了一个错误。请再试一次；"
                                        "如果一再出现，请把【详细信息】中的内容告诉管理员或客服。"),
              ErrorReportText(method, message));
}
void ShowGeneralError(const QString& text) { box(QMessageBox::Critical, ProductTitle(), text, QMessageBox::Ok); }
void ShowMessage(const QString& text) { box(QMessageBox::NoIcon, ProductTitle(), text, QMessageBox::Ok); }

int ShowChoice(const QString& caption, const QString& text, const QStringList& buttons)
{
    return ShowChoice(caption, text, buttons, QString());
}

int ShowChoice(const QString& caption, const QString& text, const QStringList& buttons,
               const QString& details)
{
    const int last = int(buttons.size()) - 1;
    if (g_test) {
        record({caption, text + QStringLiteral("\n[") + buttons.join(u'|') + u']', details});
        return g_choices.isEmpty() ? last : g_choices.dequeue();
    }
    const std::unique_ptr<QMessageBox> mb = Messages::makeChoiceBox(caption, text, buttons, parentWindow());
    if (!details.isEmpty()) mb->setDetailedText(QStringLiteral("详细信息：\n") + details);
    mb->exec();
    const QAbstractButton* clicked = mb->clickedButton();
    return clicked ? clicked->property("choiceIndex").toInt() : last;
}

bool InputBox(const QString& title, const QString& prompt, QString& value, bool secret)
{
    if (g_test) {
        record({title, prompt, QString()});
        if (g_inputs.isEmpty()) return false;
        const std::optional<QString> next = g_inputs.dequeue();
        if (!next) return false;
        value = *next;
        return true;
    }
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    if (secret) dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(Messages::okText());
    dialog.setCancelButtonText(Messages::cancelText());
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (g_test) {
        g_fileDialogStart = dir;
        // An empty path is also what the real dialog returns on Cancel. Open and save dialogs draw
        // from the same queue, so paths must be queued in the order the dialogs come up.
        return g_files.isEmpty() ? QString() : g_files.dequeue();
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        const QStringList& places)
{
    if (g_test) {
        g_fileDialogStart = dir;
        g_fileDialogPlaces = places;
        return g_files.isEmpty() ? QString() : g_files.dequeue();
    }
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QList<QUrl> urls = dialog.sidebarUrls();
    for (const QString& place : places) urls << QUrl::fromLocalFile(place);
    dialog.setSidebarUrls(urls);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    if (g_test) {
        g_fileDialogStart = dir;
        return g_files.isEmpty() ? QString() : g_files.dequeue();
    }
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    QString chosen;
    return GetSaveFileName(parent, caption, proposed, filter, &chosen);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filters,
                        QString* chosen)
{
    const QString first = filters.section(QStringLiteral(";;"), 0, 0);
    if (g_test) {
        g_fileDialogStart = proposed;
        g_fileDialogFilters = filters;
        *chosen = g_fileFilters.isEmpty() ? first : g_fileFilters.dequeue();
        return g_files.isEmpty() ? QString() : g_files.dequeue();
    }
    *chosen = first;
    return QFileDialog::getSaveFileName(parent, caption, proposed, filters, chosen);
}

namespace {
// A box as narrow as a short text ("修改成功") leaves its title bar no room and
// the window manager cuts the caption to "…": the box is at least as wide as its
// caption plus the bar's buttons.
constexpr int kTitleBarButtons = 160;
constexpr int kNarrowestBox = 260;

void fitCaption(QMessageBox* mb, const QString& caption)
{
    const int wanted = std::max(kNarrowestBox, mb->fontMetrics().horizontalAdvance(caption) + kTitleBarButtons);
    if (auto* grid = qobject_cast<QGridLayout*>(mb->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}
} // namespace

namespace Messages {
QString yesText() { return QStringLiteral("是(&Y)"); }
QString noText() { return QStringLiteral("否(&N)"); }
QString okText() { return QStringLiteral("确定"); }
QString cancelText() { return QStringLiteral("取消"); }

std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons, QWidget* parent)
{
    auto mb = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
    // Our own words, so the questions' 【是】/【否】 match the buttons whatever Qt's translation holds.
    const std::pair<QMessageBox::StandardButton, QString> words[] = {{QMessageBox::Yes, yesText()},
                                                                     {QMessageBox::No, noText()},
                                                                     {QMessageBox::Ok, okText()},
                                                                     {QMessageBox::Cancel, cancelText()}};
    for (const auto& [which, word] : words)
        if (QAbstractButton* b = mb->button(which)) b->setText(word);
    fitCaption(mb.get(), caption);
    return mb;
}

std::unique_ptr<QMessageBox> makeChoiceBox(const QString& caption, const QString& text, const QStringList& buttons,
                                           QWidget* parent)
{
    auto mb = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::NoButton, parent);
    const int last = int(buttons.size()) - 1;
    QAbstractButton* escape = nullptr;
    for (int i = 0; i <= last; ++i) {
        escape = mb->addButton(buttons.at(i), i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        escape->setProperty("choiceIndex", i); // the box lays buttons out by role, not in this order
    }
    if (escape) mb->setEscapeButton(escape);
    fitCaption(mb.get(), caption);
    return mb;
}

void setTestMode(bool on)
{
    g_test = on;
    g_shown.clear();
    g_answers.clear();
    g_inputs.clear();
    g_files.clear();
    g_choices.clear();
    g_fileDialogStart.clear();
    g_fileDialogPlaces.clear();
    g_fileDialogFilters.clear();
    g_fileFilters.clear();
    g_onShown = nullptr;
}
bool testMode() { return g_test; }
void setNextAnswer(bool yes) { g_answers.enqueue(yes); }
void setNextInput(const QString* value)
{
    g_inputs.enqueue(value ? std::optional<QString>(*value) : std::nullopt);
}
void setNextFileName(const QString& path) { g_files.enqueue(path); }
void setNextFileFilter(const QString& filter) { g_fileFilters.enqueue(filter); }
void setNextChoice(int index) { g_choices.enqueue(index); }
QString lastFileDialogStart() { return g_fileDialogStart; }
QStringList lastFileDialogPlaces() { return g_fileDialogPlaces; }
QString lastFileDialogFilters() { return g_fileDialogFilters; }
void setOnShown(std::function<void(const Shown&)> hook) { g_onShown = std::move(hook); }
QList<Shown> takeShown()
{
    QList<Shown> out;
    out.swap(g_shown);
    return out;
}
} // namespace Messages
