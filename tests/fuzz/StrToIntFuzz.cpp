// Compares StrToInt with a small reference written independently from the
// conversion's rules (standard library parsing, no shared code), for any
// byte string taken as UTF-8. Any disagreement or crash aborts.

#include "platform/IntText.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The rules on ASCII bytes: every non-ASCII character (and every byte of
// broken UTF-8) is outside the accepted alphabet anyway.
std::optional<std::int32_t> Reference(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);

    std::string_view hex;
    bool isHex = false;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            hex = text.substr(prefix.size());
            isHex = true;
            break;
        }
    }
    if (isHex) {
        if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return std::nullopt;
        std::uint32_t pattern = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), pattern, 16);
        return static_cast<std::int32_t>(pattern);
    }

    // An optional sign, then only digits; from_chars does the range check
    // (it takes a "-" but no "+").
    std::string number;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        if (text[0] == '-')
            number = "-";
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    number += text;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value, 10);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

[[noreturn]] void Disagree(const std::string& text, const std::string& what)
{
    std::fprintf(stderr, "StrToInt disagrees on \"%s\": %s\n", text.c_str(), what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::optional<std::int32_t> expected = Reference(bytes);

    std::optional<int> actual;
    std::string message;
    try {
        actual = StrToInt(text);
    } catch (const EConvertError& e) {
        message = e.what();
    }

    if (expected != actual)
        Disagree(bytes, expected ? "expected " + std::to_string(*expected) + ", got " +
                                       (actual ? std::to_string(*actual) : "error: " + message)
                                 : "expected an error, got " + std::to_string(*actual));
    if (!actual) {
        // The message names the whole text as given. Broken UTF-8 cannot be
        // given back byte for byte; then it names the text as decoded.
        const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
        const std::string named = text.toUtf8() == raw ? bytes : text.toStdString();
        std::string full = "'" + named + "' is not a valid integer value";
        full.resize(std::strlen(full.c_str()));  // what() is a C string: it ends at a NUL
        if (message != full)
            Disagree(bytes, "message " + message);
    } else {
        // Shown numbers are plain decimal and read back to the same value.
        const QString shown = IntToStr(*actual);
        if (shown.toStdString() != std::to_string(*actual) || StrToInt(shown) != *actual)
            Disagree(bytes, "IntToStr gives " + shown.toStdString());
    }
    return 0;
}
