#include "windows/designer/DesignDocument.h"

#include "report/ReportData.h"
#include "report/TemplateXml.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUndoCommand>
#include <algorithm>

using namespace report;

namespace {

// Slack for the bounds test in problems(), so that rounding in stored sizes does not count as
// sticking out.
constexpr double kEpsMm = 0.005;
constexpr double kPasteOffsetMm = 2;

// One step: the template and selection before and after it.
class SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(TDesignDocument* doc, const QString& text, ReportTemplate before, ReportTemplate after,
                    QList<ObjectRef> selBefore, QList<ObjectRef> selAfter, int mergeId)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)),
          m_selBefore(std::move(selBefore)), m_selAfter(std::move(selAfter)), m_mergeId(mergeId)
    {
    }
    // Both directions put back a whole template, so no edit needs an inverse of its own. m_doc is
    // a plain pointer because the document owns the stack that holds these commands.
    void undo() override { m_doc->restore(m_before, m_selBefore); }
    void redo() override { m_doc->restore(m_after, m_selAfter); }
    int id() const override { return m_mergeId; }
    // Called by QUndoStack when the new step has the same id as the last one, and never for id -1.
    // The older step takes over the newer result and keeps its own starting point, so one undo
    // takes back the whole run.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const SnapshotCommand*>(other);
        // Steps join only when the selection stayed the same between them. Moving one object and
        // then another must remain two steps.
        if (o->m_mergeId != m_mergeId || o->m_selBefore != m_selAfter) return false;
        m_after = o->m_after;
        m_selAfter = o->m_selAfter;
        return true;
    }

private:
    TDesignDocument* m_doc;
    ReportTemplate m_before, m_after;
    QList<ObjectRef> m_selBefore, m_selAfter;
    int m_mergeId;
};

// The prefix for generated object names. It is read with fromLatin1, so it has to stay within
// Latin-1.
const char* kindPrefix(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return "Memo";
    case ObjectKind::Line: return "Line";
    case ObjectKind::Rect: return "Shape";
    case ObjectKind::Picture: return "Picture";
    case ObjectKind::Barcode: return "Barcode";
    }
    return "Object";
}

QString kindLabel(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return QStringLiteral("文本");
    case ObjectKind::Line: return QStringLiteral("线条");
    case ObjectKind::Rect: return QStringLiteral("矩形");
    case ObjectKind::Picture: return QStringLiteral("图片");
    case ObjectKind::Barcode: return QStringLiteral("条码");
    }
    return {};
}

// The first free name of the form <prefix><n> on the page.
QString freeName(const Page& page, const QString& prefix)
{
    // Bands and objects share one set of names, so a new object cannot take a band's name either.
    QSet<QString> taken;
    for (const Band& b : page.bands) {
        taken.insert(b.name);
        for (const ReportObject& o : b.objects) taken.insert(o.name);
    }
    // Gaps are filled: with Memo1 and Memo3 taken the result is Memo2. The loop ends because the
    // set of taken names is finite.
    for (int n = 1;; ++n)
        if (const QString name = prefix + QString::number(n); !taken.contains(name)) return name;
}

// Sorting bands relies on the numeric order of the BandType values, so reordering that enum
// changes where addBand inserts.
int bandOrder(BandType t) { return static_cast<int>(t); }

} // namespace

QString ObjectCaption(const ReportObject& o)
{
    // The name wins; without one the caption is the kind followed by the start of the content. A
    // text of 30 characters is cut to 24 and an ellipsis, and an empty one leaves the kind alone.
    if (!o.name.isEmpty()) return o.name;
    QString content = o.kind == ObjectKind::Picture ? o.field + o.file : o.text;
    if (content.size() > 24) content = content.left(24) + QStringLiteral("…");
    return content.isEmpty() ? kindLabel(o.kind) : kindLabel(o.kind) + QLatin1Char(' ') + content;
}

TDesignDocument::TDesignDocument(QObject* parent) : QObject(parent) {}

