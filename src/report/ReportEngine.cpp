#include "report/ReportEngine.h"

#include "report/BoundedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <map>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QChar kPagesMarker(0xE000);

// One expression part with its names already looked up, so that printing a row needs no search by
// name. The query pointer leads into the DataSources, which must not change during the layout.
struct Resolved
{
    ExprPart::Kind kind = ExprPart::Literal;
    QString literal;
    const Query* query = nullptr; // null: the data set's query failed, the field reads empty
    int column = -1;
};

// One object made ready for printing. It refers to the template's object rather than copying it,
// so the template must stay in place while this is in use.
struct Compiled
{
    const ReportObject* object = nullptr;
    std::vector<Resolved> parts;
    bool usesPageCount = false;
    Condition condition;
    Resolved conditionField; // the field the condition reads
};

QString pictureTooLarge(const ReportObject& o)
{
    return QStringLiteral("图片对象“%1”的图片超过 %2 MB，无法使用").arg(o.name).arg(kMaxPictureBytes / (1024 * 1024));
}

class Layout
{
public:
    Layout(const DataSources& data, const QString& templateDir, PreparedReport* out)
        : m_data(data), m_dir(templateDir), m_out(out)
    {
    }

    // A field of a data set: its query and column (no query when the set is closed).
    bool resolve(const ExprPart& p, Resolved* r, QString* error)
    {
        r->kind = p.kind;
        const Query* q = m_data.find(p.dataSet);
        if (!q) {
            *error = QStringLiteral("模板引用了不存在的数据集：%1").arg(p.dataSet);
            return false;
        }
        // A closed query has no columns to check the name against, so the field is accepted
        // without one; on an open query an unknown field is an error.
        if (q->isOpen()) {
            r->column = q->fieldIndex(p.text);
            if (r->column < 0) {
                *error = QStringLiteral("模板引用了不存在的字段：%1.\"%2\"").arg(p.dataSet, p.text);
                return false;
            }
            r->query = q;
        }
        return true;
    }

    bool compile(const ReportObject& o, Compiled* c, QString* error)
    {
        c->object = &o;
        QString source;
        if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) source = o.text;
        else if (o.kind == ObjectKind::Picture) source = o.field;
        if (o.kind == ObjectKind::Barcode && !IsKnownSymbology(o.symbology)) {
            *error = QStringLiteral("未知的条码类型：%1").arg(o.symbology);
            return false;
        }
        if (!ParseCondition(o.visibleIf, &c->condition, error)) return false;
        if (c->condition.field.kind == ExprPart::Field &&
            !resolve(c->condition.field, &c->conditionField, error))
            return false;
        std::vector<ExprPart> parts;
        if (!ParseExpression(source, &parts, error)) return false;
        for (const ExprPart& p : parts) {
            Resolved r;
            r.kind = p.kind;
            r.literal = p.text;
            if (p.kind == ExprPart::PageCount) c->usesPageCount = true;
            if (p.kind == ExprPart::Field && !resolve(p, &r, error)) return false;
            c->parts.push_back(std::move(r));
        }
        if (o.kind == ObjectKind::Picture && !c->parts.empty() &&
            (c->parts.size() != 1 || c->parts.front().kind != ExprPart::Field)) {
            *error = QStringLiteral("图片的字段应写成 [数据集.\"字段\"]：%1").arg(source);
            return false;
        }
        if (o.kind == ObjectKind::Picture && c->parts.empty() && !o.file.isEmpty()) return checkPictureFile(o, error);
        return true;
    }

    bool insideTemplateFolder(const QString& path) const
    {
        // Canonical paths resolve links and "..", so a link inside the folder is judged by where
        // it leads. A file that does not exist has no canonical path and is compared by its
        // cleaned path instead. The slash after the root matters: without it, /a/tpl2/x.png would
        // pass as lying in /a/tpl.
        if (m_dir.isEmpty()) return false;
        const QString folder = QFileInfo(m_dir).canonicalFilePath();
        const QString root = folder.isEmpty() ? QDir::cleanPath(QDir(m_dir).absolutePath()) : folder;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString target = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
        return target.startsWith(root + u'/');
    }

    // A picture file is read once, before any page, so that a device, a pipe or a
    // huge file is refused at once. Missing or unreadable files leave the place blank.
    bool checkPictureFile(const ReportObject& o, QString* error)
    {
        const QString path = QDir(m_dir).absoluteFilePath(o.file);
        // A path that gave no picture is stored too, so several objects naming the same file cause
        // one read.
        if (m_images.contains(path)) return true;
        // A template names pictures of its own folder only: an absolute or "../"
        // path (or a link out of the folder) would print any picture the desk can read.
        if (!insideTemplateFolder(path)) {
            *error = QStringLiteral("图片对象“%1”的文件 %2 不在模板目录中，无法使用。请把图片放到模板目录中，"
                                    "并在模板中只写文件名")
                         .arg(o.name, QDir::toNativeSeparators(o.file));
            return false;
        }
        QByteArray bytes;
        switch (ReadBoundedFile(path, kMaxPictureBytes, &bytes)) {
        case FileRead::NotRegular:
            *error = QStringLiteral("图片对象“%1”的文件 %2 不是普通文件，无法使用")
                         .arg(o.name, QDir::toNativeSeparators(path));
            return false;
        case FileRead::TooLarge:
            *error = pictureTooLarge(o);
            return false;
        case FileRead::Ok:
        case FileRead::Missing:
        case FileRead::Failed: break;
        }
        m_images.insert(path, decoded(bytes));
        return true;
    }

    static std::shared_ptr<const QImage> decoded(const QByteArray& bytes)
    {
        QImage img;
        if (!bytes.isEmpty()) img.loadFromData(bytes);
        // A null pointer stands for "nothing to show", and place skips the item on it. Sharing the
        // image lets items on many pages use one decoded copy.
        return img.isNull() ? nullptr : std::make_shared<const QImage>(std::move(img));
    }

    bool run(const ReportTemplate& t, QString* error)
    {
        for (const Page& page : t.pages) {
            m_page = &page;
            std::map<const Band*, std::vector<Compiled>> compiled;
            for (const Band& b : page.bands) {
                if (b.type == BandType::MasterData && !m_data.find(b.dataSet)) {
                    *error = QStringLiteral("模板引用了不存在的数据集：%1").arg(b.dataSet);
                    return false;
                }
                auto& list = compiled[&b];
                for (const ReportObject& o : b.objects) {
                    Compiled c;
                    if (!compile(o, &c, error)) return false;
                    list.push_back(std::move(c));
                }
            }
            m_compiled = &compiled;
            if (!layoutPage()) {
                *error = m_failure;
                return false;
            }
        }
        finishPages();
        return true;
    }

