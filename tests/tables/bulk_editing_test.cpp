// Bulk editing in the table editors: every kind of change is one undo step,
// undone to the start it gives the grid as shown, redone the end state;
// spreadsheet copy and paste, clearing, fill and CSV import in the dialogs.
#include "tables/bulk_editing.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QUndoStack>
#include <QtTest>
#include <functional>

#include "common/bounded_read.h"
#include "table_editor_fixture.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"

using namespace quorvel;

namespace {

using Opc = TFOPC_UA_Server_Access;
using Mb = TFModbus_TCP_Master_Set_Access;

// Snapshots every cell from row 0 through last_row, so two snapshots compare equal only when
// nothing in the grid changed.
std::vector<Cell> all_cells(const Grid& g) { return g.row_cells(0, g.last_row()); }

// Grid rows are one higher than model rows here, so select_rows(v, 4, 7) selects model rows 3 to 6
// across every column and makes row 4 current.
void select_rows(GridView* v, int first, int last) {
    v->set_current_cell(1, first);
    const QModelIndex from = v->model()->index(first - 1, 0);
    const QModelIndex to = v->model()->index(last - 1, v->model()->columnCount() - 1);
    v->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
}

// Uses the model's cell_index for both corners, so the cells are given in grid coordinates with no
// manual shift.
void select_cells(GridView* v, int c0, int r0, int c1, int r1) {
    v->set_current_cell(c0, r0);
    v->selectionModel()->select(
        QItemSelection(v->grid_model()->cell_index(c0, r0), v->grid_model()->cell_index(c1, r1)),
        QItemSelectionModel::ClearAndSelect);
}

// Goes through the model's setData as an editor commit does, so each accepted change becomes one
// undo command; pass CheckStateRole for the check-box column.
bool set(GridView* v, int c, int r, const QVariant& value, int role = Qt::EditRole) {
    return v->model()->setData(v->grid_model()->cell_index(c, r), value, role);
}

// paste_text places the text at the current cell, so the cell is made current first.
bool bulk_paste(BulkEditing* b, GridView* v, int c, int r, const char* text) {
    v->set_current_cell(c, r);
    return b->paste_text(QString::fromUtf8(text));
}

// A named action; the name labels any failed check inside check_history.
struct Step {
    const char* name;
    std::function<void()> run;
};

}  // namespace

// The fixture gives each test its own project folder, AppState and RecordingMessenger, reset by
// init().
class BulkEditingTest : public QObject, protected test::TableEditorFixture {
    Q_OBJECT

    std::filesystem::path scratch(const char* name) const { return state_.Project_Folder / name; }

    // Runs `steps`, each of which must change the grid by exactly one undo
    // step; then undoes them one by one back to the start and redoes them all.
    void check_history(const Grid& g, QUndoStack* stack, const std::vector<Step>& steps) {
        // states[0] holds the start, and states[k] the grid after step k.
        std::vector<std::vector<Cell>> states{all_cells(g)};
        for (const Step& s : steps) {
            const int before = stack->count();
            s.run();
            // A warning or a question from a step is allowed, but an error message fails the step
            // and reports its text.
            QVERIFY2(msg_.shown.empty() || msg_.shown.back().icon != MsgIcon::Error,
                     (std::string(s.name) + ": " + msg_.last()).c_str());
            // Exactly one new undo command and a visible change are both required, so a step that
            // touches nothing or splits into several commands fails here.
            QVERIFY2(stack->count() == before + 1, s.name);
            QVERIFY2(all_cells(g) != states.back(), s.name);
            states.push_back(all_cells(g));
        }
        // Undoes backwards; undoing step k must give back exactly states[k - 1].
        for (std::size_t i = steps.size(); i > 0; --i) {
            stack->undo();
            QVERIFY2(all_cells(g) == states[i - 1], steps[i - 1].name);
        }
        // Nothing may remain to undo once every step is undone, so no step may have left extra
        // commands below the start.
        QVERIFY(!stack->canUndo());
        while (stack->canRedo()) stack->redo();
        QVERIFY(all_cells(g) == states.back());
    }

private slots:
    // Runs before each test function, so no test sees another's files, texts or messages.
    void init() { reset_project(); }