// Compares exact names, including case. addField makes a picture instead of a text for these
// fields.
bool TDesignDocument::isPictureField(const QString& field)
{
    return field == QLatin1String("Logo") || field == QLatin1String("QRCode");
}

bool TDesignDocument::load(const QString& path, QString* error)
{
    ReportTemplate t;
    // Read into a local first, so a file that cannot be loaded leaves the open template, its path
    // and its undo history as they were.
    if (!LoadTemplate(path, &t, error)) return false;
    m_path = path;
    m_report = std::move(t);
    // The old snapshots belong to the previous template; undoing into them would bring it back
    // under the new path.
    m_undo.clear();
    m_selection.clear();
    m_currentBand = page().bands.empty() ? -1 : 0;
    m_target = DesignTarget::Page;
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    return true;
}

// Writes in an order that keeps a usable file at each point: check the new text, copy the old file
// to .bak, then replace it. A failure at any step returns false with the reason in error, which
// must not be null.
bool TDesignDocument::save(QString* error)
{
    const QByteArray xml = WriteTemplate(m_report);
    ReportTemplate again;
    QString why;
    // The text is read back before anything on disk is touched, so a template that could not be
    // opened again is refused here.
    if (!ReadTemplate(xml, &again, &why)) {
        *error = QStringLiteral("模板有错误，没有保存：%1").arg(why);
        return false;
    }
    // The previous version stays beside it, itself written whole or not at all.
    QFile previous(m_path);
    if (previous.exists()) {
        if (!previous.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取原模板文件 %1（%2）").arg(m_path, previous.errorString());
            return false;
        }
        QSaveFile bak(m_path + QStringLiteral(".bak"));
        // QSaveFile writes to a temporary file and puts it in place only on commit(). A failed
        // copy therefore leaves an earlier .bak intact and stops the save before the template
        // itself is replaced.
        if (!bak.open(QIODevice::WriteOnly) || bak.write(previous.readAll()) < 0 || !bak.commit()) {
            *error = QStringLiteral("无法保留原模板 %1.bak（%2）").arg(m_path, bak.errorString());
            return false;
        }
    }
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) < 0 || !f.commit()) {
        *error = QStringLiteral("无法保存模板文件 %1（%2）").arg(m_path, f.errorString());
        return false;
    }
    // Marks this point of the history as saved, and only after the commit has succeeded.
    m_undo.setClean();
    return true;
}

// The page being designed is the one named Page1, or the first one if there is none. The result is
// 0 for a template without pages too, so callers that may run before loading test for that
// themselves.
int TDesignDocument::pageIndex() const
{
    for (size_t i = 0; i < m_report.pages.size(); ++i)
        if (m_report.pages[i].name == QLatin1String("Page1")) return int(i);
    return 0;
}

double TDesignDocument::contentWidth() const
{
    const Page& p = page();
    return p.width() - p.leftMargin - p.rightMargin;
}

// A pointer into t, or null for an index outside the page. The page is looked up in m_report and
// not in t, so t must have the same pages in the same order.
Band* TDesignDocument::band(ReportTemplate& t, int index)
{
    auto& bands = t.pages[pageIndex()].bands;
    return index >= 0 && index < int(bands.size()) ? &bands[index] : nullptr;
}

// The pointer leads into m_report and is good only until the next change, which replaces the
// template. Any index out of range gives null, and so does an empty template.
const ReportObject* TDesignDocument::object(ObjectRef o) const
{
    if (m_report.pages.empty()) return nullptr;
    const auto& bands = page().bands;
    if (o.band < 0 || o.band >= int(bands.size())) return nullptr;
    const auto& objects = bands[o.band].objects;
    return o.index >= 0 && o.index < int(objects.size()) ? &objects[o.index] : nullptr;
}

