#pragma once
// The main window: the history and entry tabs, the status bar and the menu from
// which every other window is opened.

#include <QMainWindow>
#include <memory>

class QAction;
class TAutoBackup;
class QActionGroup;
class QTabWidget;

namespace Ui {
class frmMain;
}

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QTabWidget* pageControl() const;
    // Rebuilds the entries of "切换当前模板" and checks the current one.
    void BuildTemplateMenu();

    void mniSystemClick(int tag);
    void mniMainClick(int tag);
    void mniBaseDataClick(int tag);
    void mniHelperClick(int tag);
    void N10Click();
    void mniTemplateClick(QAction* item);

    // Web addresses of the help menu (settings in Config.ini, these by default).
    // 使用帮助 opens the guide that comes with the program unless HelpUrl is set.
    static QString HelpUrl();
    static QString HomePageUrl();
    static QString QQUrl();
    static QString WangWangUrl();
    static QString BackupFolder();
    // Automatic backups, started once the user signed in.
    void startAutoBackup();
    TAutoBackup* autoBackup() const { return m_backup; }
    static QString LocalIPv4();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addCommand(QAction* a, int tag, void (TfrmMain::*handler)(int), const QString& windowKey);
    void connectMenu();
    void buildStatusBar();
    void embed(QWidget* page, const QString& key);
    void openWindow(const QString& key);
    void editCurrentTemplate();
    void openTemplateFolder();
    void restoreFromBackup();
    // The engine found the database damaged: says so once and offers the restore.
    void damageFound(const QString& engineText);

    std::unique_ptr<Ui::frmMain> ui;
    QActionGroup* m_templateGroup = nullptr;
    QStringList m_templates;
    TAutoBackup* m_backup = nullptr;
};