    void variable_changes_undo_and_redo_step_by_step() {
        // Two variables: an Int32 and a disabled String of Length 20 at Position 8, whose Length
        // can be edited.
        put(state_.OPC_UA_Server_File,
            "<OPC_UA_Server><OPC_UA_Server_Variables>"
            "<row Enable=\"Y\" Type=\"Int32\" Position=\"0\" Length=\"4\" Name=\"T_1\" ReadWrite=\"Read "
            "Only\" "
            "Mnemonic=\"\"/>"
            "<row Enable=\"N\" Type=\"String\" Position=\"8\" Length=\"20\" Name=\"S\" "
            "ReadWrite=\"Read/Write\" "
            "Mnemonic=\"m\"/>"
            "</OPC_UA_Server_Variables></OPC_UA_Server>");
        // One Byte row with an empty Length, appended by the import step at the end.
        put(scratch("more.csv"), "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\nY,Byte,40,,B,,\r\n");
        Opc dlg(state_, msg_);
        // Checks the model's consistency through every step, reporting through QtTest.
        QAbstractItemModelTester tester(dlg.view()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        dlg.show();
        GridView* v = dlg.view();
        BulkEditing* bulk = dlg.bulk();
        // The undo stack belongs to the grid model, not the dialog.
        QUndoStack* stack = v->grid_model()->undo_stack();
        QCOMPARE(stack->count(), 0);

        const std::vector<Step> steps = {
            {"cell edit", [&] { QVERIFY(set(v, Opc::Col_Position, 1, "4")); }},
            {"check box", [&] { QVERIFY(set(v, Opc::Col_Enable, 2, Qt::Checked, Qt::CheckStateRole)); }},
            {"length of a string", [&] { QVERIFY(set(v, Opc::Col_Length, 2, "32")); }},
            {"type rule", [&] { QVERIFY(set(v, Opc::Col_Type, 1, "Int16")); }},
            {"insert row",
             [&] {
                 v->set_current_cell(1, 1);
                 dlg.Btn_InsRowClick();
             }},
            {"delete row",
             [&] {
                 v->set_current_cell(1, 1);
                 dlg.Btn_DelRowClick();
             }},
            {"paste row",
             [&] {
                 v->set_current_cell(1, 1);
                 dlg.Btn_CopyRowClick();
                 v->set_current_cell(1, 3);
                 dlg.Btn_PasteRowClick();
             }},
            {"paste cells",
             [&] {
                 v->set_current_cell(Opc::Col_Type, 4);
                 // Pastes two rows of four columns starting at Type, into rows 4 and 5.
                 QVERIFY(bulk->paste_text("UInt32\t100\t4\tP_1\r\nfloat\t104\t4\tP_2\r\n"));
             }},
            {"fill down",
             [&] {
                 select_rows(v, 4, 7);
                 QVERIFY(bulk->fill_down());
             }},
            {"duplicate",
             [&] {
                 select_rows(v, 1, 2);
                 QVERIFY(bulk->duplicate_rows());
             }},
            {"clear cells",
             [&] {
                 select_cells(v, Opc::Col_Name, 1, Opc::Col_Mnemonic, 2);
                 QVERIFY(bulk->clear_cells());
             }},
            {"import",
             [&] {
                 // No appends the imported rows to the grid, where Yes replaces it.
                 msg_.answers = {MsgAnswer::No};  // append
                 QVERIFY(bulk->import_csv_file(QString::fromStdString(scratch("more.csv").string())));
             }},
        };
        check_history(dlg.grid(), stack, steps);
        const Grid& g = dlg.grid();
        QCOMPARE(g.text(Opc::Col_Length, 2), std::string("32"));
        QCOMPARE(g.text(Opc::Col_Position, 3), std::string("38"));  // 4 + 2 + 32 bytes of the block
        // Row 4 was P_1 at 100; fill down over rows 4 to 7 continued it to P_4 at 100 + 3 × 4 =
        // 112, and the two duplicated rows moved it from row 7 to row 9.
        QCOMPARE(g.text(Opc::Col_Name, 9), std::string("P_4"));
        QCOMPARE(g.text(Opc::Col_Position, 9), std::string("112"));
        // The appended CSV row comes after the last filled row.
        QCOMPARE(g.text(Opc::Col_Type, 10), std::string("Byte"));

        // The history belongs to one showing.
        dlg.hide();
        // Hiding and showing again starts an empty history.
        dlg.show();
        QCOMPARE(stack->count(), 0);
    }

    void rule_changes_undo_and_redo_in_each_grid() {
        Mb dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.read_view();
        BulkEditing* bulk = dlg.bulk_read();
        const std::vector<Step> steps = {
            {"paste a rule",
             [&] {
                 v->set_current_cell(Mb::R_IP, 1);
                 // The type is pasted in lower case; the final check shows it stored in the list's
                 // spelling.
                 QVERIFY(
                     bulk->paste_text("10.0.0.1\t502\t1\tholding register\t0\t4\t1000\t0\t0\t0\t1\tN\r\n"));
             }},
            {"fill down",
             [&] {
                 // Fills rows 2 to 11 from row 1.
                 select_rows(v, 1, 11);
                 QVERIFY(bulk->fill_down());
             }},
            {"check box", [&] { QVERIFY(set(v, 12, 3, Qt::Unchecked, Qt::CheckStateRole)); }},
            {"insert row",
             [&] {
                 v->set_current_cell(1, 2);
                 dlg.Btn_InsRowClick();
             }},
            {"delete row",
             [&] {
                 v->set_current_cell(1, 2);
                 dlg.Btn_DelRowClick();
             }},
        };
        check_history(dlg.read_grid(), v->grid_model()->undo_stack(), steps);
        // Row 11 is ten fill steps from row 1: column 6 went 0 + 10 × 4 = 40 and column 10 went 0
        // + 10 × 8 = 80; the insert and delete at row 2 cancel out.
        QCOMPARE(dlg.read_grid().text(6, 11), std::string("40"));
        QCOMPARE(dlg.read_grid().text(10, 11), std::string("80"));
        QCOMPARE(dlg.read_grid().text(5, 1), std::string("Holding Register"));
        QCOMPARE(dlg.write_view()->grid_model()->undo_stack()->count(), 0);  // each grid its own history
    }

    void keys_copy_paste_clear_undo() {
        Opc dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.view();
        Grid& g = dlg.grid();
        QVERIFY(set(v, Opc::Col_Type, 1, "Int32"));
        QVERIFY(set(v, Opc::Col_Position, 1, "12"));
        QVERIFY(set(v, Opc::Col_Name, 1, "a\tb"));
        select_cells(v, Opc::Col_Enable, 1, Opc::Col_Name, 1);
        v->setFocus();
        // The tab inside the name is quoted, and each copied row ends in CRLF.
        QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Y\tInt32\t12\t4\t\"a\tb\"\r\n"));

