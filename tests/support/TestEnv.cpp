#include "support/TestEnv.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/Backup.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TestEnv::TestEnv() : m_reports(new std::vector<std::pair<QString, QString>>)
{
    CloseConnection();
    const QString data = dataDir();
    QDir().mkpath(data + QStringLiteral("Template"));
    QDir().mkpath(data + QStringLiteral("Grid"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(TF_PRISTINE_DB), dbPath())) << "no prepared database at " TF_PRISTINE_DB;
    EXPECT_TRUE(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Config.ini"), configPath()));
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
    SetProgramDir(dir());
    SetBackupFolder(dir() + QStringLiteral("Backup"));
    SetClock(QDateTime());
    AppState::DBPwdEmpty = false;
    AppState::ShowSgProduct = true;
    AppState::TemplateIndex = 0;
    AppState::TemplateName.clear();
    AppState::CurrentUser = TUser{};
    auto* reports = m_reports;
    SetErrorReporter([reports](const QString& method, const QString& message) {
        reports->emplace_back(method, message);
    });
}

TestEnv::~TestEnv()
{
    CloseConnection();
    SetErrorReporter(nullptr);
    delete m_reports;
}

QString TestEnv::dir() const { return m_tmp.path() + u'/'; }

std::vector<std::pair<QString, QString>> TestEnv::takeReports()
{
    auto out = std::move(*m_reports);
    m_reports->clear();
    return out;
}
