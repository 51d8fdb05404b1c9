/*
 * Runs the editor dialog for the Modbus TCP master rules, with a read grid and a write grid on two
 * tabs. The constructor builds each Grid, then a GridModel over it, then a GridView, and wires up
 * bulk editing, row buttons and tool buttons. On a non-spontaneous show, FormShow takes the
 * project lock and read_document fills both grids from the document, recording a fingerprint and a
 * snapshot of the cells. OK converts the grids to rules, runs Controllo_dati, asks about dropped
 * rows, an unreadable document and changes on disk, and then writes the document. Cancel compares
 * the grids with the snapshot before discarding. The row buttons act on whichever tab is showing.
 */
#include "tables/modbus_dialog.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTabWidget>

#include "common/messages.h"
#include "state/app_state.h"
#include "tables/bulk_editing.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"
#include "tables/opcua_check.h"
#include "tables/tool_windows.h"

namespace quorvel {

namespace {

// Client area size passed to the dialog frame.
constexpr int kClientWidthPx = 1150;
constexpr int kClientHeightPx = 337;
constexpr int kSlaveIpWidthPx = 103;
constexpr int kTypeWidthPx = 106;
constexpr int kOnChangeWidthPx = 71;

// String-table entries for the dialog's own texts.
constexpr int Entry_Caption = 2300;
constexpr int Entry_Description = 2301;
constexpr int Entry_Btn_OK = 2302;  // 2303 Cancel, 2304 Delete Row, 2305 Insert Row
constexpr int Entry_Page_Read = 2306;
constexpr int Entry_Page_Write = 2307;
// Set_Lang sets six tooltips from this entry onward, one per button, in the order of its buttons
// array.
constexpr int Entry_Hint_OK = 2363;  // ... 2368, the six buttons in order
constexpr int Entry_Delete_Question = 2361;
constexpr int Entry_Read_Rows_Dropped = 2369;
constexpr int Entry_Write_Rows_Dropped = 2370;
constexpr int Entry_Unreadable = 2371;
constexpr int Entry_Replace_Unreadable = 2373;
constexpr int Entry_Not_Saved = 2372;

// Background colours that group related columns. The same colour marks the same group in both
// grids.
const Rgb kEnable{255, 216, 176}, kSlave{224, 250, 254}, kTiming{168, 255, 168}, kPlace{252, 214, 244},
    kSwap{255, 255, 168}, kTopic{213, 213, 255}, kWhite{255, 255, 255};

// Copies any range of type names into strings, used as the items of the Type drop-down.
std::vector<std::string> type_list(const auto& types) { return {types.begin(), types.end()}; }

// Inclusive on both ends. For example, numbers(0, 7) gives eight items, "0" through "7", and a
// from greater than to gives none.
std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(std::to_string(i));
    return v;
}

// One entry per grid column, in column order. The Position and Topic drop-downs start with no
// items because read_document fills them from the current byte count and topic list.
std::vector<GridColumn> read_columns() {
    using E = CellEditor;
    return {
        {2308, 40, {}, true, E::RowNumber, {}, false},
        {2309, 50, kEnable, false, E::CheckBox, {}, false},
        // Widened from 101 (Type from 100, On Change from 66): title and items
        // did not fit in the fallback font even with the header's padding dropped.
        {2310, kSlaveIpWidthPx, kSlave, false, E::Text, {}, false},
        {2311, 45, kSlave, false, E::Text, {}, false},
        {2312, 55, kSlave, false, E::Text, {}, false},
        {2313, kTypeWidthPx, kSlave, false, E::DropDown, type_list(Read_Rule_Types), false},
        {2314, 55, kSlave, false, E::Text, {}, false},
        {2315, 45, kSlave, false, E::Text, {}, false},
        {2316, 60, kTiming, false, E::Text, {}, false},
        {2317, 64, kTiming, false, E::Text, {}, false},
        {2318, 60, kPlace, false, E::DropDown, {}, false},
        {2319, 60, kPlace, false, E::DropDown, numbers(0, 7), false},
        {2320, 40, kSwap, false, E::CheckBox, {}, false},
        {2400, 80, kSwap, false, E::CheckBox, {}, false},
        {2362, 120, kTopic, false, E::DropDown, {}, true},
        {2321, 140, kWhite, false, E::Text, {}, false},
    };
}

// Has no Topic column but two more check-box columns in the timing group. That is why the write
// grid's columns from Max Error on sit two places to the right of the read grid's.
std::vector<GridColumn> write_columns() {
    using E = CellEditor;
    return {
        {2322, 40, {}, true, E::RowNumber, {}, false},
        {2323, 50, kEnable, false, E::CheckBox, {}, false},
        {2324, kSlaveIpWidthPx, kSlave, false, E::Text, {}, false},
        {2325, 45, kSlave, false, E::Text, {}, false},
        {2326, 55, kSlave, false, E::Text, {}, false},
        {2327, kTypeWidthPx, kSlave, false, E::DropDown, type_list(Write_Rule_Types), false},
        {2328, 55, kSlave, false, E::Text, {}, false},
        {2329, 45, kSlave, false, E::Text, {}, false},
        {2330, 60, kTiming, false, E::Text, {}, false},
        {2331, kOnChangeWidthPx, kTiming, false, E::CheckBox, {}, false},
        {2332, 56, kTiming, false, E::CheckBox, {}, false},
        {2333, 62, kTiming, false, E::Text, {}, false},
        {2334, 55, kPlace, false, E::DropDown, {}, false},
        {2335, 55, kPlace, false, E::DropDown, numbers(0, 7), false},
        {2336, 40, kSwap, false, E::CheckBox, {}, false},
        {2401, 80, kSwap, false, E::CheckBox, {}, false},
        {2337, 150, kWhite, false, E::Text, {}, false},
    };
}

// Grid rows <-> rules, column by column through the documents' column table.
// A check box is saved as "Y" or "N", whatever its cell held (a new row's
// flags are empty until clicked).
template <class Rule, std::size_t N>
std::vector<Rule> grid_rules(const Grid& g, const std::array<RuleColumn<Rule>, N>& columns) {
    // One rule per grid row up to last_row. The document's i-th column entry is taken from grid
    // column i+1, so the column table and the grid's column order must agree.
    std::vector<Rule> rules(static_cast<std::size_t>(g.last_row()));
    for (int r = 1; r <= g.last_row(); ++r)
        for (std::size_t i = 0; i < N; ++i) {
            const int c = static_cast<int>(i) + 1;
            rules[static_cast<std::size_t>(r - 1)].*columns[i].member =
                columns[i].check_box ? std::string(g.is_checked(c, r) ? "Y" : "N") : g.text(c, r);
        }
    return rules;
}

// A check box shows what the image compiler makes of the document's text, so
// a hand-edited "y" or " Y " is neither shown off nor shipped on unseen.
template <class Rule, std::size_t N>
void fill_grid(Grid& g, const std::vector<Rule>& rules, const std::array<RuleColumn<Rule>, N>& columns,
               bool write_list) {
    // Copies at most last_row rules, so rules beyond the grid's rows are not shown. A check-box
    // cell is set from rule_flag_on rather than from the raw text.
    const int count = std::min(static_cast<int>(rules.size()), g.last_row());
    for (int r = 1; r <= count; ++r)
        for (std::size_t i = 0; i < N; ++i) {
            const std::string& value = rules[static_cast<std::size_t>(r - 1)].*columns[i].member;
            if (columns[i].check_box)
                g.set_checked(static_cast<int>(i) + 1, r,
                              rule_flag_on(write_list, columns[i].attribute, value.c_str()));
            else
                g.set_text(static_cast<int>(i) + 1, r, value);
        }
}

}  // namespace

