// Doubly linked lists of untyped items, with a cursor.
#pragma once

// A subclass says how items are copied, deleted and compared. Constructors and destructors of the
// base cannot reach those hooks, so a subclass that owns its items calls removeall in its
// destructor and copylist in its copy constructor. Takes no lock.
class ZORSysList {
 public:
  // The linked kinds behave like the first two. In the circular kinds the cursor wraps around.
  enum ZORSysListType : int {
    kUnsorted = 0,
    kSorted = 1,
    kLinked = 2,
    kLinkedSorted = 3,
    kCircular = 4,
    kCircularSorted = 5,
  };

  struct ZORSysListElementStruct {
    void* item;
    ZORSysListElementStruct* next;
    ZORSysListElementStruct* previous;
  };
  using Element = ZORSysListElementStruct;

  ZORSysList(ZORSysListType type, bool allow_duplicates)
      : type_{type}, allow_duplicates_{allow_duplicates} {}
  virtual ~ZORSysList();

  // Replace the items by copies of the source's. The type and the rule on duplicates stay.
  ZORSysList& copylist(const ZORSysList& source);
  ZORSysList& operator=(const ZORSysList& source) { return copylist(source); }

  unsigned long Count() const { return count_; }
  void* Head() const { return ItemOf(head_); }
  void* Tail() const { return ItemOf(tail_); }

  // Move the cursor and give its item, null beyond the ends. Removing the cursor's element ends the
  // walk. In a circular list GetLast does what GetFirst does.
  void* GetFirst();
  void* GetNext();
  void* GetLast();
  void* GetPrevious();

  // The additions give the new element, or null for a null argument (which only addtail accepts).

  // A sorted list inserts before the first item that compares below 0, in linear time; the others
  // append. A duplicate that is not allowed gives null and puts the cursor on the equal item.
  Element* Add(const void* item);
  Element* addtail(const void* item);
  Element* addhead(const void* item);
  Element* addafter(const void* item, Element* element);
  Element* addbefore(const void* item, Element* element);

  // The removals give the element that followed, or the new tail when the tail went.
  Element* removehead() { return removeat(head_); }
  Element* removetail() { return removeat(tail_); }
  Element* removeat(Element* element);
  Element* Remove(const void* item);  // The first that compares equal.
  Element* Remove(unsigned long position);
  void removeall();

 protected:
  // An empty list with the source's type and rule on duplicates.
  ZORSysList(const ZORSysList& source) : ZORSysList{source.type_, source.allow_duplicates_} {}

  static void* ItemOf(const Element* element) { return element ? element->item : nullptr; }

  virtual void* ChildCopyItem(const void* item) const = 0;
  virtual void ChildDeleteItem(void* item) const = 0;
  // 0 when equal; below 0 when `given` belongs before `stored`.
  virtual int ChildCompareItem(const void* stored, const void* given) const = 0;

 private:
  bool IsSorted() const;
  bool IsCircular() const;
  Element* InsertBetween(Element* previous, const void* item, Element* next);

  Element* head_ = nullptr;
  Element* tail_ = nullptr;
  Element* cursor_ = nullptr;
  unsigned long count_ = 0;
  ZORSysListType type_;
  bool allow_duplicates_;
};

// Plain pointers, neither copied nor freed. Sorted means by descending address.
class ZORSysListPtr : public ZORSysList {
 public:
  explicit ZORSysListPtr(ZORSysListType type = kLinked, bool allow_duplicates = true)
      : ZORSysList{type, allow_duplicates} {}
  ZORSysListPtr(const ZORSysListPtr& source) : ZORSysList{source} { copylist(source); }
  ZORSysListPtr& operator=(const ZORSysListPtr&) = default;

  void* AddPtr(const void* pointer) { return ItemOf(Add(pointer)); }
  void Erase() { removeall(); }
  void Reset() { removeall(); }

 protected:
  void* ChildCopyItem(const void* item) const override;
  void ChildDeleteItem(void*) const override {}
  int ChildCompareItem(const void* stored, const void* given) const override;
};

// Copies of C strings. Sorted means in the order of strcmp.
class ZORSysListStr : public ZORSysList {
 public:
  explicit ZORSysListStr(ZORSysListType type = kLinked, bool allow_duplicates = true)
      : ZORSysList{type, allow_duplicates} {}
  ZORSysListStr(const ZORSysListStr& source) : ZORSysList{source} { copylist(source); }
  ZORSysListStr& operator=(const ZORSysListStr&) = default;
  ~ZORSysListStr() override { removeall(); }

  // The stored copy, or null when nothing was added.
  char* Add(const char* text) { return static_cast<char*>(ItemOf(ZORSysList::Add(text))); }
  void Reset() { removeall(); }

 protected:
  void* ChildCopyItem(const void* item) const override;
  void ChildDeleteItem(void* item) const override;
  int ChildCompareItem(const void* stored, const void* given) const override;
};
