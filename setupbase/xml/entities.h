// The five predefined entities, shared by the reader and the writer.
#pragma once

#include <string_view>

namespace XML {

struct Entity {
  char byte;
  std::string_view reference;
};

inline constexpr Entity kEntities[] = {
    {'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};

}  // namespace XML
