#include "platform/IntText.h"

#include <cstdint>

namespace {

[[noreturn]] void ThrowNotAnInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

// The value of an ASCII hexadecimal digit, or -1 for any other character.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool IsDecimalDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

int StrToInt(const QString& S)
{
    const qsizetype length = S.size();
    qsizetype i = 0;
    while (i < length && S[i] == u' ')
        ++i;

    // Hexadecimal: "$", "x", "X", "0x" or "0X", then 1 to 8 digits taken as
    // a 32-bit pattern.
    qsizetype hexStart = -1;
    if (i < length && (S[i] == u'$' || S[i] == u'x' || S[i] == u'X'))
        hexStart = i + 1;
    else if (i + 1 < length && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        const qsizetype digits = length - hexStart;
        if (digits < 1 || digits > 8)
            ThrowNotAnInteger(S);
        std::uint32_t pattern = 0;
        for (qsizetype k = hexStart; k < length; ++k) {
            const int digit = HexDigit(S[k]);
            if (digit < 0)
                ThrowNotAnInteger(S);
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(pattern);
    }

    // Decimal: an optional sign, then at least one digit.
    bool negative = false;
    if (i < length && (S[i] == u'+' || S[i] == u'-')) {
        negative = S[i] == u'-';
        ++i;
    }
    if (i == length)
        ThrowNotAnInteger(S);
    // Accumulate the magnitude; 2147483648 is the largest that can still
    // fit (as the negative limit), anything beyond fails at once.
    constexpr std::int64_t Limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < length; ++i) {
        if (!IsDecimalDigit(S[i]))
            ThrowNotAnInteger(S);
        magnitude = magnitude * 10 + (S[i].unicode() - u'0');
        if (magnitude > Limit)
            ThrowNotAnInteger(S);
    }
    if (negative)
        return static_cast<int>(-magnitude);
    if (magnitude == Limit)
        ThrowNotAnInteger(S);
    return static_cast<int>(magnitude);
}

QString IntToStr(int Value)
{
    return QString::number(Value);
}
