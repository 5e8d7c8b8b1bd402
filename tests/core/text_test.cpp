#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/calendar.h"
#include "core/crc32.h"
#include "core/cp866.h"
#include "core/text.h"

namespace qorva {
namespace {

TEST(Crc32Test, RegisterWithoutFinalInversion) {
  EXPECT_EQ(Crc32(kCrcStart, "abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32(kCrcStart, ""), 0xFFFFFFFFu);
  // Only ASCII letters are folded for a key that ignores case.
  EXPECT_EQ(Crc32LowerCase(kCrcStart, "AbC"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32LowerCase(kCrcStart, "Q\x80\xA0Z"), Crc32(kCrcStart, "q\x80\xA0z"));
}

TEST(StrToIntTest, Cases) {
  struct Case { const char* text; int32_t value; } cases[] = {
      {"", -1}, {"12", 12}, {"-7", -7}, {"a", -1}, {"12a", -1}, {"-", -1},
      {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  // 64-bit figures from a log: the largest accepted, and one digit more.
  EXPECT_EQ(StrToInt64("999999999999999999"), 999999999999999999LL);
  EXPECT_EQ(StrToInt64("9999999999999999999"), -1);
  EXPECT_EQ(StrToInt64("6900000140"), 6900000140LL);
}

// Totals over many sessions stop at the 64-bit limits instead of wrapping.
TEST(SaturatingAddTest, HoldsAtTheLimits) {
  EXPECT_EQ(SaturatingAdd(2500000123LL, 4400000017LL), 6900000140LL);
  EXPECT_EQ(SaturatingAdd(INT64_MAX - 1, 5), INT64_MAX);
  EXPECT_EQ(SaturatingAdd(INT64_MIN + 1, -5), INT64_MIN);
  EXPECT_EQ(SaturatingAdd(INT64_MAX, INT64_MIN), -1);
}

TEST(TextFormsTest, IntAndHex) {
  EXPECT_EQ(IntToText(5, 2), "05");
  EXPECT_EQ(IntToText(123, 2), "123");
  EXPECT_EQ(IntToText(-5, 3), "0-5");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToText(INT64_MAX, 24), "000009223372036854775807");
  EXPECT_EQ(IntToText(7, 30), std::string(29, '0') + "7");
  // The in-place form gives the same text and drops what passes its room.
  ShortText text("x=");
  text.AppendInt(-42, 4).Append(',').AppendTwoDigits(7);
  EXPECT_EQ(text.View(), "x=0-42,07");
  text.Append(100, '#');
  EXPECT_EQ(text.size(), ShortText::kCapacity);
  EXPECT_EQ(HexText(255, 2), "FF");
  EXPECT_EQ(HexText(255, 1), "FF");
  EXPECT_EQ(HexText(10, 4), "000A");
}

TEST(NextWordTest, WalksWordsAndDelimiters) {
  CharSet set = MakeCharSet(" \t;");
  std::string text = "  log  x;y";
  std::size_t pos = 0;
  EXPECT_EQ(NextWord(text, pos, set), "log");
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(NextWord(text, pos, set), "x");
  EXPECT_EQ(pos, 9u);
  EXPECT_EQ(NextWord(text, pos, set), "y");
  std::size_t past = 20;
  EXPECT_EQ(NextWord(text, past, set), "");
  EXPECT_EQ(past, 20u);
}

TEST(CaseTest, AsciiOnly) {
  std::string cyr = "\x80\xA0";  // code page 866 letters stay
  EXPECT_EQ(UpperCase("abZ" + cyr), "ABZ" + cyr);
  EXPECT_EQ(LowerCase("ABz" + cyr), "abz" + cyr);
  // Every byte value, at every place of the eight-byte steps and the tail.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (std::size_t shift = 0; shift < 9; ++shift) {
    const std::string text = std::string(shift, 'Q') + all;
    std::string expected = text;
    for (char& c : expected) c = LowerChar(c);
    EXPECT_EQ(LowerCase(text), expected) << shift;
  }
}

TEST(CalendarTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(CalendarTest, RoundTripEveryDay1980To2099) {
  for (int y = 1980; y <= 2099; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        CalendarRecord r{y, m, d, 13, 45, 59};
        CalendarRecord back = SecondsToDate(DateToSeconds(r));
        ASSERT_EQ(back.year, y);
        ASSERT_EQ(back.month, m);
        ASSERT_EQ(back.day, d);
        ASSERT_EQ(back.hour, 13);
        ASSERT_EQ(back.minute, 45);
        ASSERT_EQ(back.second, 59);
      }
}

// Every day of the 32-bit range, 1970 to 2106, follows the one before it:
// the conversion keeps step with the calendar outside the round-trip years
// too (durations fall into 1970; 2100 has no 29 February).
TEST(CalendarTest, EveryDayOfTheRangeFollowsTheOneBefore) {
  CalendarRecord previous = SecondsToDate(0);
  ASSERT_EQ(previous.year, 1970);
  for (uint32_t day = 1; day <= (UINT32_MAX - 43200) / 86400; ++day) {
    CalendarRecord r = SecondsToDate(static_cast<int32_t>(day * 86400 + 43200));
    const bool monthEnds = previous.day == DaysInMonth(previous.year, previous.month);
    const bool yearEnds = monthEnds && previous.month == 12;
    ASSERT_EQ(r.year, previous.year + (yearEnds ? 1 : 0)) << day;
    ASSERT_EQ(r.month, yearEnds ? 1 : previous.month + (monthEnds ? 1 : 0)) << day;
    ASSERT_EQ(r.day, monthEnds ? 1 : previous.day + 1) << day;
    ASSERT_EQ(r.hour, 12);
    previous = r;
  }
  EXPECT_EQ(previous.year, 2106);
  CalendarRecord march2100 = SecondsToDate(DateToSeconds({2100, 3, 1, 0, 0, 0}) - 1);
  EXPECT_EQ(march2100.month, 2);
  EXPECT_EQ(march2100.day, 28);
}

TEST(CalendarTest, YearInferenceAgainstToday) {
  LocalDateTime today{2026, 3, 10, 2, 12, 0, 0, 0};
  CalendarRecord dec = SecondsToDate(DateTimeToSeconds("25/12 08:00:00", today));
  EXPECT_EQ(dec.year, 2025);
  CalendarRecord mar = SecondsToDate(DateTimeToSeconds("10/03 08:00:00", today));
  EXPECT_EQ(mar.year, 2026);
  EXPECT_EQ(mar.hour, 8);
}

TEST(CalendarTest, ClockOneSecondApart) {
  LocalDateTime a{2026, 1, 31, 6, 23, 59, 59, 50};
  LocalDateTime b{2026, 1, 31, 6, 23, 59, 58, 50};
  EXPECT_EQ(ClockHundredths(a) - ClockHundredths(b), 100u);
  LocalDateTime before{2026, 3, 15, 0, 23, 59, 59, 0};
  LocalDateTime midnight{2026, 3, 16, 1, 0, 0, 0, 0};
  EXPECT_EQ(ClockHundredths(midnight) - ClockHundredths(before), 100u);
  // Across a month or year end the counter jumps further (months count 32
  // days, years 384), never backwards: a wait only gets longer.
  LocalDateTime february{2026, 2, 1, 0, 0, 0, 0, 50};
  EXPECT_GT(ClockHundredths(february) - ClockHundredths(a), 100u);
  LocalDateTime newYear{2027, 1, 1, 5, 0, 0, 0, 0};
  LocalDateTime newYearsEve{2026, 12, 31, 4, 23, 59, 59, 0};
  EXPECT_GT(ClockHundredths(newYear) - ClockHundredths(newYearsEve), 100u);
  EXPECT_LT(ClockHundredths(newYear) - ClockHundredths(newYearsEve), 3u * 8640000u);
}

TEST(CalendarTest, KnownValues) {
  EXPECT_EQ(DateToSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(DateToSeconds({2000, 3, 1, 0, 0, 0}), 951868800);
  CalendarRecord leap = SecondsToDate(DateToSeconds({2000, 2, 29, 12, 0, 0}));
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  CalendarRecord late = SecondsToDate(DateToSeconds({2099, 12, 31, 23, 59, 59}));
  EXPECT_EQ(late.year, 2099);
  EXPECT_EQ(late.second, 59);
  EXPECT_EQ(DateToSeconds({1969, 1, 1, 0, 0, 0}), 0);  // years before 1970 count as 1970
  DateToSeconds({2147483647, 12, 31, 23, 59, 59});      // a wild year from damaged input: no hang
  CalendarRecord duration = SecondsToDate(90061);  // durations fall into 1970
  EXPECT_EQ(duration.day, 2);
  EXPECT_EQ(duration.hour, 1);
}

// Control characters from outside become "?" (a tab a blank), the soft
// carriage return 0x8D a Latin "H" and 0xFF a blank; code page 866 letters,
// box drawing and the triangles' neighbours above 0x7F stay.
TEST(ReplaceControlCharactersTest, OnlyControlCharactersChange) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Sergey Ivanov", "Sergey Ivanov"},
      {"\x1b[2J\x07\x01" "AREA:X\x7f", "?[2J??AREA:X?"},
      {std::string("a\0b\tc\rd\ne", 9), "a?b c?d?e"},
      {"\x10\x11", "??"},
      {"\x8d\xa8\xaa\xae\xab\xa0\xa9\xff", "H\xa8\xaa\xae\xab\xa0\xa9 "},
      {"\x80\x9f\xc9\xcd\xbb\xe0\xfe", "\x80\x9f\xc9\xcd\xbb\xe0\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceControlCharacters(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qorva

namespace qorva {
namespace {

// Texts from outside: UTF-8 is told from code page 866 (whose letters are
// no valid UTF-8), converted with "?" for what the code page lacks, and cut
// between characters.
TEST(RemoteTexts, Utf8IsRecognisedConvertedAndCutBetweenCharacters) {
  struct Case {
    std::string text;
    bool utf8;
    std::string cp866;   // ReadRemoteText(text, 5).cp866
    std::string cut;     // CutRemoteText(text, 5)
  } cases[] = {
      {"Olga Petrova", false, "Olga ", "Olga "},
      {"\x8E\xAB\xEC\xA3\xA0", false, "\x8E\xAB\xEC\xA3\xA0", "\x8E\xAB\xEC\xA3\xA0"},  // "Ольга" in code page 866
      {"Ольга Петрова", true, "\x8E\xAB\xEC\xA3\xA0", "Ольга"},
      {"Zoë 日本", true, "Zo? ?", "Zoë 日"},
      {"ab\xC3", false, "ab\xC3", "ab\xC3"},        // cut off inside a character: not UTF-8
      {"\xC0\xAF", false, "\xC0\xAF", "\xC0\xAF"},  // an overlong form
      {"\xED\xA0\x80", false, "\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsUtf8Text(c.text), c.utf8);
    const RemoteText read = ReadRemoteText(c.text, 5);
    EXPECT_EQ(read.cp866, c.cp866);
    EXPECT_EQ(read.utf8, c.utf8 ? c.cut : std::string());
    EXPECT_EQ(CutRemoteText(c.text, 5), c.cut);
  }
  EXPECT_EQ(Utf8ToCp866("Петров ►"), "\x8F\xA5\xE2\xE0\xAE\xA2 \x10");
  EXPECT_EQ(StoredTextAsUtf8("\x8E\xAB\xEC\xA3\xA0"), "Ольга");
  EXPECT_EQ(StoredTextAsUtf8("Ольга"), "Ольга");
}

}  // namespace
}  // namespace qorva
