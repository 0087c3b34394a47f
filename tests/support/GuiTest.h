#pragma once

// Small helpers for tests that drive real widgets.
#include <QFile>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

// Types any text, Greek included, one key event per character
// (QTest::keyClicks takes Latin-1 only).
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The control with this object name below root; a missing one fails the test.
template <class T = QWidget> T* FindControl(const QWidget* root, const char* name)
{
    T* widget = root->findChild<T*>(QLatin1String(name));
    if (!widget)
        ADD_FAILURE() << "no control " << name;
    return widget;
}

// A file's name as the text a user sees and a dialog returns.
inline QString QPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Failure messages show texts as text, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
