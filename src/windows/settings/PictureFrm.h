#pragma once
// The window that chooses, stores and removes one picture of the settings row;
// the logo and QR-code windows are this window with their own column.

#include "widgets/BaseFrm.h"
#include "core/settings/PictureStore.h"

#include <QByteArray>
#include <QImage>
#include <memory>

namespace Ui {
class frmPicture;
}

class TfrmPicture : public TfrmBase
{
    Q_OBJECT
public:
    TfrmPicture(PictureColumn column, const QString& caption, QWidget* parent = nullptr);
    ~TfrmPicture() override;

    // The picture shown, and the JPEG bytes "保存" stores; both empty when none.
    const QImage& picture() const { return m_image; }
    const QByteArray& pictureData() const { return m_data; }

    void btnSelectClick();
    void btnSaveClick();
    void btnDeleteClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadStoredPicture();
    void showPicture(const QImage& image, const QByteArray& data);
    void message(const QString& outcome, bool withTime);

    std::unique_ptr<Ui::frmPicture> ui;
    PictureColumn m_column;
    QImage m_image;
    QByteArray m_data;
};
