/*
 * Keeps one program-wide ToolWindows pointer, stored by set_tool_windows; add_tool_buttons
 * forwards to it, or returns an empty action when unset.
 */
#include "tables/tool_windows.h"

namespace quorvel {
namespace {
ToolWindows* g_tools = nullptr;
}  // namespace

void set_tool_windows(ToolWindows* tools) { g_tools = tools; }

std::function<void()> add_tool_buttons(TableDialogFrame& frame, AppState& state, Messenger& messenger,
                                       EditorSource rows) {
    if (!g_tools) return [] {};
    return g_tools->add_buttons(frame, state, messenger, std::move(rows));
}

}  // namespace quorvel
