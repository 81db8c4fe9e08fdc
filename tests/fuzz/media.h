// A run with a few variables of each kind, for the readers of conditions and caret functions.
#pragma once

#include "tests/engine/engine_support.h"

namespace fuzz {

inline const ZORInsMedia& StartMedia() {
  test::StartRun(R"xml(<Variables>
      <Boolean name="T" value="true" fixed="true"/>
      <Boolean name="U" value="true"/>
      <Text name="Dir" value="^p(tmp)/^e(T)" fixed="true"/>
      <Text name="Loop" value="^x(Loop)"/>
      <Password name="Secret" value="a^b" fixed="true"/>
      <CheckBoxes name="Boxes">
        <CheckBoxItem name="a" value="true"/><CheckBoxItem name="b"/>
      </CheckBoxes>
    </Variables>
    <Actions><CheckAdminAction id="Now"/></Actions>)xml");
  return *ZORInsDB::GetInstance()->GetMedia();
}

}  // namespace fuzz
