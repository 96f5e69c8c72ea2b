#pragma once
// The school's own wordings: every caption of a window that equals a delivered
// wording (tb_Translate row 1) becomes the school's wording (row 2).

#include <QList>
#include <QString>
#include <utility>

class QWidget;
class TDataGrid;

using TranslatePairs = QList<std::pair<QString, QString>>; // (delivered, school's), in column order

// Reads tb_Translate in Id order and pairs each row with the next (the last with
// itself); columns Logo and QRCode are not texts. Empty when the table is empty.
TranslatePairs LoadTranslatePairs();
// The text after every pair in order: a replacement can feed a later pair.
QString TranslateText(QString text, const TranslatePairs& pairs);

// The window's caption, labels, group boxes, buttons, radio buttons, check boxes,
// menu items, the title row of string grids, and the column captions of the
// grid views given. Tabs, drop-down entries and hints keep their texts.
void ApplyTranslate(QWidget* window, const QList<TDataGrid*>& views = {});
