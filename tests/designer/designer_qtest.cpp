// The template designer driven offscreen: fields dropped on bands, keyboard
// moves, the property grid, undo, saving with the previous file kept, the
// question on closing, and values that would not load again.

#include "app/MainFrm.h"
#include "report/ReceiptReport.h"
#include "report/TemplateXml.h"
#include "support/WindowTestEnv.h"
#include "widgets/Messages.h"
#include "windows/designer/DesignCanvas.h"
#include "windows/designer/DesignerFrm.h"
#include "windows/designer/FieldTree.h"
#include "windows/designer/PropertyGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>

using namespace report;

namespace {

// A file that cannot be opened gives an empty array, so a missing .bak shows up as a failed
// comparison with the template's bytes and not as an error of its own.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the first band of that type in page order, or -1 when the page has none. The index also
// serves as the first member of an ObjectRef, so it changes meaning once bands are added or
// removed before it.
int bandIndex(const TDesignDocument& doc, BandType type)
{
    const auto& bands = doc.page().bands;
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[i].type == type) return i;
    return -1;
}

} // namespace

class DesignerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowTestEnv> env;
    // Declared after env, so it is destroyed first even if cleanup() did not run; cleanup()
    // follows the same order.
    std::unique_ptr<TfrmDesigner> designer;
    QString path;

    // The designer is looked up at each call, so this must not be used once a test has reset it,
    // as the menu command test does.
    TDesignDocument& doc() { return *designer->document(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so edits and saved
    // files from one test cannot reach the next.
    void init()
    {
        env = std::make_unique<WindowTestEnv>();
        for (const QString& file : {QStringLiteral("A5收据.fr3"), QStringLiteral("三等分收据.fr3")}) {
            const QString copy = env->dataDir() + QStringLiteral("Template/") + file;
            // QFile::copy() refuses to overwrite and does not create folders, so this relies on a
            // fresh data folder that already has its Template directory.
            QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + file, copy));
            // The copy inherits the permissions of its source. From a read-only source tree the
            // saving tests would otherwise get a template they cannot overwrite.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        }
        path = env->dataDir() + QStringLiteral("Template/A5收据.fr3");
        designer = std::make_unique<TfrmDesigner>();
        QString error;
        QVERIFY2(designer->openTemplate(path, &error), qPrintable(error));
        designer->resize(1200, 800);
        designer->show();
        // The wait runs the event loop until the window is exposed, so the new size has been
        // applied before a test converts between pixels and millimetres.
        QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
    }
    void cleanup()
    {
        designer.reset();
        env.reset();
    }

    // A field dragged from the tree and dropped on a band becomes a text object
    // with the field's expression at the millimetres where it was dropped.
    void aDroppedFieldBecomesATextObjectWhereItFell()
    {
        const int footer = bandIndex(doc(), BandType::Footer);
        QVERIFY(footer >= 0);
        TDesignCanvas* canvas = designer->canvas();
        const QPoint at = canvas->viewportPoint(footer, {40, 50});
        int band = -1;
        const QPointF mm = canvas->bandPointAt(at, &band);
        QCOMPARE(band, footer);
        // The viewport point is in whole pixels, so the way back to millimetres loses a fraction.
        // The 0.3 mm tolerance covers that rounding.
        QVERIFY(std::abs(mm.x() - 40) < 0.3 && std::abs(mm.y() - 50) < 0.3);

        // The drag events do not own the mime data; the unique_ptr has to outlive both the enter
        // and the drop event.
        std::unique_ptr<QMimeData> mime(TFieldTree::fieldMime(QStringLiteral("d"), QStringLiteral("Classroom")));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &enter);
        // In a real drag Qt delivers no drop to a widget that turned down the enter event, so
        // acceptance is checked by itself before the drop is sent by hand.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &drop);

        const Band& b = doc().page().bands[footer];
        // A dropped object is appended, which makes it the last one of its band.
        const ReportObject& made = b.objects.back();
        QCOMPARE(made.kind, ObjectKind::Text);
        QCOMPARE(made.text, QStringLiteral("[d.\"Classroom\"]"));
        // The drop point was off by less than 0.3 mm, for example 39.8, and snapping to whole
        // millimetres brings it back to 40.
        QCOMPARE(made.x, 40.0); // on the millimetre grid
        QCOMPARE(made.y, 50.0);
        QCOMPARE(doc().selection().size(), 1);

        // A picture field makes a picture.
        std::unique_ptr<QMimeData> logo(TFieldTree::fieldMime(QStringLiteral("s"), QStringLiteral("Logo")));
        const QPoint logoAt = canvas->viewportPoint(footer, {10, 30});
        QDragEnterEvent enterLogo(logoAt, Qt::CopyAction, logo.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &enterLogo);
        QDropEvent dropLogo(QPointF(logoAt), Qt::CopyAction, logo.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &dropLogo);
        // Looked up again instead of reusing b and made, because appending a second object may
        // move the elements those references point to.
        const ReportObject& picture = doc().page().bands[footer].objects.back();
        // The kind follows from the field that was dropped, and a picture keeps its expression in
        // field where a text object has it in text.
        QCOMPARE(picture.kind, ObjectKind::Picture);
        QCOMPARE(picture.field, QStringLiteral("[s.\"Logo\"]"));
    }

    // Arrow keys move the selection by 0.1 mm, with Shift by 1 mm; Ctrl resizes;
    // undo gives back exactly the file as it was.
    void theKeyboardMovesAndUndoRestoresTheFile()
    {
        // The snapshot comes from the writer and not from the file, so the comparison after undo
        // does not depend on how the delivered file happens to be formatted.
        const QByteArray original = WriteTemplate(doc().report());
        const ObjectRef first{0, 1};
        // Copied by value, since the key presses below change the object itself.
        const ReportObject before = *doc().object(first);
        doc().setSelection({first});
        TDesignCanvas* canvas = designer->canvas();
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(canvas, Qt::Key_Left, Qt::ControlModifier);
        const ReportObject* o = doc().object(first);
        QVERIFY(qFuzzyCompare(o->x, before.x + 0.2));
        // One is added to both sides because qFuzzyCompare() is relative and does not work near
        // zero, where y may lie. Shift+Down adds 1 mm, so y + 1 must equal the old y + 2.
        QVERIFY(qFuzzyCompare(o->y + 1, before.y + 2));
        QVERIFY(qFuzzyCompare(o->width, before.width - 0.1));
        QVERIFY(doc().isModified());
        // Four key presses make four undo steps: even the two equal moves to the right are not
        // merged.
        QCOMPARE(doc().undoStack()->count(), 4);
        while (doc().undoStack()->canUndo()) doc().undoStack()->undo();
        QCOMPARE(WriteTemplate(doc().report()), original);
        // Undoing back to the state that was loaded also clears the modified flag, so closing at
        // this point would have nothing to ask.
        QVERIFY(!doc().isModified());
        doc().undoStack()->redo();
        // One redo repeats just the first press of the right arrow, hence 0.1 and not the 0.2
        // reached before.
        QVERIFY(qFuzzyCompare(doc().object(first)->x, before.x + 0.1));
    }

    // A value set in the property grid is what the saved file carries; the
    // previous file is kept beside it, and the next load reads the new one.
    void aPropertySetInTheGridIsSaved()
    {
        const QByteArray original = fileBytes(path);
        doc().setSelection({{0, 1}});
        // The editor is found by property name for the current selection, so the selection has to
        // be set first. The cast gives null if the editor is missing or of another class.
        auto* size = qobject_cast<QDoubleSpinBox*>(designer->propertyGrid()->editorFor(QStringLiteral("size")));
        QVERIFY(size);
        size->setValue(14.5);
        auto* text = qobject_cast<QLineEdit*>(designer->propertyGrid()->editorFor(QStringLiteral("text")));
        QVERIFY(text);
        text->setText(QStringLiteral("收费收据"));
        // setText() clears the modified flag and does not emit editingFinished, so both are
        // supplied by hand to look like typing followed by leaving the field.
        text->setModified(true);
        Q_EMIT text->editingFinished();
        QCOMPARE(doc().object({0, 1})->fontSize, 14.5);

        QVERIFY(designer->saveTemplate());
        QCOMPARE(fileBytes(path + QStringLiteral(".bak")), original);
        // Loading into a separate template checks what is on disk, independent of the designer's
        // own document.
        ReportTemplate back;
        QString error;
        QVERIFY2(LoadTemplate(path, &back, &error), qPrintable(error));
        // Band 0, object 1 on the first page is the object that ObjectRef {0, 1} selected above.
        const ReportObject& saved = back.pages[0].bands[0].objects[1];
        QCOMPARE(saved.fontSize, 14.5);
        QCOMPARE(saved.text, QStringLiteral("收费收据"));
        QVERIFY(fileBytes(path).contains("size=\"14.5\""));
        QVERIFY(!doc().isModified());
    }

    // 显示条件 offers the page conditions of a multi-page receipt and takes any
    // other condition typed in; one that would not load is refused and named.
    void theShowingConditionOffersThePages()
    {
        const int footer = bandIndex(doc(), BandType::PageFooter);
        const auto& objects = doc().page().bands[footer].objects;
        int continued = -1;
        for (int i = 0; i < int(objects.size()); ++i)
            if (objects[i].name == QLatin1String("memContinued")) continued = i;
        QVERIFY(continued >= 0);
        const ObjectRef at{footer, continued};
        doc().setSelection({at});
        auto* box =
            qobject_cast<QComboBox*>(designer->propertyGrid()->editorFor(QStringLiteral("visibleIf")));
        QVERIFY(box && box->isEditable());
        QCOMPARE(box->currentText(), QStringLiteral("最后一页以外的各页"));

        const int lastPage = box->findData(QStringLiteral("[Page] = [Pages]"));
        QVERIFY(lastPage >= 0);
        QCOMPARE(box->itemText(lastPage), QStringLiteral("仅最后一页"));
        box->setCurrentIndex(lastPage);
        Q_EMIT box->activated(lastPage);
        QCOMPARE(doc().object(at)->visibleIf, QStringLiteral("[Page] = [Pages]"));

        const auto type = [&](const QString& text) {
            box->lineEdit()->setText(text);
            Q_EMIT box->lineEdit()->editingFinished();
        };
        type(QStringLiteral("[d.\"PrintCount\"] > 0"));
        QCOMPARE(doc().object(at)->visibleIf, QStringLiteral("[d.\"PrintCount\"] > 0"));
        type(QStringLiteral("[Page] < 最后一页"));
        QCOMPARE(doc().object(at)->visibleIf, QStringLiteral("[d.\"PrintCount\"] > 0"));
        QVERIFY(designer->findChild<QLabel*>(QStringLiteral("lblMsg"))
                    ->text()
                    .contains(QStringLiteral("显示条件无效")));
        QCOMPARE(box->currentText(), QStringLiteral("[d.\"PrintCount\"] > 0"));
    }

    // Paper size from the list of common sizes; custom sizes in millimetres.
    void thePaperSizeChangesInOneStep()
    {
        // The grid offers the page's properties once the page is the target, so this comes before
        // asking for the width editor.
        doc().setTarget(DesignTarget::Page);
        auto* width = qobject_cast<QDoubleSpinBox*>(designer->propertyGrid()->editorFor(QStringLiteral("width")));
        QVERIFY(width);
        width->setValue(241);
        QCOMPARE(doc().page().paperWidth, 241.0);
        doc().setPaperSize(241, 93);
        QCOMPARE(doc().page().paperHeight, 93.0);
        doc().undoStack()->undo();
        // The width was already 241 from the grid, as a step of its own. Undoing setPaperSize()
        // therefore brings the height back from 93 to 210 and leaves the width at 241.
        QCOMPARE(doc().page().paperHeight, 210.0);
        QCOMPARE(doc().page().paperWidth, 241.0);

        // The report's own setting sits with the page's.
        auto* dialog = qobject_cast<QCheckBox*>(designer->propertyGrid()->editorFor(QStringLiteral("report_printDialog")));
        QVERIFY(dialog);
        // The box has to start checked, as setChecked(false) on an unchecked box emits no signal
        // and would change nothing.
        QVERIFY(dialog->isChecked());
        dialog->setChecked(false);
        QVERIFY(!doc().report().showPrintDialog);
        QVERIFY(WriteTemplate(doc().report()).contains("printDialog=\"false\""));
    }

    // Closing with changes asks 保存 / 不保存 / 取消.
    void closingWithChangesAsks()
    {
        const QByteArray original = fileBytes(path);
        doc().setSelection({{0, 1}});
        doc().moveSelection(1, 0);

        // The choice is set before reject(), because the question is asked and answered within
        // that call. The number is the button's position: 0, 1 or 2.
        Messages::setNextChoice(2); // 取消: stays open, nothing written
        designer->reject();
        QVERIFY(designer->isVisible());
        auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.contains(QStringLiteral("是否保存")));
        QCOMPARE(fileBytes(path), original);

        Messages::setNextChoice(1); // 不保存
        designer->reject();
        QVERIFY(!designer->isVisible());
        QCOMPARE(fileBytes(path), original);

        // Closing without saving did not revert the document. The same window still holds its
        // moved object, so the third close asks again and has something to write.
        designer->show();
        Messages::setNextChoice(0); // 保存
        designer->reject();
        QVERIFY(!designer->isVisible());
        QVERIFY(fileBytes(path) != original);
        // The two earlier closes wrote nothing, so the first real save keeps the file as it was
        // opened.
        QCOMPARE(fileBytes(path + QStringLiteral(".bak")), original);
    }

    // Values that would not load again are named and never saved; problems that
    // still load (outside the band, an unknown field) are named and asked about.
    void problemsAreNamedBeforeSaving()
    {
        const QByteArray original = fileBytes(path);
        doc().setSelection({{0, 1}});
        QString error;
        // Setting a negative width succeeds: setProperty() takes the value, and it is problems()
        // that objects to it afterwards.
        QVERIFY(doc().setProperty(*FindProperty(ElemText, QStringLiteral("width")), QStringLiteral("-5"), &error));
        const QList<DesignProblem> problems = doc().problems(ReceiptDataFields());
        QVERIFY(!problems.isEmpty());
        QVERIFY(problems.first().message.contains(QStringLiteral("不能为负数")));
        QCOMPARE(problems.first().where, (ObjectRef{0, 1}));

        Messages::setNextAnswer(true); // save anyway: still refused, it would not load
        QVERIFY(!designer->saveTemplate());
        auto shown = Messages::takeShown();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.last().text.contains(QStringLiteral("没有保存")));
        QCOMPARE(fileBytes(path), original);

        // Takes back the negative width, so that what remains are problems that can be saved after
        // a question.
        doc().undoStack()->undo();
        QVERIFY(doc().setProperty(*FindProperty(ElemText, QStringLiteral("")), QStringLiteral("[d.\"NoSuchField\"]"), &error));
        QVERIFY(doc().setProperty(*FindProperty(ElemText, QStringLiteral("x")), QStringLiteral("500"), &error));
        const QList<DesignProblem> two = doc().problems(ReceiptDataFields());
        QCOMPARE(two.size(), 2);
        // The position is reported before the unknown field although it was set second, so the
        // order does not follow the order of the edits.
        QVERIFY(two[0].message.contains(QStringLiteral("超出了所在区域")));
        QVERIFY(two[1].message.contains(QStringLiteral("d.\"NoSuchField\"")));
        Messages::setNextAnswer(false);
        QVERIFY(!designer->saveTemplate());
        QCOMPARE(fileBytes(path), original);
        Messages::setNextAnswer(true);
        QVERIFY(designer->saveTemplate());
        QVERIFY(fileBytes(path).contains("NoSuchField"));
    }

    // The delivered templates open without a problem.
    void theDeliveredTemplatesHaveNoProblems()
    {
        for (const QString& file : {QStringLiteral("A5收据.fr3"), QStringLiteral("三等分收据.fr3")}) {
            TDesignDocument d;
            QString error;
            QVERIFY2(d.load(env->dataDir() + QStringLiteral("Template/") + file, &error), qPrintable(error));
            const QList<DesignProblem> problems = d.problems(ReceiptDataFields());
            // The message argument may be evaluated even when the check passes, and first() must
            // not be called on an empty list, hence the inner test.
            QVERIFY2(problems.isEmpty(), qPrintable(problems.isEmpty() ? QString() : problems.first().message));
        }
    }

    // 修改当前模板 opens the designer modally on the checked template for
    // administrators; an ordinary user is told and nothing opens.
    void theMenuCommandOpensTheCurrentTemplate_data()
    {
        QTest::addColumn<WindowTestEnv::Role>("role");
        QTest::addColumn<bool>("opens");
        QTest::newRow("super administrator") << WindowTestEnv::SuperAdmin << true;
        QTest::newRow("administrator") << WindowTestEnv::Admin << true;
        QTest::newRow("ordinary user") << WindowTestEnv::Normal << false;
    }
    void theMenuCommandOpensTheCurrentTemplate()
    {
        QFETCH(WindowTestEnv::Role, role);
        QFETCH(bool, opens);
        // Closes the window from init(), so the designer found below can only be the one the menu
        // command opened.
        designer.reset();
        env->signIn(role);
        TfrmMain main;
        QAction* thirds = nullptr;
        for (QAction* a : main.findChildren<QAction*>())
            if (a->text() == QStringLiteral("三等分收据")) thirds = a;
        QVERIFY(thirds);
        // Switches away from the template that init() opened, so the path recorded later shows
        // that the command follows the checked item.
        thirds->trigger();
        QAction* edit = main.findChild<QAction*>(QStringLiteral("N5"));
        // The command stays enabled for an ordinary user too; the refusal comes as a message when
        // it is triggered.
        QVERIFY(edit && edit->isEnabled());
        QString opened;
        QTimer closer;
        closer.setInterval(10);
        // trigger() does not return while the modal designer is open, so the timer has to be
        // running beforehand. It fires inside the dialog's event loop, notes the path and closes
        // the window, which lets trigger() return.
        connect(&closer, &QTimer::timeout, [&opened] {
            if (auto* d = qobject_cast<TfrmDesigner*>(QApplication::activeModalWidget())) {
                opened = d->document()->path();
                d->reject();
            }
        });
        closer.start();
        Messages::takeShown();
        edit->trigger();
        if (opens) {
            QCOMPARE(opened, env->dataDir() + QStringLiteral("Template/三等分收据.fr3"));
            QVERIFY(Messages::takeShown().isEmpty());
        } else {
            QVERIFY(opened.isEmpty());
            const auto shown = Messages::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, QStringLiteral("只有管理员才能修改模板"));
        }
    }

    // Objects and bands: add, duplicate, align, order, delete, paste, band types.
    void editingObjectsAndBands()
    {
        const int title = bandIndex(doc(), BandType::PageHeader); // the title block, on every page
        const int count = int(doc().page().bands[title].objects.size());
        const ObjectRef a = doc().addObject(ObjectKind::Rect, title, {5, 2});
        const ObjectRef b = doc().addObject(ObjectKind::Barcode, title, {50, 8});
        QCOMPARE(int(doc().page().bands[title].objects.size()), count + 2);
        doc().setSelection({a, b});
        doc().alignSelection(AlignKind::Left);
        doc().alignSelection(AlignKind::SameWidth);
        QCOMPARE(doc().object(b)->x, 5.0);
        QCOMPARE(doc().object(b)->width, doc().object(a)->width);

        doc().setSelection({a});
        doc().sendToBack();
        QCOMPARE(doc().page().bands[title].objects.front().kind, ObjectKind::Rect);
        QCOMPARE(doc().selection(), (QList<ObjectRef>{{title, 0}}));

        const QByteArray clip = doc().copySelection();
        doc().setCurrentBand(title);
        QVERIFY(doc().paste(clip));
        QCOMPARE(int(doc().page().bands[title].objects.size()), count + 3);
        doc().duplicateSelection();
        QCOMPARE(int(doc().page().bands[title].objects.size()), count + 4);
        doc().deleteSelection();
        QCOMPARE(int(doc().page().bands[title].objects.size()), count + 3);

        const int bands = int(doc().page().bands.size());
        const int added = doc().addBand(BandType::PageFooter);
        QCOMPARE(int(doc().page().bands.size()), bands + 1);
        QCOMPARE(added, bands); // page footers go last
        QVERIFY(doc().setProperty(*FindProperty(ElemBand, QStringLiteral("type")), QStringLiteral("PageHeader"), nullptr));
        QCOMPARE(doc().page().bands[added].type, BandType::PageHeader);
        doc().removeBand(added);
        QCOMPARE(int(doc().page().bands.size()), bands);
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(DesignerTest)
#include "designer_qtest.moc"
