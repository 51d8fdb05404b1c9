#pragma once
// The windows an editor opens over its rows without owning them: the Data Map
// and the Live Test. They build on the tables, so the program that shows the
// editors provides them (set_tool_windows); an editor only describes its rows.
#include <QDialog>
#include <functional>
#include <vector>

#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

class QAbstractItemModel;

namespace quorvel {

struct AppState;
class Messenger;
struct TableDialogFrame;

// The grids an editor may hold.
enum class EditorGrid { Variables, ReadRules, WriteRules };

// What an editor offers the tool windows.
struct EditorSource {
    QDialog* editor = nullptr;
    // The editor's own rows as they are now, saved or not: the rule editor sets
    // `rules`, the variable editor `variables`. The other list comes from the
    // project's saved document.
    std::function<ModbusRules()> rules;
    std::function<std::vector<OpcUaVariable>()> variables;
    // Commits a cell being typed in, before the rows are taken.
    std::function<void()> finish_editing;
    // Selects data row `row` (1-based) of `grid` in the editor.
    std::function<void(EditorGrid grid, int row)> select;
    std::vector<QAbstractItemModel*> models;  // the editor's grids, watched for edits
};

class ToolWindows {
public:
    virtual ~ToolWindows() = default;
    // Adds the tool buttons (Data Map, Live Test, in that order) to the end of
    // the frame's tools row. The returned function follows the language: the
    // editor calls it from its Set_Lang.
    virtual std::function<void()> add_buttons(TableDialogFrame& frame, AppState& state, Messenger& messenger,
                                              EditorSource rows) = 0;
};

// The program's tool windows (nullptr: editors get no tool buttons).
void set_tool_windows(ToolWindows* tools);
// Adds the tool buttons of the program's tool windows, if any; the returned
// function is never empty.
std::function<void()> add_tool_buttons(TableDialogFrame& frame, AppState& state, Messenger& messenger,
                                       EditorSource rows);

}  // namespace quorvel
