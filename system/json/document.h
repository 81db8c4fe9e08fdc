// A JSON document: reads text into values, events or a query, and writes its root back.
#pragma once

#include <memory>

#include "system/json/value.h"
#include "system/result.h"
#include "system/strings/unicode_string.h"

class ZORSysJSONQuery;
class ZORSysJSONTraverse;
class ZORSysTrace;

// Every `const char*` is UTF-8. Reading accepts bare words as values and missing commas in arrays.
// It answers kFail for brackets that do not pair, and kNoObject for anything else that is wrong:
// no value, a second value, a bad string, a key without quotes or value, nesting too deep.
class ZORSysJSON {
 public:
  ZORSysJSON();
  ~ZORSysJSON();

  // Into the root.
  HRESULT Parse(const char* text) { return ParseInto(root_, text); }
  HRESULT Parse(const VEKUnicodeString& text) { return ParseInto(root_, text); }
  // After a failure the value is null, or the first value of a text that goes on behind it.
  HRESULT ParseInto(ZORSysJSONValue& value, const char* text);
  HRESULT ParseInto(ZORSysJSONValue& value, const VEKUnicodeString& text);
  HRESULT Parse(const char* text, ZORSysJSONTraverse& traversal);
  HRESULT Parse(const VEKUnicodeString& text, ZORSysJSONTraverse& traversal);

  // Checks only the tokens: kFail for a bad one or for bad brackets, kNoObject for nesting too
  // deep, kInvalidArgument for null. A UTF-8 text is not copied and must outlive the query.
  HRESULT ParseForQuery(ZORSysJSONQuery& query, const char* text) const;
  HRESULT ParseForQuery(ZORSysJSONQuery& query, const VEKUnicodeString& text) const;

  // Replaces `out` by the text of the root.
  VEKUnicodeString& ToString(VEKUnicodeString& out, bool compact) const;

  ZORSysJSONValue GetRoot() const { return root_; }
  HRESULT SetRoot(ZORSysJSONValue root);
  // Null unless the root is an object with such a member.
  ZORSysJSONValue GetMember(const char* name) const { return root_.Member(name); }

 private:
  std::unique_ptr<ZORSysTrace> trace_;
  ZORSysJSONValue root_;
};
