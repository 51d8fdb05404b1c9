/*
 * Adds spreadsheet-style bulk editing to a GridView: copy, paste, clear, fill down, duplicate rows
 * and CSV import and export. These are reached through the view's context menu, the Edit button's
 * menu and key presses caught by an event filter. Every change runs inside model_->change_rows
 * with a row range and an undo label from the string table, and problems found inside are reported
 * after it returns. Grid rows count from 1 (view row = grid row - 1), and column 0 is never
 * pasted, cleared or filled. Each action calls view_->finish_editing() before it reads the grid.
 */
#include "tables/bulk_editing.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QUndoStack>
#include <algorithm>
#include <set>

#include "common/atomic_file.h"
#include "common/messages.h"
#include "state/app_state.h"
#include "tables/csv.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"

namespace quorvel {

namespace {

namespace e {
// String-table entries for the menu texts, dialog titles and messages of this file.
constexpr int Undo = 2750;
constexpr int Redo = 2751;
constexpr int Copy = 2752;
constexpr int Paste = 2753;
constexpr int Clear = 2754;
constexpr int Fill_Down = 2755;
constexpr int Duplicate = 2756;
constexpr int Import = 2757;
constexpr int Export = 2758;
constexpr int Edit = 2759;
constexpr int Replace_Or_Append = 2760;
constexpr int Not_Pasted = 2779;
constexpr int Past_Last_Row = 2780;
constexpr int Cell_Location = 2781;
constexpr int Fill_Stopped = 2783;
constexpr int No_Room = 2784;
constexpr int Not_Read = 2785;
constexpr int Not_Written = 2786;
constexpr int File_Filter = 2787;
constexpr int Past_Last_Column = 2788;
constexpr int Project_Document = 2789;
}  // namespace e

// Pasted text as rows of cells: spreadsheets quote a cell holding a tab, a
// line break or a quote; anything else is taken as it stands.
std::vector<std::vector<std::string>> cells_of(const std::string& text) {
    CsvParse p = parse_csv(text, '\t');
    std::vector<std::vector<std::string>> rows;
    if (p.document) {
        for (CsvRecord& r : p.document->records) rows.push_back(std::move(r.fields));
        return rows;
    }
    std::string line;
    auto flush = [&] {
        std::vector<std::string> cells;
        std::size_t from = 0;
        // Every tab ends a cell, so "x\t\ty" gives "x", "" and "y", and a trailing tab gives a
        // trailing empty cell.
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        rows.push_back(std::move(cells));
        line.clear();
    };
    for (char ch : text) {
        if (ch == '\r') continue;
        if (ch == '\n')
            flush();
        else
            line += ch;
    }
    // Text ending in a line break leaves `line` empty, so no extra empty row is added. An empty
    // line in the middle still gives a row with one empty cell.
    if (!line.empty()) flush();
    return rows;
}

}  // namespace

// The view is the QObject parent, so the view deletes this object. choose_file is stored as a
// member, and import_csv and export_csv ask for their path through it; an empty path means the
// dialog was cancelled.
BulkEditing::BulkEditing(GridView* view, Table table, AppState& state, Messenger& messenger)
    : QObject(view),
      view_(view),
      model_(view->grid_model()),
      table_(std::move(table)),
      state_(state),
      messenger_(messenger) {
    choose_file = [this](bool for_saving) {
        const QString filter = QString::fromStdString(state_.str(e::File_Filter));
        // The project's own folder first: that is where its tables' CSV files belong.
        const QString folder = state_.project_active()
                                   ? QFile::decodeName(QByteArray::fromStdString(state_.Project_Folder.string()))
                                   : QString();
        if (for_saving)
            return QFileDialog::getSaveFileName(view_, QString::fromStdString(state_.str(e::Export)), folder,
                                                filter);
        return QFileDialog::getOpenFileName(view_, QString::fromStdString(state_.str(e::Import)), folder,
                                            filter);
    };
    view_->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew each time it opens, so Undo and Redo are enabled according to the
    // undo stack at that moment.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(view_);
        fill_menu(&menu);
        menu.exec(view_->viewport()->mapToGlobal(at));
    });
}

// Row 0 serves as "none yet", because grid rows start at 1. Cells selected in rows 5 and 3 give
// {3, 5}, including any rows in between that have no selected cell. With no selection, the current
// row is used for both ends.
std::pair<int, int> BulkEditing::selected_rows() const {
    int first = 0, last = 0;
    for (const QModelIndex& i : view_->selectionModel()->selectedIndexes()) {
        const int r = GridModel::grid_row(i);
        if (!first || r < first) first = r;
        last = std::max(last, r);
    }
    if (!first) first = last = view_->current_row();
    return {first, last};
}

