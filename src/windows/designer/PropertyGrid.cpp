/*
 * Shows the properties of the document's target elements as rows of editors and sends edits back
 * as text. Both document signals run one sync step, which rebuilds the rows when the signature
 * differs and otherwise just refreshes their values. Every editor's handler ends in commit, which
 * hands the text to the document and, on refusal, shows the stored values again. m_updating marks
 * values written by the grid itself, so the handlers don't take them for the user's edits.
 */
#include "windows/designer/PropertyGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>

using namespace report;

namespace {

// Millimetres, compared exactly and in this orientation with the page's paper size: a page of 297
// × 210 does not match A4 and shows as custom.
struct PaperSize
{
    const char* caption;
    double width, height;
};
// The sizes schools print receipts on; anything else is typed in the two boxes below.
const PaperSize kPapers[] = {
    {"A4（210 × 297 毫米）", 210, 297},
    {"A5（148 × 210 毫米）", 148, 210},
    {"A6（105 × 148 毫米）", 105, 148},
    {"B5（176 × 250 毫米）", 176, 250},
    {"三等分连续纸（241 × 93 毫米）", 241, 93},
    {"二等分连续纸（241 × 140 毫米）", 241, 140},
    {"整张连续纸（241 × 280 毫米）", 241, 280},
};

// The Latin name is both the word in the stored value and the tail of the check box's object name.
// The order here is the order of the words in a committed value.
const char* const kFrameEdges[][2] = {{"left", "左"}, {"top", "上"}, {"right", "右"}, {"bottom", "下"}};

const QStringList& formatPresets()
{
    // The empty first entry stands for no format. makeEditor skips it with mid(1), having added
    // its own caption for the empty value.
    static const QStringList presets{QString(),
                                     QStringLiteral("fixed:2"),
                                     QStringLiteral("fixed:0"),
                                     QStringLiteral("date:yyyy-MM-dd"),
                                     QStringLiteral("date:yyyy年MM月dd日"),
                                     QStringLiteral("date:yyyy-MM-dd HH:mm")};
    return presets;
}

// The first of the edited elements that carries the property.
ElementRef elementFor(const PropertyDef& def, const QList<ElementRef>& targets)
{
    // The elements field is a bit mask of kinds. The list must not be empty, since the fallback
    // takes its first entry.
    for (const ElementRef& e : targets)
        if (def.elements & e.kind()) return e;
    return targets.first();
}

QString editorName(const PropertyDef& def)
{
    // The report's settings sit beside the page's, whose keys they may share.
    const QString prefix = def.elements == ElemReport ? QStringLiteral("prop_report_") : QStringLiteral("prop_");
    // A property with an empty key is named "prop_text". For a report setting, editorFor needs
    // "report_" in front of the key, because it adds just "prop_" itself.
    return prefix + (*def.key ? QString::fromLatin1(def.key) : QStringLiteral("text"));
}

} // namespace

TPropertyGrid::TPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvProperties"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void TPropertyGrid::setDocument(TDesignDocument* doc)
{
    m_doc = doc;
    // Rebuilt only when what it shows changes kind: an editor whose value was just
    // committed stays in place.
    const auto sync = [this] {
        if (signature() != m_signature) rebuild();
        else refreshValues();
    };
    connect(doc, &TDesignDocument::selectionChanged, this, sync);
    connect(doc, &TDesignDocument::changed, this, sync);
    rebuild();
}

QWidget* TPropertyGrid::editorFor(const QString& key) const
{
    // The paper box is no property of its own and so is not in m_editors; it is null while no page
    // size is shown.
    if (key == QLatin1String("paper")) return m_paper;
    for (const auto& [def, editor] : m_editors)
        if (editor->objectName() == QStringLiteral("prop_") + key) return editor;
    return nullptr;
}

