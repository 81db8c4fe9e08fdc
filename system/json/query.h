// Answers questions about a JSON text straight from its records, without building values.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system/json/tokenizer.h"
#include "system/json/value.h"
#include "system/result.h"

class ZORSysJSONQuery;
class ZORSysTrace;

// A view of one value, valid until its query reads another text or goes.
struct ZORSysJSONToken {
  ZORSysJSONKind kind = ZORSysJSONKind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view string;                   // Inside the text, escapes as written.
  const ZORSysJSONRecord* record = nullptr;  // Null when the view shows nothing.
  const ZORSysJSONQuery* owner = nullptr;
};

// Filled by ZORSysJSON::ParseForQuery; it holds nothing after a failed read. Keys are UTF-8 and are
// compared as written. Searches stay inside `start`, a record of this query (null: the first one).
class ZORSysJSONQuery {
 public:
  ZORSysJSONQuery() = default;
  ZORSysJSONQuery(const ZORSysJSONQuery&) = delete;
  ZORSysJSONQuery& operator=(const ZORSysJSONQuery&) = delete;

  // The value of the first such key in text order, at any depth, or null.
  const ZORSysJSONRecord* FindKey(const char* key, const ZORSysJSONRecord* start = nullptr) const;

  // The query keeps one view for each key, which a later call for that key may overwrite. Every
  // miss answers the same empty view.
  const ZORSysJSONToken& GetToken(const char* key, const ZORSysJSONRecord* start = nullptr);
  const ZORSysJSONToken& GetToken(const VEKUnicodeString& key,
                                  const ZORSysJSONRecord* start = nullptr);

 private:
  friend class ZORSysJSON;
  friend class ZORSysJSONCursor;

  HRESULT Read(const char* text, const ZORSysTrace* trace);
  void IndexKeys();
  ZORSysJSONToken ViewOf(const ZORSysJSONRecord& record) const;

  std::string owned_text_;  // When the text was given as a unicode string.
  std::string_view text_;
  std::vector<ZORSysJSONRecord> records_;
  // For each key, the values that it has anywhere, in text order.
  std::unordered_map<std::string_view, std::vector<const ZORSysJSONRecord*>> values_;
  std::map<std::string, ZORSysJSONToken> views_;
};

// Steps through the elements of an array; anything else has none.
//
//   for (ZORSysJSONCursor cursor{query.GetToken("ports")}; cursor.HasMore(); cursor.Step())
class ZORSysJSONCursor {
 public:
  ZORSysJSONCursor(const ZORSysJSONQuery& query, const ZORSysJSONRecord* array);
  explicit ZORSysJSONCursor(const ZORSysJSONToken& array);

  // Whether the last step found an element. If not, the view still shows the one before.
  bool HasMore() const { return has_more_; }
  const ZORSysJSONToken& Current() const { return current_; }
  void Step();

 private:
  const ZORSysJSONQuery* query_ = nullptr;
  std::span<const ZORSysJSONRecord> unvisited_;  // The rest of the array's records.
  ZORSysJSONToken current_;
  bool has_more_ = false;
};
