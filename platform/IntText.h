#pragma once

#include <QString>
#include <stdexcept>

// A text that is not an integer: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The integer text conversion used for every number the user typed.
// Leading spaces are skipped; then an optional "+" or "-" and decimal digits,
// or a "$", "x", "X", "0x" or "0X" prefix and up to 8 hexadecimal digits
// (a 32-bit pattern: "$FFFFFFFF" is -1). Nothing may follow the digits.
// Throws EConvertError naming the whole text otherwise, or when a decimal
// value is outside the signed 32-bit range.
int StrToInt(const QString& S);

// Plain decimal, no leading zeros, "-" for negatives.
QString IntToStr(int Value);
