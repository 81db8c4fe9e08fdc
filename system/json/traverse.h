// The events of a JSON text, for reading it without building values.
#pragma once

#include <cstddef>
#include <cstdint>

// A callback answers false to stop, which fails the read; the answers of OnObjectEnd and OnArrayEnd
// are not used. Texts point into the parsed text: they are not terminated and keep their escapes.
class ZORSysJSONTraverse {
 public:
  virtual ~ZORSysJSONTraverse() = default;

  virtual bool OnObjectBegin() { return true; }
  virtual bool OnKey(const char* /*text*/, std::size_t /*length*/) { return true; }
  virtual bool OnObjectEnd() { return true; }

  virtual bool OnArrayBegin() { return true; }
  virtual bool OnElementBegin() { return true; }
  // Still comes from the enclosing arrays after a stop in OnKey, OnElementBegin or OnElementEnd.
  virtual bool OnElementEnd() { return true; }
  virtual bool OnArrayEnd() { return true; }

  virtual bool OnNull() { return true; }
  virtual bool OnBoolean(bool /*value*/) { return true; }
  virtual bool OnReal(double /*value*/) { return true; }
  virtual bool OnInteger(std::int64_t /*value*/) { return true; }
  virtual bool OnString(const char* /*text*/, std::size_t /*length*/) { return true; }
};

// The base from which programs derive their own traversals.
class ZORSysJSONTraverseCustom : public ZORSysJSONTraverse {};
