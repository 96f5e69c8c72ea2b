#include "app/CommandLine.h"

#include "core/base/AppContext.h"

StartOptions ParseStartOptions(const QStringList& args, bool strict)
{
    StartOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--version" || a == u"-v") {
            o.version = true;
        } else if (a == u"--prepare-data") {
            o.prepareData = true;
        } else if (a == u"--data" || a.startsWith(QStringLiteral("--data="))) {
            const bool joined = a != u"--data";
            if (!joined && i + 1 >= args.size()) {
                o.error = QStringLiteral("--data 后面缺少数据目录");
                return o;
            }
            o.dataDir = joined ? a.mid(7) : args.at(++i);
            if (o.dataDir.trimmed().isEmpty()) {
                o.error = QStringLiteral("--data 后面缺少数据目录");
                return o;
            }
        } else if (strict) {
            o.error = QStringLiteral("不认识的参数：%1").arg(a);
            return o;
        }
    }
    return o;
}

QString UsageText()
{
    return QStringLiteral(
               "用法：tallyfern [选项]\n"
               "%1：学校前台开具、打印和保管收费收据的程序。\n"
               "\n"
               "选项：\n"
               "  --data 目录       使用这个数据目录（也可以用环境变量 TALLYFERN_DATA 指定）\n"
               "  --prepare-data    建立数据目录（新的目录从程序自带的文件建立），显示它的位置后结束\n"
               "  --version, -v     显示版本后结束\n"
               "  --help, -h        显示这段说明后结束\n"
               "\n"
               "数据目录：没有指定时，程序所在文件夹里可以写入的 Data/ 文件夹（自己编译或复制的程序）；\n"
               "安装的程序为每个用户使用 $XDG_DATA_HOME/Tallyfern/Data（一般是 "
               "~/.local/share/Tallyfern/Data）。\n"
               "同一个数据目录只运行一个程序：再次启动时显示已经打开的窗口。\n")
        .arg(WindowCaption());
}