// The single way to make an undoable edit. fn works on a copy, and m_report is not assigned here:
// pushing the command calls its redo(), which goes through restore(). The current selection is
// recorded for both directions, so callers that select something else afterwards do so with
// setSelection(), outside the step.
void TDesignDocument::change(const QString& text, const std::function<void(ReportTemplate&)>& fn, int mergeId)
{
    ReportTemplate after = m_report;
    fn(after);
    // Compared as written text, so an edit that would save the same file, such as a move by 0,
    // makes no step and sends no signal.
    if (WriteTemplate(after) == WriteTemplate(m_report)) return; // nothing changed: no step
    m_undo.push(new SnapshotCommand(this, text, m_report, std::move(after), m_selection, m_selection, mergeId));
}

// Serves undo, redo and the first application of a step alike. The selection is tidied before the
// signals because listeners read it at once.
void TDesignDocument::restore(const ReportTemplate& t, const QList<ObjectRef>& selection)
{
    m_report = t;
    m_selection = selection;
    keepSelectionValid();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// Drops references that no longer lead to an object and makes the target fit what is left. It
// tests ranges only: an index that now belongs to another object would pass, which is why deleting
// clears the selection first.
void TDesignDocument::keepSelectionValid()
{
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(), [this](ObjectRef o) { return !isValid(o); }),
                      m_selection.end());
    const int bands = m_report.pages.empty() ? 0 : int(page().bands.size());
    // With no bands left this gives -1, and the test for the band target below then falls back to
    // the page. The current band is not part of a snapshot, so undo depends on this clamp.
    if (m_currentBand >= bands) m_currentBand = bands - 1;
    if (m_target == DesignTarget::Objects && m_selection.isEmpty()) m_target = DesignTarget::Page;
    if (m_target == DesignTarget::Band && m_currentBand < 0) m_target = DesignTarget::Page;
}

void TDesignDocument::setSelection(QList<ObjectRef> selection)
{
    m_selection = std::move(selection);
    keepSelectionValid();
    if (!m_selection.isEmpty()) {
        m_target = DesignTarget::Objects;
        // The current band follows the first selected object; paste() later uses it as the place
        // to insert.
        m_currentBand = m_selection.first().band;
    } else if (m_target == DesignTarget::Objects) {
        // When the last object is deselected, editing falls back to the band it was in rather than
        // to nothing.
        m_target = m_currentBand >= 0 ? DesignTarget::Band : DesignTarget::Page;
    }
    Q_EMIT selectionChanged();
}

void TDesignDocument::select(ObjectRef o, bool add)
{
    QList<ObjectRef> s = add ? m_selection : QList<ObjectRef>{};
    // Adding an object that is already selected takes it out again, so a Shift-click works as a
    // toggle.
    if (add && s.contains(o)) s.removeAll(o);
    else s.append(o);
    setSelection(s);
}

// A negative b means no band and makes the page the target. A value past the end is brought back
// to the last band by keepSelectionValid().
void TDesignDocument::setCurrentBand(int b)
{
    m_currentBand = b;
    m_selection.clear();
    m_target = b >= 0 ? DesignTarget::Band : DesignTarget::Page;
    keepSelectionValid();
    Q_EMIT selectionChanged();
}

void TDesignDocument::setTarget(DesignTarget t)
{
    if (t == DesignTarget::Report || t == DesignTarget::Page) m_selection.clear();
    m_target = t;
    keepSelectionValid();
    Q_EMIT selectionChanged();
}

ObjectRef TDesignDocument::addObject(ObjectKind kind, int bandIndex, QPointF posMm)
{
    const auto* target = bandIndex >= 0 && bandIndex < int(page().bands.size()) ? &page().bands[bandIndex] : nullptr;
    if (!target) return {};
    ReportObject o;
    o.kind = kind;
    o.name = freeName(page(), QString::fromLatin1(kindPrefix(kind)));
    switch (kind) {
    case ObjectKind::Text: o.width = 30, o.height = 6, o.text = QStringLiteral("文本"); break;
    case ObjectKind::Line: o.width = 30, o.height = 0; break;
    case ObjectKind::Rect: o.width = 30, o.height = 10; break;
    case ObjectKind::Picture: o.width = 20, o.height = 20; break;
    case ObjectKind::Barcode: o.width = 20, o.height = 20, o.text = QStringLiteral("[d.\"mReceiptNo\"]"); break;
    }
    // A band lower than the default size makes the object lower too: a text of 6 mm in a band of 5
    // mm becomes 5 mm high. The max guards against a negative height.
    o.height = std::min(o.height, std::max(target->height, 0.0));
    o.x = posMm.x();
    // Shifted up so that it ends inside the band: a rectangle 10 high placed at 15 in a band of 20
    // goes to 10. Only y is limited; x is taken as given.
    o.y = std::max(0.0, std::min(posMm.y(), target->height - o.height));
    // The new object goes last, so its index is the present count. It is worked out before
    // change(), which replaces the template that target points into.
    const ObjectRef made{bandIndex, int(target->objects.size())};
    change(QStringLiteral("添加%1").arg(kindLabel(kind)),
           [&](ReportTemplate& t) { band(t, bandIndex)->objects.push_back(o); });
    setSelection({made});
    return made;
}

