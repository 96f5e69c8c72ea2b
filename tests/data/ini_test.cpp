#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds PrintTo through the argument's own namespace, so both overloads sit in the
// global one beside the Qt types; moved into the unnamed namespace below they would not be picked
// up for failure messages.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}

namespace {

// An unreadable or absent file gives an empty array, the same as an empty file, so a test that
// cares about the difference asks QFile::exists.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT macros return from the enclosing function, which therefore must be void; a failure here
// is recorded, but the calling test runs on. The file closes at the end of the scope, before the
// code under test opens it.
void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

const QString kMain = QStringLiteral("Main");

// The file's mode bits; Qt adds the "user" flags of whoever runs the test.
QFileDevice::Permissions Mode(const QString& path)
{
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

class IniTest : public ::testing::Test
{
protected:
    void SetFile(const QByteArray& data) { WriteBytes(env.configPath(), data); }
    QByteArray FileBytes() const { return ReadBytes(env.configPath()); }

    TestEnv env;
};

TEST_F(IniTest, ReadsValuesByTheirType)
{
    // The section is spelled [MAIN] here and asked for as Main, and Spaces as spaces, so lookup
    // has to ignore case. The blanks around the value are dropped while the two inside it stay.
    SetFile("; settings of this desk\n"
            "[other]\n"
            "Only=1\n"
            "[MAIN]\n"
            "  Spaces =   第一中学  北校区  \n"
            ";Hidden=1\n"
            "Two=2\n"
            "HexOne=0x1\n"
            "Yes=yes\n"
            "Zero=0\n"
            "Hex=0x1F\n"
            "Neg=-12\n"
            "Plus=+7\n"
            "Empty=\n"
            "Frac=1.5\n"
            "BareHex=0x\n"
            "BadHex=0x1G\n"
            "TwiceHex=0x0x1\n"
            "Huge=99999999999\n");

    EXPECT_EQ(ReadIniString(kMain, "spaces", "d", CONFIG_INI), QStringLiteral("第一中学  北校区"));
    EXPECT_EQ(ReadIniString(kMain, "Empty", "d", CONFIG_INI), QString());
    EXPECT_EQ(ReadIniString(kMain, "Only", "d", CONFIG_INI), "d");   // another section's key
    EXPECT_EQ(ReadIniString(kMain, "Hidden", "d", CONFIG_INI), "d"); // a comment is no key
    EXPECT_EQ(ReadIniString("Other", "ONLY", "d", CONFIG_INI), "1");

    // 77 occurs nowhere in the file, so getting it proves the fallback. 0x1F is 16 + 15 = 31;
    // 99999999999 lies above 2147483647, the largest 32-bit int, and must give the default rather
    // than a cut-down number.
    const struct
    {
        const char* key;
        int expected; // the default 77 where the text is not a number
    } integers[] = {{"Two", 2},     {"HexOne", 1},    {"Hex", 31},   {"Neg", -12},   {"Plus", 7},
                    {"Zero", 0},    {"Yes", 77},      {"Empty", 77}, {"Frac", 77},   {"BareHex", 77},
                    {"BadHex", 77}, {"TwiceHex", 77}, {"Huge", 77},  {"Missing", 77}};
    for (const auto& c : integers)
        EXPECT_EQ(ReadIniInteger(kMain, c.key, 77, CONFIG_INI), c.expected) << c.key;

    // Numbers are paired with the opposite default, so the result can only come from the file: 2
    // is non-zero and gives true. Yes is tried with both defaults because a word is no number and
    // must return whichever default was passed.
    const struct
    {
        const char* key;
        bool def;
        bool expected;
    } booleans[] = {{"Two", false, true},  {"HexOne", false, true}, {"Zero", true, false},
                    {"Yes", false, false}, {"Yes", true, true},     {"Missing", true, true}};
    for (const auto& c : booleans)
        EXPECT_EQ(ReadIniBool(kMain, c.key, c.def, CONFIG_INI), c.expected) << c.key << " default " << c.def;
}

TEST_F(IniTest, MissingFileReadsDefaultsAndTheFirstWriteCreatesIt)
{
    ASSERT_TRUE(QFile::remove(env.configPath()));

    EXPECT_EQ(ReadIniString(kMain, "LastLogin", QStringLiteral("超级管理员"), CONFIG_INI),
              QStringLiteral("超级管理员"));
    EXPECT_TRUE(ReadIniBool(kMain, "ShowSgProduct", true, CONFIG_INI));
    EXPECT_FALSE(ReadIniBool(kMain, "StatStatus", false, CONFIG_INI));
    EXPECT_EQ(ReadIniInteger(kMain, "TemplateIndex", 0, CONFIG_INI), 0);
    // Removing a key from an absent file counts as success. Neither this nor the reads may create
    // the file, which has to be checked before the first write.
    EXPECT_TRUE(DeleteIniKey(kMain, "TemplateIndex", CONFIG_INI));
    EXPECT_FALSE(QFile::exists(env.configPath()));

    EXPECT_TRUE(WriteIniInteger(kMain, "TemplateIndex", 2, CONFIG_INI));
    EXPECT_TRUE(WriteIniBool(kMain, "StatStatus", true, CONFIG_INI));
    EXPECT_TRUE(QFile::exists(env.configPath()));
    EXPECT_EQ(ReadIniInteger(kMain, "TemplateIndex", 0, CONFIG_INI), 2);
    EXPECT_TRUE(ReadIniBool(kMain, "StatStatus", false, CONFIG_INI));
}

TEST_F(IniTest, ChineseValuesRoundTripAsUtf8)
{
    const QString school = QStringLiteral("第一中学（北校区）");
    ASSERT_TRUE(WriteIniString(kMain, "School", school, CONFIG_INI));
    EXPECT_EQ(ReadIniString(kMain, "school", "", CONFIG_INI), school);
    // Reading back alone would pass if both directions used the same wrong encoding, so the bytes
    // on disk are searched for the UTF-8 form too.
    EXPECT_TRUE(FileBytes().contains(school.toUtf8()));
    // The delivered file keeps its own Chinese value.
    EXPECT_EQ(ReadIniString(kMain, "LastLogin", "", CONFIG_INI), QStringLiteral("超级管理员"));
}

TEST_F(IniTest, BooleansAreStoredAsOneAndZero)
{
    ASSERT_TRUE(WriteIniBool(kMain, "CanEditDate", false, CONFIG_INI));
    EXPECT_TRUE(FileBytes().contains("CanEditDate=0"));
    EXPECT_FALSE(ReadIniBool(kMain, "CanEditDate", true, CONFIG_INI));
    ASSERT_TRUE(WriteIniBool(kMain, "CanEditDate", true, CONFIG_INI));
    EXPECT_TRUE(FileBytes().contains("CanEditDate=1"));
    // The second write has to replace the first line; a line appended beside it would leave the 0
    // in the file.
    EXPECT_FALSE(FileBytes().contains("CanEditDate=0"));
}

// Every line but the changed or added one stays byte for byte: comments, other
// sections with the same key, CR LF endings and a last line without an ending.
TEST_F(IniTest, WriteTouchesOnlyItsOwnLine)
{
    const QByteArray original = "; 工作站设置\r\n"
                                "[Other]\r\n"
                                "TemplateIndex=9\r\n"
                                "\r\n"
                                "[Main]\r\n"
                                "LastLogin = 管理员 \r\n"
                                "  templateindex = 3\r\n"
                                "ShowSgProduct=1\r\n"
                                "\r\n"
                                "[Tail]\r\n"
                                "Key=v";
    SetFile(original);
    // Splitting at LF leaves the CR at the end of each piece that had one, so a changed line
    // ending shows up as a changed line.
    const QList<QByteArray> before = original.split('\n');

    ASSERT_TRUE(WriteIniInteger(kMain, "TemplateIndex", 1, CONFIG_INI));
    const QList<QByteArray> changed = FileBytes().split('\n');
    ASSERT_EQ(changed.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        // Index 6 is the indented templateindex line under [Main], the one being rewritten; its
        // new spelling and spacing are left open and only its value is checked below.
        if (i == 6) continue;
        EXPECT_EQ(changed[i], before[i]) << "line " << i;
    }
    EXPECT_EQ(ReadIniInteger(kMain, "TemplateIndex", -5, CONFIG_INI), 1);
    EXPECT_EQ(ReadIniInteger("Other", "TemplateIndex", -5, CONFIG_INI), 9);

    SetFile(original);
    ASSERT_TRUE(WriteIniString(kMain, "ListStatus", "2", CONFIG_INI));
    QList<QByteArray> added = FileBytes().split('\n');
    ASSERT_EQ(added.size(), before.size() + 1);
    EXPECT_EQ(ReadIniInteger(kMain, "ListStatus", -5, CONFIG_INI), 2);
    EXPECT_EQ(ReadIniString("Tail", "ListStatus", "none", CONFIG_INI), "none");
    // The added line has to take over the CR LF style. With it removed the list must equal the
    // original, which proves that nothing else moved, wherever in [Main] it was put.
    EXPECT_TRUE(added.removeOne("ListStatus=2\r"));
    EXPECT_EQ(added, before);
}

TEST_F(IniTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(env.configPath(), mode));
    const QStringList filesBefore = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);

