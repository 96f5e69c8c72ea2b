// The template designer on the A5 template: opening it (window built, template
// read, data tree and property grid filled, first paint), and repainting the page
// while an object is dragged at 100 % zoom. Prints figures; never fails a build.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "windows/designer/DesignCanvas.h"
#include "windows/designer/DesignerFrm.h"

#include "BenchData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes a copy, so the caller's order survives the sort; main still needs opens.front() to be the
// first opening. The list must not be empty. With an even count it gives the upper of the two
// middle values: of 200 frames, the 101st smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Delivers the event at once, so the widget has handled it when this returns. The argument buttons
// is the state after the event: left held for press and move, none for release.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One frame of the widget, painted as the screen would be.
void paint(QWidget* w)
{
    // The pixmap is kept between calls and made anew only when the widget's size changes, so
    // repeated frames don't pay for its allocation.
    static QPixmap frame;
    if (frame.size() != w->size()) frame = QPixmap(w->size());
    w->render(&frame);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, which picks the platform plugin. A value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // QFile::copy does not create folders, so Data/Template has to exist before the two copies.
    QDir().mkpath(dir.filePath(QStringLiteral("Data/Template")));
    const QString db = dir.filePath(QStringLiteral("Data/Data.dll"));
    const QString a5 = dir.filePath(QStringLiteral("Data/Template/A5收据.fr3"));
    if (!QFile::copy(QStringLiteral(TF_PRISTINE_DB), db) || !QFile::copy(QStringLiteral(TF_TEMPLATE_DIR "/A5收据.fr3"), a5)) {
        std::fprintf(stderr, "no prepared database at %s\n", TF_PRISTINE_DB);
        return 1;
    }
    // A copy takes over the permissions of its source, so both are made writable in case the
    // prepared files are read-only.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(a5, QFile::ReadOwner | QFile::WriteOwner);
    CopyPreparedConfig(dir);
    SetProgramDir(dir.path());
    TestConnection();

    constexpr int kOpens = 7;
    std::vector<double> opens;
    // Each round builds a new window and stops the clock before the window is destroyed. The first
    // round is also reported alone, since later ones can profit from what it loaded.
    for (int i = 0; i < kOpens; ++i) {
        QElapsedTimer t;
        t.start();
        TfrmDesigner designer;
        QString error;
        if (!designer.openTemplate(a5, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        designer.resize(1280, 860);
        designer.show();
        QApplication::processEvents();
        paint(designer.canvas()->viewport());
        opens.push_back(t.nsecsElapsed() / 1e6);
    }

    TfrmDesigner designer;
    QString error;
    designer.openTemplate(a5, &error);
    designer.resize(1280, 860);
    designer.show();
    QApplication::processEvents();
    TDesignCanvas* canvas = designer.canvas();
    canvas->setZoom(1.0);
    QWidget* vp = canvas->viewport();
    // Press on the title text and drag it across the page, painting every step.
    const QPoint start = canvas->viewportPoint(0, {60, 5});
    mouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton);
    constexpr int kFrames = 200;
    std::vector<double> frames;
    for (int i = 1; i <= kFrames; ++i) {
        // The move is sent before the clock starts, so only the repaint is timed. The offset
        // cycles through 60 steps across and 40 down: step 125 is at (5, 1).
        mouse(vp, QEvent::MouseMove, start + QPoint(i % 60, (i / 3) % 40), Qt::LeftButton);
        QElapsedTimer t;
        t.start();
        paint(vp);
        frames.push_back(t.nsecsElapsed() / 1e6);
    }
    mouse(vp, QEvent::MouseButtonRelease, start + QPoint(10, 10), Qt::NoButton);

    std::printf("designer, A5 template (ms, median): open %.1f (first %.1f); drag repaint at 100%% %.2f a frame "
                "(slowest %.2f, %d frames, viewport %dx%d)\n",
                median(opens), opens.front(), median(frames), *std::max_element(frames.begin(), frames.end()),
                kFrames, vp->width(), vp->height());
    return 0;
}
