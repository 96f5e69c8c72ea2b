#pragma once
// Long work on the interface thread shown in a progress dialog with 取消: the
// dialog appears once the work has taken about a second, so short work shows
// nothing. It is application modal while it is shown, so that nothing else
// starts meanwhile. Tests stop the work through ProgressDialogs::setCancelAt
// without any dialog.

#include "core/base/Progress.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class QProgressDialog;
class QWidget;

class TProgressDialog final : public Progress
{
public:
    TProgressDialog(const QString& label, QWidget* parent);
    ~TProgressDialog() override;
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    bool step(qint64 done, qint64 total) override;
    // The operator pressed 取消 (or a test cancelled).
    bool cancelled() const { return m_cancelled; }
    // Shown only after this long (ms).
    static constexpr int kShowAfter = 1000;

private:
    QString m_label;
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_started;
    QElapsedTimer m_updated;
    bool m_recorded = false;
    bool m_cancelled = false;
};

namespace ProgressDialogs {
// For tests: the following jobs whose label contains `label` are cancelled at
// their first step that reaches `done` (-1: never, the default).
void setCancelAt(qint64 done, const QString& label = {});
// The labels of the jobs that reported progress since the last take.
QStringList takeJobs();
} // namespace ProgressDialogs
