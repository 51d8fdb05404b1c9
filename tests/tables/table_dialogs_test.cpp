// The two table editors driven as a user drives them: keys and clicks on the
// views, buttons, and message boxes answered through the recording messenger.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "app/tool_windows.h"
#include "grid_input.h"
#include "live/live_window.h"
#include "table_editor_fixture.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_check.h"
#include "tables/opcua_dialog.h"
#include "tables/opcua_document.h"

using namespace quorvel;

namespace {

using Opc = TFOPC_UA_Server_Access;
using Mb = TFModbus_TCP_Master_Set_Access;

using test::bytes_of;
using test::choose;
using test::select_cell;
using test::start_typing;
using test::type_into;

// Reads a sample document from the test data folder named by QUORVEL_TEST_DATA and returns its raw
// bytes, so that saved files can be compared with the samples byte for byte.
std::string data_file(const char* name) { return bytes_of(std::filesystem::path(QUORVEL_TEST_DATA) / name); }

}  // namespace

// Each private slot is a QtTest case. The fixture supplies state_, which holds project options and
// file paths, and msg_, the recording messenger: shown keeps every message shown, last gives the
// newest text, and answers queues the replies to questions.
class TableDialogsTest : public QObject, protected test::TableEditorFixture {
    Q_OBJECT

private slots:
    void initTestCase() { wire_tool_windows(); }  // the tool buttons, as the program has them
    // Runs before every slot, so a document saved by one test never reaches the next; several
    // tests depend on this when they check that no file exists after a refused OK.
    void init() { reset_project(); }

    // The Type drop-down drives Length and R/W: Int32 fixes Length at 4 and makes it read-only,
    // while String gives an editable default of 10.
    void opcua_type_rule_follows_the_chosen_type() {
        Opc dlg(state_, msg_);
        // Checks the model's invariants on each change it makes; any breach is reported through
        // QtTest and fails this slot.
        QAbstractItemModelTester tester(dlg.view()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        dlg.show();
        Grid& g = dlg.grid();
        QCOMPARE(g.text(Opc::Col_RW, 1), std::string());

        select_cell(dlg.view(), Opc::Col_Type, 1);
        choose(dlg.view(), "Int32");
        QCOMPARE(g.text(Opc::Col_Length, 1), std::string("4"));
        QVERIFY(g.cell(Opc::Col_Length, 1).read_only);
        QCOMPARE(g.text(Opc::Col_RW, 1), std::string("Read/Write"));
        // The grid's row 1 is the model's row 0, so this asks the model itself whether the Length
        // cell edited above is editable.
        QVERIFY(!(dlg.view()->model()->flags(dlg.view()->model()->index(0, Opc::Col_Length)) &
                  Qt::ItemIsEditable));

        select_cell(dlg.view(), Opc::Col_Type, 1);
        choose(dlg.view(), "String");
        QCOMPARE(g.text(Opc::Col_Length, 1), std::string("10"));
        QVERIFY(!g.cell(Opc::Col_Length, 1).read_only);

        // Choosing String again resets an edited Length; R/W once set stays.
        select_cell(dlg.view(), Opc::Col_Length, 1);
        // type_into commits what it types, as the compare shows; the edited value 32 must then
        // give way to String's default 10.
        type_into(dlg.view(), "32");
        QCOMPARE(g.text(Opc::Col_Length, 1), std::string("32"));
        // R/W is set on the grid directly and not through the view, so only the later type choice
        // could change it.
        g.set_text(Opc::Col_RW, 1, "Read Only");
        select_cell(dlg.view(), Opc::Col_Type, 1);
        choose(dlg.view(), "String");
        QCOMPARE(g.text(Opc::Col_Length, 1), std::string("10"));
        QCOMPARE(g.text(Opc::Col_RW, 1), std::string("Read Only"));
    }

    void spreadsheet_keys() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        GridView* v = dlg.view();

        // Typing replaces the cell's text.
        g.set_text(Opc::Col_Position, 2, "12");
        select_cell(v, Opc::Col_Position, 2);
        // The typed "7" replaces "12" rather than being added to it.
        type_into(v, "7");
        QCOMPARE(g.text(Opc::Col_Position, 2), std::string("7"));

        // F2 edits the text in place.
        QTest::keyClick(v, Qt::Key_F2);
        // F2 leaves an editor as the index widget of the current cell, and for a text cell that
        // editor is a QLineEdit.
        auto* edit = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
        QVERIFY(edit);
        // End puts the caret after the existing "7", so "5" is added to it and the cell reads
        // "75".
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "5");
        QTest::keyClick(edit, Qt::Key_Return);
        // Lets the committed edit reach the grid before the compare.
        QCoreApplication::processEvents();
        QCOMPARE(g.text(Opc::Col_Position, 2), std::string("75"));

