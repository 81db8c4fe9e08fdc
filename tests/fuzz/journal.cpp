// The journal of an interrupted run, of any bytes, resumed: read from the target, then replayed
// into the variables of each action that it names as finished.
#include "engine/actions/journal/journal.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/actions/action.h"
#include "engine/media/layout.h"
#include "tests/engine/engine_support.h"
#include "tests/fuzz/input_file.h"

namespace {

ZORInsDB& StartRun(const std::string& target) {
  return test::StartRun("<Variables><Path name='TARGET_PATH' fixed='true' value='" + target + R"('/>
      <Text name="A" value="start"/> <Boolean name="B"/> <Password name="Secret"/>
      <CheckBoxes name="Group" canSubscribe="true">
        <CheckBoxItem name="x"/><CheckBoxItem name="y" value="true"/>
      </CheckBoxes>
    </Variables>
    <Actions><LockAction/> <LockAction id="own"/> <LockAction id="own"/></Actions>)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::InputFile file{kJournalFile, kInstallDataFolder};
  file.Write(data, size);
  ZORInsDB& state = StartRun(file.Root());
  state.GetJournal().LoadForResume();
  for (const auto& action : state.GetMedia()->GetFeature(test::kRootFeature).GetActions()) {
    state.GetJournal().ReplayAction(*action);
  }
  ZORInsErrorQueue::Clear();
  return 0;
}
