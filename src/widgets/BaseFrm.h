#pragma once
// The common dialog: centred on the main window, the program's CJK font,
// closed (hidden) by Esc; F1 opens the guide at its section. FormShow runs
// every time the window is shown, after the status line lblMsg (if any) went
// back to its designed text; that line wraps a long text rather than widen the
// window.

#include <QDialog>

QString DialogFontFamily();

class TfrmBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBase(QWidget* parent = nullptr);

protected:
    // The window's showing steps; reload data here.
    virtual void FormShow() {}
    void showEvent(QShowEvent* event) override;

private:
    void centreOnOwner();
    void resetStatusLine();
};
