#include "system/json/document.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "system/json/query.h"
#include "system/json/tokenizer.h"
#include "system/json/traverse.h"
#include "system/trace/trace.h"

namespace {

using Record = ZORSysJSONRecord;
using sysnet::json::Fault;
using sysnet::json::Primitive;

// Leads a traversal through the records of one text.
class Walker {
 public:
  Walker(std::string_view text, const std::vector<Record>& records, ZORSysJSONTraverse& traversal,
         const ZORSysTrace* trace)
      : text_{text}, records_{records}, traversal_{traversal}, trace_{trace} {}

  // True when the text is one whole value and the traversal let the walk reach its end.
  bool Walk() { return WalkValue() == kGoOn && next_ == records_.size(); }

 private:
  enum Outcome { kGoOn, kStop, kStopAndEndElements };

  static Outcome GoOnIf(bool answer) { return answer ? kGoOn : kStop; }

  bool NextBelongsTo(std::size_t index) const {
    return next_ < records_.size() && std::cmp_equal(records_[next_].parent, index);
  }

  void Inform(const char* line) const {
    if (trace_) trace_->Info("%s", line);
  }

  Outcome WalkValue() {
    const std::size_t index = next_++;
    const std::string_view text = records_[index].TextIn(text_);
    switch (records_[index].type) {
      case Record::kObject:
        return WalkObject(index);
      case Record::kArray:
        return WalkArray(index);
      case Record::kString:
        return GoOnIf(traversal_.OnString(text.data(), text.size()));
      case Record::kPrimitive:
        break;
    }
    const Primitive primitive = sysnet::json::ReadPrimitive(text);
    if (text == "null") Inform("JSON primitive Null");
    return GoOnIf(std::visit([this](auto value) { return Deliver(value); }, primitive));
  }

  Outcome WalkObject(std::size_t index) {
    Inform("JSON Object begin");
    if (!traversal_.OnObjectBegin()) return kStop;
    for (int keys = records_[index].size; keys > 0; --keys) {
      if (!NextBelongsTo(index) || records_[next_].type != Record::kString) return kStop;
      const std::size_t key = next_++;
      if (!NextBelongsTo(key)) return kStop;
      const std::string_view name = records_[key].TextIn(text_);
      if (!traversal_.OnKey(name.data(), name.size())) return kStopAndEndElements;
      if (const Outcome outcome = WalkValue(); outcome != kGoOn) return outcome;
    }
    Inform("JSON Object end");
    traversal_.OnObjectEnd();
    return kGoOn;
  }

  Outcome WalkArray(std::size_t index) {
    Inform("JSON Array begin");
    if (!traversal_.OnArrayBegin()) return kStop;
    for (int elements = records_[index].size; elements > 0; --elements) {
      if (!NextBelongsTo(index)) return kStop;
      if (!traversal_.OnElementBegin()) return kStopAndEndElements;
      const Outcome outcome = WalkValue();
      if (outcome == kStop) return kStop;
      if (!traversal_.OnElementEnd() || outcome != kGoOn) return kStopAndEndElements;
    }
    Inform("JSON Array end");
    traversal_.OnArrayEnd();
    return kGoOn;
  }

  bool Deliver(std::monostate) { return traversal_.OnNull(); }

  bool Deliver(bool value) {
    if (trace_) trace_->Info("JSON Boolean primitive '%s'", value ? "true" : "false");
    return traversal_.OnBoolean(value);
  }

  bool Deliver(std::int64_t value) {
    if (trace_) trace_->Info("JSON Double primitive '%lld'", static_cast<long long>(value));
    return traversal_.OnInteger(value);
  }

  bool Deliver(double value) {
    if (trace_) trace_->Info("JSON Double primitive '%lf'", value);
    return traversal_.OnReal(value);
  }

  std::string_view text_;
  const std::vector<Record>& records_;
  ZORSysJSONTraverse& traversal_;
  const ZORSysTrace* trace_;
  std::size_t next_ = 0;
};

// The traversal that builds a value. The target is set only once the outermost value is whole.
class Builder : public ZORSysJSONTraverse {
 public:
  Builder(ZORSysJSONValue& target, const ZORSysTrace* trace) : target_{target}, trace_{trace} {}