void BulkEditing::copy_cells() {
    view_->finish_editing();
    const Grid& g = model_->grid();
    QModelIndexList picked = view_->selectionModel()->selectedIndexes();
    if (picked.isEmpty() && view_->currentIndex().isValid()) picked << view_->currentIndex();
    if (picked.isEmpty()) return;
    // The bounds start at their opposite extremes, so the first picked cell sets them. The whole
    // bounding rectangle is copied, including unselected cells inside it, while hidden columns and
    // column 0 are left out.
    int r0 = g.last_row(), r1 = 1, c0 = g.columns(), c1 = 0;
    for (const QModelIndex& i : picked) {
        r0 = std::min(r0, GridModel::grid_row(i));
        r1 = std::max(r1, GridModel::grid_row(i));
        c0 = std::min(c0, i.column());
        c1 = std::max(c1, i.column());
    }
    std::string out;
    for (int r = r0; r <= r1; ++r) {
        std::vector<std::string> cells;
        for (int c = std::max(c0, 1); c <= c1; ++c) {
            if (g.column(c).hidden) continue;
            // In check-box grids a check-box cell is copied as "Y" or "N" instead of its text.
            if (g.style() == CheckBoxStyle::CheckBoxCells && g.cell(c, r).has_check_box)
                cells.emplace_back(g.is_checked(c, r) ? "Y" : "N");
            else
                cells.push_back(g.text(c, r));
        }
        // A row with no visible columns in the range adds no line. Cells are quoted as needed, so
        // cells_of reads them back unchanged.
        if (!cells.empty()) append_csv_record(out, cells, '\t');
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(out));
}

bool BulkEditing::paste_cells() { return paste_text(QGuiApplication::clipboard()->text()); }

// The block is placed from the current cell, or from row 1, column 1 when there is none. Pasted
// cell j goes to the j-th visible column from there on, so hidden columns are skipped over instead
// of being filled.
bool BulkEditing::paste_text(const QString& text) {
    view_->finish_editing();
    const Grid& g = model_->grid();
    const auto rows = cells_of(text.toStdString());
    if (rows.empty()) return false;
    const QModelIndex at = view_->currentIndex();
    const int r0 = at.isValid() ? GridModel::grid_row(at) : 1;
    std::vector<int> columns;  // the visible data columns from the current one on
    for (int c = std::max(at.isValid() ? at.column() : 1, 1); c < g.columns(); ++c)
        if (!g.column(c).hidden) columns.push_back(c);
    std::size_t widest = 0;
    for (const auto& r : rows) widest = std::max(widest, r.size());

    auto refuse = [this](const std::string& why) {
        messenger_.error(state_.str(e::Not_Pasted) + why);
        return false;
    };
    const int n = static_cast<int>(rows.size());
    // Both checks come before anything changes. For example, 3 rows pasted at row 9 of a 10-row
    // table give 9 + 3 - 1 = 11 > 10, and the paste is refused.
    if (r0 + n - 1 > g.last_row())
        return refuse(fill_in(state_.str(e::Past_Last_Row),
                              {std::to_string(n), std::to_string(r0), std::to_string(g.last_row())}));
    if (widest > columns.size())
        return refuse(
            fill_in(state_.str(e::Past_Last_Column),
                    {std::to_string(widest), std::to_string(columns.empty() ? 0 : columns.front())}));

    std::string problem;
    const bool changed =
        model_->change_rows(r0, r0 + n - 1, QString::fromStdString(state_.str(e::Paste)), [&] {
            for (int i = 0; i < n; ++i) {
                const auto& cells = rows[static_cast<std::size_t>(i)];
                for (std::size_t j = 0; j < cells.size(); ++j) {
                    const int c = columns[j], r = r0 + i;
                    CellValue v = typed_cell_value(model_->grid(), c, r, cells[j]);
                    if (v.problem_entry) {
                        problem = fill_in(state_.str(e::Cell_Location), {std::to_string(r), std::to_string(c),
                                                                         model_->title(c).toStdString()}) +
                                  fill_in(state_.str(v.problem_entry), v.problem_args);
                        return false;
                    }
                    model_->set_typed(c, r, v.value);
                }
            }
            return true;
        });
    if (!problem.empty()) return refuse(problem);
    return changed;
}