        // Arrows move; Space toggles a check box.
        QTest::keyClick(v, Qt::Key_Left);
        QTest::keyClick(v, Qt::Key_Left);
        QTest::keyClick(v, Qt::Key_Up);
        // Starting from (Col_Position, 2), two Left presses and one Up land on (Col_Enable, 1), so
        // Enable sits two columns to the left of Position.
        QCOMPARE(v->currentIndex(), v->grid_model()->cell_index(Opc::Col_Enable, 1));
        // A fresh table starts with Enable checked, so one Space clears it.
        QVERIFY(g.is_checked(Opc::Col_Enable, 1));
        QTest::keyClick(v, Qt::Key_Space);
        QVERIFY(!g.is_checked(Opc::Col_Enable, 1));

        // A read-only Length does not open on F2 or typing.
        g.set_text(Opc::Col_Type, 3, "Int32");
        // The test calls the type rule itself after set_text, since setting the text on the grid
        // does not go through the drop-down. Length becomes 4 and read-only.
        dlg.VarSetLength("Int32", 3);
        select_cell(v, Opc::Col_Length, 3);
        QTest::keyClick(v, Qt::Key_F2);
        QTest::keyClicks(v, "9");
        // Neither F2 nor typing "9" opened an editor, and the cell keeps the "4" set by the rule.
        QVERIFY(!v->indexWidget(v->currentIndex()));
        QCOMPARE(g.text(Opc::Col_Length, 3), std::string("4"));

