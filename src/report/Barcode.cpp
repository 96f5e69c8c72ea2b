/*
 * Encodes text with Zint and copies the resulting vector drawing into the program's own shape
 * type. A symbology name is first looked up in a small table, which also answers whether a name is
 * known. Zint's symbol lives only during the call, so bars and texts are copied out before it is
 * freed.
 */
#include "report/Barcode.h"

#include <array>
#include <memory>
#include <utility>
#include <zint.h>

namespace report {

namespace {
const std::array<std::pair<const char*, int>, 5> kSymbologies{{
    {"qr", BARCODE_QRCODE},
    {"code128", BARCODE_CODE128},
    {"ean13", BARCODE_EANX},
    {"pdf417", BARCODE_PDF417},
    {"datamatrix", BARCODE_DATAMATRIX},
}};

// The match is exact, including letter case. 0 means unknown, which works because no Zint
// symbology in the table has that number.
int symbologyId(const QString& name)
{
    for (const auto& [n, id] : kSymbologies)
        if (name == QLatin1String(n)) return id;
    return 0;
}

// Decides both whether the shape is marked square and whether caption text is suppressed. PDF417
// is not included, so it is treated like the linear codes in both respects.
bool isTwoDimensional(int id) { return id == BARCODE_QRCODE || id == BARCODE_DATAMATRIX; }
} // namespace

bool IsKnownSymbology(const QString& name) { return symbologyId(name) != 0; }

bool EncodeBarcode(const QString& symbology, const QString& data, bool showText, BarcodeShape* out, QString* error)
{
    const int id = symbologyId(symbology);
    if (id == 0) {
        if (error) *error = QStringLiteral("未知的条码类型：%1").arg(symbology);
        return false;
    }
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> sym(ZBarcode_Create(), &ZBarcode_Delete);
    if (!sym) return false;
    sym->symbology = id;
    // Tells Zint that the bytes are UTF-8, matching the conversion below.
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = showText && !isTwoDimensional(id) ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     static_cast<int>(utf8.size()), 0);
    // Zint's warnings lie below ZINT_ERROR and still produce a symbol, so they are accepted.
    if (rc >= ZINT_ERROR || !sym->vector) {
        if (error) *error = QStringLiteral("条码内容无法编码（%1）：%2").arg(QString::fromUtf8(sym->errtxt), data);
        return false;
    }
    // Filled locally and moved at the end, so *out is untouched on failure.
    BarcodeShape shape;
    shape.width = sym->vector->width;
    shape.height = sym->vector->height;
    shape.isSquare = isTwoDimensional(id);
    // Zint keeps rectangles and strings as linked lists; colour -1 marks the ordinary foreground.
    for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
        if (r->colour == -1) shape.bars.emplace_back(r->x, r->y, r->width, r->height);
    for (const zint_vector_string* s = sym->vector->strings; s; s = s->next)
        shape.texts.push_back({s->x, s->y, s->fsize,
                               QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)});
    *out = std::move(shape);
    return true;
}

} // namespace report