// Unlike copy, clear needs a real selection: the current cell alone is not cleared. Read-only
// cells and column 0 are skipped. Check-box cells become "N" and all other cells become empty.
bool BulkEditing::clear_cells() {
    view_->finish_editing();
    const QModelIndexList picked = view_->selectionModel()->selectedIndexes();
    if (picked.isEmpty()) return false;
    auto [first, last] = selected_rows();
    return model_->change_rows(first, last, QString::fromStdString(state_.str(e::Clear)), [&] {
        const Grid& g = model_->grid();
        for (const QModelIndex& i : picked) {
            const int c = i.column(), r = GridModel::grid_row(i);
            if (c == 0 || g.cell(c, r).read_only) continue;
            model_->set_typed(c, r, g.shows_check_box(c, r) ? "N" : "");
        }
        return true;
    });
}

bool BulkEditing::fill_down() {
    view_->finish_editing();
    const auto [first, last] = selected_rows();
    // A single selected row still fills into the row below: first = last = 4 gives to = 5, and
    // first 3, last 7 gives 7. When `first` is the last row, to <= first and nothing happens.
    const int to = std::min(std::max(last, first + 1), model_->grid().last_row());
    if (to <= first) return false;
    // As in spreadsheets: the selected cells only; whole rows when whole rows are selected.
    QItemSelectionModel* sel = view_->selectionModel();
    bool whole_rows = sel->hasSelection();
    // isRowSelected takes a view row, hence r - 1. Whole rows are assumed only when every row from
    // first to last is fully selected.
    for (int r = first; r <= last && whole_rows; ++r) whole_rows = sel->isRowSelected(r - 1, QModelIndex());
    std::vector<int> columns;
    // When whole rows are selected, `columns` stays empty when passed to fill_down. Otherwise the
    // selected columns are sorted, freed of duplicates and stripped of column 0; if none remain,
    // nothing is filled.
    if (!whole_rows) {
        for (const QModelIndex& i : sel->selectedIndexes()) columns.push_back(i.column());
        if (columns.empty() && view_->currentIndex().isValid()) columns.push_back(view_->currentIndex().column());
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        std::erase(columns, 0);
        if (columns.empty()) return false;
    }
    FillOutcome out;
    const bool changed =
        model_->change_rows(first, to, QString::fromStdString(state_.str(e::Fill_Down)), [&] {
            out = quorvel::fill_down(model_->grid(), table_.fill, first, to, columns);
            return true;
        });
    // A non-zero stopped_after from fill_down is reported as information; it does not undo the
    // fill.
    if (out.stopped_after)
        messenger_.info(fill_in(state_.str(e::Fill_Stopped), {std::to_string(out.stopped_after)}));
    return changed;
}

bool BulkEditing::duplicate_rows() {
    view_->finish_editing();
    const auto [first, last] = selected_rows();
    FillOutcome out;
    // The undo range runs from the first selected row to the end of the table. The change stands
    // only when `room` is negative, and room >= 0 is reported along with the number of selected
    // rows, 3 for rows 4 to 6.
    const bool changed = model_->change_rows(
        first, model_->grid().last_row(), QString::fromStdString(state_.str(e::Duplicate)), [&] {
            out = quorvel::duplicate_rows(model_->grid(), table_.fill, first, last);
            return out.room < 0;
        });
    if (out.room >= 0)
        messenger_.error(
            fill_in(state_.str(e::No_Room), {std::to_string(out.room), std::to_string(last - first + 1)}));
    else if (out.stopped_after)
        messenger_.info(fill_in(state_.str(e::Fill_Stopped), {std::to_string(out.stopped_after)}));
    return changed;
}

bool BulkEditing::import_csv_file(const QString& path) {
    view_->finish_editing();
    // The file is read before the question is asked, so a file that cannot be read never reaches
    // the replace-or-append choice.
    auto bytes = read_file_bytes(path.toStdString());
    if (!bytes) {
        messenger_.error(state_.str(e::Not_Read) + bytes.message());
        return false;
    }
    // Cancel is there for the file picked by mistake: nothing changes.
    const MsgAnswer how = messenger_.ask_three_way(state_.str(e::Replace_Or_Append));
    if (how == MsgAnswer::Cancel) return false;
    // Yes replaces the table and No appends to it; the undo range covers the whole table either
    // way.
    const bool append = how == MsgAnswer::No;
    std::optional<CsvImportProblem> problem;
    const bool changed =
        model_->change_rows(1, model_->grid().last_row(), QString::fromStdString(state_.str(e::Import)), [&] {
            problem = table_.import_csv(*bytes, append);
            return !problem;
        });
    // A problem found by import_csv is reported through csv_problem_message once change_rows has
    // returned.
    if (problem) messenger_.error(csv_problem_message(state_.String_Table, *problem));
    return changed;
}

