#pragma once

#include <QString>

// Shortest decimal text of a number: at most 15 significant digits, no exponent
// for ordinary values, no trailing zeros ("120", "8.5", "0.1").
QString ShortestText(double value);