// Makes an object bound to a field, written as [dataSet."field"]. A picture keeps the expression
// in field, a text in text. The position is used as given, without the limits addObject applies.
ObjectRef TDesignDocument::addField(const QString& dataSet, const QString& field, int bandIndex, QPointF posMm)
{
    if (bandIndex < 0 || bandIndex >= int(page().bands.size())) return {};
    const bool picture = isPictureField(field);
    ReportObject o;
    o.kind = picture ? ObjectKind::Picture : ObjectKind::Text;
    o.name = freeName(page(), QString::fromLatin1(kindPrefix(o.kind)));
    const QString expression = QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
    if (picture) {
        o.field = expression;
        o.width = o.height = 20;
    } else {
        o.text = expression;
        o.width = 30;
        o.height = 6;
    }
    o.x = posMm.x();
    o.y = posMm.y();
    const ObjectRef made{bandIndex, int(page().bands[bandIndex].objects.size())};
    change(QStringLiteral("添加字段 %1").arg(expression),
           [&](ReportTemplate& t) { band(t, bandIndex)->objects.push_back(o); });
    setSelection({made});
    return made;
}

void TDesignDocument::moveSelection(double dx, double dy, int mergeId)
{
    if (m_selection.isEmpty()) return;
    change(QStringLiteral("移动"), [&](ReportTemplate& t) {
        for (ObjectRef r : m_selection) {
            // The selection holds only valid references, so the band is not tested for null. fn
            // runs before the step is pushed, while m_selection still fits t.
            ReportObject& o = band(t, r.band)->objects[r.index];
            o.x += dx;
            o.y += dy;
        }
    }, mergeId);
}

void TDesignDocument::resizeSelection(double dw, double dh, int mergeId)
{
    if (m_selection.isEmpty()) return;
    change(QStringLiteral("改变大小"), [&](ReportTemplate& t) {
        for (ObjectRef r : m_selection) {
            ReportObject& o = band(t, r.band)->objects[r.index];
            o.width += dw;
            o.height += dh;
        }
    }, mergeId);
}

// Stores the rectangle as it comes, also with a negative width or height, which a resize past the
// opposite side produces. problems() allows for both signs.
void TDesignDocument::setObjectRect(ObjectRef r, const QRectF& rect)
{
    if (!isValid(r)) return;
    change(QStringLiteral("改变大小"), [&](ReportTemplate& t) {
        ReportObject& o = band(t, r.band)->objects[r.index];
        o.x = rect.x();
        o.y = rect.y();
        o.width = rect.width();
        o.height = rect.height();
    });
}

void TDesignDocument::alignSelection(AlignKind kind)
{
    // The first selected object is the model for the others, so at least two are needed.
    if (m_selection.size() < 2) return;
    const ReportObject ref = *object(m_selection.first());
    change(QStringLiteral("对齐"), [&](ReportTemplate& t) {
        for (ObjectRef r : m_selection.mid(1)) {
            ReportObject& o = band(t, r.band)->objects[r.index];
            switch (kind) {
            case AlignKind::Left: o.x = ref.x; break;
            // Brings the right edges together: with the model at 10 and 30 wide the edge is 40, so
            // an object 20 wide moves to 20. Positions are relative to the band, so objects in
            // different bands line up by their distance from each band's own top.
            case AlignKind::Right: o.x = ref.x + ref.width - o.width; break;
            case AlignKind::Top: o.y = ref.y; break;
            case AlignKind::Bottom: o.y = ref.y + ref.height - o.height; break;
            case AlignKind::SameWidth: o.width = ref.width; break;
            case AlignKind::SameHeight: o.height = ref.height; break;
            }
        }
    });
}