private:
    // The second pass, once the page count is known: [Pages] in the texts, and
    // the objects whose condition reads it kept or dropped.
    void finishPages()
    {
        const int pages = int(m_out->pages.size());
        const QString count = QString::number(pages);
        for (PreparedPage& p : m_out->pages)
            for (PreparedItem& item : p.items)
                if (item.text.contains(kPagesMarker)) item.text.replace(kPagesMarker, count);
        // Recorded in the order placed, so erasing from the back keeps the indexes valid.
        for (auto d = m_deferred.rbegin(); d != m_deferred.rend(); ++d)
            if (!ConditionHolds(d->condition, d->value, int(d->page) + 1, pages)) {
                auto& items = m_out->pages[d->page].items;
                items.erase(items.begin() + qsizetype(d->item));
            }
        m_deferred.clear();
    }

    double footerHeight() const
    {
        // Several footer bands stack, so their heights add up. Both the limit for rows and the
        // footer's position use this sum.
        double h = 0;
        for (const Band& b : m_page->bands)
            if (b.type == BandType::PageFooter) h += b.height;
        return h;
    }

    bool startPage(bool first)
    {
        // Tested before the page is added, so the report never holds more pages than the limit.
        if (m_out->pages.size() >= size_t(kMaxPreparedPages)) {
            fail(QStringLiteral("报表超过 %1 页，已停止生成。请检查模板的纸张与区域高度，或减少要打印的数据")
                     .arg(kMaxPreparedPages));
            return false;
        }
        PreparedPage p;
        p.width = m_page->width();
        p.height = m_page->height();
        p.landscape = m_page->landscape;
        m_out->pages.push_back(std::move(p));
        m_y = m_page->topMargin;
        // Titles are placed before page headers whatever their order in the template, and not on
        // the pages that ensureFits adds.
        if (first)
            for (const Band& b : m_page->bands)
                if (b.type == BandType::ReportTitle) place(b);
        for (const Band& b : m_page->bands)
            if (b.type == BandType::PageHeader) place(b);
        // Marks where the body starts on this page; ensureFits compares with it to see whether
        // anything stands below the headers yet.
        m_contentTop = m_y;
        return m_failure.isEmpty();
    }

    void endPage()
    {
        // The footer hangs from the bottom of the page and does not follow the last row. With a
        // height of 297, a bottom margin of 10 and footers of 15 it starts at 272.
        m_y = m_page->height() - m_page->bottomMargin - footerHeight();
        for (const Band& b : m_page->bands)
            if (b.type == BandType::PageFooter) place(b);
    }

    bool ensureFits(double h)
    {
        const double limit = m_page->height() - m_page->bottomMargin - footerHeight();
        // With a limit of 272, a band 10 high at 265 would end at 275, so it moves to a new page.
        // The second test places a band taller than the page right under the headers, where a
        // break would gain nothing and only leave an empty page. The small tolerance absorbs
        // rounding in the summed heights.
        if (m_y + h > limit + 1e-6 && m_y > m_contentTop + 1e-6) {
            endPage();
            return startPage(false);
        }
        return true;
    }

    bool layoutPage()
    {
        if (!startPage(true)) return false;
        for (const Band& b : m_page->bands) {
            if (b.type == BandType::MasterData) {
                const Query* q = m_data.find(b.dataSet);
                const int rows = q->recordCount();
                for (int row = 0; row < rows; ++row) {
                    // The row is set before ensureFits, so a page header placed by a break already
                    // reads the row that opens the new page.
                    m_master = q;
                    m_masterRow = row;
                    if (!ensureFits(b.height)) return false;
                    place(b);
                    if (!m_failure.isEmpty()) return false;
                }
                // From here on, bands read the first row of this query again; see rowOf.
                m_master = nullptr;
            } else if (b.type == BandType::Footer) {
                if (!ensureFits(b.height)) return false;
                place(b);
            }
        }
        endPage();
        return m_failure.isEmpty();
    }

    void fail(const QString& message)
    {
        // The first message is kept, as later ones may only follow from it. place and picture
        // return no status, so layoutPage and startPage look at m_failure instead.
        if (m_failure.isEmpty()) m_failure = message;
    }

    QString evaluate(const Compiled& c) const
    {
        QString text;
        for (const Resolved& r : c.parts) {
            switch (r.kind) {
            case ExprPart::Literal: text += r.literal; break;
            // startPage has already added the current page, so the size is its number, counted
            // from 1.
            case ExprPart::PageNo: text += QString::number(m_out->pages.size()); break;
            case ExprPart::PageCount: text += kPagesMarker; break;
            case ExprPart::Field:
                // The format applies to each field on its own and not to the text around it: "Sum:
                // " before a field of 1580 with "fixed:2" gives "Sum: 1580.00".
                if (r.query) text += FormatValue(r.query->asString(rowOf(r.query), r.column), c.object->format);
                break;
            }
        }
        return text;
    }

    // Only the query whose band is being repeated moves through its rows; other sets, such as the
    // settings, are read at their first row. Comparing addresses works because both pointers come
    // from the same DataSources.
    int rowOf(const Query* q) const { return q == m_master ? m_masterRow : 0; }

    std::shared_ptr<const QImage> picture(const Compiled& c)
    {
        QString key;
        QByteArray bytes;
        if (!c.parts.empty()) {
            const Resolved& r = c.parts.front();
            if (!r.query) return {};
            const int row = rowOf(r.query);
            // Query address, row and column name one cell for the whole run, so a picture repeated
            // on several pages is decoded once. Pictures from files share the cache under their
            // absolute path.
            key = QStringLiteral("%1/%2/%3").arg(quintptr(r.query)).arg(row).arg(r.column);
            if (const auto it = m_images.find(key); it != m_images.end()) return it.value();
            bytes = r.query->asBlob(row, r.query->fieldNames().at(r.column));
            // Pictures from fields are met only row by row, so their size limit acts during the
            // layout, while that for files acts when compiling.
            if (bytes.size() > kMaxPictureBytes) {
                fail(pictureTooLarge(*c.object));
                return {};
            }
        } else if (!c.object->file.isEmpty()) {
            // Read when compiled.
            return m_images.value(QDir(m_dir).absoluteFilePath(c.object->file));
        } else {
            return {};
        }
        std::shared_ptr<const QImage> result = decoded(bytes);
        m_images.insert(key, result);
        return result;
    }

    std::shared_ptr<const BarcodeShape> barcode(const ReportObject& o, const QString& data)
    {
        if (data.isEmpty()) return {};
        // Symbology, text switch and data are all handed to the encoder, so all three belong in
        // the key; leaving one out would give an object the shape of another.
        const QString key = o.symbology + QLatin1Char('\n') + (o.showText ? QLatin1Char('1') : QLatin1Char('0')) + data;
        if (const auto it = m_barcodes.find(key); it != m_barcodes.end()) return it.value();
        BarcodeShape shape;
        std::shared_ptr<const BarcodeShape> result;
        if (EncodeBarcode(o.symbology, data, o.showText, &shape, nullptr))
            result = std::make_shared<const BarcodeShape>(std::move(shape));
        // Data that cannot be encoded is stored as null, so it is not tried again on later rows,
        // and place leaves its spot blank.
        m_barcodes.insert(key, result);
        return result;
    }

    void place(const Band& band)
    {
        PreparedPage& page = m_out->pages.back();
        const double left = m_page->leftMargin;
        const int pageNo = int(m_out->pages.size());
        for (const Compiled& c : m_compiled->at(&band)) {
            const ReportObject& o = *c.object;
            QString conditionValue;
            if (c.condition.op != Condition::Always) {
                const Resolved& r = c.conditionField;
                if (r.query) conditionValue = r.query->asString(rowOf(r.query), r.column);
                if (!c.condition.usesPageCount() && !ConditionHolds(c.condition, conditionValue, pageNo, 0))
                    continue;
            }
            PreparedItem item;
            item.kind = o.kind;
            item.style = &o;
            item.rect = QRectF(left + o.x, m_y + o.y, o.width, o.height);
            switch (o.kind) {
            case ObjectKind::Text: item.text = evaluate(c); break;
            case ObjectKind::Line:
            case ObjectKind::Rect: break;
            case ObjectKind::Picture:
                item.image = picture(c);
                if (!item.image) continue; // nothing to show: the place stays blank
                break;
            case ObjectKind::Barcode:
                item.text = evaluate(c);
                item.barcode = barcode(o, item.text);
                if (!item.barcode) continue;
                break;
            }
            if (c.condition.usesPageCount())
                m_deferred.push_back(
                    {m_out->pages.size() - 1, page.items.size(), c.condition, conditionValue});
            page.items.push_back(std::move(item));
        }
        m_y += band.height;
    }

    const DataSources& m_data;
    QString m_dir;
    PreparedReport* m_out;
    const Page* m_page = nullptr;
    const std::map<const Band*, std::vector<Compiled>>* m_compiled = nullptr;
    const Query* m_master = nullptr;
    int m_masterRow = 0;
    double m_y = 0;
    double m_contentTop = 0;
    QString m_failure;
    // Items whose condition reads [Pages]: decided in finishPages.
    struct Deferred
    {
        size_t page;
        size_t item;
        Condition condition; // a copy: the compiled objects go with their template page
        QString value;       // the field's value where the item was placed
    };
    std::vector<Deferred> m_deferred;
    QHash<QString, std::shared_ptr<const QImage>> m_images;
    QHash<QString, std::shared_ptr<const BarcodeShape>> m_barcodes;
};

} // namespace

