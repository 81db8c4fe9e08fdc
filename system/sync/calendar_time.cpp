#include "system/sync/calendar_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <tuple>

namespace chrono = std::chrono;
using namespace std::chrono_literals;

namespace {

using Span = VEKSysTSTime::Span;

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;
constexpr int kLastDayNumber = 2964234;
constexpr chrono::sys_days kDayZero = chrono::year{kFirstYear} / 1 / 1;

constexpr struct {
  std::int64_t Span::*part;
  std::int64_t limit;
} kSpanLimits[] = {
    {&Span::years, kLastYear - kFirstYear}, {&Span::months, (kLastYear - kFirstYear) * 12},
    {&Span::days, kLastDayNumber},          {&Span::hours, chrono::days{366} / 1h},
    {&Span::minutes, 24h / 1min},           {&Span::seconds, 24h / 1s},
    {&Span::milliseconds, 24h / 1ms},       {&Span::microseconds, 24h / 1us},
    {&Span::nanoseconds, 24h / 1ns},
};

bool InRange(std::int64_t value, std::int64_t first, std::int64_t last) {
  return first <= value && value <= last;
}

int DayNumberOf(chrono::sys_days day) { return static_cast<int>((day - kDayZero).count()); }

chrono::year_month_day DateOf(int day_number) { return kDayZero + chrono::days{day_number}; }

// Leap years repeat every 400 years, which keeps any year within the range of chrono::year.
chrono::year EquivalentYear(int year) { return chrono::year{year % 400}; }

int ZoneHours() {
  static const int hours = [] {
    tzset();
    return static_cast<int>(chrono::seconds{-timezone} / 1h) + (daylight ? 1 : 0);
  }();
  return hours;
}

}  // namespace

HRESULT VEKSysTSTime::GetSystemTime(long* milliseconds, int* zone_hours) {
  if (milliseconds) *milliseconds = chrono::system_clock::now().time_since_epoch() / 1ms;
  if (zone_hours) *zone_hours = ZoneHours();
  return kOk;
}

HRESULT VEKSysTSTime::IsLeapYear(int year, bool& leap) {
  if (year < 0) return kInvalidArgument;
  leap = EquivalentYear(year).is_leap();
  return kOk;
}

int VEKSysTSTime::DaysInMonth(int year, int month) {
  if (!InRange(month, 1, 12)) return 0;
  return unsigned{(EquivalentYear(year) / month / chrono::last).day()};
}

bool VEKSysTSTime::IsValidDate(const Date& date) {
  return InRange(date.year, kFirstYear, kLastYear) &&
         InRange(date.day, 1, DaysInMonth(date.year, date.month));
}

bool VEKSysTSTime::IsValidTime(const TimeOfDay& time) {
  return InRange(time.hour, 0, 23) && InRange(time.minute, 0, 59) && InRange(time.second, 0, 59) &&
         InRange(time.millisecond, 0, 999) && InRange(time.microsecond, 0, 999) &&
         InRange(time.nanosecond, 0, 999);
}

int VEKSysTSTime::FirstDayOfYear(int year) {
  return DayNumberOf(chrono::year{std::clamp(year, kFirstYear, int{chrono::year::max()})} / 1 / 1);
}

HRESULT VEKSysTSTime::ToDayNumber(const Date& date, int& day_number) {
  if (!IsValidDate(date)) return kInvalidArgument;
  day_number = DayNumberOf(chrono::year{date.year} / date.month / date.day);
  return kOk;
}

HRESULT VEKSysTSTime::ToDate(int day_number, Date& date) {
  if (!InRange(day_number, 0, kLastDayNumber)) return kInvalidArgument;
  const chrono::year_month_day found = DateOf(day_number);
  date.year = int{found.year()};
  date.month = unsigned{found.month()};
  date.day = unsigned{found.day()};
  return kOk;
}

HRESULT VEKSysTSTime::Set(const Date& date, const TimeOfDay& time, int tag) {
  if (!IsValidTime(time) || Failed(ToDayNumber(date, day_number_))) return kInvalidArgument;
  nanoseconds_ = (time.hour * 1h + time.minute * 1min + time.second * 1s + time.millisecond * 1ms +
                  time.microsecond * 1us + time.nanosecond * 1ns)
                     .count();
  tag_ = tag;
  return kOk;
}

void VEKSysTSTime::Get(Date& date, TimeOfDay& time, int& tag) const {
  ToDate(day_number_, date);
  const chrono::nanoseconds since_midnight{nanoseconds_};
  time.hour = since_midnight / 1h;
  time.minute = since_midnight % 1h / 1min;
  time.second = since_midnight % 1min / 1s;
  time.millisecond = since_midnight % 1s / 1ms;
  time.microsecond = since_midnight % 1ms / 1us;
  time.nanosecond = since_midnight % 1us / 1ns;
  tag = tag_;
}

void VEKSysTSTime::SetToNow() {
  const auto now = chrono::floor<chrono::microseconds>(chrono::system_clock::now());
  const auto today = chrono::floor<chrono::days>(now);
  day_number_ = DayNumberOf(today);
  nanoseconds_ = (now - today) / 1ns;
  tag_ = 0;
}

HRESULT VEKSysTSTime::Add(const Span& span) { return Shift(span, 1); }

HRESULT VEKSysTSTime::Subtract(const Span& span) { return Shift(span, -1); }

HRESULT VEKSysTSTime::Shift(const Span& span, int direction) {
  for (const auto& [part, limit] : kSpanLimits)
    if (!InRange(span.*part, 0, limit)) return kInvalidArgument;

  chrono::year_month_day date =
      DateOf(day_number_) + direction * chrono::months{span.years * 12 + span.months};
  if (!date.ok()) date = date.year() / date.month() / chrono::last;

  const chrono::nanoseconds clock_span = span.hours * 1h + span.minutes * 1min + span.seconds * 1s +
                                         span.milliseconds * 1ms + span.microseconds * 1us +
                                         span.nanoseconds * 1ns;
  const auto time = chrono::nanoseconds{nanoseconds_} + direction * clock_span;
  const auto carry = chrono::floor<chrono::days>(time);
  const std::int64_t day_number = DayNumberOf(date) + direction * span.days + carry.count();
  if (!InRange(day_number, 0, kLastDayNumber)) return kInvalidArgument;

  day_number_ = static_cast<int>(day_number);
  nanoseconds_ = (time - carry).count();
  return kOk;
}

std::weak_ordering VEKSysTSTime::operator<=>(const VEKSysTSTime& other) const {
  return std::tie(day_number_, nanoseconds_) <=> std::tie(other.day_number_, other.nanoseconds_);
}
