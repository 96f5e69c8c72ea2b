#include "widgets/ProgressDialog.h"

#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>

namespace {
qint64 g_cancelAt = -1;
QString g_cancelLabel;
QStringList g_jobs;
constexpr int kRange = 1000;      // the bar counts per mille, whatever the total
constexpr int kUpdateEvery = 100; // ms between repaints: a step per row costs nothing then
} // namespace

TProgressDialog::TProgressDialog(const QString& label, QWidget* parent) : m_label(label), m_parent(parent)
{
    m_started.start();
}

TProgressDialog::~TProgressDialog() = default;

bool TProgressDialog::step(qint64 done, qint64 total)
{
    if (m_cancelled) return false;
    if (!m_recorded) {
        g_jobs << m_label;
        m_recorded = true;
    }
    if (g_cancelAt >= 0 && done >= g_cancelAt && m_label.contains(g_cancelLabel)) {
        m_cancelled = true;
        return false;
    }
    if (!m_dialog) {
        if (m_started.elapsed() < kShowAfter || done >= total) return true;
        m_dialog = std::make_unique<QProgressDialog>(m_label, Messages::cancelText(), 0, kRange, m_parent);
        m_dialog->setWindowTitle(QStringLiteral("请稍候"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    } else if (m_updated.isValid() && m_updated.elapsed() < kUpdateEvery) {
        return true;
    }
    m_updated.start();
    const int value = total > 0 ? static_cast<int>(std::min<qint64>(done, total) * kRange / total) : 0;
    // A modal dialog runs the event loop here: a click on 取消 arrives.
    m_dialog->setValue(value);
    QCoreApplication::processEvents();
    m_cancelled = m_dialog->wasCanceled();
    return !m_cancelled;
}

namespace ProgressDialogs {
void setCancelAt(qint64 done, const QString& label)
{
    g_cancelAt = done;
    g_cancelLabel = label;
}
QStringList takeJobs()
{
    QStringList out;
    out.swap(g_jobs);
    return out;
}
} // namespace ProgressDialogs
