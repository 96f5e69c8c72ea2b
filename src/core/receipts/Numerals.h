#pragma once
// Capital numerals of amounts and quantities.

#include "core/base/Decimal.h"

#include <QString>

// Exact decimals: the words agree with the digits printed beside them.
QString AmountInWords(Decimal amount);
QString QuantityInWords(Decimal quantity);
