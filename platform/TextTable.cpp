/*
 * Finds translations by scanning a borrowed table, which must outlive the translator; the first
 * matching entry wins.
 */
#include "platform/TextTable.h"

TTextTable::TTextTable(std::span<const Text> texts, QObject* parent) : QTranslator(parent), texts_(texts)
{
}

bool TTextTable::isEmpty() const
{
    return texts_.empty();
}

QString TTextTable::translate(const char* context, const char* sourceText, const char*, int) const
{
    for (const Text& text : texts_)
        if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
            return QString::fromUtf8(text.translation);
    // A null string lets Qt try the next translator.
    return {};
}
