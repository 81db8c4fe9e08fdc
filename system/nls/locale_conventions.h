// The numeric and monetary conventions of a locale.
#pragma once

#include <langinfo.h>

#include <locale>
#include <map>
#include <string>

// What localeconv tells, as wide texts and safely in any thread. Until GetLCConv has filled the
// object, its texts are null and its numbers 0.
class LConv {
 public:
  const wchar_t* GetDecimalPoint() const { return Text(DECIMAL_POINT); }
  const wchar_t* GetThousandsSep() const { return Text(THOUSANDS_SEP); }
  const wchar_t* GetGrouping() const { return Text(GROUPING); }
  const wchar_t* GetIntCurrSymbol() const { return Text(INT_CURR_SYMBOL); }
  const wchar_t* GetCurrencySymbol() const { return Text(CURRENCY_SYMBOL); }
  const wchar_t* GetMonDecimalPoint() const { return Text(MON_DECIMAL_POINT); }
  const wchar_t* GetMonThousandsSep() const { return Text(MON_THOUSANDS_SEP); }
  const wchar_t* GetMonGrouping() const { return Text(MON_GROUPING); }
  const wchar_t* GetPositiveSign() const { return Text(POSITIVE_SIGN); }
  const wchar_t* GetNegativeSign() const { return Text(NEGATIVE_SIGN); }

  int GetIntFracDigits() const { return Number(INT_FRAC_DIGITS); }
  int GetFracDigits() const { return Number(FRAC_DIGITS); }
  int GetPCsPrecedes() const { return Number(P_CS_PRECEDES); }
  int GetPSepBySpace() const { return Number(P_SEP_BY_SPACE); }
  int GetNCsPrecedes() const { return Number(N_CS_PRECEDES); }
  int GetNSepBySpace() const { return Number(N_SEP_BY_SPACE); }
  int GetPSignPosn() const { return Number(P_SIGN_POSN); }
  int GetNSignPosn() const { return Number(N_SIGN_POSN); }

 private:
  friend void GetLCConv(LConv& conventions);

  const wchar_t* Text(nl_item item) const;
  int Number(nl_item item) const;
  void _ReInitDecimalPoint();

  std::map<nl_item, std::wstring> texts_;
  std::map<nl_item, int> numbers_;
};

// Fills the object from the calling thread's locale.
void GetLCConv(LConv& conventions);

// Punctuation with the given decimal point and no thousands separator.
template <typename Char>
class ZORLocalePunctFacet : public std::numpunct<Char> {
 public:
  explicit ZORLocalePunctFacet(Char decimal_point) : decimal_point_{decimal_point} {}

 protected:
  Char do_decimal_point() const override { return decimal_point_; }
  Char do_thousands_sep() const override { return Char{}; }

 private:
  Char decimal_point_;
};

// The default locale with another decimal point, for names that std::locale does not know.
std::locale LocaleWithDecimalPoint(wchar_t wide, char narrow);
