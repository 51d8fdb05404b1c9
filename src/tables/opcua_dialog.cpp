/*
 * Runs the OPC UA variable editor: one grid of variables, row buttons that change it through the
 * model's change_rows, bulk CSV editing, and tool windows that read the unsaved grid. Showing the
 * dialog takes the project lock, reads the document into the grid and snapshots it. Cancel
 * compares the grid against that snapshot. OK checks positions, asks about dropped rows and about
 * unreadable or externally changed files, writes the document, and reports names the device will
 * alter. The grid cells hold the state; row_variable, variables and put_variables convert between
 * the cells and OpcUaVariable rows.
 */
#include "tables/opcua_dialog.h"

#include <QHeaderView>
#include <QShowEvent>

#include "common/messages.h"
#include "state/app_state.h"
#include "tables/bulk_editing.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/opcua_check.h"
#include "tables/opcua_document.h"
#include "tables/tool_windows.h"
#include "tables/modbus_document.h"

namespace quorvel {

namespace {

constexpr int kClientWidthPx = 1200;
constexpr int kClientHeightPx = 337;

// Entries of this editor.
constexpr int Entry_Caption = 1400;
constexpr int Entry_Description = 1401;
constexpr int Entry_Btn_OK = 1402;       // ... 1407 for the six buttons in order
constexpr int Entry_Hint_DelRow = 1410;  // ... 1413 for Delete, Insert, Copy, Paste
constexpr int Entry_Delete_Question = 1428;
constexpr int Entry_Rows_Dropped_Question = 1421;
constexpr int Entry_Unreadable = 1422;
constexpr int Entry_Replace_Unreadable = 1424;
constexpr int Entry_Not_Saved = 1423;

// Names of var_types in order, used as the Type column's drop-down choices.
std::vector<std::string> type_names() {
    std::vector<std::string> v;
    for (const VarTypeInfo& t : var_types()) v.emplace_back(t.name);
    return v;
}

// Besides the row-number column and the Enable check box, only Type and Read/Write offer fixed
// choices, from type_names and RW_Types; the other columns are free text.
std::vector<GridColumn> opcua_columns() {
    using E = CellEditor;
    std::vector<GridColumn> c(8);
    c[0] = {1414, 40, {}, true, E::RowNumber, {}, false};
    c[1] = {1415, 50, {255, 216, 176}, false, E::CheckBox, {}, false};
    c[2] = {1416, 120, {224, 250, 254}, false, E::DropDown, type_names(), false};
    c[3] = {1417, 100, {168, 255, 168}, false, E::Text, {}, false};
    c[4] = {1418, 100, {168, 255, 168}, false, E::Text, {}, false};
    c[5] = {1419, 280, {252, 214, 244}, false, E::Text, {}, false};
    c[6] = {1429, 100, {252, 214, 244}, false, E::DropDown, {RW_Types.begin(), RW_Types.end()}, false};
    c[7] = {1420, 280, {255, 255, 255}, false, E::Text, {}, false};
    return c;
}

}  // namespace

TFOPC_UA_Server_Access::TFOPC_UA_Server_Access(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger) {
    setObjectName("FOPC_UA_Server_Access");
    frame_ = build_table_dialog_frame(this, kClientWidthPx, kClientHeightPx);
    // The grid owns the cells; the model and view sit on top of it with this dialog as their
    // parent.
    ASG_ = std::make_unique<Grid>(Grid_Rows, opcua_columns(), CheckBoxStyle::CheckBoxCells);
    model_ = new GridModel(*ASG_, this);
    view_ = new GridView(model_, this);
    view_->setObjectName("ASG");
    view_->apply_column_layout();
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frame_.grid_area->addWidget(view_);
    setTabOrder(view_, frame_.Btn_OK);

    BulkEditing::Table table;
    table.fill = variable_fill_layout();
    table.export_csv = [this] { return variables_to_csv(variables()); };
    // On import the grid is reset and refilled, but the copied flag is saved before the reset and
    // restored after it.
    table.import_csv = [this](std::string_view bytes, bool append) -> std::optional<CsvImportProblem> {
        auto in = import_variables_csv(bytes, variables(), append);
        // An import problem returns before the reset, so the grid stays as it was.
        if (!in.ok()) return in.problem;
        const bool copied = ASG_->copied;
        ASG_->reset();
        ASG_->copied = copied;
        put_variables(in.rows);
        return std::nullopt;
    };
    bulk_ = new BulkEditing(view_, std::move(table), state_, messenger_);
    Btn_Edit_ = make_edit_button(
        frame_.P_Button, [this] { return bulk_; }, state_);
    frame_.tools->addWidget(Btn_Edit_);

    // Only edits to the Type column recompute that row's Length and Read/Write; refresh then shows
    // cells changed outside the model.
    connect(model_, &GridModel::cellEdited, this, [this](int col, int row) {
        if (col != Col_Type) return;
        VarSetLength(ASG_->text(Col_Type, row), row);
        model_->refresh();
    });
    connect(frame_.Btn_OK, &QPushButton::clicked, this, &TFOPC_UA_Server_Access::Btn_OKClick);
    connect(frame_.Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(frame_.Btn_DelRow, &QPushButton::clicked, this, &TFOPC_UA_Server_Access::Btn_DelRowClick);
    connect(frame_.Btn_InsRow, &QPushButton::clicked, this, &TFOPC_UA_Server_Access::Btn_InsRowClick);
    connect(frame_.Btn_CopyRow, &QPushButton::clicked, this, &TFOPC_UA_Server_Access::Btn_CopyRowClick);
    connect(frame_.Btn_PasteRow, &QPushButton::clicked, this, &TFOPC_UA_Server_Access::Btn_PasteRowClick);
    // The Data Map and the Live Test decode the variables as the grid holds
    // them, saved or not, with the project's saved rules.
    EditorSource rows;
    rows.editor = this;
    rows.variables = [this] { return variables(); };
    rows.finish_editing = [this] { view_->finish_editing(); };
    rows.select = [this](EditorGrid grid, int row) {
        if (grid == EditorGrid::Variables) select_grid_row(view_, Col_Position, row);
    };
    rows.models = {model_};
    tools_lang_ = add_tool_buttons(frame_, state_, messenger_, std::move(rows));
    Set_Lang();
}

// The view and model read the grid: they go before it.
TFOPC_UA_Server_Access::~TFOPC_UA_Server_Access() {
    delete view_;
    delete model_;
}

void TFOPC_UA_Server_Access::Set_Lang() {
    // Button texts come from consecutive entries in the order of the buttons array. Tool tips go
    // only to the four row buttons, which start at index 2.
    auto s = [this](int n) { return QString::fromStdString(state_.str(n)); };
    setWindowTitle(s(Entry_Caption));
    frame_.L_SW_Desc->setText(s(Entry_Description));
    frame_.L_SW_Desc->adjustSize();
    QPushButton* buttons[] = {frame_.Btn_OK,     frame_.Btn_Cancel,  frame_.Btn_DelRow,
                              frame_.Btn_InsRow, frame_.Btn_CopyRow, frame_.Btn_PasteRow};
    for (int i = 0; i < 6; ++i) buttons[i]->setText(s(Entry_Btn_OK + i));
    for (int i = 0; i < 4; ++i) buttons[2 + i]->setToolTip(s(Entry_Hint_DelRow + i));
    model_->set_titles(state_.String_Table);
    tools_lang_();
    Btn_Edit_->setText(s(Entry_Edit_Button));
}

void TFOPC_UA_Server_Access::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events, which come from the window system, are ignored, so the document is
    // read again only when the program shows the dialog.
    if (!event->spontaneous()) {
        centre_on_screen(this);
        FormShow();
    }
}

// Runs the shared VarSetLength on a copy of the row, then writes back Length, its read-only flag
// and Read/Write; the row's other cells are untouched.
void TFOPC_UA_Server_Access::VarSetLength(const std::string& ASelection, int ARow) {
    OpcUaVariable v = row_variable(ARow);
    quorvel::VarSetLength(ASelection, v);
    ASG_->set_text(Col_Length, ARow, v.Length);
    ASG_->cell(Col_Length, ARow).read_only = v.Length_Read_Only;
    ASG_->set_text(Col_RW, ARow, v.ReadWrite);
}

OpcUaVariable TFOPC_UA_Server_Access::row_variable(int r) const {
    const Grid& g = *ASG_;
    OpcUaVariable v;
    v.Enable = g.is_checked(Col_Enable, r);
    v.Type = g.text(Col_Type, r);
    v.Position = g.text(Col_Position, r);
    v.Length = g.text(Col_Length, r);
    v.Name = g.text(Col_Name, r);
    v.ReadWrite = g.text(Col_RW, r);
    v.Mnemonic = g.text(Col_Mnemonic, r);
    v.Length_Read_Only = g.cell(Col_Length, r).read_only;
    return v;
}

std::vector<OpcUaVariable> TFOPC_UA_Server_Access::variables() const {
    std::vector<OpcUaVariable> rows;
    // Row 0 is the header, so rows run from 1 to last_row, blank rows included.
    for (int r = 1; r <= ASG_->last_row(); ++r) rows.push_back(row_variable(r));
    return rows;
}

void TFOPC_UA_Server_Access::FormShow() {
    // Another configurator editing the project: view read-only, or not at all.
    if (!lock_.take(state_, messenger_)) QMetaObject::invokeMethod(this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
    set_read_only_viewing(this, frame_, {view_}, lock_.read_only(), state_.str(guard_entry::Read_Only_Title));
    read_document();
    // The keyboard starts in the grid, not on whichever button had it last.
    view_->setFocus(Qt::OtherFocusReason);
}

void TFOPC_UA_Server_Access::read_document() {
    ASG_->reset();
    // The fingerprint is taken when the document is read, so the OK button can tell whether the
    // file has changed on disk since this showing.
    read_print_ = fingerprint_of(state_.OPC_UA_Server_File);
    unreadable_ = false;
    // An empty file path leaves the grid empty and raises no error.
    if (!state_.OPC_UA_Server_File.empty()) {
        auto rows = read_opcua_file(state_.OPC_UA_Server_File);
        if (!rows) {
            // The table stays empty; saving it would replace the document.
            messenger_.error(state_.str(Entry_Unreadable) + rows.message());
            unreadable_ = true;
        } else {
            put_variables(*rows);
        }
    }
    // After loading, copied and the edit history are cleared, and the snapshot is taken last so it
    // matches exactly what the grid shows.
    ASG_->copied = false;
    model_->refresh();
    model_->clear_history();
    view_->set_current_cell(Col_Enable, 1);
    view_->scrollToTop();
    shown_ = std::make_unique<Grid>(*ASG_);
}

void TFOPC_UA_Server_Access::done(int result) {
    // Accepting and rejecting both end here, so the lock is released either way.
    lock_.release();
    QDialog::done(result);
}

void TFOPC_UA_Server_Access::reject() {
    view_->finish_editing();
    // The question is asked only while editable, after a showing, with a changed grid and while
    // visible; otherwise Cancel just closes.
    if (!lock_.read_only() && shown_ && !ASG_->same_cells(*shown_) && isVisible()) {
        switch (ask_close_with_changes(state_, messenger_)) {
            case CloseChoice::Save: Btn_OKClick(); return;  // closes only when saved
            case CloseChoice::GoBack: return;
            case CloseChoice::Discard: break;
        }
    }
    QDialog::reject();
}

void TFOPC_UA_Server_Access::put_variables(const std::vector<OpcUaVariable>& rows) {
    int r = 1;
    for (const OpcUaVariable& v : rows) {
        // Rows beyond the grid's last row are not placed.
        if (r > ASG_->last_row()) break;
        ASG_->set_checked(Col_Enable, r, v.Enable);
        ASG_->set_text(Col_Type, r, v.Type);
        ASG_->set_text(Col_Position, r, v.Position);
        ASG_->set_text(Col_Length, r, v.Length);
        ASG_->cell(Col_Length, r).read_only = v.Length_Read_Only;
        ASG_->set_text(Col_Name, r, v.Name);
        ASG_->set_text(Col_RW, r, v.ReadWrite);
        ASG_->set_text(Col_Mnemonic, r, v.Mnemonic);
        ++r;
    }
}

bool TFOPC_UA_Server_Access::save() {
    // Passes every grid row, blank ones included, to write_opcua_file; on failure it shows the
    // message and returns false.
    Status written = write_opcua_file(state_.OPC_UA_Server_File, variables());
    if (!written) {
        messenger_.error(state_.str(Entry_Not_Saved) + written.message());
        return false;
    }
    return true;
}

void TFOPC_UA_Server_Access::Btn_OKClick() {
    // Committing an open cell editor first makes its text part of the check and the save.
    view_->finish_editing();
    // A read-only showing returns without saving or closing.
    if (lock_.read_only()) return;
    // The check reads every row, also below a gap.
    const std::vector<OpcUaVariable> rows = variables();
    // The first failing Position is reported and its cell shown, and the dialog stays open.
    if (auto failure = Controllo_dati(rows)) {
        messenger_.error(variable_check_message(state_.String_Table, *failure));
        show_failing_cell(view_, Col_Position, failure->row);
        return;
    }
    // Rows below the first row without a type would be lost: ask first.
    if (const int dropped = first_dropped_row(*ASG_, Col_Type)) {
        if (!messenger_.ask(format_numbers(state_.str(Entry_Rows_Dropped_Question), {dropped}))) return;
    }
    // The document that could not be read is still on disk: replace it only
    // when the user says so.
    if (unreadable_ && !messenger_.ask(state_.str(Entry_Replace_Unreadable))) return;
    // Written by someone else since it was read (the command line, another window)?
    switch (ask_if_changed_on_disk(state_.OPC_UA_Server_File, read_print_, state_, messenger_)) {
        case DiskChoice::Save: break;
        // Reload rereads the file into the grid, replacing the unsaved edits, and keeps the dialog
        // open.
        case DiskChoice::Reload: read_document(); return;
        case DiskChoice::GoBack: return;
    }
    // A failed write has already shown its message, and the dialog stays open.
    if (!save()) return;
    // Saved as typed; the engineer learns now, not on the device, what it will show.
    if (const auto altered = names_altered_on_device(state_.String_Table, rows); !altered.empty()) {
        std::string list = state_.str(Entry_Texts_Altered);
        for (const std::string& line : altered) list += "\n- " + line;
        messenger_.info(list);
    }
    accept();
}

void TFOPC_UA_Server_Access::Btn_DelRowClick() {
    view_->finish_editing();
    const int row = view_->current_row();
    // The question names the current row. change_rows gets the range from that row to the last,
    // since the rows below it shift up.
    if (!messenger_.ask(format_numbers(state_.str(Entry_Delete_Question), {row}))) return;
    model_->change_rows(row, ASG_->last_row(), frame_.Btn_DelRow->text(), [&] {
        Delete_Row(*ASG_, row, true);
        return true;
    });
}

void TFOPC_UA_Server_Access::Btn_InsRowClick() {
    view_->finish_editing();
    const int row = view_->current_row();
    // insert_row_asking's result is returned to change_rows, so a declined insert reports no
    // change.
    model_->change_rows(row, ASG_->last_row(), frame_.Btn_InsRow->text(),
                        [&] { return insert_row_asking(*ASG_, row, state_, messenger_); });
}

void TFOPC_UA_Server_Access::Btn_CopyRowClick() {
    view_->finish_editing();
    // The copy goes into buffers held in state_, not in the dialog, and copied records that a copy
    // was made.
    Copy_Row(*ASG_, view_->current_row(), {state_.Row_Copy_Buffer, state_.Check_Box_Flags});
    ASG_->copied = true;
}

void TFOPC_UA_Server_Access::Btn_PasteRowClick() {
    view_->finish_editing();
    const int row = view_->current_row();
    // Only the pasted row is in the changed range; a declined paste returns false and leaves the
    // row as it was.
    model_->change_rows(row, row, frame_.Btn_PasteRow->text(), [&] {
        if (!paste_row_asking(*ASG_, row, state_, messenger_)) return false;
        // The pasted Length stays; only its read-only state follows the type.
        const std::string length = ASG_->text(Col_Length, row);
        VarSetLength(ASG_->text(Col_Type, row), row);
        ASG_->set_text(Col_Length, row, length);
        return true;
    });
}

}  // namespace quorvel
