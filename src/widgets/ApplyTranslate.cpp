#include "widgets/ApplyTranslate.h"
#include "widgets/InputNames.h"

#include "core/db/ADOHelper.h"
#include "widgets/grid/DataGrid.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>
#include <QWidget>

TranslatePairs LoadTranslatePairs()
{
    TranslatePairs pairs;
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_Translate order by id")) || q.recordCount() == 0) return pairs;
    QList<int> columns;
    // Column 0 is left out as well, so the pairs start with the second field.
    for (int c = 1; c < q.fieldCount(); ++c) {
        const QString name = q.fieldNames().at(c);
        if (name.compare(QLatin1String("Logo"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("QRCode"), Qt::CaseInsensitive) != 0)
            columns << c;
    }
    for (int r = 0; r < q.recordCount(); ++r) {
        // With three rows holding A, B and C in a column, the pairs are (A, B), (B, C) and (C, C).
        // The last changes nothing, so a table of one row translates nothing.
        const int next = std::min(r + 1, q.recordCount() - 1);
        for (int c : columns) pairs.append({q.asString(r, c), q.asString(next, c)});
    }
    return pairs;
}

QString TranslateText(QString text, const TranslatePairs& pairs)
{
    // The whole text must match, letter case included. There is no stop after a hit: with (A, B)
    // and then (B, C), A ends as C.
    for (const auto& [from, to] : pairs)
        if (text == from) text = to;
    return text;
}

void ApplyTranslate(QWidget* window, const QList<TDataGrid*>& views)
{
    if (!window) return;
    // The last showing step of nearly every window: the boxes get their labels'
    // names here too, after the wordings, so the names are the school's.
    const auto nameInputs = qScopeGuard([window] { NameInputsByLabels(window); });
    const TranslatePairs pairs = LoadTranslatePairs();
    if (pairs.isEmpty()) return;
    // Only elements whose text actually changes are touched.
    const auto apply = [&pairs](const QString& text, auto set) {
        const QString t = TranslateText(text, pairs);
        if (t != text) set(t);
    };
    apply(window->windowTitle(), [window](const QString& t) { window->setWindowTitle(t); });
    for (QObject* o : window->findChildren<QObject*>()) {
        if (auto* l = qobject_cast<QLabel*>(o)) {
            apply(l->text(), [l](const QString& t) { l->setText(t); });
        } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
            apply(g->title(), [g](const QString& t) { g->setTitle(t); });
        } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
            apply(b->text(), [b](const QString& t) { b->setText(t); });
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            if (!a->isSeparator()) apply(a->text(), [a](const QString& t) { a->setText(t); });
        } else if (auto* sg = qobject_cast<QTableWidget*>(o)) {
            for (int c = 0; c < sg->columnCount(); ++c)
                if (QTableWidgetItem* item = sg->horizontalHeaderItem(c))
                    apply(item->text(), [item](const QString& t) { item->setText(t); });
        }
    }
    for (TDataGrid* view : views) {
        GridModel* m = view->model();
        for (int c = 0; c < m->columns().size(); ++c)
            apply(m->columns().at(c).caption, [m, c](const QString& t) { m->setColumnCaption(c, t); });
    }
}
