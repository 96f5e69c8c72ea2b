#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/DesktopShortcut.h"
#include "core/base/NumericKey.h"
#include "core/settings/TemplateList.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Lets a failed comparison print the text itself. It has to stand outside the unnamed namespace,
// in the same namespace as QString, for the test library to find it by argument lookup.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kMain = QStringLiteral("Main");

// ---- number boxes --------------------------------------------------------------

// Types the keys one by one into an empty box, as a number box with the filter would.
QString TypeInto(const QString& keys)
{
    QString text;
    for (QChar key : keys) {
        // The filter gets the text before the key, and the key by reference; a refused key comes
        // back as null. Backspace passes, and chopping an empty text does nothing.
        NumericKeyPress(text, key);
        if (key == u'\b')
            text.chop(1);
        else if (key != QChar(0))
            text += key;
    }
    return text;
}

TEST(NumericKeyPress, LetsThroughDigitsAndOneDotAndOneMinus)
{
    // A second dot is dropped but typing goes on, so 1.2.3 becomes 1.23. The filter judges the
    // text as it stands: once backspace removes the dot or minus, another is allowed. Digits from
    // other scripts are refused.
    const struct
    {
        QString keys;
        QString expected;
    } cases[] = {
        {"1.5", "1.5"},    {"-2", "-2"},  {"5-", "5-"},  {"0123456789", "0123456789"},
        {"1.2.3", "1.23"}, {"-5-", "-5"}, {"--2", "-2"}, {"12ab 3+e,", "123"},
        {"1.\b.5", "1.5"}, {"-\b-", "-"}, {"7\b", ""},   {QStringLiteral("３٣"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeInto(c.keys), c.expected) << c.keys.toStdString();

    QChar key = u'\b';
    NumericKeyPress(QStringLiteral("1.5-"), key);
    EXPECT_EQ(key, QChar(u'\b'));
}

// ---- desktop shortcut -------------------------------------------------------------

// Key/value pairs of a desktop entry's main group, values still escaped.
QHash<QString, QString> ReadEntry(const QString& path)
{
    // A file that cannot be opened or lacks the header gives an empty result, so lookups yield
    // empty strings and the expectations fail. A repeated key keeps its last value.
    QHash<QString, QString> entry;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return entry;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (lines.value(0) != QStringLiteral("[Desktop Entry]")) return entry;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0) entry.insert(line.left(eq), line.mid(eq + 1));
    }
    return entry;
}

// Undoes the string escapes of a desktop-entry value.
QString Unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            // \s is a blank and \n a line break; another character after the backslash stands for
            // itself, which turns a doubled backslash into one.
            out += n == u's' ? QChar(u' ') : n == u'n' ? QChar(u'\n') : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The program of a one-argument Exec value: string escapes, then the quoting,
// then the doubled percent sign.
QString ExecProgram(const QString& exec)
{
    // The string escapes are the outer layer and must go first: a dollar sign is written as \\$ in
    // the file, becomes \$ here and $ in the loop. An empty result means the value was not
    // properly quoted.
    const QString quoted = Unescape(exec);
    if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"')) return QString();
    QString arg;
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i) {
        QChar c = quoted[i];
        if (c == u'"' || c == u'`' || c == u'$') return QString(); // must have been escaped
        if (c == u'\\') c = quoted[++i];
        arg += c;
    }
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

class ShortcutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid());
        SetDesktopFolder(desktop.path());
    }
    // The override outlives the fixture while the temporary folder is deleted with it, so it must
    // be cleared or a later test could write to a folder that is gone.
    void TearDown() override { SetDesktopFolder(QString()); }
    QString ShortcutPath(const QString& name) const
    {
        return desktop.path() + u'/' + name + QStringLiteral(".desktop");
    }

    TestEnv env;
    QTemporaryDir desktop;
};

TEST_F(ShortcutTest, WritesAnExecutableEntryStartingTheProgramInItsFolder)
{
    ASSERT_TRUE(CreateDesktopShortcut());

    const QString path = ShortcutPath(ProductTitle());
    const QHash<QString, QString> entry = ReadEntry(path);
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), ProductTitle());
    EXPECT_EQ(entry.value("Comment"), ProductTitle());
    EXPECT_EQ(entry.value("Terminal"), "false");
    // The program's own picture beside it, written out when the folder lacked it.
    const QString icon = Unescape(entry.value("Icon"));
    EXPECT_EQ(QDir::cleanPath(icon), QDir::cleanPath(env.dir() + "tallyfern.svg"));
    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    EXPECT_EQ(QDir::cleanPath(Unescape(entry.value("Path"))), QDir::cleanPath(env.dir()));
    const QString program = ExecProgram(entry.value("Exec"));
    EXPECT_EQ(QFileInfo(program).absolutePath(), QDir::cleanPath(env.dir()));
    // Folder and file name have different sources: the folder is the test's program folder, the
    // name that of the running executable.
    EXPECT_EQ(QFileInfo(program).fileName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(QFileInfo(path).permissions().testFlags(QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                        QFileDevice::ExeOther | QFileDevice::ReadOther));
}