        // A double click on a drop-down cell opens its list at once.
        const QModelIndex type4 = v->grid_model()->cell_index(Opc::Col_Type, 4);
        // (QTest sends a lone double-click event; a real one follows a press.)
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(type4).center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(type4).center());
        // On the Type column the editor is a QComboBox. QTRY_VERIFY polls, because the popup may
        // only show after queued events have run.
        auto* combo = qobject_cast<QComboBox*>(v->indexWidget(type4));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        // Closing the popup and then pressing Escape leaves the editor without a choice, so row
        // 4's Type stays empty.
        combo->hidePopup();
        QTest::keyClick(combo, Qt::Key_Escape);

        // A drop-down takes only its items, whatever reaches the model.
        QVERIFY(!v->model()->setData(v->grid_model()->cell_index(Opc::Col_Type, 4), "Int33", Qt::EditRole));
        QCOMPARE(g.text(Opc::Col_Type, 4), std::string());
    }

    void opcua_paste_keeps_length_and_follows_type() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        // Row 1 is String with an edited Length of 32. Row 2 is Int32 with the fixed Length 4 that
        // VarSetLength gives it.
        g.set_text(Opc::Col_Type, 1, "String");
        dlg.VarSetLength("String", 1);
        g.set_text(Opc::Col_Length, 1, "32");
        g.set_text(Opc::Col_Type, 2, "Int32");
        dlg.VarSetLength("Int32", 2);

        // Copy and paste act on the current row; the column picked here does not matter.
        select_cell(dlg.view(), 1, 1);
        dlg.Btn_CopyRowClick();
        select_cell(dlg.view(), 1, 5);
        dlg.Btn_PasteRowClick();
        QVERIFY(msg_.shown.empty());  // an empty row is pasted without a question
        // The pasted Length keeps 32 rather than String's default 10, and it stays editable.
        QCOMPARE(g.text(Opc::Col_Length, 5), std::string("32"));
        QVERIFY(!g.cell(Opc::Col_Length, 5).read_only);

        // Pasted over the fixed-size row: asked first, then Length stays 32
        // but turns editable with the String type.
        select_cell(dlg.view(), 1, 2);
        // The single queued No answers the first question. The second paste below gets Yes, the
        // reply once the queue is used up, as its note says.
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_PasteRowClick();
        // After No, the question entry(1300) was the last message and row 2 keeps its Type.
        QCOMPARE(msg_.last(), entry(1300));
        QCOMPARE(g.text(Opc::Col_Type, 2), std::string("Int32"));
        dlg.Btn_PasteRowClick();  // Yes
        QCOMPARE(g.text(Opc::Col_Type, 2), std::string("String"));
        QCOMPARE(g.text(Opc::Col_Length, 2), std::string("32"));
        QVERIFY(!g.cell(Opc::Col_Length, 2).read_only);

        // Reopening forgets the copy although the buffer still holds it.
        dlg.hide();
        dlg.show();
        // Row 1 held String before the hide; its empty Type shows the table was filled again on
        // show. Row_Copy_Buffer in state_ still holds the copied row, but the paste is refused
        // with entry(1302).
        QVERIFY(!state_.Row_Copy_Buffer.empty());
        msg_.clear();
        dlg.Btn_PasteRowClick();
        QCOMPARE(msg_.last(), entry(1302));
        QCOMPARE(g.text(Opc::Col_Type, 1), std::string());
    }

    void opcua_delete_asks_with_the_row_number() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        g.set_text(Opc::Col_Name, 3, "a");
        g.set_text(Opc::Col_Name, 4, "b");
        select_cell(dlg.view(), Opc::Col_Name, 3);

        msg_.answers = {MsgAnswer::No};
        dlg.Btn_DelRowClick();
        // The question is entry(1428) with the current row number, 3, put in by format_numbers.
        QCOMPARE(msg_.last(), format_numbers(entry(1428), {3}));
        QCOMPARE(g.text(Opc::Col_Name, 3), std::string("a"));

        dlg.Btn_DelRowClick();
        // On Yes, row 3 is removed and "b" moves up from row 4. Column 0, the row number column,
        // still reads 3, so numbers follow positions and do not move with the rows.
        QCOMPARE(g.text(Opc::Col_Name, 3), std::string("b"));
        QCOMPARE(g.text(0, 3), std::string("3"));
    }

    void modbus_copy_flags_are_per_grid() {
        Mb dlg(state_, msg_);
        dlg.show();
        // Page 0 of the tab widget holds the read grid and page 1 the write grid; the buttons act
        // on the grid of the current page.
        QCOMPARE(dlg.pages()->currentIndex(), 0);
        dlg.read_grid().set_text(Mb::R_IP, 1, "10.0.0.1");
        select_cell(dlg.read_view(), 2, 1);
        dlg.Btn_CopyRowClick();
        // Copying on page 0 marks the copy as made in the read grid.
        QVERIFY(dlg.Do_Copy_In_Read());

        dlg.pages()->setCurrentIndex(1);
        // A paste on the write page is refused with entry(1302) and the write grid is left
        // unchanged.
        dlg.Btn_PasteRowClick();
        QCOMPARE(msg_.last(), entry(1302));
        QCOMPARE(dlg.write_grid().text(Mb::W_IP, 1), std::string());

        // Copying in the write grid forbids pasting in the read grid.
        dlg.Btn_CopyRowClick();
        dlg.pages()->setCurrentIndex(0);
        msg_.clear();
        // The copy just made on page 1 replaced the read grid's mark, so the read grid now refuses
        // too.
        dlg.Btn_PasteRowClick();
        QCOMPARE(msg_.last(), entry(1302));

        msg_.clear();
        dlg.Btn_DelRowClick();
        // Unlike the OPC UA editor, the row number is added to the end of entry(2361) rather than
        // formatted into it.
        QCOMPARE(msg_.last(), entry(2361) + "1");
    }

    void modbus_row_number_click_selects_the_row() {
        Mb dlg(state_, msg_);
        QAbstractItemModelTester tester(dlg.read_view()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        dlg.show();
        GridView* v = dlg.read_view();
        const QModelIndex n7 = v->grid_model()->cell_index(0, 7);
        // Row 7 may be out of view; without the scroll its visualRect could be empty and the click
        // would miss the cell.
        v->scrollTo(n7);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(n7).center());
        const QModelIndexList sel = v->selectionModel()->selectedIndexes();
        // Every selected index lies in grid row 7 and their count equals the grid's column count,
        // so a click in the row number column selects the whole row.
        QCOMPARE(sel.size(), dlg.read_grid().columns());
        for (const QModelIndex& i : sel) QCOMPARE(GridModel::grid_row(i), 7);
        QCOMPARE(v->current_row(), 7);
    }

    void modbus_enter_moves_on_the_write_grid_only_with_the_option() {
        Mb dlg(state_, msg_);
        dlg.show();
        GridView* w = dlg.write_view();
        const int last_col = dlg.write_grid().columns() - 1;
        dlg.pages()->setCurrentIndex(1);

        select_cell(w, 3, 1);
        QTest::keyClick(w, Qt::Key_Return);
        // With Enable_Jump_Field_Tables off, Return leaves the current cell where it is.
        QCOMPARE(w->currentIndex(), w->grid_model()->cell_index(3, 1));  // option off

        state_.Enable_Jump_Field_Tables = true;
        QTest::keyClick(w, Qt::Key_Return);
        // With the option on, Return moves one column right, from 3 to 4.
        QCOMPARE(w->currentIndex(), w->grid_model()->cell_index(4, 1));
        // From an open editor: the text is kept and the cursor moves on.
        type_into(w, "502");
        // Return from an open editor commits "502" to (4, 1) and moves on to column 5.
        QCOMPARE(dlg.write_grid().text(4, 1), std::string("502"));
        QCOMPARE(w->currentIndex(), w->grid_model()->cell_index(5, 1));

        select_cell(w, last_col, 512);
        QTest::keyClick(w, Qt::Key_Return);
        // From the last column of row 512, Return wraps to column 1 of row 1, skipping column 0,
        // which holds the row numbers.
        QCOMPARE(w->currentIndex(), w->grid_model()->cell_index(1, 1));

        dlg.pages()->setCurrentIndex(0);
        GridView* r = dlg.read_view();
        select_cell(r, 3, 1);
        QTest::keyClick(r, Qt::Key_Return);
        // The read grid keeps its cell even with the option on.
        QCOMPARE(r->currentIndex(), r->grid_model()->cell_index(3, 1));
    }

    void modbus_header_double_click_fits_only_with_the_option() {
        Mb dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.read_view();
        dlg.read_grid().set_text(15, 1, QString(60, 'W').toStdString());
        // The text was set on the grid directly, so the model is refreshed before the view
        // measures anything.
        v->grid_model()->refresh();
        const int before = v->columnWidth(15);
        QHeaderView* h = v->horizontalHeader();
        // The middle of section 15 in header viewport coordinates, away from the section edges.
        const QPoint mid(h->sectionViewportPosition(15) + h->sectionSize(15) / 2, h->height() / 2);

        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, mid);
        // Without Double_Click_Auto_Size, the double click leaves the width alone.
        QCOMPARE(v->columnWidth(15), before);

        state_.Double_Click_Auto_Size = true;
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, mid);
        QVERIFY(v->columnWidth(15) > before);
        const int fitted = v->columnWidth(15);
        // The fitted width is at least the pixel width of the 60-character text in the view's
        // font.
        QVERIFY(fitted >= QFontMetrics(v->font()).horizontalAdvance(QString(60, 'W')));
    }

    void opcua_reads_types_and_keeps_document_lengths() {
        put(state_.OPC_UA_Server_File, data_file("opcua_sample.xml"));
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        QVERIFY(msg_.shown.empty());
        // Row 3 is Int32, yet it shows the document's Length 6 rather than the rule's 4, while
        // still being read-only.
        QCOMPARE(g.text(Opc::Col_Length, 3), std::string("6"));  // Int32 with Length 6
        QVERIFY(g.cell(Opc::Col_Length, 3).read_only);
        QVERIFY(!g.is_checked(Opc::Col_Enable, 2));
        QCOMPARE(g.text(Opc::Col_Position, 2), std::string("5000"));
        // Row 2, which is disabled, holds Position 5000 and keeps an editable Length.
        QVERIFY(!g.cell(Opc::Col_Length, 2).read_only);
        QCOMPARE(g.text(Opc::Col_RW, 3), std::string());  // read as stored, not filled in

        // Opening the type list and leaving it without a choice is no choice:
        // the stored Length stays, whether Enter or OK closes the list.
        select_cell(dlg.view(), Opc::Col_Type, 3);
        QTest::keyClick(dlg.view(), Qt::Key_F2);
        auto* combo = qobject_cast<QComboBox*>(dlg.view()->indexWidget(dlg.view()->currentIndex()));
        QVERIFY(combo);
        // Return closes the combo without picking anything, so the type rule does not run and
        // neither Length nor R/W is changed.
        QTest::keyClick(combo, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(g.text(Opc::Col_Length, 3), std::string("6"));
        QCOMPARE(g.text(Opc::Col_RW, 3), std::string());
        QTest::keyClick(dlg.view(), Qt::Key_F2);
        // A second F2 opens a new editor, so the earlier one closed and the cell can still be
        // edited.
        QVERIFY(dlg.view()->indexWidget(dlg.view()->currentIndex()));

        // Unchanged, the document is written back byte for byte (the disabled
        // row with Position 5000 is not checked).
        dlg.Btn_OKClick();
        QVERIFY(msg_.shown.empty());
        // The sample passed the check with no message, and the dialog was accepted.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(bytes_of(state_.OPC_UA_Server_File), data_file("opcua_sample.xml"));
    }

    void buttons_take_the_text_of_an_open_editor() {
        Opc dlg(state_, msg_);
        dlg.show();
        dlg.grid().set_text(Opc::Col_Type, 1, "Byte");
        select_cell(dlg.view(), Opc::Col_Position, 1);
        // start_typing leaves the editor open; clicking OK must commit its "17" before the check
        // runs.
        QVERIFY(start_typing(dlg.view(), "17"));  // still in the editor when OK is clicked
        QTest::mouseClick(dlg.frame().Btn_OK, Qt::LeftButton);
        QVERIFY(msg_.shown.empty());
        auto saved = read_opcua_file(state_.OPC_UA_Server_File);
        // read_opcua_file gives a result with ok() and the list of saved rows; only row 1 was
        // used.
        QVERIFY(saved.ok() && saved->size() == 1);
        QCOMPARE(saved->front().Position, std::string("17"));

        Mb mb(state_, msg_);
        mb.show();
        mb.pages()->setCurrentIndex(1);
        select_cell(mb.write_view(), Mb::W_IP, 4);
        QVERIFY(start_typing(mb.write_view(), "10.0.0.4"));
        QTest::mouseClick(mb.frame().Btn_CopyRow, Qt::LeftButton);
        // The copy buffer stores no row number column, so column W_IP is found at index W_IP - 1.
        QCOMPARE(state_.Row_Copy_Buffer.at(Mb::W_IP - 1), std::string("10.0.0.4"));
    }

    void opcua_check_failure_keeps_edits_and_writes_nothing() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        for (int r = 1; r <= 5; ++r) {
            g.set_text(Opc::Col_Type, r, "Byte");
            g.set_text(Opc::Col_Position, r, std::to_string(r));
        }
        // Rows 1 to 4 keep Positions 1 to 4; row 5 gets 2000.
        g.set_text(Opc::Col_Position, 5, "2000");
        dlg.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(msg_.last(), format_numbers(entry(1427), {5, 2000}));
        // One Error message, entry(1427) formatted with row 5 and the value 2000. The dialog stays
        // open, no file is written, and the cell keeps 2000.
        QCOMPARE(msg_.shown.back().icon, MsgIcon::Error);
        QVERIFY(dlg.isVisible());
        QVERIFY(!std::filesystem::exists(state_.OPC_UA_Server_File));
        QCOMPARE(g.text(Opc::Col_Position, 5), std::string("2000"));
    }

    // A name the device will show otherwise is saved as typed, and OK says what the
    // device will show.
    void opcua_names_what_the_device_will_show() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        // A name of non-ASCII UTF-8 bytes; the message quotes it next to the form the device will
        // get.
        const std::string lodz = "\xc5\x81\xc3\xb3" "d\xc5\xba";
        for (int r = 1; r <= 2; ++r) {
            g.set_text(Opc::Col_Type, r, "Byte");
            g.set_text(Opc::Col_Position, r, std::to_string(r));
        }
        g.set_text(Opc::Col_Name, 1, "Plant");
        g.set_text(Opc::Col_Name, 2, lodz);
        dlg.Btn_OKClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        // The note is shown as Information and the dialog is still accepted.
        QCOMPARE(msg_.shown.back().icon, MsgIcon::Information);
        QCOMPARE(msg_.last(), entry(Entry_Texts_Altered) + "\n- Row 2: the Name \"" + lodz +
                                  "\" goes to the device as \"A\xc3\xb3" "dz\"");
        auto saved = read_opcua_file(state_.OPC_UA_Server_File);
        QVERIFY(saved.ok());
        // Row 2 is index 1 of the saved list, and its Name is saved exactly as typed.
        QCOMPARE((*saved)[1].Name, lodz);
    }

    void opcua_asks_before_dropping_rows_below_a_gap() {
        Opc dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.grid();
        // Row 4 is left empty, leaving a gap before row 5. All four rows share Position 9, and the
        // save below still goes through.
        for (int r : {1, 2, 3, 5}) {
            g.set_text(Opc::Col_Type, r, "Byte");
            g.set_text(Opc::Col_Position, r, "9");
        }

        msg_.answers = {MsgAnswer::No};
        dlg.Btn_OKClick();
        QCOMPARE(msg_.last(), format_numbers(entry(1421), {5}));
        // The question names row 5, the first used row after the gap, and offers Yes and No; No
        // leaves the dialog open with nothing written.
        QCOMPARE(msg_.shown.back().buttons, MsgButtons::YesNo);
        QVERIFY(dlg.isVisible());
        QVERIFY(!std::filesystem::exists(state_.OPC_UA_Server_File));

        dlg.Btn_OKClick();  // Yes: saved as the list ends, rows 1-3
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        auto saved = read_opcua_file(state_.OPC_UA_Server_File);
        QVERIFY(saved.ok());
        // Only rows 1 to 3, the rows before the gap, are saved; row 5 is dropped.
        QCOMPARE(saved->size(), std::size_t(3));
    }

    void unreadable_documents_show_the_file_and_an_empty_table() {
        // Writes a cut-off OPC UA document and a Modbus document whose root element differs from
        // the one the editor writes.
        put(state_.OPC_UA_Server_File, "<OPC_UA_Server><OPC_UA_Server_Variables><row Type=");
        put(state_.ModbusTCPM_SetAccess_File, "<Root><Modbus_Read><row Enable=\"Y\"/></Modbus_Read></Root>");
        Opc opc(state_, msg_);
        opc.show();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        // rfind(x, 0) == 0 tests that the message starts with entry(1422); the file name is added
        // after it.
        QVERIFY(msg_.last().rfind(entry(1422), 0) == 0);
        QVERIFY(msg_.last().find("OPC_UA_Server.xml") != std::string::npos);
        QCOMPARE(opc.grid().text(Opc::Col_Type, 1), std::string());

        Mb mb(state_, msg_);
        mb.show();
        // Each editor shows exactly one message, and each table opens empty.
        QCOMPARE(msg_.shown.size(), std::size_t(2));
        QVERIFY(msg_.last().rfind(entry(2371), 0) == 0);
        QVERIFY(msg_.last().find("ModbusTCPM_SetAccess.xml") != std::string::npos);
        QCOMPARE(mb.read_grid().text(Mb::R_IP, 1), std::string());

        // OK asks before the unread document is replaced; No keeps it.
        msg_.answers = {MsgAnswer::No};
        opc.Btn_OKClick();
        QCOMPARE(msg_.last(), entry(1424));
        msg_.answers = {MsgAnswer::No};
        mb.Btn_OKClick();
        QCOMPARE(msg_.last(), entry(2373));
        // After No, the Modbus file still starts with the unread "<Root>", so nothing was written,
        // and both editors stay open.
        QVERIFY(bytes_of(state_.ModbusTCPM_SetAccess_File).find("<Root>") == 0);
        QVERIFY(opc.isVisible() && mb.isVisible());
    }

    void a_failed_save_keeps_the_editor_open() {
        // Both paths point into a "gone" folder the test never creates, so writing fails.
        state_.OPC_UA_Server_File = state_.Project_Folder / "gone" / "OPC_UA_Server.xml";
        state_.ModbusTCPM_SetAccess_File = state_.Project_Folder / "gone" / "ModbusTCPM_SetAccess.xml";
        Opc opc(state_, msg_);
        opc.show();
        opc.grid().set_text(Opc::Col_Type, 1, "Byte");
        opc.grid().set_text(Opc::Col_Position, 1, "0");
        opc.Btn_OKClick();
        QVERIFY(msg_.last().rfind(entry(1423), 0) == 0);
        Mb mb(state_, msg_);
        mb.show();
        mb.Btn_OKClick();
        // Saving an empty Modbus table is still tried, and it fails with a message starting with
        // entry(2372).
        QVERIFY(msg_.last().rfind(entry(2372), 0) == 0);
        // Two messages in all, one per editor, so no question came before either failure; the
        // edits stay in the grid.
        QCOMPARE(msg_.shown.size(), std::size_t(2));
        QVERIFY(opc.isVisible() && mb.isVisible());
        QCOMPARE(opc.grid().text(Opc::Col_Type, 1), std::string("Byte"));
    }

    void modbus_new_project_writes_empty_lists() {
        Mb dlg(state_, msg_);
        dlg.show();
        dlg.Btn_OKClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Even with no rules, OK writes both lists as empty elements followed by a trailing
        // comment.
        QCOMPARE(bytes_of(state_.ModbusTCPM_SetAccess_File),
                 std::string("<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read/><Modbus_Write/>"
                             "</PROFINET_Master_to_Modbus_TCP_Master><!--SW_VERSION = 1.001-->"));
    }

    void modbus_missing_optional_attributes_read_as_defaults_and_written_whole() {
        put(state_.ModbusTCPM_SetAccess_File, data_file("modbus_optional_missing.xml"));
        Mb dlg(state_, msg_);
        dlg.show();
        QVERIFY(msg_.shown.empty());
        Grid& rd = dlg.read_grid();
        // The sample leaves out optional attributes; the grid shows defaults for them: Y, N, N, an
        // empty Topic, and N for On CMD in the write grid.
        QCOMPARE(rd.text(Mb::R_Enable, 1), std::string("Y"));
        QCOMPARE(rd.text(12, 1), std::string("N"));  // Swap
        QCOMPARE(rd.text(13, 1), std::string("N"));  // Swap Word
        QCOMPARE(rd.text(Mb::R_Topic, 1), std::string());
        QCOMPARE(dlg.write_grid().text(10, 1), std::string("N"));  // On CMD
        dlg.Btn_OKClick();
        QVERIFY(msg_.shown.empty());
        // Saving again writes every attribute, matching the filled sample byte for byte.
        QCOMPARE(bytes_of(state_.ModbusTCPM_SetAccess_File), data_file("modbus_optional_filled.xml"));
    }

    void modbus_check_failure_keeps_edits_and_writes_nothing() {
        Mb dlg(state_, msg_);
        dlg.show();
        const char* rule[] = {"Y",   "10.0.0.2", "502", "1", "Holding Register", "0", "126",
                              "100", "0",        "0",   "0"};
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 11; ++c) dlg.read_grid().set_text(c, r, rule[c - 1]);
        dlg.read_grid().set_text(7, 1, "125");
        dlg.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        // Row 1's column 7 is now 125 while row 2 keeps 126; the one message joins entry(2338),
        // row 2, entry(2344) and 125.
        QCOMPARE(msg_.last(), entry(2338) + "2" + entry(2344) + "125");
        QVERIFY(dlg.isVisible());
        QVERIFY(!std::filesystem::exists(state_.ModbusTCPM_SetAccess_File));
        QCOMPARE(dlg.read_grid().text(7, 2), std::string("126"));

        // Mended, the rules are written, each read rule with Index_Topic "-1".
        dlg.read_grid().set_text(7, 2, "1");
        dlg.Btn_OKClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const std::string doc = bytes_of(state_.ModbusTCPM_SetAccess_File);
        std::size_t rows = 0, topics = 0;
        // Each search starts one byte past the last match, so every "<row " is counted once.
        for (std::size_t at = doc.find("<row "); at != std::string::npos; at = doc.find("<row ", at + 1))
            ++rows;
        QCOMPARE(rows, std::size_t(2));
        for (std::size_t at = doc.find("Index_Topic=\"-1\""); at != std::string::npos;
             at = doc.find("Index_Topic=\"-1\"", at + 1))
            ++topics;
        // Both read rules carry Index_Topic "-1".
        QCOMPARE(topics, std::size_t(2));
    }

    void modbus_asks_before_dropping_rules_below_a_gap() {
        Mb dlg(state_, msg_);
        dlg.show();
        dlg.write_grid().set_text(Mb::W_IP, 3, "10.0.0.9");
        // Rows 1 and 2 stay unused, so row 3 sits below a gap.
        dlg.write_grid().set_text(Mb::W_Enable, 3, "N");  // disabled: not checked, still the user's work
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_OKClick();
        // The question names row 3. After No, nothing is written and the dialog stays open.
        QCOMPARE(msg_.last(), format_numbers(entry(2370), {3}));
        QVERIFY(!std::filesystem::exists(state_.ModbusTCPM_SetAccess_File));
        QVERIFY(dlg.isVisible());
    }

    void modbus_new_project_shows_enabled_empty_rows_and_hidden_topic() {
        Mb dlg(state_, msg_);
        dlg.show();
        for (Grid* g : {&dlg.read_grid(), &dlg.write_grid()}) {
            for (int r : {1, 512}) {
                QCOMPARE(g->text(1, r), std::string("Y"));
                // Every row starts with "Y" in column 1, yet row_used still counts it as unused,
                // in both grids down to row 512.
                QVERIFY(!g->row_used(r, false));
            }
        }
        QVERIFY(dlg.read_view()->isColumnHidden(Mb::R_Topic));
        QCOMPARE(dlg.read_grid().column(Mb::R_Position).items.size(), std::size_t(1500));
        // The Position drop-down offers 1500 items, the last being "1499".
        QCOMPARE(dlg.read_grid().column(Mb::R_Position).items.back(), std::string("1499"));
        QVERIFY(msg_.shown.empty());
    }

    // Both editors' tools row ends in Edit, Data Map and Live Test, in that
    // order, and Live Test opens the window over the editor (no rules: no traffic).
    void live_test_button_in_both_editors() {
        Opc opc(state_, msg_);
        Mb mb(state_, msg_);
        // The same checks run on both editors, each used as a QDialog.
        for (QDialog* editor : {static_cast<QDialog*>(&opc), static_cast<QDialog*>(&mb)}) {
            editor->show();
            auto* edit = editor->findChild<QPushButton*>("Btn_Edit");
            auto* map = editor->findChild<QPushButton*>("Btn_DataMap");
            auto* live = editor->findChild<QPushButton*>("Btn_LiveTest");
            QVERIFY(edit && map && live);
            QCOMPARE(live->text(), QString("Live Test"));
            // The buttons are found by object name; their x positions must rise in the order Edit,
            // Data Map, Live Test on one row.
            QVERIFY(edit->x() < map->x() && map->x() < live->x());
            QCOMPARE(live->y(), map->y());
            live->click();
            // The live window is created as a child of the editor; QVERIFY2 names the editor if it
            // is missing.
            QVERIFY2(editor->findChild<live::LiveTestWindow*>(), editor->objectName().toUtf8());
            // Closes the editor before the next one is checked.
            editor->reject();
        }
        QVERIFY(msg_.shown.empty());
    }
};

// Creates the application and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TableDialogsTest)
#include "table_dialogs_test.moc"