    ASSERT_TRUE(WriteIniString(kMain, "School", "x", CONFIG_INI));
    EXPECT_EQ(Mode(env.configPath()), mode);
    EXPECT_EQ(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

TEST_F(IniTest, ReadOnlyFileRefusesEveryWriteAndStaysAsItWas)
{
    SetFile("[Main]\nTemplateIndex=1\n");
    const auto mode = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(env.configPath(), mode));

    EXPECT_FALSE(WriteIniInteger(kMain, "TemplateIndex", 2, CONFIG_INI));
    EXPECT_FALSE(WriteIniString(kMain, "School", "x", CONFIG_INI));
    EXPECT_FALSE(WriteIniBool("New", "Flag", true, CONFIG_INI));
    EXPECT_FALSE(DeleteIniKey(kMain, "TemplateIndex", CONFIG_INI));
    EXPECT_TRUE(DeleteIniKey(kMain, "NotThere", CONFIG_INI)); // nothing to remove

    EXPECT_EQ(FileBytes(), QByteArray("[Main]\nTemplateIndex=1\n"));
    EXPECT_EQ(Mode(env.configPath()), mode);
    EXPECT_EQ(ReadIniInteger(kMain, "TemplateIndex", 0, CONFIG_INI), 1);
}

TEST_F(IniTest, MissingFolderRefusesWrite)
{
    const QString file = env.dir() + QStringLiteral("NoSuchFolder/Config.ini");
    EXPECT_FALSE(WriteIniString(kMain, "School", "x", file));
    EXPECT_FALSE(QDir(env.dir() + QStringLiteral("NoSuchFolder")).exists());
    EXPECT_EQ(ReadIniString(kMain, "School", "d", file), "d");
}

TEST_F(IniTest, LineBreaksCannotForgeOtherKeys)
{
    // Written as it stands, this value would become three lines, the last setting DBPwdEmpty to 1.
    // The call must refuse it outright; School reading as none below shows that not even the part
    // before the break was stored.
    EXPECT_FALSE(WriteIniString(kMain, "School", "a\n[Main]\nDBPwdEmpty=1", CONFIG_INI));
    EXPECT_FALSE(WriteIniString(kMain, "School\r\nDBPwdEmpty", "1", CONFIG_INI));
    EXPECT_FALSE(ReadIniBool(kMain, "DBPwdEmpty", false, CONFIG_INI));
    EXPECT_EQ(ReadIniString(kMain, "School", "none", CONFIG_INI), "none");
}

TEST_F(IniTest, ConfigNameResolvesBelowTheProgramFolderWhateverTheWorkingFolder)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("Data"));
    const QString strayConfig = elsewhere.path() + QStringLiteral("/Data/Config.ini");
    WriteBytes(strayConfig, "[Main]\nSchool=stray\n");
    SetFile("[Main]\nSchool=ours\n");
    // The working folder belongs to the whole process. Between the switch and the restoring call
    // only EXPECT checks are used, since a failing ASSERT would return early and leave later tests
    // in the temporary folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    EXPECT_EQ(IniFilePath(CONFIG_INI), env.configPath());
    EXPECT_EQ(ReadIniString(kMain, "School", "", CONFIG_INI), "ours");
    EXPECT_TRUE(WriteIniString(kMain, "School", "changed", CONFIG_INI));
    // Any other name is taken as it stands, relative to the working folder.
    EXPECT_EQ(IniFilePath("./Data/Config.ini"), "./Data/Config.ini");
    EXPECT_EQ(ReadIniString(kMain, "School", "", "./Data/Config.ini"), "stray");

    QDir::setCurrent(previous);
    EXPECT_EQ(ReadBytes(strayConfig), QByteArray("[Main]\nSchool=stray\n"));
    EXPECT_EQ(ReadIniString(kMain, "School", "", CONFIG_INI), "changed");
}

