#include "windows/settings/PictureFrm.h"

#include "widgets/Messages.h"
#include "core/db/AppContext.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Only JPEG data is stored: the receipt templates print what they find as JPEG.
QImage decodeJpeg(const QByteArray& data)
{
    QImage image;
    if (!image.loadFromData(data, "JPG")) return {};
    return image;
}
} // namespace

TfrmPicture::TfrmPicture(PictureColumn column, const QString& caption, QWidget* parent)
    : TfrmBase(parent), m_column(column)
{
    setWindowTitle(caption);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(300, 200);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    edtPic = new QLineEdit(this);
    edtPic->setObjectName(QStringLiteral("edtPic"));
    edtPic->setFrame(false);
    edtPic->setReadOnly(true);
    btnSelect = new QPushButton(this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnSelect->setAutoDefault(false);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setAutoDefault(false);
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));

    auto* preview = new QGroupBox(QStringLiteral("预览"), this);
    preview->setObjectName(QStringLiteral("grpPreview"));
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(Image1);
    auto* edit = new QGroupBox(QStringLiteral("编辑"), this);
    edit->setObjectName(QStringLiteral("grpEdit"));
    auto* editLayout = new QVBoxLayout(edit);
    auto* pathRow = new QHBoxLayout;
    auto* lblPic = new QLabel(QStringLiteral("图片"), edit);
    lblPic->setObjectName(QStringLiteral("lblPic"));
    pathRow->addWidget(lblPic);
    pathRow->addWidget(edtPic, 1);
    pathRow->addWidget(btnSelect);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(lblMsg, 1);
    buttonRow->addWidget(btnSave);
    buttonRow->addWidget(btnDelete);
    editLayout->addLayout(pathRow);
    editLayout->addLayout(buttonRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview, 1);
    layout->addWidget(edit);
    setFixedSize(460, 420);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmPicture::btnSelectClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmPicture::btnSaveClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPicture::btnDeleteClick);
}

bool TfrmPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        btnSelectClick();
        return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmPicture::resizeEvent(QResizeEvent* event)
{
    TfrmBase::resizeEvent(event);
    showPicture(m_image, m_data);
}

void TfrmPicture::showPicture(const QImage& image, const QByteArray& data)
{
    m_image = image;
    m_data = data;
    if (image.isNull())
        Image1->clear();
    else // stretched to the box, as the preview of the printed picture
        Image1->setPixmap(QPixmap::fromImage(image.scaled(Image1->contentsRect().size(), Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation)));
}

void TfrmPicture::message(const QString& outcome, bool withTime)
{
    lblMsg->setText(QStringLiteral("提示: ") + outcome + (withTime ? TimeText(Now().time()) : QString()));
}

void TfrmPicture::FormShow()
{
    // After the show itself: a stored picture that cannot be read raises a box.
    QMetaObject::invokeMethod(this, &TfrmPicture::loadStoredPicture, Qt::QueuedConnection);
}

void TfrmPicture::loadStoredPicture()
{
    QByteArray data;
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
        showPicture({}, {});
        ShowGeneralError(QStringLiteral("保存的图片不是可读取的 JPEG 图片，无法显示。请重新选择图片并保存。"));
        return;
    }
    showPicture(image, data);
}

void TfrmPicture::btnSelectClick()
{
    const QString path =
        GetOpenFileName(this, QStringLiteral("选择图片"), edtPic->text(), QStringLiteral("图像文件 (*.jpg)"));
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        message(QStringLiteral("图片不存在"), false);
        return;
    }
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    const QImage image = decodeJpeg(data);
    if (image.isNull()) {
        // The shown picture stays as it was.
        message(QStringLiteral("图片不是可读取的 JPEG 图片"), false);
        return;
    }
    edtPic->setText(path);
    showPicture(image, data); // the file's own JPEG stream is what gets stored
}

void TfrmPicture::btnSaveClick()
{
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
    if (RemovePicture(m_column)) {
        showPicture({}, {});
        message(QStringLiteral("删除成功"), false);
    } else {
        message(QStringLiteral("删除失败"), false);
    }
}
