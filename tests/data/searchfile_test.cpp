#include "core/base/SearchFileHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class SearchFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = env.dataDir() + QStringLiteral("Template/");
        // c.FR3 differs from the ending only in case and x.fr3.bak has it in the middle, so
        // neither may match .fr3, while .hidden.fr3 must match despite its leading dot.
        for (const char* name :
             {"B.fr3", "a.fr3", "c.FR3", "notes.txt", "x.fr3.bak", "报名.fr3", ".hidden.fr3"}) {
            QFile f(folder + QString::fromUtf8(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // A folder and a link to it carry the ending too, yet stand in no expected list.
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Folder.fr3")));
        ASSERT_TRUE(
            QFile::link(folder + QStringLiteral("Folder.fr3"), folder + QStringLiteral("LinkedFolder.fr3")));
    }

    TestEnv env;
    QString folder;
};

TEST_F(SearchFileTest, ListsFilesByNameAndFiltersOnTheExactEnding)
{
    // B.fr3 between a.fr3 and c.FR3 shows that the order ignores case.
    const struct
    {
        QString extension;
        bool remove;
        QStringList expected;
    } cases[] = {
        {QString(), false, {".hidden.fr3", "a.fr3", "B.fr3", "c.FR3", "notes.txt", "x.fr3.bak", "报名.fr3"}},
        {QStringLiteral(".fr3"), false, {".hidden.fr3", "a.fr3", "B.fr3", "报名.fr3"}},
        {QStringLiteral(".fr3"), true, {".hidden", "a", "B", "报名"}},
        {QStringLiteral(".FR3"), true, {"c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchFile(folder, c.extension, c.remove), c.expected)
            << c.extension.toStdString() << " remove " << c.remove;
}

TEST_F(SearchFileTest, MissingFolderGivesAnEmptyList)
{
    EXPECT_TRUE(
        SearchFile(env.dir() + QStringLiteral("NoSuchFolder"), QStringLiteral(".fr3"), true).isEmpty());
}

} // namespace