        v->set_current_cell(Opc::Col_Enable, 4);
        // Pasting at Enable of row 4 gives back the copied row, and Length becomes read-only
        // there, as Int32 has a fixed size.
        QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string("a\tb"));
        QVERIFY(g.cell(Opc::Col_Length, 4).read_only);

        select_cells(v, Opc::Col_Position, 4, Opc::Col_Name, 4);
        // Delete empties the editable cells in the selection and leaves the read-only Length
        // alone.
        QTest::keyClick(v, Qt::Key_Delete);
        QCOMPARE(g.text(Opc::Col_Position, 4), std::string());
        QCOMPARE(g.text(Opc::Col_Length, 4), std::string("4"));  // read-only, kept
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string());

        // The first Ctrl+Z undoes the clear and the second the paste; Ctrl+Y and Ctrl+Shift+Z both
        // redo.
        QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string("a\tb"));
        QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string());
        QTest::keyClick(v, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string("a\tb"));
        QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(g.text(Opc::Col_Name, 4), std::string());
        QVERIFY(msg_.shown.empty());
    }

    void refused_pastes_name_the_cell_and_change_nothing_data() {
        // Data for the next test: the cell a paste starts at, the text and the exact message
        // expected.
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Two rows starting at row 250 would need row 251.
        QTest::newRow("past the last row")
            << 2 << 250 << "Int32\nInt16\n"
            << "Nothing was pasted: the 2 pasted rows starting at row 250 would run "
               "past the last row 250";
        // Only the second row is bad, yet the whole paste is refused, and the message names row 4.
        QTest::newRow("not in the list")
            << 2 << 3 << "Int32\t1\nInt33\t2\n"
            << "Nothing was pasted: row 4, column 2 (Type): \"Int33\" is not one of the "
               "column's choices (Boolean ... ByteString)";
        QTest::newRow("check box")
            << 1 << 3 << "Y\nyes\n"
            << "Nothing was pasted: row 4, column 1 (Enable): \"yes\" is not a check-box value "
               "(Y/N, 1/0, true/false)";
        // Length of an Int32 is read-only, so a value pasted into it is refused.
        QTest::newRow("read-only length")
            << 2 << 3 << "Int32\t0\t8\n"
            << "Nothing was pasted: row 3, column 4 (Length): the cell is read-only";
        // The escape character in the name is refused, and named by its code point.
        QTest::newRow("control character")
            << 5 << 3 << "a\x1b[0m\n"
            << "Nothing was pasted: row 3, column 5 (Name): the field holds the character U+001B, "
               "which the document cannot keep";
        QTest::newRow("past the last column")
            << 6 << 1 << "a\tb\tc\n"
            << "Nothing was pasted: the 3 pasted columns starting at column 6 "
               "would run past the last column";
    }
    void refused_pastes_name_the_cell_and_change_nothing() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Opc dlg(state_, msg_);
        dlg.show();
        // The grid holds a value first, so any partial change by a refused paste would show.
        QVERIFY(set(dlg.view(), Opc::Col_Name, 3, "keep"));
        const auto before = all_cells(dlg.grid());
        const int steps = dlg.view()->grid_model()->undo_stack()->count();
        dlg.view()->set_current_cell(col, row);
        // A refused paste returns false, leaves every cell as it was and adds no undo command.
        QVERIFY(!dlg.bulk()->paste_text(text));
        QCOMPARE(QString::fromStdString(msg_.last()), message);
        QVERIFY(all_cells(dlg.grid()) == before);
        QCOMPARE(dlg.view()->grid_model()->undo_stack()->count(), steps);
    }

    void import_refused_or_replaced_in_the_dialog() {
        Mb dlg(state_, msg_);
        dlg.show();
        // Page 1 holds the write rules, the page the Edit menu then acts on.
        dlg.pages()->setCurrentIndex(1);
        GridView* v = dlg.write_view();
        QVERIFY(set(v, Mb::Key_Column, 1, "10.0.0.7"));
        const auto before = all_cells(dlg.write_grid());
        const std::string header =
            "Enable,IP_Address,Port,Slave_ID,Type,Address,NPoint,PollTime,OnChange,OnCMD,MaxError,Position,"
            "Bit,Swap,"
            "SwapWord,Mnemonic\r\n";
        // NPoint 1969 is one above the 1968 limit, so the import is refused even with Replace
        // chosen.
        put(scratch("bad.csv"), header + "Y,10.0.0.1,502,1,Coil Status,0,1969,0,N,N,0,0,0,N,N,\r\n");
        msg_.answers = {MsgAnswer::Yes};  // replace
        QVERIFY(!dlg.bulk_write()->import_csv_file(QString::fromStdString(scratch("bad.csv").string())));
        QCOMPARE(msg_.last(),
                 std::string("CSV import refused, nothing was changed: line 2, column 7 (NPoint): Error "
                             "row 1!! [Modbus Write] NPoint must be between 1 and 1968"));
        QVERIFY(all_cells(dlg.write_grid()) == before);

        // The same row with NPoint 1968, the largest value allowed.
        put(scratch("good.csv"), header + "Y,10.0.0.1,502,1,Coil Status,0,1968,0,N,N,0,0,0,N,N,x\r\n");
        const int steps = v->grid_model()->undo_stack()->count();
        // Cancel stops the import before any cell or the history changes.
        msg_.answers = {MsgAnswer::Cancel};  // the wrong file: nothing happens
        QVERIFY(!dlg.bulk_write()->import_csv_file(QString::fromStdString(scratch("good.csv").string())));
        QVERIFY(all_cells(dlg.write_grid()) == before);
        QCOMPARE(v->grid_model()->undo_stack()->count(), steps);
        msg_.answers = {MsgAnswer::Yes};  // replace
        QVERIFY(dlg.bulk_write()->import_csv_file(QString::fromStdString(scratch("good.csv").string())));
        QCOMPARE(dlg.write_grid().text(2, 1), std::string("10.0.0.1"));
        QCOMPARE(dlg.write_grid().text(2, 2), std::string());

        // The Edit button's menu acts on the page shown.
        auto* edit = dlg.findChild<QPushButton*>("Btn_Edit");
        QVERIFY(edit && edit->menu());
        // Replacing choose_file gives export_csv its target without a file dialog.
        dlg.bulk_write()->choose_file = [&](bool) {
            return QString::fromStdString(scratch("out.csv").string());
        };
        QVERIFY(dlg.bulk_write()->export_csv());
        // The export repeats the imported header and row byte for byte, Mnemonic included.
        QCOMPARE(*read_file_bytes(scratch("out.csv")),
                 header + "Y,10.0.0.1,502,1,Coil Status,0,1968,0,N,N,0,0,0,N,N,x\r\n");
        // Never over one of the project's documents, under any spelling of its path.
        put(scratch("ModbusTCPM_SetAccess.xml"), "<kept/>");
        dlg.bulk_write()->choose_file = [&](bool) {
            // A "." in the path still names the project's rules document, and the export is
            // refused.
            const auto spelled = state_.Project_Folder / "." / "ModbusTCPM_SetAccess.xml";
            return QString::fromStdString(spelled.string());
        };
        QVERIFY(!dlg.bulk_write()->export_csv());
        QCOMPARE(msg_.last(), std::string("The CSV file could not be written. It is one of the project's "
                                          "documents: choose a file of its own for the CSV."));
        QCOMPARE(*read_file_bytes(scratch("ModbusTCPM_SetAccess.xml")), std::string("<kept/>"));
        // The menu is filled when it is about to show; 12 entries are the nine actions plus three
        // separators between four groups.
        emit edit->menu()->aboutToShow();
        QCOMPARE(edit->menu()->actions().size(), 12);  // nine actions in four groups
    }

    // Fill down with the cells of one column selected fills that column only,
    // in both editors; whole rows selected fill whole rows.
    void fill_down_fills_the_selected_cells() {
        Opc dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.view();
        Grid& g = dlg.grid();
        // Three rows with empty Length, so each Length comes from its type.
        QVERIFY(bulk_paste(dlg.bulk(), v, Opc::Col_Type, 1,
                           "Int32\t0\t\tA_1\r\nInt16\t100\t\tB_1\r\nInt16\t200\t\tC_1\r\n"));
        // With only the Name cells selected, fill continues A_1 as A_2 and A_3, while Type and
        // Position keep their pasted values.
        select_cells(v, Opc::Col_Name, 1, Opc::Col_Name, 3);
        QVERIFY(dlg.bulk()->fill_down());
        QCOMPARE(g.text(Opc::Col_Name, 2), std::string("A_2"));
        QCOMPARE(g.text(Opc::Col_Name, 3), std::string("A_3"));
        QCOMPARE(g.text(Opc::Col_Type, 2), std::string("Int16"));
        QCOMPARE(g.text(Opc::Col_Position, 3), std::string("200"));
        // With whole rows selected, row 2 copies row 1, and its Position moves on by the four
        // bytes of an Int32.
        select_rows(v, 1, 2);
        QVERIFY(dlg.bulk()->fill_down());
        QCOMPARE(g.text(Opc::Col_Type, 2), std::string("Int32"));
        QCOMPARE(g.text(Opc::Col_Position, 2), std::string("4"));

        Mb mb(state_, msg_);
        mb.show();
        GridView* rv = mb.read_view();
        QVERIFY(bulk_paste(mb.bulk_read(), rv, Mb::R_IP, 1,
                           "10.0.0.1\t502\t1\tCoil Status\t0\t3\t1000\t0\t0\t0\t1\tN\r\n"
                           "10.0.0.2\t502\t1\tHolding Register\t100\t1\t1000\t0\t50\t0\t1\tN\r\n"));
        // Only the Bit column is filled: row 2 gets 3, while its IP and type stay as pasted.
        select_cells(rv, Mb::R_Bit, 1, Mb::R_Bit, 2);
        QVERIFY(mb.bulk_read()->fill_down());
        QCOMPARE(mb.read_grid().text(Mb::R_Bit, 2), std::string("3"));
        QCOMPARE(mb.read_grid().text(Mb::R_IP, 2), std::string("10.0.0.2"));
        QCOMPARE(mb.read_grid().text(5, 2), std::string("Holding Register"));
    }

    // An empty Length for a fixed-size type takes the type's, as import does.
    void paste_with_empty_length_of_a_fixed_type() {
        Opc dlg(state_, msg_);
        dlg.show();
        // Float gets Length 4 and Int16 gets Length 2, with no message shown.
        QVERIFY(bulk_paste(dlg.bulk(), dlg.view(), Opc::Col_Type, 1, "Float\t0\t\tF_1\r\nInt16\t4\t\tI_1\r\n"));
        QVERIFY(msg_.shown.empty());
        QCOMPARE(dlg.grid().text(Opc::Col_Length, 1), std::string("4"));
        QCOMPARE(dlg.grid().text(Opc::Col_Length, 2), std::string("2"));
    }

    // Export from the window: the project's folder, and ".csv" when no extension was typed.
    void export_names_a_csv_file() {
        Opc dlg(state_, msg_);
        dlg.show();
        QVERIFY(set(dlg.view(), Opc::Col_Type, 1, "Int16"));
        // A name with no extension gets ".csv", and no file is written under the bare name.
        dlg.bulk()->choose_file = [&](bool) { return QString::fromStdString(scratch("plant").string()); };
        QVERIFY(dlg.bulk()->export_csv());
        QVERIFY(std::filesystem::exists(scratch("plant.csv")));
        QVERIFY(!std::filesystem::exists(scratch("plant")));
        // A typed extension is kept as it is.
        dlg.bulk()->choose_file = [&](bool) { return QString::fromStdString(scratch("plant.txt").string()); };
        QVERIFY(dlg.bulk()->export_csv());
        QVERIFY(std::filesystem::exists(scratch("plant.txt")));
    }

    void fill_that_passes_the_area_says_where_it_stopped() {
        Mb dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.read_view();
        v->set_current_cell(Mb::R_IP, 1);
        // An Input Register rule of 125 points at Position 1000; one fill step moves by 125
        // registers of two bytes, to 1250.
        QVERIFY(dlg.bulk_read()->paste_text("10.0.0.1\t502\t1\tInput Register\t0\t125\t1000\t0\t1000\t0\n"));
        select_rows(v, 1, 5);
        // The fill still succeeds, but only row 2 is written before the next row would pass the
        // end of its area.
        QVERIFY(dlg.bulk_read()->fill_down());
        QCOMPARE(msg_.last(),
                 std::string("Fill stopped at row 2: the next row would pass the end of its area."));
        QCOMPARE(dlg.read_grid().text(Mb::R_Position, 2), std::string("1250"));
        QCOMPARE(dlg.read_grid().text(Mb::R_IP, 3), std::string());
    }
};

// Creates the application object the dialogs need, then runs each private slot with init() before
// it; the moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(BulkEditingTest)
#include "bulk_editing_test.moc"