TEST_F(ShortcutTest, ExecSurvivesAProgramFolderThatNeedsQuoting)
{
    // Holds a blank, a dollar sign, backticks, quotes, a percent sign and a backslash, so each
    // kind of escape is needed. The settings file is copied along because settings are looked up
    // under the program folder.
    const QString odd = env.dir() + QStringLiteral("收据 $HOME `x` \"q\" 100% a\\b/");
    ASSERT_TRUE(QDir().mkpath(odd + "Data"));
    ASSERT_TRUE(QFile::copy(env.configPath(), odd + CONFIG_INI));
    SetProgramDir(odd);

    ASSERT_TRUE(CreateDesktopShortcut());
    const QHash<QString, QString> entry = ReadEntry(ShortcutPath(ProductTitle()));
    EXPECT_EQ(QFileInfo(ExecProgram(entry.value("Exec"))).absolutePath(), QDir::cleanPath(odd));
    EXPECT_EQ(QDir::cleanPath(Unescape(entry.value("Path"))), QDir::cleanPath(odd));
}

TEST_F(ShortcutTest, NameComesFromTheSettingAndReplacesAnOldFile)
{
    ASSERT_TRUE(CreateDesktopShortcut()); // under the product title
    const QString name = QStringLiteral("收据打印 2018");
    ASSERT_TRUE(WriteIniString(kMain, "ShortcutName", name, CONFIG_INI));
    {
        // The inner block closes the file before the shortcut is written over it. Its text lacks
        // the entry header, so leftovers at the start would make ReadEntry return nothing.
        QFile stale(ShortcutPath(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale content\n");
    }

    ASSERT_TRUE(CreateDesktopShortcut());
    EXPECT_EQ(ReadEntry(ShortcutPath(name)).value("Name"), name);
    EXPECT_TRUE(QFileInfo(ShortcutPath(name)).permissions().testFlag(QFileDevice::ExeOwner));
    // A renamed shortcut leaves the old one where it was.
    EXPECT_TRUE(QFile::exists(ShortcutPath(ProductTitle())));
}

TEST_F(ShortcutTest, NameNoFileCanHoldWritesNothing)
{
    for (const QString& bad :
         {QStringLiteral("收据/打印"), QStringLiteral("../Tallyfern"), QStringLiteral("   ")}) {
        ASSERT_TRUE(WriteIniString(kMain, "ShortcutName", bad, CONFIG_INI));
        EXPECT_FALSE(CreateDesktopShortcut()) << bad.toStdString();
    }
    EXPECT_TRUE(QDir(desktop.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(env.dir()).entryList({"*.desktop"}, QDir::Files).isEmpty());
}

// ---- template list ------------------------------------------------------------------

class TemplateListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"A.fr3", "B.fr3", "C.FR3"}) {
            QFile f(TemplateFolder() + QString::fromUtf8(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // -100 tells a missing setting from a stored 0 or -1.
    int StoredIndex() const { return ReadIniInteger(kMain, "TemplateIndex", -100, CONFIG_INI); }

    TestEnv env;
};

TEST_F(TemplateListTest, ChosenIndexSurvivesARebuildAndFallsBackWhenItsFileGoes)
{
    EXPECT_EQ(TemplateFolder(), env.dataDir() + QStringLiteral("Template/"));
    TemplateList list = BuildTemplateList();
    EXPECT_EQ(list.names, QStringList({"A", "B"})); // the upper-case ending is no template
    EXPECT_EQ(list.current, 0);

    SetCurrentTemplate(1, QStringLiteral("B"));
    EXPECT_EQ(AppState::TemplateIndex, 1);
    EXPECT_EQ(StoredIndex(), 1);
    AppState::TemplateIndex = 0; // as after a restart: the list reads the setting
    AppState::TemplateName.clear();
    list = BuildTemplateList();
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(AppState::TemplateIndex, 1);

    // Without A, B moves to index 0 and the stored 1 points past the end, so the list falls back
    // to 0 and writes that to the setting.
    ASSERT_TRUE(QFile::remove(TemplateFolder() + QStringLiteral("A.fr3")));
    list = BuildTemplateList();
    EXPECT_EQ(list.names, QStringList({"B"}));
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(AppState::TemplateIndex, 0);
    EXPECT_EQ(StoredIndex(), 0);
}

TEST_F(TemplateListTest, StoredIndexOutOfRangeIsReset)
{
    // Two templates make 0 and 1 valid; these are one past the end, one below the start, and the
    // largest signed 32-bit value in hex.
    for (const char* stored : {"2", "-1", "0x7fffffff"}) {
        ASSERT_TRUE(WriteIniString(kMain, "TemplateIndex", stored, CONFIG_INI));
        const TemplateList list = BuildTemplateList();
        EXPECT_EQ(list.current, 0) << stored;
        EXPECT_EQ(AppState::TemplateIndex, 0) << stored;
        EXPECT_EQ(StoredIndex(), 0) << stored;
    }
}

} // namespace
