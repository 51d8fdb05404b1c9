#pragma once
// The frame both table editors share: title panel, grid area and the button
// bar with OK, Cancel and the four row buttons, in the editors' colours.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "tables/grid.h"

namespace quorvel {

struct AppState;
class Messenger;
class GridView;

struct TableDialogFrame {
    QWidget* P_Title = nullptr;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QVBoxLayout* grid_area = nullptr;  // the editor puts its grid(s) here
    QWidget* P_Button = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_DelRow = nullptr;
    QPushButton* Btn_InsRow = nullptr;
    QPushButton* Btn_CopyRow = nullptr;
    QPushButton* Btn_PasteRow = nullptr;
    // Right of the six row buttons: room for the editors' own tools (map, live
    // test, bulk editing), so they never move a row button.
    QHBoxLayout* tools = nullptr;
};

// Builds the frame into `dialog` with the given client size (pixels).
TableDialogFrame build_table_dialog_frame(QDialog* dialog, int client_width, int client_height);

// Adds the Live Test button to the end of the frame's tools row; a click on it
// calls `open` while `editor` lives. The editor sets its text in Set_Lang.
QPushButton* add_live_test_button(TableDialogFrame& frame, QObject* editor, std::function<void()> open);

// Makes data row `row` of `view` current at column `col` and selects the row,
// scrolled into view (a click on an owner or a finding in the Data Map).
void select_grid_row(GridView* view, int col, int row);

// Centres a top-level dialog on its screen.
void centre_on_screen(QWidget* dialog);

// Insert Row on `row`; when the last row holds data, which the insert pushes
// out of the table, asks first naming that row. True when the rows moved.
bool insert_row_asking(Grid& grid, int row, AppState& state, Messenger& messenger);

// What closing an editor that holds changes comes to.
enum class CloseChoice { Save, Discard, GoBack };
// Asks save / discard / go back.
CloseChoice ask_close_with_changes(AppState& state, Messenger& messenger);

// Read-only viewing (another process holds the project): no saving, no row
// changes, no typing in `views`; the title says so.
void set_read_only_viewing(QDialog* dialog, TableDialogFrame& frame, const std::vector<GridView*>& views,
                           bool read_only, const std::string& title_note);

// Makes (col, row) the current cell of `view`, selected, scrolled into view
// and with the keyboard focus: where a failed check points the user.
class GridView;
void show_failing_cell(GridView* view, int col, int row);

// Paste Row on `row` of `grid` with its messages: the overwrite question for a
// used row, the error of a refused paste. True when the row was written.
bool paste_row_asking(Grid& grid, int row, AppState& state, Messenger& messenger);

}  // namespace quorvel
