#include "system/containers/string_vector.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "system/strings/unicode_string.h"

namespace {

using Vector = ZORVectorOfUnicodeString;

Vector OfLetters(std::string_view letters) {
  Vector vector;
  for (const char& letter : letters) vector.PushBack(VEKUnicodeString::FromUTF8({&letter, 1}));
  return vector;
}

std::string Letters(const Vector& vector) {
  std::string letters;
  for (const VEKUnicodeString& string : vector) letters += string.ToUTF8();
  return letters;
}

TEST(ArrayStorage, DoublesUnlessMoreIsNeeded) {
  VEKSysTSArrayListAbstractCtnr storage{1};
  for (const auto& [slots, capacity] : {std::pair{1, 4}, {3, 4}, {1, 8}, {12, 17}}) {
    ASSERT_EQ(storage.MakeRoom(0, slots), kOk);
    EXPECT_EQ(storage.capacity(), capacity);
  }
  EXPECT_EQ(storage.MakeRoom(0, std::numeric_limits<int>::max()), kFail);
  EXPECT_EQ(storage.SetCapacity(16), kFail);
  EXPECT_EQ(storage.ReInit(-1), kFail);
  EXPECT_EQ(storage.count(), 17);
}

TEST(StringVector, InsertsItsOwnElements) {
  Vector vector = OfLetters("abcd");
  vector.PushFront(vector[3]);
  EXPECT_EQ(Letters(vector), "dabcd");
  vector.InsertAt(1, vector);
  EXPECT_EQ(Letters(vector), "ddabcdabcd");
  vector.RemoveRange(0, 6);
  vector.InsertRange(0, vector, 2, 4);
  EXPECT_EQ(Letters(vector), "cdabcd");
}

TEST(StringVector, RefusesWhatIsOutOfRange) {
  Vector vector = OfLetters("ab");
  VEKUnicodeString string;
  for (const HRESULT result :
       {vector.InsertAt(3, string), vector.RemoveAt(2), vector.RemoveRange(1, 1),
        vector.SetAt(-1, string), vector.InsertArray(0, &string, 0), Vector{}.PopBack(string)}) {
    EXPECT_EQ(result, kFail);
  }
  EXPECT_TRUE(vector == OfLetters("ab"));
  EXPECT_EQ(vector.Find("b"), 1);
  EXPECT_EQ(vector.Find("b", 2), -1);
  EXPECT_TRUE((Vector{vector, 1, 3}.IsEmpty()));
}

TEST(StringVector, SortsAndPopsACopy) {
  const Vector original = OfLetters("cab");
  Vector vector = original;
  vector.Sort([](const void* left, const void* right) {
    return static_cast<const VEKUnicodeString*>(left)->CompareOrder(
        *static_cast<const VEKUnicodeString*>(right));
  });
  VEKUnicodeString first, last;
  vector.PopFront(first);
  vector.PopBack(last);
  EXPECT_EQ(first.ToUTF8() + Letters(vector) + last.ToUTF8(), "abc");
  EXPECT_EQ(Letters(original), "cab");
}

TEST(StringVector, IteratorKeepsItsPlaceWhileEditing) {
  Vector vector = OfLetters("abcd");
  Vector::iterator at{vector, 1};
  at.Insert("x");
  EXPECT_EQ(*at.Current(), "b");
  at.RemoveForward();
  EXPECT_EQ(*at.Current(), "c");
  at.RemoveBackward();
  EXPECT_EQ(*at.PostNext(), "x");
  EXPECT_EQ(Letters(vector), "axd");
  EXPECT_TRUE(at.IsLast());
  EXPECT_EQ(at.Next(), kOk);
  EXPECT_EQ(at.Next(), kFail);
  EXPECT_EQ(at.Set("y"), kFail);
  vector.Clear();
  EXPECT_EQ(vector.Begin().Next(), kFail);
}

}  // namespace