// What the grid shows: the target and the kinds of its elements.
QString TPropertyGrid::signature() const
{
    if (!m_doc) return {};
    // A target numbered 2 holding two elements of kind 4 gives "2,4,4". Identities are left out,
    // so moving the selection to another element of the same kind keeps the editors and merely
    // changes their values.
    QString s = QString::number(int(m_doc->target()));
    for (const ElementRef& e : const_cast<TDesignDocument*>(m_doc.data())->targetElements())
        s += QLatin1Char(',') + QString::number(e.kind());
    return s;
}

void TPropertyGrid::rebuild()
{
    // Raised before clear() so that nothing an old editor signals on its way out is committed.
    m_updating = true;
    clear();
    // clear() disposes of the editors along with their rows, so the pointers to them must be
    // dropped too.
    m_editors.clear();
    m_paper = nullptr;
    m_signature = signature();
    const QList<ElementRef> targets = m_doc ? m_doc->targetElements() : QList<ElementRef>{};
    if (targets.isEmpty()) {
        m_updating = false;
        return;
    }
    const ElementRef first = targets.first();
    QTreeWidgetItem* group = nullptr;
    QString groupName;
    // Grouped by section, the sections in the order they first appear.
    std::vector<const PropertyDef*> defs = PropertiesOf(first.kind());
    // A mixed selection gets the union: the first element's properties, then those the other kinds
    // add. Duplicates are found by address, which relies on PropertiesOf returning the same
    // definition for a shared property.
    for (int i = 1; i < targets.size(); ++i)
        if (targets[i].kind() != first.kind())
            for (const PropertyDef* def : PropertiesOf(targets[i].kind()))
                if (std::find(defs.begin(), defs.end(), def) == defs.end()) defs.push_back(def);
    QStringList sections;
    for (const PropertyDef* def : defs)
        if (!sections.contains(QString::fromUtf8(def->group))) sections << QString::fromUtf8(def->group);
    // The loop below opens a heading whenever the section name changes, so a section must be
    // contiguous. Stable sorting keeps the order inside it: a1, b1, a2 becomes a1, a2, b1.
    std::stable_sort(defs.begin(), defs.end(), [&](const PropertyDef* a, const PropertyDef* b) {
        return sections.indexOf(QString::fromUtf8(a->group)) < sections.indexOf(QString::fromUtf8(b->group));
    });
    for (const PropertyDef* def : defs) {
        if (QString::fromUtf8(def->group) != groupName || !group) {
            groupName = QString::fromUtf8(def->group);
            group = new QTreeWidgetItem(this, {groupName});
            group->setFirstColumnSpanned(true);
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            group->setBackground(0, palette().alternateBase());
            // Being inside the new-section branch, this adds the paper box when width is the first
            // property of its section, which puts the box directly above the width row.
            if (first.kind() == ElemPage && def->key == QLatin1String("width")) {
                auto* paper = new QTreeWidgetItem(group, {QStringLiteral("纸张大小")});
                m_paper = makePaperEditor();
                setItemWidget(paper, 1, m_paper);
            }
        }
        auto* row = new QTreeWidgetItem(group, {QString::fromUtf8(def->label)});
        // With several elements selected, the value shown is that of the first one carrying the
        // property, even if the others differ.
        QWidget* editor = makeEditor(*def, PropertyText(*def, elementFor(*def, targets)));
        setItemWidget(row, 1, editor);
        m_editors.append({def, editor});
    }
    expandAll();
    m_updating = false;
}

void TPropertyGrid::refreshValues()
{
    const QList<ElementRef> targets = m_doc->targetElements();
    if (targets.isEmpty()) return;
    m_updating = true;
    for (const auto& [def, editor] : m_editors) showValue(editor, *def, PropertyText(*def, elementFor(*def, targets)));
    if (auto* paper = qobject_cast<QComboBox*>(m_paper)) {
        const Page& p = m_doc->page();
        // Start from the last entry, the custom one, and leave it chosen unless a listed size
        // equals the page's.
        int found = paper->count() - 1;
        for (int i = 0; i < int(std::size(kPapers)); ++i)
            if (kPapers[i].width == p.paperWidth && kPapers[i].height == p.paperHeight) found = i;
        paper->setCurrentIndex(found);
    }
    m_updating = false;
}

