// A date and time of the Gregorian calendar, from the year 1900 on.
#pragma once

#include <compare>
#include <cstdint>

#include "system/result.h"

// Input or a result out of range gives kInvalidArgument and changes nothing.
class VEKSysTSTime {
 public:
  struct Date {
    int year = 1900;
    int month = 1;
    int day = 1;
    bool operator==(const Date&) const = default;
  };

  struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int microsecond = 0;
    int nanosecond = 0;
    bool operator==(const TimeOfDay&) const = default;
  };

  // No part is negative. Those below a day reach to about a day, the hours to a year.
  struct Span {
    std::int64_t years = 0;
    std::int64_t months = 0;
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    std::int64_t microseconds = 0;
    std::int64_t nanoseconds = 0;
  };

  // Stores the milliseconds since 1970, and the whole hours by which the local standard time is
  // east of universal time, plus 1 in a zone with daylight-saving rules. Either may be null.
  static HRESULT GetSystemTime(long* milliseconds, int* zone_hours);

  static HRESULT IsLeapYear(int year, bool& leap);
  // 0 for a month outside 1 to 12.
  static int DaysInMonth(int year, int month);
  static bool IsValidDate(const Date& date);
  static bool IsValidTime(const TimeOfDay& time);

  // Day 0 is 1900-01-01, which also stands for the earlier years in FirstDayOfYear.
  static int FirstDayOfYear(int year);
  static HRESULT ToDayNumber(const Date& date, int& day_number);
  static HRESULT ToDate(int day_number, Date& date);

  // `tag` is the caller's own value, which is only carried along.
  HRESULT Set(const Date& date, const TimeOfDay& time, int tag = 0);
  void Get(Date& date, TimeOfDay& time, int& tag) const;
  // In universal time.
  void SetToNow();

  // Years and months are applied first; a day that the month then lacks becomes its last day.
  HRESULT Add(const Span& span);
  HRESULT Subtract(const Span& span);

  // Equality includes the tag; the order does not.
  bool operator==(const VEKSysTSTime&) const = default;
  std::weak_ordering operator<=>(const VEKSysTSTime& other) const;

 private:
  HRESULT Shift(const Span& span, int direction);

  int day_number_ = 0;
  std::int64_t nanoseconds_ = 0;  // Since midnight.
  int tag_ = 0;
};