TEST_F(IniTest, DeleteRemovesTheKeyLineOnly)
{
    const QByteArray original = "[Main]\n"
                                "DBPwdEmpty=1\n"
                                "; keep me\n"
                                "School=x\n"
                                "[Other]\n"
                                "DBPwdEmpty=1\n"
                                "[main]\n"
                                "dbpwdempty=1\n";
    // [Main] occurs twice in different case, and both count as the same section. Had only the
    // first DBPwdEmpty line gone, the read below would find the later one and return true.
    SetFile(original);

    EXPECT_TRUE(DeleteIniKey(kMain, "DBPwdEmpty", CONFIG_INI));
    EXPECT_FALSE(ReadIniBool(kMain, "DBPwdEmpty", false, CONFIG_INI));
    EXPECT_EQ(FileBytes(), QByteArray("[Main]\n"
                                      "; keep me\n"
                                      "School=x\n"
                                      "[Other]\n"
                                      "DBPwdEmpty=1\n"
                                      "[main]\n"));

    const QByteArray after = FileBytes();
    EXPECT_TRUE(DeleteIniKey(kMain, "DBPwdEmpty", CONFIG_INI));
    EXPECT_TRUE(DeleteIniKey("Absent", "DBPwdEmpty", CONFIG_INI));
    EXPECT_EQ(FileBytes(), after);
}

} // namespace
