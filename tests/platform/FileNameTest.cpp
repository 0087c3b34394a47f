// File names between Qt's text and the system's own names.
#include "platform/FileName.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32

TEST(FileName, TextBecomesTheExactBytesOfTheName)
{
    const struct {
        QString text;
        std::string bytes;
    } cases[] = {
        {QStringLiteral("/tmp/mario.zst"), "/tmp/mario.zst"},
        {QStringLiteral("/σώσιμα/Μάριο 1.zs1"),
         "/\xcf\x83\xcf\x8e\xcf\x83\xce\xb9\xce\xbc\xce\xb1/\xce\x9c\xce\xac\xcf\x81\xce\xb9\xce\xbf 1.zs1"},
        {QStringLiteral("relative/ζ.zst"), "relative/\xce\xb6.zst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NativeFileName(c.text).value_or("").native(), c.bytes) << c.text.toStdString();
        EXPECT_EQ(DisplayFileName(std::filesystem::path(c.bytes)), c.text);
    }
}

// What the window says about such a name ("Cannot open file <name>") is
// the editor's, tested there.
TEST(FileName, TextThatCannotNameOneFileIsRefused)
{
    for (const QString& text : {QStringLiteral("/tmp/a") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".zst"),
                                QString::fromUtf16(u"/tmp/a\0b.zst", 12)})
        EXPECT_EQ(NativeFileName(text), std::nullopt) << text.toStdString();
}

TEST(FileName, LocalFileUrlsKeepTheirBytes)
{
    const struct {
        const char* url;
        std::string bytes;
    } cases[] = {
        {"file:///tmp/a%FF.zst", "/tmp/a\xff.zst"},
        {"file:///tmp/%CE%B6%20b.zst", "/tmp/\xce\xb6 b.zst"},
        {"file:///tmp/plain.zst", "/tmp/plain.zst"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeFileName(QUrl(QString::fromLatin1(c.url))).value_or("").native(), c.bytes) << c.url;

    // A byte that is no text shows as U+FFFD, and that text names no file.
    const std::filesystem::path raw("/tmp/a\xff.zst");
    EXPECT_EQ(DisplayFileName(raw),
              QStringLiteral("/tmp/a") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".zst"));
    EXPECT_EQ(NativeFileName(DisplayFileName(raw)), std::nullopt);
}

TEST(FileName, UrlsThatNameNoLocalFileAreRefused)
{
    for (const char* url :
         {"https://example.org/mario.zst", "file://server/share/mario.zst", "mario.zst", "file:///tmp/a%00b.zst"})
        EXPECT_EQ(NativeFileName(QUrl(QString::fromLatin1(url))), std::nullopt) << url;
}

#endif
