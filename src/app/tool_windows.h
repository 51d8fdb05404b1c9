#pragma once
// The configurator's tool windows for the table editors: the Data Map and the
// Live Test over an editor's rows.
#include "tables/tool_windows.h"

namespace quorvel {

class ProgramToolWindows : public ToolWindows {
public:
    std::function<void()> add_buttons(TableDialogFrame& frame, AppState& state, Messenger& messenger,
                                      EditorSource rows) override;
};

// The one instance the program hands to the editors; wire_tool_windows() does so.
ToolWindows& program_tool_windows();
void wire_tool_windows();

}  // namespace quorvel
