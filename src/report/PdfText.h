#pragma once
// The text layer of the PDF files the engine writes: what a search or a copy
// finds must be the characters printed. The PDF writer names each glyph by the
// lowest code point the font maps to it, and CJK fonts draw an ideograph and
// its radical (生 U+751F and ⽣ U+2F63) or a space and a tab with one glyph, so
// the file would say "学⽣". The names are mended in place after writing.

#include <QHash>
#include <QString>
#include <QStringList>

namespace report {

// For the fonts of these families: code points that share their glyph with a
// character a text would really hold (a radical with its ideograph, a control
// character with the space), mapped to that character.
QHash<char16_t, char16_t> SharedGlyphNames(const QStringList& families);

// Rewrites the glyph names of every ToUnicode map of the PDF at path by the
// table (each name keeps its length, so the file's offsets stay right), through
// a temporary file renamed over it. False with *error when the file could not
// be read or written; a file without such names is left as it is.
bool MendPdfTextLayer(const QString& path, const QHash<char16_t, char16_t>& names, QString* error = nullptr);

} // namespace report