QWidget* TPropertyGrid::makePaperEditor()
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("prop_paper"));
    for (const PaperSize& p : kPapers) box->addItem(QString::fromUtf8(p.caption));
    box->addItem(QStringLiteral("自定义（在下面输入宽度和高度）"));
    const Page& page = m_doc->page();
    box->setCurrentIndex(box->count() - 1);
    for (int i = 0; i < int(std::size(kPapers)); ++i)
        if (kPapers[i].width == page.paperWidth && kPapers[i].height == page.paperHeight) box->setCurrentIndex(i);
    // Qt emits activated when the user picks an entry, not when setCurrentIndex is called, so
    // showing the page's size does not set it again.
    connect(box, &QComboBox::activated, this, [this](int i) {
        // Picking the custom entry changes nothing: with seven papers, indexes 0 to 6 set a size
        // and 7 falls out here.
        if (m_updating || i < 0 || i >= int(std::size(kPapers))) return;
        m_doc->setPaperSize(kPapers[i].width, kPapers[i].height);
    });
    return box;
}

// The casts rely on makeEditor having chosen the widget by the same def.type; a new type must be
// added to both switches.
void TPropertyGrid::showValue(QWidget* editor, const PropertyDef& def, const QString& value)
{
    const QSignalBlocker block(editor);
    switch (def.type) {
    case PropertyType::Text:
    case PropertyType::Expression: {
        auto* e = static_cast<QLineEdit*>(editor);
        // Setting equal text would still move the cursor, so it is skipped.
        if (e->text() != value) e->setText(value);
        break;
    }
    case PropertyType::Mm:
    case PropertyType::Points: static_cast<QDoubleSpinBox*>(editor)->setValue(value.toDouble()); break;
    case PropertyType::Flag: static_cast<QCheckBox*>(editor)->setChecked(value == QLatin1String("true")); break;
    case PropertyType::Choice:
    case PropertyType::Font:
    case PropertyType::Format: {
        auto* c = static_cast<QComboBox*>(editor);
        // Entries are matched by their stored value, not their caption. A value outside the list,
        // such as "fixed:3", goes into the edit field if there is one.
        const int i = c->findData(value);
        if (i >= 0) c->setCurrentIndex(i);
        else if (c->isEditable()) c->setEditText(value);
        break;
    }
    case PropertyType::Frame: {
        // Empty text gives no edges, "left,bottom" ticks two boxes and "all" ticks the four.
        const QStringList on = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const auto& edge : kFrameEdges) {
            auto* box = editor->findChild<QCheckBox*>(QStringLiteral("frame_") + QString::fromLatin1(edge[0]));
            // The blocker on the editor does not cover its children, so each box needs its own.
            const QSignalBlocker b(box);
            box->setChecked(value == QLatin1String("all") || on.contains(QString::fromLatin1(edge[0])));
        }
        break;
    }
    }
}

