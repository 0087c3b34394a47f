#pragma once

#include <QTranslator>
#include <span>

// A translator from a fixed table of texts: where Qt has no translation of
// its own texts into the program's language, the program gives them, while
// the translator is installed. Texts not in the table stay as they are.
class TTextTable : public QTranslator {
public:
    struct Text {
        const char* context;  // Qt's class, e.g. "QFileDialog"
        const char* source;  // Qt's English text, exactly
        const char* translation;  // UTF-8
    };

    explicit TTextTable(std::span<const Text> texts, QObject* parent = nullptr);

    bool isEmpty() const override;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;

private:
    std::span<const Text> texts_;
};