// The order matters. The grids come first, the models hold references to them, and the views are
// built over the models.
TFModbus_TCP_Master_Set_Access::TFModbus_TCP_Master_Set_Access(AppState& state, Messenger& messenger,
                                                               QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger) {
    setObjectName("FModbus_TCP_Master_Set_Access");
    frame_ = build_table_dialog_frame(this, kClientWidthPx, kClientHeightPx);
    // Both grids use the same row count, Grid_Rows.
    ACG_Modbus_Read_ = std::make_unique<Grid>(Grid_Rows, read_columns(), CheckBoxStyle::TextColumns);
    ACG_Modbus_Write_ = std::make_unique<Grid>(Grid_Rows, write_columns(), CheckBoxStyle::TextColumns);
    read_model_ = new GridModel(*ACG_Modbus_Read_, this);
    write_model_ = new GridModel(*ACG_Modbus_Write_, this);

    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName("PageControl1");
    read_view_ = new GridView(read_model_);
    read_view_->setObjectName("ACG_Modbus_Read");
    write_view_ = new GridView(write_model_);
    write_view_->setObjectName("ACG_Modbus_Write");
    PageControl1_->addTab(read_view_, QString());
    PageControl1_->addTab(write_view_, QString());
    frame_.grid_area->addWidget(PageControl1_);
    // Tab moves from the read grid to the write grid and then to OK.
    setTabOrder(read_view_, write_view_);
    setTabOrder(write_view_, frame_.Btn_OK);

    for (GridView* v : {read_view_, write_view_}) {
        v->apply_column_layout();
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        v->set_row_number_selects(true);
        v->set_auto_size(&state_.Double_Click_Auto_Size);
    }
    BulkEditing::Table read_table;
    read_table.fill = read_rule_fill_layout(NByte_IN);
    // Exports what the grid holds now, saved or not.
    read_table.export_csv = [this] {
        return read_rules_to_csv(grid_rules(*ACG_Modbus_Read_, read_rule_columns()), List_Publish_Topic);
    };
    // The current rules are passed in so an append import can add to them. On a problem the grid
    // is left untouched. The copied flag is saved and restored around reset, so a row copied
    // before the import can still be pasted.
    read_table.import_csv = [this](std::string_view bytes, bool append) -> std::optional<CsvImportProblem> {
        Grid& g = *ACG_Modbus_Read_;
        auto in = import_read_rules_csv(bytes, grid_rules(g, read_rule_columns()), append, List_Publish_Topic,
                                        NByte_IN);
        if (!in.ok()) return in.problem;
        const bool copied = g.copied;
        g.reset();
        g.copied = copied;
        fill_grid(g, in.rows, read_rule_columns(), false);
        return std::nullopt;
    };
    BulkEditing::Table write_table;
    write_table.fill = write_rule_fill_layout(NByte_OUT);
    write_table.export_csv = [this] {
        return write_rules_to_csv(grid_rules(*ACG_Modbus_Write_, write_rule_columns()));
    };
    write_table.import_csv = [this](std::string_view bytes, bool append) -> std::optional<CsvImportProblem> {
        Grid& g = *ACG_Modbus_Write_;
        auto in = import_write_rules_csv(bytes, grid_rules(g, write_rule_columns()), append, NByte_OUT);
        if (!in.ok()) return in.problem;
        const bool copied = g.copied;
        g.reset();
        g.copied = copied;
        fill_grid(g, in.rows, write_rule_columns(), true);
        return std::nullopt;
    };
    bulk_read_ = new BulkEditing(read_view_, std::move(read_table), state_, messenger_);
    bulk_write_ = new BulkEditing(write_view_, std::move(write_table), state_, messenger_);
    // The lambda picks the bulk editor by the page shown at the time of the click, not at
    // construction.
    Btn_Edit_ = make_edit_button(
        frame_.P_Button, [this] { return reading_page() ? bulk_read_ : bulk_write_; }, state_);
    frame_.tools->addWidget(Btn_Edit_);

    // Only the write grid moves on Enter.
    write_view_->set_enter_jump(&state_.Enable_Jump_Field_Tables);

    connect(frame_.Btn_OK, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_OKClick);
    connect(frame_.Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(frame_.Btn_DelRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_DelRowClick);
    connect(frame_.Btn_InsRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_InsRowClick);
    connect(frame_.Btn_CopyRow, &QPushButton::clicked, this,
            &TFModbus_TCP_Master_Set_Access::Btn_CopyRowClick);
    connect(frame_.Btn_PasteRow, &QPushButton::clicked, this,
            &TFModbus_TCP_Master_Set_Access::Btn_PasteRowClick);
    // The Data Map and the Live Test run the rules as the grids hold them,
    // saved or not, with the project's saved variables.
    EditorSource rows;
    rows.editor = this;
    // The tools get the rules as the grids hold them now, through rules().
    rows.rules = [this] { return rules(); };
    rows.finish_editing = [this] { finish_editing(); };
    rows.select = [this](EditorGrid grid, int row) {
        if (grid == EditorGrid::Variables) return;  // they live in the other editor
        const bool write = grid == EditorGrid::WriteRules;
        PageControl1_->setCurrentIndex(write ? 1 : 0);
        // A selected row is shown on its own tab with the Position column current.
        select_grid_row(write ? write_view_ : read_view_, write ? int{W_Position} : int{R_Position}, row);
    };
    rows.models = {read_model_, write_model_};
    tools_lang_ = add_tool_buttons(frame_, state_, messenger_, std::move(rows));
    // Must come after add_tool_buttons, because it calls tools_lang_.
    Set_Lang();
}

// The views and models read the grids: they go before them.
TFModbus_TCP_Master_Set_Access::~TFModbus_TCP_Master_Set_Access() {
    // Deleting the tab widget also deletes the two views it holds. The grids are unique_ptr
    // members, so they are destroyed only after this body has run.
    delete PageControl1_;
    delete read_model_;
    delete write_model_;
}

// Texts are applied in place, so calling this again relabels the open dialog. Only the first four
// buttons take their captions from the table; Copy Row and Paste Row have fixed captions.
void TFModbus_TCP_Master_Set_Access::Set_Lang() {
    auto s = [this](int n) { return QString::fromStdString(state_.str(n)); };
    setWindowTitle(s(Entry_Caption));
    frame_.L_SW_Desc->setText(s(Entry_Description));
    frame_.L_SW_Desc->adjustSize();
    QPushButton* buttons[] = {frame_.Btn_OK,     frame_.Btn_Cancel,  frame_.Btn_DelRow,
                              frame_.Btn_InsRow, frame_.Btn_CopyRow, frame_.Btn_PasteRow};
    for (int i = 0; i < 4; ++i) buttons[i]->setText(s(Entry_Btn_OK + i));
    frame_.Btn_CopyRow->setText("Copy Row");
    frame_.Btn_PasteRow->setText("Paste Row");
    for (int i = 0; i < 6; ++i) buttons[i]->setToolTip(s(Entry_Hint_OK + i));
    PageControl1_->setTabText(0, s(Entry_Page_Read));
    PageControl1_->setTabText(1, s(Entry_Page_Write));
    read_model_->set_titles(state_.String_Table);
    write_model_->set_titles(state_.String_Table);
    tools_lang_();
    Btn_Edit_->setText(s(Entry_Edit_Button));
}

// Spontaneous show events come from the window system, for example when the window is restored.
// Only a show requested by the program re-centres the dialog and reloads the document.
void TFModbus_TCP_Master_Set_Access::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        centre_on_screen(this);
        FormShow();
    }
}