void TDesignDocument::deleteSelection()
{
    if (m_selection.isEmpty()) return;
    QList<ObjectRef> doomed = m_selection;
    std::sort(doomed.begin(), doomed.end());
    // Cleared before the step is recorded. Kept, the old indexes could match the objects that move
    // up after the deletion and select those.
    m_selection.clear();
    change(QStringLiteral("删除"), [&](ReportTemplate& t) {
        // Taken from the highest index down, so an erase does not shift the ones still to come: of
        // 1 and 3, 3 goes first. This needs the sort to put indexes within a band in rising order.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            auto& objects = band(t, it->band)->objects;
            objects.erase(objects.begin() + it->index);
        }
    });
    setSelection({});
}

// A copy beside the original, under a name of its own, last in the band.
ObjectRef TDesignDocument::appendCopy(ReportTemplate& t, int bandIndex, ReportObject o)
{
    o.x += kPasteOffsetMm;
    o.y += kPasteOffsetMm;
    // Looked up in t and not in m_report, so several copies made in one go see each other's names
    // and stay distinct.
    o.name = freeName(t.pages[pageIndex()], QString::fromLatin1(kindPrefix(o.kind)));
    auto& objects = band(t, bandIndex)->objects;
    objects.push_back(std::move(o));
    return {bandIndex, int(objects.size()) - 1};
}

void TDesignDocument::duplicateSelection()
{
    if (m_selection.isEmpty()) return;
    QList<ObjectRef> copies;
    ReportTemplate t = m_report;
    // The copies are collected in one working template and pushed as a single step. Being
    // appended, they leave the indexes of the originals unchanged, so the remaining references
    // stay right.
    for (ObjectRef r : m_selection) copies.append(appendCopy(t, r.band, *object(r)));
    change(QStringLiteral("复制对象"), [&](ReportTemplate& target) { target = t; });
    setSelection(copies);
}

// Packs the selected objects into a complete small template with one page and one band, so the
// clipboard uses the same format and reader as a file. Which band an object came from is lost; its
// position within the band is kept.
QByteArray TDesignDocument::copySelection() const
{
    ReportTemplate clip;
    Page p;
    p.name = QStringLiteral("Page1");
    Band b;
    b.type = BandType::ReportTitle;
    b.height = kMaxPaperMm;
    for (ObjectRef r : m_selection) b.objects.push_back(*object(r));
    p.bands.push_back(std::move(b));
    clip.pages.push_back(std::move(p));
    return WriteTemplate(clip);
}

bool TDesignDocument::paste(const QByteArray& data)
{
    ReportTemplate clip;
    QString why;
    // Goes into the current band, or into the first one when none is current. The lambda further
    // down has a parameter of the same name, which is the template.
    const int target = m_currentBand >= 0 ? m_currentBand : 0;
    if (data.isEmpty() || !ReadTemplate(data, &clip, &why) || page().bands.empty()) return false;
    ReportTemplate t = m_report;
    QList<ObjectRef> pasted;
    // Takes the objects of all bands of the first page, so a whole template's text can be pasted
    // as well as a copied selection. False means nothing was added.
    for (const Band& b : clip.pages.front().bands)
        for (const ReportObject& o : b.objects) pasted.append(appendCopy(t, target, o));
    if (pasted.isEmpty()) return false;
    change(QStringLiteral("粘贴"), [&](ReportTemplate& target) { target = t; });
    setSelection(pasted);
    return true;
}

void TDesignDocument::bringToFront() { reorderSelection(true); }
void TDesignDocument::sendToBack() { reorderSelection(false); }

