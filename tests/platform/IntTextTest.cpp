// The integer text conversion: every accepted form, its limits, and the
// message naming the whole text for everything else.

#include "platform/IntText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct Accepted {
    const char* text;  // UTF-8
    int value;
};

class StrToIntAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Text)
{
    EXPECT_EQ(StrToInt(QString::fromUtf8(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, StrToIntAccepts,
                         ::testing::Values(
                             // Decimal, signs, leading zeros and blanks.
                             Accepted{"0", 0}, Accepted{"7", 7}, Accepted{"255", 255}, Accepted{"+12", 12},
                             Accepted{"-12", -12}, Accepted{"-0", 0}, Accepted{"+0", 0}, Accepted{"007", 7},
                             Accepted{"   42", 42}, Accepted{" -3", -3},
                             Accepted{"00000000000000000000000000002147483647", INT_MAX},
                             // The signed 32-bit limits.
                             Accepted{"2147483647", INT_MAX}, Accepted{"+2147483647", INT_MAX},
                             Accepted{"-2147483648", INT_MIN}, Accepted{"-2147483647", -INT_MAX},
                             // Every hexadecimal prefix, either case of digits, up to 8 digits as
                             // a 32-bit pattern.
                             Accepted{"$FF", 255}, Accepted{"$ff", 255}, Accepted{"xFf", 255}, Accepted{"XfF", 255},
                             Accepted{"0x1A", 26}, Accepted{"0X1a", 26}, Accepted{"  $10", 16}, Accepted{"$0", 0},
                             Accepted{"0x00000000", 0}, Accepted{"$7FFFFFFF", INT_MAX}, Accepted{"$80000000", INT_MIN},
                             Accepted{"$FFFFFFFF", -1}, Accepted{"0xfffffffe", -2}, Accepted{"x12345678", 0x12345678}));

class StrToIntRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntRejects, TextNamingItWhole)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        StrToInt(text);
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + std::string(GetParam()) + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StrToIntRejects,
                         ::testing::Values(
                             // Empty and blank.
                             "", " ", "    ",
                             // Outside the signed 32-bit range.
                             "2147483648", "+2147483648", "-2147483649", "4294967295", "99999999999999999999999",
                             "-00000000000000000000002147483649",
                             // Signs without digits, doubled or misplaced.
                             "+", "-", "+-1", "--1", "- 1", "1-", "1+1",
                             // Something after the digits, blanks included.
                             "12 ", "12a", "1.5", "1e3", "1,000", "12 34", "0b101", "3\t",
                             // Hexadecimal: no digits, more than 8, a bad digit, a sign, blanks.
                             "$", "x", "X", "0x", "0X", "$123456789", "0x000000000", "$G", "0xFG", "-$1", "+0x1", "$-1",
                             "0x-1", "$ 1", "0 x1", "00x1", "$$1", "0x$1", "#FF", "h10", "10h",
                             // Other blanks than the space are not skipped.
                             "\t1", "\n1",
                             "\xC2\xA0"
                             "1",
                             // Greek and other non-ASCII digits.
                             "Πέντε", "5 ζωές", "\xD9\xA3", "\xEF\xBC\x91", "²"));

TEST(StrToIntRejects, EmbeddedNulIsNotTheEnd)
{
    EXPECT_THROW(StrToInt(QStringLiteral("1") + QChar(u'\0')), EConvertError);
    EXPECT_THROW(StrToInt(QChar(u'\0') + QStringLiteral("1")), EConvertError);
}

TEST(IntToStr, PlainDecimalThatReadsBack)
{
    const std::pair<int, const char*> table[] = {{0, "0"},
                                                 {7, "7"},
                                                 {255, "255"},
                                                 {-1, "-1"},
                                                 {1000, "1000"},
                                                 {INT_MAX, "2147483647"},
                                                 {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : table) {
        EXPECT_EQ(IntToStr(value), QString::fromLatin1(text));
        EXPECT_EQ(StrToInt(IntToStr(value)), value);
    }
}

}  // namespace