int TFModbus_TCP_Master_Set_Access::Get_Index_From_Topic(const std::string& Topic) const {
    return quorvel::Get_Index_From_Topic(List_Publish_Topic, Topic);
}

std::string TFModbus_TCP_Master_Set_Access::Get_Topic_From_Index(int Index) const {
    return quorvel::Get_Topic_From_Index(List_Publish_Topic, Index);
}

// If the lock cannot be taken, the reject is queued so it runs after the show has finished. The
// document is still read in the meantime.
void TFModbus_TCP_Master_Set_Access::FormShow() {
    // Another configurator editing the project: view read-only, or not at all.
    if (!lock_.take(state_, messenger_)) QMetaObject::invokeMethod(this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
    set_read_only_viewing(this, frame_, {read_view_, write_view_}, lock_.read_only(),
                          state_.str(guard_entry::Read_Only_Title));
    read_document();
    // The keyboard starts in the grid, not on whichever button had it last.
    read_view_->setFocus(Qt::OtherFocusReason);
}

// The column state and items are reset on every read, so a reload starts from the same layout.
// unreadable_ is cleared before the file is tried again.
void TFModbus_TCP_Master_Set_Access::read_document() {
    Grid& rd = *ACG_Modbus_Read_;
    Grid& wr = *ACG_Modbus_Write_;
    rd.column(R_Topic).hidden = true;
    rd.column(R_Position).hidden = false;
    rd.column(R_Bit).hidden = false;
    read_view_->setColumnHidden(R_Topic, true);
    read_view_->setColumnHidden(R_Position, false);
    read_view_->setColumnHidden(R_Bit, false);
    rd.reset();
    unreadable_ = false;
    wr.reset();
    PageControl1_->setCurrentIndex(0);

    // The byte counts are captured on each read. Position items and the OK check both use these
    // copies. For example, NByte_IN 32 gives Position items "0" to "31".
    NByte_IN = quorvel::NByte_IN;
    NByte_OUT = quorvel::NByte_OUT;
    rd.column(R_Position).items = numbers(0, NByte_IN - 1);
    wr.column(W_Position).items = numbers(0, NByte_OUT - 1);
    rd.column(R_Topic).items = List_Publish_Topic;

    // Taken before the file is read, so a write by another program after this point is seen by the
    // check on save. An empty file name leaves both grids empty without an error.
    read_print_ = fingerprint_of(state_.ModbusTCPM_SetAccess_File);
    if (!state_.ModbusTCPM_SetAccess_File.empty()) {
        auto doc = read_modbus_file(state_.ModbusTCPM_SetAccess_File, List_Publish_Topic);
        if (!doc) {
            // The grids stay empty; saving them would replace the document.
            messenger_.error(state_.str(Entry_Unreadable) + doc.message());
            unreadable_ = true;
        } else {
            fill_grid(rd, doc->Read, read_rule_columns(), false);
            fill_grid(wr, doc->Write, write_rule_columns(), true);
        }
    }
    // A row copied before this read cannot be pasted into the new content.
    rd.copied = false;
    wr.copied = false;
    read_model_->refresh();
    write_model_->refresh();
    // Cleared after the fill, so the loaded content is the starting point and cannot be undone
    // away.
    read_model_->clear_history();
    write_model_->clear_history();
    for (GridView* v : {read_view_, write_view_}) {
        v->set_current_cell(1, 1);
        v->scrollToTop();
    }
    // Snapshots that reject compares against to decide whether there are unsaved changes.
    shown_read_ = std::make_unique<Grid>(rd);
    shown_write_ = std::make_unique<Grid>(wr);
}

// Every way of closing, whether accept or reject, passes through here, so the lock is always
// released.
void TFModbus_TCP_Master_Set_Access::done(int result) {
    lock_.release();
    QDialog::done(result);
}

// Changes count only when editing is allowed and a snapshot exists. There is no snapshot before
// the first show.
void TFModbus_TCP_Master_Set_Access::reject() {
    finish_editing();
    const bool changed = !lock_.read_only() && shown_read_ && (!ACG_Modbus_Read_->same_cells(*shown_read_) ||
                                         !ACG_Modbus_Write_->same_cells(*shown_write_));
    if (changed && isVisible()) {
        switch (ask_close_with_changes(state_, messenger_)) {
            // Btn_OKClick accepts only after a successful write, so a failed check or a refusal
            // keeps the dialog open.
            case CloseChoice::Save: Btn_OKClick(); return;  // closes only when saved
            case CloseChoice::GoBack: return;
            case CloseChoice::Discard: break;
        }
    }
    QDialog::reject();
}

void TFModbus_TCP_Master_Set_Access::finish_editing() {
    read_view_->finish_editing();
    write_view_->finish_editing();
}

// Tab 0 is the read grid and tab 1 is the write grid. The shown_ helpers follow the tab that is
// current.
bool TFModbus_TCP_Master_Set_Access::reading_page() const { return PageControl1_->currentIndex() == 0; }
Grid& TFModbus_TCP_Master_Set_Access::shown_grid() {
    return reading_page() ? *ACG_Modbus_Read_ : *ACG_Modbus_Write_;
}
GridView* TFModbus_TCP_Master_Set_Access::shown_view() const {
    return reading_page() ? read_view_ : write_view_;
}
GridModel* TFModbus_TCP_Master_Set_Access::shown_model() const {
    return reading_page() ? read_model_ : write_model_;
}

ModbusRules TFModbus_TCP_Master_Set_Access::rules() const {
    return {grid_rules(*ACG_Modbus_Read_, read_rule_columns()),
            grid_rules(*ACG_Modbus_Write_, write_rule_columns())};
}

// A read-only viewer returns without closing. The steps run in order: check, dropped rows,
// unreadable document, changes on disk, write. Any refusal along the way leaves the dialog open
// with the edits intact.
void TFModbus_TCP_Master_Set_Access::Btn_OKClick() {
    finish_editing();
    if (lock_.read_only()) return;
    const ModbusRules all = rules();
    if (auto failure = Controllo_dati(all, NByte_IN, NByte_OUT)) {
        messenger_.error(rule_check_message(state_.String_Table, *failure));
        // The tab is switched first so that shown_view() returns the grid holding the failure.
        PageControl1_->setCurrentIndex(failure->in_write_list ? 1 : 0);
        show_failing_cell(shown_view(), rule_failure_column(*failure), failure->row);
        return;
    }
    // Rules below the first row without an address would be lost: ask first.
    const std::pair<Grid*, int> lists[] = {{ACG_Modbus_Read_.get(), Entry_Read_Rows_Dropped},
                                           {ACG_Modbus_Write_.get(), Entry_Write_Rows_Dropped}};
    for (const auto& [grid, entry] : lists) {
        // A result of 0 means no rows would be dropped. The user is asked once for each list that
        // would lose rows.
        if (const int dropped = first_dropped_row(*grid, Key_Column)) {
            if (!messenger_.ask(format_numbers(state_.str(entry), {dropped}))) return;
        }
    }
    // The document that could not be read is still on disk: replace it only
    // when the user says so.
    if (unreadable_ && !messenger_.ask(state_.str(Entry_Replace_Unreadable))) return;
    // Written by someone else since it was read (the command line, another window)?
    switch (ask_if_changed_on_disk(state_.ModbusTCPM_SetAccess_File, read_print_, state_, messenger_)) {
        case DiskChoice::Save: break;
        // Reload re-reads the file, discards the edits and stays open.
        case DiskChoice::Reload: read_document(); return;
        case DiskChoice::GoBack: return;
    }
    Status written = write_modbus_file(state_.ModbusTCPM_SetAccess_File, all, List_Publish_Topic);
    if (!written) {
        messenger_.error(state_.str(Entry_Not_Saved) + written.message());
        return;
    }
    accept();
}

// The change covers the current row through the last row, because deleting shifts every row below
// it. The button's text is passed as the change's label.
void TFModbus_TCP_Master_Set_Access::Btn_DelRowClick() {
    finish_editing();
    const int row = shown_view()->current_row();
    if (!messenger_.ask(state_.str(Entry_Delete_Question) + std::to_string(row))) return;
    Grid& g = shown_grid();
    shown_model()->change_rows(row, g.last_row(), frame_.Btn_DelRow->text(), [&] {
        Delete_Row(g, row);
        return true;
    });
}

void TFModbus_TCP_Master_Set_Access::Btn_InsRowClick() {
    finish_editing();
    Grid& g = shown_grid();
    const int row = shown_view()->current_row();
    shown_model()->change_rows(row, g.last_row(), frame_.Btn_InsRow->text(),
                               [&] { return insert_row_asking(g, row, state_, messenger_); });
}

// The copy goes into the application-wide buffer, then the copied flags mark the shown grid as the
// only one allowed to paste it.
void TFModbus_TCP_Master_Set_Access::Btn_CopyRowClick() {
    finish_editing();
    Copy_Row(shown_grid(), shown_view()->current_row(), {state_.Row_Copy_Buffer, state_.Check_Box_Flags});
    // Each grid pastes only what was copied in it.
    ACG_Modbus_Read_->copied = reading_page();
    ACG_Modbus_Write_->copied = !reading_page();
}

// Pasting touches only the current row, so the range passed is that single row.
void TFModbus_TCP_Master_Set_Access::Btn_PasteRowClick() {
    finish_editing();
    const int row = shown_view()->current_row();
    shown_model()->change_rows(row, row, frame_.Btn_PasteRow->text(),
                               [&] { return paste_row_asking(shown_grid(), row, state_, messenger_); });
}

}  // namespace quorvel