// The chosen objects of each band go last (drawn on top) or first, keeping their order.
void TDesignDocument::reorderSelection(bool toFront)
{
    if (m_selection.isEmpty()) return;
    ReportTemplate t = m_report;
    QList<ObjectRef> moved;
    for (int b = 0; b < int(page().bands.size()); ++b) {
        std::vector<ReportObject> chosen, others;
        const auto& objects = page().bands[b].objects;
        // A stable split: both groups keep their inner order. With A B C D and A and C chosen,
        // bringing to front gives B D A C and sending to back gives A C B D.
        for (int i = 0; i < int(objects.size()); ++i)
            (m_selection.contains(ObjectRef{b, i}) ? chosen : others).push_back(objects[i]);
        // The new place of the chosen ones: in that example they start at index 2 in front, or at
        // 0 at the back. The new selection follows drawing order, so its first object may differ
        // from the one first clicked.
        const int first = toFront ? int(others.size()) : 0;
        for (int i = 0; i < int(chosen.size()); ++i) moved.append({b, first + i});
        auto& target = toFront ? others : chosen;
        auto& rest = toFront ? chosen : others;
        // A band with nothing chosen comes out as it went in, since one of the two groups is
        // empty.
        target.insert(target.end(), rest.begin(), rest.end());
        band(t, b)->objects = std::move(target);
    }
    change(toFront ? QStringLiteral("置于顶层") : QStringLiteral("置于底层"), [&](ReportTemplate& target) { target = t; });
    setSelection(moved);
}

// Inserts before the first band whose type ranks higher, which puts the new band after those of
// its own type: with ranks 1, 2, 2, 4 a new 2 goes to index 3.
int TDesignDocument::addBand(BandType type)
{
    const auto& bands = page().bands;
    int at = 0;
    while (at < int(bands.size()) && bandOrder(bands[at].type) <= bandOrder(type)) ++at;
    Band b;
    b.type = type;
    b.name = freeName(page(), bandTypeName(type));
    b.height = 20;
    if (type == BandType::MasterData) b.dataSet = QStringLiteral("d");
    // Bands behind the new one move up by one, and selected references into them would then point
    // to other objects.
    m_selection.clear();
    change(QStringLiteral("添加区域"), [&](ReportTemplate& t) {
        auto& list = t.pages[pageIndex()].bands;
        list.insert(list.begin() + at, b);
    });
    setCurrentBand(at);
    return at;
}

void TDesignDocument::removeBand(int b)
{
    if (b < 0 || b >= int(page().bands.size())) return;
    m_selection.clear();
    change(QStringLiteral("删除区域"), [&](ReportTemplate& t) {
        auto& list = t.pages[pageIndex()].bands;
        list.erase(list.begin() + b);
    });
    // The band that moved up into the gap becomes current, or the last one if the end was removed.
    // With none left this passes -1 and the page becomes the target.
    setCurrentBand(std::min(b, int(page().bands.size()) - 1));
}

void TDesignDocument::setBandHeight(int b, double height, int mergeId)
{
    if (b < 0 || b >= int(page().bands.size())) return;
    change(QStringLiteral("区域高度"), [&](ReportTemplate& t) { band(t, b)->height = height; }, mergeId);
}

// Collects what the property editor works on. The pointers lead straight into m_report, so they
// must be used before the next change and not kept.
QList<ElementRef> TDesignDocument::targetElements()
{
    QList<ElementRef> out;
    if (m_report.pages.empty()) return out; // nothing loaded yet
    switch (m_target) {
    case DesignTarget::Report: out.append({&m_report, nullptr, nullptr, nullptr}); break;
    case DesignTarget::Page: // the page and the report's own settings, edited together
        out.append({nullptr, &m_report.pages[pageIndex()], nullptr, nullptr});
        out.append({&m_report, nullptr, nullptr, nullptr});
        break;
    case DesignTarget::Band:
        if (Band* b = band(m_report, m_currentBand)) out.append({nullptr, nullptr, b, nullptr});
        break;
    case DesignTarget::Objects:
        for (ObjectRef r : m_selection) out.append({nullptr, nullptr, nullptr, &band(m_report, r.band)->objects[r.index]});
        break;
    }
    return out;
}

