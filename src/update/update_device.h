#pragma once
// The main window's update action: build and save the images of the active
// project, then open the update dialog.
#include "state/app_state.h"
#include "common/messages.h"

namespace quorvel {

class TFBoot;

// Builds both images and writes them into the project's bin folder. A failed
// build or save shows its error; the earlier images stay as they were and the
// dialog does not open (false). Otherwise shows `boot` modally (true).
bool run_update_device(AppState& state, Messenger& messenger, TFBoot& boot);

}  // namespace quorvel
