#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "system/sync/calendar_time.h"
#include "system/sync/timer.h"

using namespace std::chrono_literals;

namespace {

using Time = VEKSysTSTime;

Time At(const Time::Date& date, const Time::TimeOfDay& time_of_day = {}, int tag = 0) {
  Time time;
  EXPECT_EQ(time.Set(date, time_of_day, tag), kOk);
  return time;
}

TEST(Timer, SplitsMicrosecondsIntoParts) {
  ZORSysTimeParts parts;
  ZORSysTimerConvert((((((7 + 2) * 24 + 3) * 60LL + 4) * 60 + 5) * 1000 + 6) * 1000 + 7, &parts);
  const auto [weeks, days, hours, minutes, seconds, milliseconds, microseconds] = parts;
  EXPECT_EQ((std::array{weeks, days, hours, minutes, seconds, milliseconds, microseconds}),
            (std::array{1, 2, 3, 4, 5, 6, 7}));
}

// The readings are compared with each other, so a slow machine changes nothing.
TEST(Timer, SuccessiveSpansAddUpToNoMoreThanTheStopwatchAroundThem) {
  const VEKSysElapseTime stopwatch;
  ZORSysTimer timer;
  std::this_thread::sleep_for(5ms);
  long long first = 0, second = 0;
  timer.GetTime(&first, nullptr);
  timer.GetTime(&second, nullptr);
  unsigned long long microseconds = 0;
  double nanoseconds = 0;
  stopwatch.GetElapse(microseconds);
  stopwatch.GetElapseNano(nanoseconds);

  EXPECT_GE(first, 5000);
  EXPECT_LE(first + second, microseconds);
  EXPECT_LE(microseconds * 1000, nanoseconds);
}

TEST(CalendarTime, SystemTimeIsInMillisecondsWithTheZoneInHours) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0", true);
  const auto now = [] { return std::chrono::system_clock::now().time_since_epoch() / 1ms; };
  const long before = now();
  long stamp = 0;
  int zone = 0;
  Time::GetSystemTime(&stamp, &zone);
  EXPECT_TRUE(before <= stamp && stamp <= now());
  EXPECT_EQ(zone, 2);
}

TEST(CalendarTime, ConvertsBetweenDatesAndDayNumbers) {
  // The numbers are those of python3's datetime.
  const struct {
    Time::Date date;
    int number;
  } cases[] = {{{1900, 1, 1}, 0},
               {{1970, 1, 1}, 25567},
               {{2000, 2, 29}, 36583},
               {{2100, 3, 1}, 73108},
               {{9999, 12, 31}, 2958463}};
  int number = 0;
  Time::Date date;
  for (const auto& expected : cases) {
    EXPECT_EQ(Time::ToDayNumber(expected.date, number), kOk);
    EXPECT_EQ(number, expected.number);
    EXPECT_EQ(Time::ToDate(expected.number, date), kOk);
    EXPECT_EQ(date, expected.date);
  }
  for (const Time::Date invalid :
       {Time::Date{1900, 2, 29}, {2100, 2, 29}, {1899, 12, 31}, {2024, 13, 1}, {2024, 4, 31}})
    EXPECT_EQ(Time::ToDayNumber(invalid, number), kInvalidArgument);
  EXPECT_EQ(Time::ToDate(2964235, date), kInvalidArgument);
}

TEST(CalendarTime, CarriesSpansAndRefusesThoseOutOfRange) {
  const Time::TimeOfDay last_instant{23, 59, 59, 999, 999, 999};
  Time time = At({2023, 12, 31}, last_instant);
  EXPECT_EQ(time.Add({.months = 2, .nanoseconds = 1}), kOk);
  EXPECT_EQ(time, At({2024, 3, 1}));
  EXPECT_EQ(time.Subtract({.years = 1, .nanoseconds = 1}), kOk);
  EXPECT_EQ(time.Add({.minutes = 1441}), kInvalidArgument);
  EXPECT_EQ(time.Add({.days = 2964234}), kInvalidArgument);
  EXPECT_EQ(time.Subtract({.years = 124}), kInvalidArgument);

  Time::Date date;
  Time::TimeOfDay time_of_day;
  int tag = -1;
  time.Get(date, time_of_day, tag);
  EXPECT_EQ(date, (Time::Date{2023, 2, 28}));
  EXPECT_EQ(time_of_day, last_instant);
  EXPECT_LT(time, At({2023, 3, 1}));
  EXPECT_NE(time, At(date, time_of_day, tag + 1));
}

}  // namespace