bool TDesignDocument::setProperty(const PropertyDef& def, const QString& text, QString* error)
{
    // Tried on a copy first: a value of the wrong form changes nothing and makes no step.
    ReportTemplate trial = m_report;
    // targetElements() can only point into m_report, so the copy is swapped in while the values
    // are set and the original waits in trial. No signal goes out in between. The second swap puts
    // the original back and leaves the edited copy in trial.
    std::swap(trial, m_report);
    QList<ElementRef> targets = targetElements();
    bool ok = true;
    for (const ElementRef& e : targets)
        if ((def.elements & e.kind()) && !SetPropertyText(def, e, text, error)) ok = false;
    std::swap(trial, m_report);
    if (!ok) return false;
    ReportTemplate after = std::move(trial);
    change(QStringLiteral("修改%1").arg(QString::fromUtf8(def.label)), [&](ReportTemplate& t) { t = after; });
    return true;
}

void TDesignDocument::setPaperSize(double width, double height)
{
    change(QStringLiteral("纸张大小"), [&](ReportTemplate& t) {
        Page& p = t.pages[pageIndex()];
        p.paperWidth = width;
        p.paperHeight = height;
    });
}

QList<DesignProblem> TDesignDocument::problems(const FieldLists& fields) const
{
    QList<DesignProblem> out;
    const Page& p = page();
    if (const QString bad = CheckPage(p); !bad.isEmpty()) out.append({{}, bad});
    const double width = contentWidth();
    const auto checkExpression = [&](ObjectRef where, const ReportObject& o, const QString& text) {
        std::vector<ExprPart> parts;
        QString why;
        if (!ParseExpression(text, &parts, &why)) {
            out.append({where, QStringLiteral("对象“%1”的表达式无法识别：%2").arg(ObjectCaption(o), why)});
            return;
        }
        for (const ExprPart& part : parts) {
            if (part.kind != ExprPart::Field) continue;
            if (!fields.contains(part.dataSet))
                out.append({where, QStringLiteral("对象“%1”引用了不存在的数据集“%2”").arg(ObjectCaption(o), part.dataSet)});
            else if (!fields[part.dataSet].contains(part.text, Qt::CaseInsensitive))
                out.append({where, QStringLiteral("对象“%1”引用了不存在的字段 %2.\"%3\"")
                                       .arg(ObjectCaption(o), part.dataSet, part.text)});
        }
    };
    for (int b = 0; b < int(p.bands.size()); ++b) {
        const Band& band = p.bands[b];
        if (const QString bad = CheckBand(band); !bad.isEmpty()) out.append({{b, -1}, bad});
        for (int i = 0; i < int(band.objects.size()); ++i) {
            const ReportObject& o = band.objects[i];
            const ObjectRef where{b, i};
            if (const QString bad = CheckObject(o); !bad.isEmpty()) {
                out.append({where, bad});
                continue;
            }
            const double left = std::min(o.x, o.x + o.width), right = std::max(o.x, o.x + o.width);
            const double top = std::min(o.y, o.y + o.height), bottom = std::max(o.y, o.y + o.height);
            if (left < -kEpsMm || top < -kEpsMm || right > width + kEpsMm || bottom > band.height + kEpsMm)
                out.append({where, QStringLiteral("对象“%1”超出了所在区域“%2”").arg(ObjectCaption(o), band.name)});
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) checkExpression(where, o, o.text);
            Condition condition;
            if (ParseCondition(o.visibleIf, &condition, nullptr) && condition.field.kind == ExprPart::Field)
                checkExpression(where, o, QStringLiteral("[%1.\"%2\"]").arg(condition.field.dataSet, condition.field.text));
            if (o.kind == ObjectKind::Picture && !o.field.isEmpty()) checkExpression(where, o, o.field);
        }
    }
    return out;
}