bool BulkEditing::export_csv_file(const QString& path) {
    view_->finish_editing();
    // Refuses a path that is_project_document reports as a document of the active project, so an
    // export cannot write over it.
    if (state_.project_active() && is_project_document(state_.Project_Folder, path.toStdString())) {
        messenger_.error(state_.str(e::Not_Written) + state_.str(e::Project_Document));
        return false;
    }
    Status written = write_document_atomic(path.toStdString(), table_.export_csv());
    if (!written) {
        messenger_.error(state_.str(e::Not_Written) + written.message());
        return false;
    }
    return true;
}

// A cancelled dialog returns an empty path, and the import ends with false without reading
// anything.
bool BulkEditing::import_csv() {
    const QString path = choose_file(false);
    return !path.isEmpty() && import_csv_file(path);
}

bool BulkEditing::export_csv() {
    QString path = choose_file(true);
    if (path.isEmpty()) return false;
    // "plant" means plant.csv, as the file type chosen says.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    return export_csv_file(path);
}

// The text after the tab shows the shortcut in the menu; the keys themselves are handled by
// eventFilter, not by these actions.
void BulkEditing::fill_menu(QMenu* menu) {
    auto s = [this](int n) { return QString::fromStdString(state_.str(n)); };
    QUndoStack* undo = model_->undo_stack();
    QAction* a = menu->addAction(s(e::Undo) + "\tCtrl+Z", this, [this] { model_->undo_stack()->undo(); });
    a->setEnabled(undo->canUndo());
    a = menu->addAction(s(e::Redo) + "\tCtrl+Y", this, [this] { model_->undo_stack()->redo(); });
    a->setEnabled(undo->canRedo());
    menu->addSeparator();
    menu->addAction(s(e::Copy) + "\tCtrl+C", this, &BulkEditing::copy_cells);
    menu->addAction(s(e::Paste) + "\tCtrl+V", this, &BulkEditing::paste_cells);
    menu->addAction(s(e::Clear) + "\tDel", this, &BulkEditing::clear_cells);
    menu->addSeparator();
    menu->addAction(s(e::Fill_Down), this, &BulkEditing::fill_down);
    menu->addAction(s(e::Duplicate), this, &BulkEditing::duplicate_rows);
    menu->addSeparator();
    menu->addAction(s(e::Import), this, &BulkEditing::import_csv);
    menu->addAction(s(e::Export), this, &BulkEditing::export_csv);
}

bool BulkEditing::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the view are taken; everything else goes to the base class unchanged.
    if (watched != view_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Ctrl, Shift and Alt are compared, so other modifiers such as the keypad flag do not
    // stop a shortcut from matching. Ctrl+Alt+C, for example, matches none of them.
    const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier,
               ctrl_shift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (ctrl && key->key() == Qt::Key_Z) {
        model_->undo_stack()->undo();
    } else if ((ctrl && key->key() == Qt::Key_Y) || (ctrl_shift && key->key() == Qt::Key_Z)) {
        model_->undo_stack()->redo();
    } else if (ctrl && key->key() == Qt::Key_C) {
        copy_cells();
    } else if (ctrl && key->key() == Qt::Key_V) {
        paste_cells();
    } else if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete) {
        clear_cells();
    } else {
        return QObject::eventFilter(watched, event);
    }
    // A handled key is consumed, so the view does not also act on it.
    return true;
}

// `current` is asked each time the menu opens, so one button serves whichever editor is current;
// when it returns null, the menu stays empty.
QPushButton* make_edit_button(QWidget* parent, const std::function<BulkEditing*()>& current,
                              AppState& state) {
    auto* button = new QPushButton(QString::fromStdString(state.str(e::Edit)), parent);
    button->setObjectName("Btn_Edit");
    button->setFixedSize(110, 28);
    button->setFocusPolicy(Qt::TabFocus);  // reachable by Tab like the row buttons
    button->setAutoDefault(false);        // Enter in the grid must not open the menu
    auto* menu = new QMenu(button);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, current] {
        menu->clear();
        if (BulkEditing* b = current()) b->fill_menu(menu);
    });
    button->setMenu(menu);
    return button;
}

}  // namespace quorvel