QString DefaultFontFamily()
{
    // The search runs once, on the first call, and its result is kept, so fonts installed later
    // are not noticed. The first installed name in the list wins; the system font is the fallback.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* f : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"})
            if (installed.contains(QLatin1String(f))) return QString::fromLatin1(f);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

void AppendPages(PreparedReport* into, PreparedReport&& part)
{
    // An empty target takes over the whole part, its print dialog setting included; later parts
    // add only pages and templates.
    if (!into->source) {
        *into = std::move(part);
        return;
    }
    // The items hold plain pointers into these templates. Moving the shared pointers leaves the
    // objects where they are, so the pointers stay valid.
    into->appendedSources.push_back(std::move(part.source));
    for (auto& s : part.appendedSources) into->appendedSources.push_back(std::move(s));
    for (PreparedPage& p : part.pages) into->pages.push_back(std::move(p));
}

bool Prepare(const ReportTemplate& t, const DataSources& data, PreparedReport* out, QString* error,
             const QString& templateDir)
{
    // The layout runs on this copy and not on t, because the items keep pointers to its objects;
    // the caller may change or drop t afterwards.
    auto source = std::make_shared<const ReportTemplate>(t);
    PreparedReport result;
    result.source = source;
    result.showPrintDialog = source->showPrintDialog;
    Layout layout(data, templateDir, &result);
    QString message;
    if (!layout.run(*source, &message)) {
        if (error) *error = message;
        return false;
    }
    *out = std::move(result);
    return true;
}

} // namespace report
