/*
 * Sets up application-wide looks through three independent calls: a translator, a proxy style and
 * an icon from the program's resources.
 */
#include "app/Appearance.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

namespace {
class ProgramStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only this hint is answered here; the others go on to the underlying style.
        if (hint == SH_LineEdit_PasswordCharacter) return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

bool LoadQtTranslation(QCoreApplication* app)
{
    // The application owns the translator, which must outlive this call; a failed load deletes it
    // at once.
    auto* translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // For this locale the name tried is qtbase_zh_CN, then less specific ones.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void InstallProgramStyle()
{
    // The application takes ownership of the style.
    QApplication::setStyle(new ProgramStyle);
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/tallyfern.svg")); }
