#pragma once
// The sign-in window: lists the valid accounts, checks name and password, and
// for the developer carries the database encryption commands.

#include "widgets/BaseFrm.h"

#include <memory>

class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class frmLogin;
}

class TfrmLogin : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // The developer menu (nullptr unless Developer is set in Config.ini).
    QMenu* developerMenu() const { return m_developer ? pmDeveloper : nullptr; }
    void ActionLogin();
    void miSQLiteClick(int tag); // 1 encrypt, 2 decrypt
    // The wait after wrong passwords of the account named, shown as a countdown
    // (run by its timer every second).
    void showWait();

protected:
    void FormShow() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fillUserList();
    void setEncryptionItems();

    std::unique_ptr<Ui::frmLogin> ui;
    QMenu* pmDeveloper;
    QLabel* lblWait;
    QTimer* tmrWait;
    bool m_developer = false;
};

// Shows the sign-in window modally; true when a user signed in.
bool ShowLogin(TfrmLogin* login);
