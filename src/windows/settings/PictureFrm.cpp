#include "windows/settings/PictureFrm.h"
#include "report/BoundedFile.h"
#include "report/ReportEngine.h"

#include "widgets/Messages.h"
#include "core/base/AppContext.h"
#include "ui_PictureFrm.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>

namespace {
// Only JPEG data is stored: the receipt templates print what they find as JPEG.
QImage decodeJpeg(const QByteArray& data)
{
    QImage image;
    // A null image is how both callers learn that the bytes could not be decoded.
    if (!image.loadFromData(data, "JPG")) return {};
    return image;
}
} // namespace

TfrmPicture::TfrmPicture(PictureColumn column, const QString& caption, QWidget* parent)
    : TfrmBase(parent), ui(std::make_unique<Ui::frmPicture>()), m_column(column)
{
    ui->setupUi(this);
    setWindowTitle(caption);
    ui->btnSelect->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The picture box has no click signal connected here; eventFilter watches its mouse events
    // instead.
    ui->Image1->installEventFilter(this);

    connect(ui->btnSelect, &QPushButton::clicked, this, &TfrmPicture::btnSelectClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmPicture::btnSaveClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmPicture::btnDeleteClick);
}

TfrmPicture::~TfrmPicture() = default;

// Releasing the left button on the picture works like the select button, and returning true ends
// the event there. Other events go on to the base class.
bool TfrmPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        btnSelectClick();
        return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmPicture::resizeEvent(QResizeEvent* event)
{
    TfrmBase::resizeEvent(event);
    // Scales again from the full image rather than from the shown pixmap, so repeated resizing
    // does not blur it.
    showPicture(m_image, m_data);
}

// Image and bytes are replaced together, so what is shown is what a save would store. resizeEvent
// passes the members themselves; assigning these Qt values to themselves does no harm.
void TfrmPicture::showPicture(const QImage& image, const QByteArray& data)
{
    m_image = image;
    m_data = data;
    if (image.isNull())
        ui->Image1->clear();
    else // stretched to the box, as the preview of the printed picture
        ui->Image1->setPixmap(QPixmap::fromImage(image.scaled(
            ui->Image1->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TfrmPicture::message(const QString& outcome, bool withTime)
{
    ui->lblMsg->setText(QStringLiteral("提示: ") + outcome + (withTime ? TimeText(Now().time()) : QString()));
}

void TfrmPicture::FormShow()
{
    // After the show itself: a stored picture that cannot be read raises a box.
    QMetaObject::invokeMethod(this, &TfrmPicture::loadStoredPicture, Qt::QueuedConnection);
}

void TfrmPicture::loadStoredPicture()
{
    QByteArray data;
    // A missing row or a failed query leaves the window as it is; an empty column clears it; only
    // real bytes go on to be decoded.
    switch (ReadStoredPicture(m_column, &data)) {
    case StoredPicture::NoRow:
    case StoredPicture::Failed: // reported by the query helper
        return;
    case StoredPicture::Empty:
        showPicture({}, {});
        return;
    case StoredPicture::Bytes: break;
    }
    const QImage image = decodeJpeg(data);
    if (image.isNull()) {
        // Clearing the bytes too means that saving now asks for a picture instead of writing the
        // unreadable data back.
        showPicture({}, {});
        ShowGeneralError(QStringLiteral("保存的图片不是可读取的 JPEG 图片，无法显示。请重新选择图片并保存。"));
        return;
    }
    showPicture(image, data);
}

void TfrmPicture::btnSelectClick()
{
    const QString path = GetOpenFileName(this, QStringLiteral("选择图片"), ui->edtPic->text(),
                                         QStringLiteral("图像文件 (*.jpg)"));
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        message(QStringLiteral("图片不存在"), false);
        return;
    }
    // A picture printing refuses must not be stored: every desk's receipts would stop printing.
    QByteArray data;
    // Only the size limit gets its own message. A read that leaves data empty ends at the decoding
    // check below.
    if (report::ReadBoundedFile(path, report::kMaxPictureBytes, &data) == report::FileRead::TooLarge) {
        message(QStringLiteral("图片超过 %1 MB，无法用于打印，请选择较小的图片").arg(report::kMaxPictureBytes / (1024 * 1024)),
                false);
        return;
    }
    const QImage image = decodeJpeg(data);
    if (image.isNull()) {
        // The shown picture stays as it was.
        message(QStringLiteral("图片不是可读取的 JPEG 图片"), false);
        return;
    }
    // Set only after the file has decoded, so the next file dialog starts from the last accepted
    // picture.
    ui->edtPic->setText(path);
    showPicture(image, data); // the file's own JPEG stream is what gets stored
}

void TfrmPicture::btnSaveClick()
{
    // After a delete or an unreadable stored picture both are empty, and there is nothing to save.
    if (m_image.isNull() || m_data.isEmpty()) {
        message(QStringLiteral("请选择图片"), false);
        return;
    }
    if (StorePicture(m_column, m_data))
        message(QStringLiteral("保存成功 "), true);
    else
        message(QStringLiteral("保存失败 "), true);
}

void TfrmPicture::btnDeleteClick()
{
    // The view is cleared only after the removal succeeded; on failure the picture stays, as it is
    // still stored.
    if (RemovePicture(m_column)) {
        showPicture({}, {});
        message(QStringLiteral("删除成功"), false);
    } else {
        message(QStringLiteral("删除失败"), false);
    }
}
