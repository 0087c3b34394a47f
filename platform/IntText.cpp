#include "IntText.h"

// Placeholder until the conversion lands: decimal only.
int StrToInt(const QString& S)
{
    bool ok = false;
    const int value = S.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S).toStdString());
    return value;
}

QString IntToStr(int Value)
{
    return QString::number(Value);
}
