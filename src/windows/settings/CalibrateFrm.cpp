#include "windows/settings/CalibrateFrm.h"
#include "ui_CalibrateFrm.h"

#include "core/base/AppContext.h"
#include "core/settings/PrintSettings.h"
#include "widgets/Messages.h"

#include <QPushButton>

namespace {
QString offsetsText(const PrintOffsets& o)
{
    return QStringLiteral("上边距 %1 mm，左边距 %2 mm").arg(o.top).arg(o.left);
}

// Up to six significant digits without trailing zeros: 210 stays "210", 148.5 stays "148.5".
// corrected() parses this same text for its upper limit, so the limit it checks is the one its
// message shows.
QString mm(double v)
{
    return QString::number(v, 'g', 6);
}
} // namespace

// m_saved starts with the sheet's own offsets, so savedOffsets() has a meaning even when nothing
// was saved.
TfrmCalibrate::TfrmCalibrate(const report::CalibrationSheet& sheet, QWidget* parent)
    : TfrmBase(parent), ui(std::make_unique<Ui::frmCalibrate>()),
      m_sheet(sheet), m_saved{sheet.topOffset, sheet.leftOffset}
{
    ui->setupUi(this);
    ui->lblHint->setText(
        QStringLiteral("校准页（模板“%1”，纸张 %2 × %3 mm）上的十字 A 校准后应距纸张左边缘 %4 mm、"
                       "上边缘 %5 mm。请用直尺量出它的中心到两条边的距离（毫米，可带小数，如 31.5）：")
            .arg(sheet.templateName, mm(sheet.width), mm(sheet.height))
            .arg(sheet.crossA.x())
            .arg(sheet.crossA.y()));
    ui->lblOld->setText(QStringLiteral("原值：") + offsetsText({sheet.topOffset, sheet.leftOffset}));
    showNewValues();

    connect(ui->edtMeasuredLeft, &QLineEdit::textChanged, this, &TfrmCalibrate::showNewValues);
    connect(ui->edtMeasuredTop, &QLineEdit::textChanged, this, &TfrmCalibrate::showNewValues);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmCalibrate::btnSaveClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmCalibrate::~TfrmCalibrate() = default;

// Checks the left box, then the top one, and stops at the first problem. *box is set before each
// check, so on a refusal it points at the box at fault; if the final calculation fails, it is left
// on the top box. On success *problem is not touched.
std::optional<PrintOffsets> TfrmCalibrate::corrected(QString* problem, QLineEdit** box) const
{
    struct Side
    {
        QLineEdit* edit;
        const char16_t* edge;
        double extent;
    };
    const Side sides[] = {{ui->edtMeasuredLeft, u"左", m_sheet.width},
                          {ui->edtMeasuredTop, u"上", m_sheet.height}};
    // Index 0 is the distance from the left edge, 1 the distance from the top, in the order of
    // sides.
    Decimal measured[2];
    for (int i = 0; i < 2; ++i) {
        const Side& s = sides[i];
        *box = s.edit;
        const QString edge = QString::fromUtf16(s.edge);
        const QString text = s.edit->text().trimmed();
        if (text.isEmpty()) {
            *problem = QStringLiteral("请填入十字 A 中心到纸张%1边缘的距离（毫米）").arg(edge);
            return std::nullopt;
        }
        const std::optional<Decimal> value = ReadMeasuredMm(text);
        if (!value) {
            *problem = QStringLiteral("“%1”不是距离：请只填数字（毫米），例如 31.5").arg(text);
            return std::nullopt;
        }
        // A cross off the paper was not measured: most likely a slip of the ruler or the keys.
        if (value->isZero() || *value >= Decimal::parse(mm(s.extent)).value_or(Decimal())) {
            *problem = QStringLiteral("十字 A 到纸张%1边缘的距离应大于 0、小于 %2 mm，请重新测量")
                           .arg(edge, mm(s.extent));
            return std::nullopt;
        }
        measured[i] = *value;
    }
    // Mind the order: the offsets go in as top, left, but the cross and the measured distances as
    // left, top.
    const auto result = CorrectedOffsets({m_sheet.topOffset, m_sheet.leftOffset}, m_sheet.crossA.x(),
                                         m_sheet.crossA.y(), measured[0], measured[1]);
    if (!result) *problem = QStringLiteral("算出的偏移量超出范围，请检查原来的偏移量");
    return result;
}

void TfrmCalibrate::showNewValues()
{
    // One box is still blank while the other is being typed, so this shows a neutral text rather
    // than a complaint.
    if (ui->edtMeasuredLeft->text().trimmed().isEmpty() || ui->edtMeasuredTop->text().trimmed().isEmpty()) {
        ui->lblNew->setText(QStringLiteral("新值：填入两个距离后显示"));
        return;
    }
    QString problem;
    QLineEdit* box = nullptr;
    const auto result = corrected(&problem, &box);
    ui->lblNew->setText(result ? QStringLiteral("新值：") + offsetsText(*result)
                               : QStringLiteral("新值：—　") + problem);
}

void TfrmCalibrate::btnSaveClick()
{
    QString problem;
    QLineEdit* box = nullptr;
    const auto result = corrected(&problem, &box);
    if (!result) {
        ShowHint(problem);
        box->setFocus();
        box->selectAll();
        return;
    }
    TSetting& s = AppState::Setting;
    // Taken from the live settings, not from the sheet, so that a failed save can put back exactly
    // what was there.
    const PrintOffsets old{s.TopMargin, s.LeftMargin};
    s.TopMargin = result->top;
    s.LeftMargin = result->left;
    if (!SaveSetting(s)) {
        // SaveSetting takes the whole structure, so the new values had to be set first. Without
        // this step, receipts would print with offsets that were not stored.
        s.TopMargin = old.top;
        s.LeftMargin = old.left;
        ShowError(QStringLiteral("打印偏移量保存失败，仍为") + offsetsText(old));
        return;
    }
    // Must be set before accept(), as the caller reads savedOffsets() once exec() returns.
    m_saved = *result;
    accept();
}
