#pragma once
// Barcodes and QR codes drawn as vector shapes, encoded by the Zint library.

#include <QRectF>
#include <QString>
#include <vector>

namespace report {

struct BarcodeText
{
    double x = 0, y = 0, size = 0; // symbol units; y is the baseline
    QString text;
};

struct BarcodeShape
{
    double width = 0, height = 0; // symbol units
    std::vector<QRectF> bars;      // dark areas, symbol units
    std::vector<BarcodeText> texts;
    bool isSquare = false;         // 2-D symbols keep their proportions
};

// Symbology names a template may use: qr, code128, ean13, pdf417, datamatrix.
bool IsKnownSymbology(const QString& name);
// Encodes data; false with the encoder's message when the data does not fit the symbology.
bool EncodeBarcode(const QString& symbology, const QString& data, bool showText, BarcodeShape* out, QString* error);

} // namespace report
