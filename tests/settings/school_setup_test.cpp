// Setting the school up at the first start, without a window: when it is due,
// what each part stores, and what a refused setup leaves alone.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/TemplateList.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/PrintSettings.h"
#include "core/settings/SchoolSetup.h"
#include "core/users/Accounts.h"
#include "core/users/PasswordHash.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kAdmin = QStringLiteral("超级管理员");

QString storedTitle()
{
    return GetValueList(QStringLiteral("select Title from tb_Setting where id = 1")).value(0);
}

QString storedPrefix() { return GetValueList(QStringLiteral("select CustomText from tb_ReceiptNO")).value(0); }

bool firstStartMarked() { return ReadIniBool(QStringLiteral("Main"), QStringLiteral("FirstStartDone"), false, CONFIG_INI); }

void copyDeliveredTemplates(const TestEnv& env)
{
    for (const QString& name : {TemplateNameA5(), TemplateNameThirds()})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/") + name + QStringLiteral(".fr3"),
                                env.dataDir() + QStringLiteral("Template/") + name + QStringLiteral(".fr3")));
}

// A new installation asks once; the mark ends it.
TEST(SchoolSetup, DueOnANewInstallationUntilMarked)
{
    TestEnv env;
    EXPECT_TRUE(FirstStartDue());
    EXPECT_TRUE(FirstStartDue()); // asking does not end it
    ASSERT_TRUE(MarkFirstStartDone());
    EXPECT_FALSE(FirstStartDue());
}

// A database someone worked with (a desk joining a shared database, an older
// installation) is never set up again, and the start is marked at once.
TEST(SchoolSetup, NeverDueOnADatabaseInUse)
{
    const struct
    {
        const char* what;
        const char* sql;
        bool hashed; // the value is a password to hash
        const char* value;
    } uses[] = {
        {"the super administrator has a password", "update tb_User set Password = ? where Power = '超级管理员'", true,
         "secret"},
        {"a receipt is stored", "insert into tb_ReceiptMain (ReceiptNO, Status) values (?, '正常')", false,
         "SJ202601010001"},
        {"a receipt was stored and removed for good",
         "insert into tb_ReceiptLog (ReceiptNO, LogTime, Action) values (?, '2026-01-01 08:00:00', '彻底删除')", false,
         "SJ202601010002"},
    };
    for (const auto& use : uses) {
        TestEnv env;
        const QString value = QString::fromUtf8(use.value);
        ASSERT_TRUE(ExecSQL(QString::fromUtf8(use.sql), {use.hashed ? HashPassword(value) : value})) << use.what;
        EXPECT_FALSE(FirstStartDue()) << use.what;
        EXPECT_TRUE(firstStartMarked()) << use.what;
    }
}

TEST(SchoolSetup, TitleAndPrefixRules)
{
    const std::pair<const char*, const char*> titles[] = {{"阳光实验学校", "阳光实验学校收款收据"},
                                                          {"  阳光实验学校 ", "阳光实验学校收款收据"},
                                                          {"阳光实验学校收费收据", "阳光实验学校收费收据"}};
    for (const auto& [name, title] : titles) EXPECT_EQ(ReceiptTitleFor(QString::fromUtf8(name)), QString::fromUtf8(title));

    const std::pair<const char*, bool> prefixes[] = {{"", true},       {"SJ", true},     {"YG2026", true},
                                                     {"YG20261", false}, {"sj", false},    {"S J", false},
                                                     {"S:J", false},     {"收据", false}, {"S-J", false}};
    for (const auto& [prefix, valid] : prefixes) EXPECT_EQ(ValidReceiptPrefix(QString::fromUtf8(prefix)), valid) << prefix;
}

// Each part lands where printing, sign-in and numbering read it.
TEST(SchoolSetup, StoresEachPart)
{
    TestEnv env;
    copyDeliveredTemplates(env);
    ASSERT_TRUE(InitSetting());
    const TSetting before = AppState::Setting;
    SetClock(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));

    QString problem;
    ASSERT_TRUE(ApplySchoolSetup({QStringLiteral("阳光实验学校"), QStringLiteral(" pw-2026 "), QStringLiteral("YG"),
                                  TemplateNameThirds()},
                                 &problem))
        << problem.toStdString();
    EXPECT_EQ(storedTitle(), QStringLiteral("阳光实验学校收款收据"));
    // The rest of the settings row stays as it was.
    ASSERT_TRUE(InitSetting());
    EXPECT_EQ(AppState::Setting.Remark, before.Remark);
    EXPECT_EQ(AppState::Setting.sLabel, before.sLabel);
    EXPECT_EQ(AppState::Setting.TopMargin, before.TopMargin);
    // The password is trimmed, as the sign-in trims what is typed.
    EXPECT_TRUE(CheckLogin(kAdmin, QStringLiteral("pw-2026")));
    EXPECT_FALSE(CheckLogin(kAdmin, QString()));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("YG202603060001"));
    EXPECT_EQ(AppState::TemplateName, TemplateNameThirds());
    EXPECT_EQ(ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), -1, CONFIG_INI),
              BuildTemplateList().names.indexOf(TemplateNameThirds()));
    SetClock(QDateTime());
}

// Left empty, the name and the password keep what is stored; an empty prefix is no prefix.
TEST(SchoolSetup, EmptyPartsKeepWhatIsStored)
{
    TestEnv env;
    const QString title = storedTitle();
    QString problem;
    ASSERT_TRUE(ApplySchoolSetup({QStringLiteral("  "), QString(), QString(), QString()}, &problem));
    EXPECT_EQ(storedTitle(), title);
    EXPECT_TRUE(CheckLogin(kAdmin, QString()));
    EXPECT_EQ(storedPrefix(), QString());
}

// A setup that cannot be carried out whole is refused before anything is written.
TEST(SchoolSetup, RefusedBeforeAnythingIsWritten)
{
    const struct
    {
        const char* prefix;
        const char* form;
        const char* problem;
    } cases[] = {
        {"sj-1", "A5收据", "单据编号前缀只能是 6 位以内的大写字母和数字"},
        {"YG", "三等分收据", "模板目录中没有模板“三等分收据”，收据样式没有更改"},
    };
    for (const auto& c : cases) {
        TestEnv env; // its template folder is empty
        const QString title = storedTitle();
        QString problem;
        EXPECT_FALSE(ApplySchoolSetup(
            {QStringLiteral("阳光实验学校"), QStringLiteral("pw"), QString::fromUtf8(c.prefix), QString::fromUtf8(c.form)},
            &problem));
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(storedTitle(), title);
        EXPECT_TRUE(CheckLogin(kAdmin, QString()));
        EXPECT_EQ(storedPrefix(), QStringLiteral("SJ"));
    }
}

// A database that lost its numbering row gets the delivered rule back with the prefix.
TEST(SchoolSetup, PrefixRestoresAMissingNumberingRow)
{
    TestEnv env;
    ASSERT_TRUE(ExecSQL(QStringLiteral("delete from tb_ReceiptNO")));
    SetClock(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    ASSERT_TRUE(SetReceiptNoPrefix(QStringLiteral("YG")));
    EXPECT_EQ(NewReceiptNo(), QStringLiteral("YG202603060001"));
    SetClock(QDateTime());
}

} // namespace
