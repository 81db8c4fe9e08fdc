// What the engine itself says on the screen: a silent run's dialogs and lines that no front end
// shows, such as where the logs are.
#pragma once

#include <string_view>

// Writes `text` and a line end to the standard output and flushes it. Where that cannot take the
// text, say a full disk or a closed pipe, it goes to the error output, so that what the run says
// still reaches whoever ran it. A failure before does not silence this line.
void SayOnScreen(std::string_view text);
