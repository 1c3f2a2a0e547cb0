/*
 * Tests of the Variant value type and of DateTime, each test standing alone with no shared state.
 * Variant conversions raise typed errors: a cast error when the kind cannot convert, and a range
 * error when a number does not fit. Equality keeps Null, text and numbers apart, while numeric
 * kinds compare by value. Decimals print and round exactly, and doubles print as the shortest text
 * that reads back. DateTime counts days from 1899-12-30 and keeps ticks down to a tenth of a
 * millisecond.
 */
#include <gtest/gtest.h>

#include <charconv>

#include "db/Variant.h"
#include "platform/Exceptions.h"

namespace movrano::db {
namespace {

// Null refuses both conversions. The message names the source and the target type in parentheses,
// and className() gives the exception's class as text.
TEST(Variant, NullCannotBecomeTextOrInteger) {
  try {
    (void)Variant::Null().toString();
    FAIL() << "no exception";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (OleStr)");
    EXPECT_STREQ(e.className(), "EVariantTypeCastError");
  }
  try {
    (void)Variant::Null().toInt32();
    FAIL() << "no exception";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
  }
}

TEST(Variant, EqualityKeepsNullApartFromEmptyText) {
  EXPECT_TRUE(Variant::Null() == Variant::Null());
  EXPECT_FALSE(Variant::Null() == Variant(""));
  EXPECT_FALSE(Variant("") == Variant::Null());
  EXPECT_TRUE(Variant("") == Variant::Text("", VarType::String));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  // Equality never parses text: "1" and 1 differ, although 1 as int32 and as int64 are equal.
  EXPECT_FALSE(Variant("1") == Variant(1));
  EXPECT_TRUE(Variant(1) == Variant(int64_t{1}));
  EXPECT_TRUE(Variant::Unsigned64(5) == Variant(int64_t{5}));
  // ~0ull is 2^64-1, not -1: unsigned and signed compare by numeric value, not by bit pattern.
  EXPECT_FALSE(Variant::Unsigned64(~0ull) == Variant(int64_t{-1}));
}

TEST(Variant, ConversionsAndRange) {
  // Spaces around digits are accepted when text becomes an integer.
  EXPECT_EQ(Variant(" 42 ").toInt32(), 42);
  EXPECT_EQ(Variant(int64_t{7}).toString(), "7");
  EXPECT_EQ(Variant(true).toString(), "True");
  EXPECT_EQ(Variant(2.5).toString(), "2.5");
  // A default-made Variant gives empty text, unlike Null, which throws.
  EXPECT_EQ(Variant().toString(), "");
  // 2^40 fits int64 but not int32, so this is a range error. "4294967296" is a valid number that
  // is too large, while "abc" is no number at all and is a cast error.
  EXPECT_THROW((void)Variant(int64_t{1} << 40).toInt32(), ERangeError);
  EXPECT_THROW((void)Variant("4294967296").toInt32(), ERangeError);
  EXPECT_THROW((void)Variant("abc").toInt32(), EVariantTypeCastError);
}

TEST(DateTime, PartsRoundTripAndEpoch) {
  // Day zero is 1899-12-30, so 1900-01-01 is day 2.
  EXPECT_EQ(DateTime::FromParts(1899, 12, 30).milliseconds(), 0);
  EXPECT_EQ(DateTime::FromParts(1900, 1, 1).dayNumber(), 2);
  const DateTime t = DateTime::FromParts(2026, 2, 28, 23, 59, 58, 987);
  const auto p = t.parts();
  EXPECT_EQ(p.year, 2026);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 28);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 58);
  EXPECT_EQ(p.millisecond, 987);
  EXPECT_EQ(t.toString(), "2026-02-28 23:59:58.987");
  // A date before day zero keeps its year and its hour.
  const DateTime before = DateTime::FromParts(1850, 6, 1, 12);
  EXPECT_EQ(before.parts().year, 1850);
  EXPECT_EQ(before.parts().hour, 12);
  EXPECT_THROW(DateTime::FromParts(2025, 2, 29), EConvertError);
  // Leap years: every fourth, but not a century unless it is a fourth one.
  EXPECT_EQ(DateTime::FromParts(2000, 2, 29).toString(), "2000-02-29 00:00:00");
  // 2000 is a leap year, so 28 February to 1 March spans two days.
  EXPECT_EQ(
      DateTime::FromParts(2000, 3, 1).dayNumber() - DateTime::FromParts(2000, 2, 28).dayNumber(),
      2);
  EXPECT_THROW(DateTime::FromParts(1900, 2, 29), EConvertError);
}

