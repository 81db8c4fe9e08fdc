#include "system/json/query.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>

#include "system/strings/encoding/utf.h"
#include "system/trace/trace.h"

namespace {

using Kind = ZORSysJSONKind;
using Record = ZORSysJSONRecord;

// The records that lie inside the first one, which is not among them.
std::span<const Record> InsideFirst(std::span<const Record> records) {
  const auto end =
      std::ranges::lower_bound(records.subspan(1), records.front().end, {}, &Record::start);
  return {records.begin() + 1, end};
}

void ShowPrimitive(std::string_view text, ZORSysJSONToken& view) {
  const sysnet::json::Primitive primitive = sysnet::json::ReadPrimitive(text);
  if (const auto* boolean = std::get_if<bool>(&primitive)) {
    view.kind = Kind::kBoolean;
    view.boolean = *boolean;
  } else if (const auto* integer = std::get_if<std::int64_t>(&primitive)) {
    view.kind = Kind::kInteger;
    view.integer = *integer;
  } else if (const auto* real = std::get_if<double>(&primitive)) {
    view.kind = Kind::kReal;
    view.real = *real;
  }
}

}  // namespace

HRESULT ZORSysJSONQuery::Read(const char* text, const ZORSysTrace* trace) {
  using sysnet::json::Fault;
  views_.clear();
  values_.clear();
  records_.clear();
  if (!text) return kInvalidArgument;
  text_ = text;
  const auto [fault, position] = sysnet::json::Tokenize(text_, records_);
  if (fault == Fault::kNone) {
    IndexKeys();
    return kOk;
  }
  records_.clear();
  if (trace) trace->Error(__FILE__, __LINE__, "JSON parsing error at position %zu", position);
  return fault == Fault::kTooLarge ? kNoObject : kFail;
}

void ZORSysJSONQuery::IndexKeys() {
  for (std::size_t i = 0; i + 1 < records_.size(); ++i) {
    const Record& key = records_[i];
    const Record& value = records_[i + 1];
    const bool is_key = !key.IsContainer() && key.parent != Record::kNoParent &&
                        records_[key.parent].type == Record::kObject;
    if (is_key && std::cmp_equal(value.parent, i)) values_[key.TextIn(text_)].push_back(&value);
  }
}

const Record* ZORSysJSONQuery::FindKey(const char* key, const Record* start) const {
  const auto values = key ? values_.find(key) : values_.end();
  if (values == values_.end()) return nullptr;
  if (!start) start = records_.data();
  const auto found = std::ranges::upper_bound(values->second, start);
  return found != values->second.end() && (*found)->start < start->end ? *found : nullptr;
}

ZORSysJSONToken ZORSysJSONQuery::ViewOf(const Record& record) const {
  ZORSysJSONToken view;
  view.record = &record;
  view.owner = this;
  if (record.IsContainer()) {
    view.kind = record.type == Record::kObject ? Kind::kObject : Kind::kArray;
  } else if (record.type == Record::kString) {
    view.kind = Kind::kString;
    view.string = record.TextIn(text_);
  } else {
    ShowPrimitive(record.TextIn(text_), view);
  }
  return view;
}

const ZORSysJSONToken& ZORSysJSONQuery::GetToken(const char* key, const Record* start) {
  static constexpr ZORSysJSONToken kNothing;
  const Record* record = FindKey(key, start);
  if (!record || !utf::IsValidUTF8(key)) return kNothing;
  return views_[key] = ViewOf(*record);
}

const ZORSysJSONToken& ZORSysJSONQuery::GetToken(const VEKUnicodeString& key, const Record* start) {
  return GetToken(key.ToUTF8().c_str(), start);
}

ZORSysJSONCursor::ZORSysJSONCursor(const ZORSysJSONQuery& query, const Record* array)
    : query_{&query} {
  if (!array || array->type != Record::kArray) return;
  unvisited_ = InsideFirst({array, query.records_.data() + query.records_.size()});
  Step();
}

ZORSysJSONCursor::ZORSysJSONCursor(const ZORSysJSONToken& array) {
  if (array.owner) *this = ZORSysJSONCursor{*array.owner, array.record};
}

void ZORSysJSONCursor::Step() {
  has_more_ = !unvisited_.empty();
  if (!has_more_) return;
  current_ = query_->ViewOf(unvisited_.front());
  unvisited_ = unvisited_.subspan(1 + InsideFirst(unvisited_).size());
}
