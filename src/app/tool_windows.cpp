/*
 * Supplies the program's tool windows to the table editors. add_buttons puts a Data Map and a Live
 * Test button on an editor's frame; both read the editor's rows through one shared EditorSource.
 * It returns a callback that re-applies the language texts to both tools. program_tool_windows
 * keeps one function-static instance, which wire_tool_windows hands to set_tool_windows.
 */
#include "app/tool_windows.h"

#include <memory>
#include <optional>
#include <utility>

#include "live/live_texts.h"
#include "live/live_window.h"
#include "map/map_window.h"
#include "state/app_state.h"
#include "tables/table_dialog_frame.h"

namespace quorvel {
namespace {

std::optional<EditorGrid> grid_of(map::OwnerKind kind) {
    switch (kind) {
    case map::OwnerKind::Variable: return EditorGrid::Variables;
    case map::OwnerKind::ReadRule: return EditorGrid::ReadRules;
    case map::OwnerKind::WriteRule: return EditorGrid::WriteRules;
    }
    // Any kind outside the three listed maps to no grid, and select then does nothing.
    return std::nullopt;
}

}  // namespace

std::function<void()> ProgramToolWindows::add_buttons(TableDialogFrame& frame, AppState& state, Messenger& messenger,
                                                      EditorSource editor_rows) {
    // The shared source outlives this call inside the stored lambdas; state and messenger are
    // captured by reference and must outlive the buttons.
    auto rows = std::make_shared<const EditorSource>(std::move(editor_rows));
    QDialog* editor = rows->editor;
    auto map_lang = add_data_map_button(frame, state, editor, [&state, rows] {
        map::MapSource source;
        source.compute = [&state, rows](std::string& error) {
            std::optional<ModbusRules> rules;
            std::optional<std::vector<OpcUaVariable>> variables;
            if (rows->rules) rules = rows->rules();
            if (rows->variables) variables = rows->variables();
            // Rows are read anew on each compute, so the map shows unsaved edits; a table the
            // editor lacks is passed as nullptr.
            return map::editor_map(state, {rules ? &*rules : nullptr, variables ? &*variables : nullptr}, error);
        };
        source.select = [rows](const map::Owner& o) {
            if (auto grid = grid_of(o.kind)) rows->select(*grid, o.row);
        };
        if (rows->rules) source.editable = {map::OwnerKind::ReadRule, map::OwnerKind::WriteRule};
        if (rows->variables) source.editable.push_back(map::OwnerKind::Variable);
        source.models = rows->models;
        return source;
    });
    QPushButton* live_button = add_live_test_button(frame, editor, [&state, &messenger, rows] {
        // A cell still being edited is committed before the rows are read, so the test sees its
        // value.
        if (rows->finish_editing) rows->finish_editing();
        live::open_live_test(
            rows->editor, state, messenger,
            [&state, rows] {
                ModbusRules rules;
                std::vector<OpcUaVariable> variables;
                // Without a getter the saved file is read instead; if that read fails the rules
                // stay empty, and the same holds for the variables.
                if (rows->rules) rules = rows->rules();
                else if (auto saved = read_modbus_file(state.ModbusTCPM_SetAccess_File)) rules = std::move(*saved);
                if (rows->variables) variables = rows->variables();
                else if (auto saved = read_opcua_file(state.OPC_UA_Server_File)) variables = std::move(*saved);
                return live::make_setup(rules, variables, state.String_Table);
            },
            rows->models);
    });
    return [&state, editor, live_button, map_lang] {
        map_lang();
        live_button->setText(QString::fromStdString(state.str(live::Entry_Live_Test)));
        // Only an open Live Test window below the editor is re-translated; with none, nothing
        // happens.
        if (auto* window = editor->findChild<live::LiveTestWindow*>()) window->Set_Lang();
    };
}

ToolWindows& program_tool_windows() {
    static ProgramToolWindows tools;
    return tools;
}

void wire_tool_windows() { set_tool_windows(&program_tool_windows()); }

}  // namespace quorvel