QWidget* TPropertyGrid::makeEditor(const PropertyDef& def, const QString& value)
{
    QWidget* editor = nullptr;
    // The handlers keep this pointer after the call returns, so the definition must outlive the
    // editor.
    const PropertyDef* d = &def;
    switch (def.type) {
    case PropertyType::Text:
    case PropertyType::Expression: {
        auto* e = new QLineEdit;
        connect(e, &QLineEdit::editingFinished, this, [this, d, e] {
            // editingFinished also comes when the field merely loses focus. The modified flag is
            // set by typing and not by setText, so leaving an untouched field commits nothing, and
            // Enter followed by a focus change commits once.
            if (!m_updating && e->isModified()) commit(d, e->text());
            e->setModified(false);
        });
        editor = e;
        break;
    }
    case PropertyType::Mm:
    case PropertyType::Points: {
        auto* s = new QDoubleSpinBox;
        // Without this, typing 12.5 would report intermediate values such as 1 and 12, and each
        // would be committed as a change of its own.
        s->setKeyboardTracking(false);
        s->setDecimals(2);
        if (def.type == PropertyType::Mm) {
            // Millimetres may be negative, while point sizes below start at 0. The spin box clamps
            // a value outside its range.
            s->setRange(-kMaxPaperMm, kMaxPaperMm);
            s->setSingleStep(0.1);
            s->setSuffix(QStringLiteral(" 毫米"));
        } else {
            s->setRange(0, kMaxFontPt);
            s->setSingleStep(0.5);
            s->setSuffix(QStringLiteral(" 磅"));
        }
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, d](double v) {
            if (!m_updating) commit(d, NumberText(v));
        });
        editor = s;
        break;
    }
    case PropertyType::Flag: {
        auto* c = new QCheckBox;
        connect(c, &QCheckBox::toggled, this, [this, d](bool on) {
            if (!m_updating) commit(d, on ? QStringLiteral("true") : QStringLiteral("false"));
        });
        editor = c;
        break;
    }
    case PropertyType::Choice:
    case PropertyType::Font:
    case PropertyType::Format: {
        auto* c = new QComboBox;
        if (def.type == PropertyType::Choice) {
            // The caption is what the user sees; the value goes into the item data, which is what
            // gets committed.
            for (const auto& [v, caption] : def.choices) c->addItem(QString::fromUtf8(caption), QString::fromLatin1(v));
            c->setEditable(def.openChoice);
        } else if (def.type == PropertyType::Font) {
            c->addItem(QStringLiteral("（默认字体）"), QString());
            for (const QString& family : QFontDatabase::families()) c->addItem(family, family);
            c->setEditable(true);
        } else {
            c->addItem(QStringLiteral("（原样显示）"), QString());
            for (const QString& f : formatPresets().mid(1)) c->addItem(f, f);
            c->setEditable(true);
        }
        connect(c, &QComboBox::activated, this, [this, d, c](int i) {
            if (!m_updating) commit(d, c->itemData(i).toString());
        });
        if (c->isEditable())
            connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, d, c] {
                if (m_updating) return;
                // Typed text equal to a caption commits the value behind it, so the default font's
                // caption commits an empty text. Anything else is committed as typed.
                const int i = c->findText(c->currentText());
                commit(d, i >= 0 ? c->itemData(i).toString() : c->currentText());
            });
        editor = c;
        break;
    }
    case PropertyType::Frame: {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(2, 0, 2, 0);
        for (const auto& edge : kFrameEdges) {
            auto* box = new QCheckBox(QString::fromUtf8(edge[1]), w);
            box->setObjectName(QStringLiteral("frame_") + QString::fromLatin1(edge[0]));
            row->addWidget(box);
            connect(box, &QCheckBox::toggled, this, [this, d, w] {
                if (m_updating) return;
                // The whole value is rebuilt from the four boxes at each click: left and bottom
                // give "left,bottom", all four give "all", none gives an empty text.
                QStringList on;
                for (const auto& e : kFrameEdges)
                    if (w->findChild<QCheckBox*>(QStringLiteral("frame_") + QString::fromLatin1(e[0]))->isChecked())
                        on << QString::fromLatin1(e[0]);
                commit(d, on.size() == 4 ? QStringLiteral("all") : on.join(QLatin1Char(',')));
            });
        }
        row->addStretch();
        editor = w;
        break;
    }
    }
    editor->setObjectName(editorName(def));
    // The handlers are already connected, so the first value must be shown under the flag or it
    // could be committed as an edit.
    m_updating = true;
    showValue(editor, def, value);
    m_updating = false;
    return editor;
}

void TPropertyGrid::commit(const PropertyDef* def, const QString& text)
{
    QString error;
    if (!m_doc->setProperty(*def, text, &error)) {
        Q_EMIT status(error);
        // Reads the stored values back so the refused input does not stay in the editor.
        refreshValues();
        return;
    }
    // An empty status clears the message of an earlier refusal.
    Q_EMIT status(QString());
}
