#pragma once
// What the entry window tests share: the window embedded in an entry tab beside a
// history tab, as the main window does; children by object name; typing into the
// line cells as the front desk does.

#include "widgets/WindowRegistry.h"
#include "windows/receipts/EditFrm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace entry {

template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
}

inline QString cell(QTableWidget* g, int row, int column)
{
    return g->item(row, column)->text();
}

// Opens the cell's editor as a double click does; the editor widget.
inline QWidget* openCell(QTableWidget* g, int row, int column)
{
    g->setCurrentCell(row, column);
    g->editItem(g->item(row, column));
    return g->indexWidget(g->model()->index(row, column));
}

inline QLineEdit* lineEditor(QWidget* editor)
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) return box->lineEdit();
    return qobject_cast<QLineEdit*>(editor);
}

// Types over the cell (Latin text key by key; Chinese text is pasted in) and
// leaves it with Enter.
inline void typeCell(QTableWidget* g, int row, int column, const QString& text)
{
    QLineEdit* edit = lineEditor(openCell(g, row, column));
    QVERIFY(edit);
    edit->clear();
    if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(edit, text);
    else
        edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The entry window in an entry tab beside a history tab "TabSheetList"; the
// registry's owner is the tab widget, which destroys the window with it.
inline TfrmEdit* openEntryWindow(std::unique_ptr<QTabWidget>& host, bool entryInFront = true)
{
    host = std::make_unique<QTabWidget>();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("TabSheetList"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetEdit"));
    host->addTab(list, QStringLiteral("历史记录"));
    host->addTab(page, QStringLiteral("新增单据"));
    WindowRegistry::setOwner(host.get());
    auto* frm = WindowRegistry::get<TfrmEdit>(QStringLiteral("frmEdit"));
    if (!frm) return nullptr;
    frm->setParent(page);
    (new QVBoxLayout(page))->addWidget(frm);
    host->setCurrentWidget(entryInFront ? page : list);
    host->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return frm;
}

} // namespace entry
