#include "platform/OpenDialog.h"

#include "platform/DialogSeamPrivate.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

namespace {

// "*.txt" -> "*.[tT][xX][tT]": Qt's wildcards follow the file system's case,
// the names offered here must not.
QString caseInsensitivePattern(const QString& pattern)
{
    QString result;
    bool inBrackets = false;
    for (const QChar c : pattern) {
        if (c == u'[')
            inBrackets = true;
        else if (c == u']')
            inBrackets = false;
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (!inBrackets && lower != upper)
            result += u'[' + QString(lower) + QString(upper) + u']';
        else
            result += c;
    }
    return result;
}

}  // namespace

TOpenDialog::TOpenDialog(QWidget* parent)
    : QObject(parent)
{
}

QString TOpenDialog::fileName() const
{
    return fileName_;
}

void TOpenDialog::setFileName(const QString& fileName)
{
    fileName_ = fileName;
}

QString TOpenDialog::filter() const
{
    return filter_;
}

void TOpenDialog::setFilter(const QString& filter)
{
    filter_ = filter;
}

QStringList TOpenDialog::qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(u';', Qt::SkipEmptyParts))
            patterns << caseInsensitivePattern(pattern.trimmed());
        // Qt takes the last parenthesised group as the patterns and, with
        // HideNameFilterDetails, shows only what stands before it: the
        // description, which may carry parentheses of its own.
        result << parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

bool TOpenDialog::execute()
{
    if (auto answer = DialogSeam::detail::takeNextOpenAnswer()) {
        if (!answer->has_value())
            return false;
        fileName_ = **answer;
        return true;
    }

    auto* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    // Qt's own dialog on every desktop: its filtering and checks are the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = qtNameFilters(filter_);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // The last confirmed name is where the dialog starts, as its only folder.
    if (!fileName_.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(fileName_));

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ = QDir::toNativeSeparators(chosen.first());
    return true;
}