TEST(Variant, DecimalsConvertExactlyAndCompareByValue) {
  struct Case {
    Decimal d;
    const char* text;
    int64_t whole;
    double nearest;
  };
  // Whole values round half away from zero: -2.5 gives -3, 1.5 gives 2, and 99999999999999.9999
  // gives 100000000000000.
  const Case cases[] = {
      {{123456789012345678, 4}, "12345678901234.5678", 12345678901235, 12345678901234.5678},
      {{-1, 4}, "-0.0001", 0, -0.0001},
      {{999999999999999999, 4}, "99999999999999.9999", 100000000000000, 99999999999999.9999},
      {{INT64_MIN, 18}, "-9.223372036854775808", -9, -9.223372036854775808},
      {{-25, 1}, "-2.5", -3, -2.5},
      {{15, 1}, "1.5", 2, 1.5},
      {{0, 2}, "0.00", 0, 0},
      {{42, 0}, "42", 42, 42},
  };
  for (const Case& c : cases) {
    const Variant v(c.d);
    EXPECT_EQ(v.type(), VarType::Decimal);
    EXPECT_EQ(v.toString(), c.text);
    EXPECT_EQ(v.toInt64(), c.whole) << c.text;
    EXPECT_EQ(v.toDouble(), c.nearest) << c.text;
    // toBool is true exactly when the unscaled digits are not zero, whatever the scale.
    EXPECT_EQ(v.toBool(), c.d.unscaled != 0);
  }
  EXPECT_TRUE(Variant(Decimal{150, 2}) == Variant(Decimal{15, 1}));
  EXPECT_TRUE(Variant(Decimal{300, 2}) == Variant(3));
  // These two differ only in their 18th digit, so the comparison is exact, not through double.
  EXPECT_FALSE(Variant(Decimal{123456789012345679, 4}) == Variant(Decimal{123456789012345678, 4}));
  // A decimal never equals text, even text of the same value.
  EXPECT_FALSE(Variant(Decimal{1, 1}) == Variant("0.1"));
  EXPECT_STREQ(VarTypeName(VarType::Decimal), "Decimal");
}

TEST(Variant, DoublesBecomeTheShortestTextThatReadsBack) {
  struct Case {
    Variant v;
    const char* text;
  };
  const Case cases[] = {
      {Variant(0.1 + 0.2), "0.30000000000000004"},
      {Variant(12345678901234.566), "12345678901234.566"},
      {Variant(1.0 / 3), "0.3333333333333333"},
      {Variant(1e21), "1e+21"},
      {Variant(-2.5), "-2.5"},
      {Variant::Floating(VarType::Single, 0.1f), "0.1"},
  };
  for (const Case& c : cases) {
    const std::string text = c.v.toString();
    EXPECT_EQ(text, c.text);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Only Double is read back. The Single 0.1f widened to double is not the double 0.1 that its
    // text "0.1" parses to.
    if (c.v.type() == VarType::Double) {
      EXPECT_EQ(back, c.v.toDouble());
    }
  }
}

TEST(DateTime, KeepsTheTenThousandthOfASecond) {
  // The eighth argument is the tenth of a millisecond: 123 ms and 4 give ".1234".
  const DateTime t = DateTime::FromParts(2024, 3, 5, 14, 7, 9, 123, 4);
  EXPECT_EQ(t.toString(), "2024-03-05 14:07:09.1234");
  EXPECT_EQ(t.parts().tenthOfMs, 4);
  EXPECT_EQ(t.milliseconds() % 1000, 123);
  // Milliseconds keep three digits, with their trailing zero; a fourth digit is printed only when
  // the tenth is not zero.
  EXPECT_EQ(DateTime::FromParts(2024, 3, 5, 14, 7, 9, 120).toString(), "2024-03-05 14:07:09.120");
  EXPECT_EQ(DateTime::FromParts(2024, 3, 5, 14, 7, 9, 0, 1).toString(), "2024-03-05 14:07:09.0001");
  EXPECT_FALSE(t == DateTime::FromParts(2024, 3, 5, 14, 7, 9, 123, 5));
  // Variant equality also sees the fourth digit.
  EXPECT_FALSE(Variant(t) == Variant(DateTime::FromParts(2024, 3, 5, 14, 7, 9, 123)));
  EXPECT_EQ(DateTime::FromDays(t.days()), t);
  const DateTime before = DateTime::FromTicks(-1);  // the last tick before the epoch
  EXPECT_EQ(before.toString(), "1899-12-29 23:59:59.9999");
  // A tenth of a millisecond runs from 0 to 9, so 10 is refused.
  EXPECT_THROW(DateTime::FromParts(2024, 3, 5, 0, 0, 0, 0, 10), EConvertError);
}

}  // namespace
}  // namespace movrano::db