  bool OnObjectBegin() override { return Open(ZORSysJSONObject{}); }
  bool OnArrayBegin() override { return Open(ZORSysJSONArray{}); }
  bool OnObjectEnd() override { return Close(); }
  bool OnArrayEnd() override { return Close(); }
  bool OnNull() override { return Store({}); }
  bool OnBoolean(bool value) override { return Store(value); }
  bool OnReal(double value) override { return Store(value); }
  bool OnInteger(std::int64_t value) override { return Store(value); }

  bool OnKey(const char* text, std::size_t length) override {
    if (trace_) trace_->Info("  JSON Pair string '%.*s'", static_cast<int>(length), text);
    open_.back().object().Append({VEKUnicodeString::FromUTF8({text, length}), {}});
    return true;
  }

  bool OnString(const char* text, std::size_t length) override {
    if (trace_) trace_->Info("JSON String '%.*s'", static_cast<int>(length), text);
    return Store(VEKUnicodeString::FromUTF8({text, length}));
  }

 private:
  bool Open(ZORSysJSONValue container) {
    open_.push_back(std::move(container));
    return true;
  }

  bool Close() {
    ZORSysJSONValue container = std::move(open_.back());
    open_.pop_back();
    return Store(std::move(container));
  }

  bool Store(ZORSysJSONValue value) {
    if (open_.empty()) {
      target_ = std::move(value);
    } else if (open_.back().kind() == ZORSysJSONKind::kArray) {
      open_.back().array().Append(std::move(value));
    } else {
      std::prev(open_.back().object().end())->Set(std::move(value));
    }
    return true;
  }

  ZORSysJSONValue& target_;
  const ZORSysTrace* trace_;
  std::vector<ZORSysJSONValue> open_;  // Innermost last.
};

}  // namespace

ZORSysJSON::ZORSysJSON() : trace_{ZORSysTraceManager::CreateTrace("ZORSysJSON")} {}
ZORSysJSON::~ZORSysJSON() = default;

HRESULT ZORSysJSON::Parse(const char* text, ZORSysJSONTraverse& traversal) {
  if (!text) return kNoObject;
  const std::string_view whole = text;
  std::vector<Record> records;
  const Fault fault = sysnet::json::Tokenize(whole, records).fault;
  if (records.empty()) return kNoObject;
  if (fault != Fault::kNone) return fault == Fault::kBadBrackets ? kFail : kNoObject;
  return Walker{whole, records, traversal, trace_.get()}.Walk() ? kOk : kNoObject;
}

HRESULT ZORSysJSON::Parse(const VEKUnicodeString& text, ZORSysJSONTraverse& traversal) {
  return Parse(text.ToUTF8().c_str(), traversal);
}

HRESULT ZORSysJSON::ParseInto(ZORSysJSONValue& value, const char* text) {
  value.Clear();
  Builder builder{value, trace_.get()};
  return Parse(text, builder);
}

HRESULT ZORSysJSON::ParseInto(ZORSysJSONValue& value, const VEKUnicodeString& text) {
  return ParseInto(value, text.ToUTF8().c_str());
}

HRESULT ZORSysJSON::ParseForQuery(ZORSysJSONQuery& query, const char* text) const {
  return query.Read(text, trace_.get());
}

HRESULT ZORSysJSON::ParseForQuery(ZORSysJSONQuery& query, const VEKUnicodeString& text) const {
  query.owned_text_ = text.ToUTF8();
  return ParseForQuery(query, query.owned_text_.c_str());
}

VEKUnicodeString& ZORSysJSON::ToString(VEKUnicodeString& out, bool compact) const {
  out = VEKUnicodeString{};
  root_.Write(out, compact);
  return out;
}

HRESULT ZORSysJSON::SetRoot(ZORSysJSONValue root) {
  root_ = std::move(root);
  return kOk;
}
