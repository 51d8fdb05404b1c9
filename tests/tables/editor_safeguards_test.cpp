// The table editors' safeguards: the Enable box shows what the device gets,
// Insert Row into a full table, closing with changes, the failing cell, the
// header auto-size and the keyboard way out of a grid.
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QMessageBox>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>
#include <QtTest>

#include "common/qt_messenger.h"
#include "image/image_compiler.h"
#include "params/project_guard.h"
#include "tables/bulk_editing.h"
#include "tables/table_csv.h"
#include "table_editor_fixture.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_check.h"
#include "tables/opcua_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using Opc = TFOPC_UA_Server_Access;
using Mb = TFModbus_TCP_Master_Set_Access;
using image::ImageCompiler;

using test::bytes_of;

std::vector<OpcUaVariable> four_variables() {
    std::vector<OpcUaVariable> v(4);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].Type = "Int32";
        VarSetLength(v[i].Type, v[i]);
        v[i].Position = std::to_string(4 * i);
        v[i].Name = "V" + std::to_string(i + 1);
    }
    return v;
}

// A valid read rule in grid columns 1..11 (Enable first).
void fill_read_rule(Grid& g, int row, const char* enable = "Y") {
    const char* rule[] = {enable, "10.0.0.2", "502", "1", "Holding Register", "0", "1", "100", "0", "0", "0"};
    for (int c = 1; c <= 11; ++c) g.set_text(c, row, rule[c - 1]);
}

// A valid write rule; its check-box cells (Enable, On Change, On CMD, Swap,
// Swap Word) are left as the grid has them.
void fill_write_rule(Grid& g, int row) {
    const std::pair<int, const char*> cells[] = {{2, "10.0.0.3"}, {3, "502"}, {4, "1"}, {5, "Holding Register"},
                                                 {6, "0"},        {7, "1"},   {8, "0"}, {11, "0"},
                                                 {12, "0"},       {13, "0"}};
    for (const auto& [c, t] : cells) g.set_text(c, row, t);
}

// Whether the header paints `section`'s title whole, measured as QHeaderView
// paints it: the style's label rectangle less 4 pixels.
bool title_shown_whole(QHeaderView* h, int section) {
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.rect = QRect(0, 0, h->sectionSize(section), h->height());
    opt.text = h->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
    return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, label.width() - 4) == opt.text;
}

int selected_column_in_row(GridView* v, int row) {
    const QModelIndex i = v->currentIndex();
    return i.isValid() && GridModel::grid_row(i) == row ? i.column() : -1;
}

}  // namespace

class EditorSafeguardsTest : public QObject, protected test::TableEditorFixture {
    Q_OBJECT

private slots:
    void init() { reset_project(); }

    // A hand-edited Enable: the box, the check and the saved text agree with
    // what the image compiler builds.
    void variable_enable_box_follows_the_compiler() {
        put(state_.OPC_UA_Server_File,
            "<OPC_UA_Server><OPC_UA_Server_Variables>"
            "<row Enable=\"Y\" Type=\"Int16\" Position=\"0\" Length=\"2\" Name=\"a\" ReadWrite=\"Read Only\" Mnemonic=\"\"/>"
            "<row Enable=\"y\" Type=\"Int16\" Position=\"9999\" Length=\"2\" Name=\"b\" ReadWrite=\"Read Only\" Mnemonic=\"\"/>"
            "<row Enable=\"n\" Type=\"Int16\" Position=\"4\" Length=\"2\" Name=\"c\" ReadWrite=\"Read Only\" Mnemonic=\"\"/>"
            "<row Type=\"Int16\" Position=\"6\" Length=\"2\" Name=\"d\" ReadWrite=\"Read Only\" Mnemonic=\"\"/>"
            "</OPC_UA_Server_Variables></OPC_UA_Server>");
        ImageCompiler before;
        before.Init_OPC_UA_Server();
        QVERIFY(before.Read_OPC_UA_Server(state_.OPC_UA_Server_File, 0).ok());
        QCOMPARE(int(before.OPC_UA_Server.Num_Var), 1);

        Opc dlg(state_, msg_);
        dlg.show();
        const bool shown[] = {true, false, false, false};
        for (int r = 1; r <= 4; ++r) QCOMPARE(dlg.grid().is_checked(Opc::Col_Enable, r), shown[r - 1]);
        dlg.Btn_OKClick();  // row 2's bad position is not checked: it is off
        QVERIFY(msg_.shown.empty());
        const std::string doc = bytes_of(state_.OPC_UA_Server_File);
        QVERIFY(doc.find("<row Enable=\"N\" Type=\"Int16\" Position=\"4\"") != std::string::npos);
        QVERIFY(doc.find("<row Enable=\"N\" Type=\"Int16\" Position=\"6\"") != std::string::npos);
        ImageCompiler after;
        after.Init_OPC_UA_Server();
        QVERIFY(after.Read_OPC_UA_Server(state_.OPC_UA_Server_File, 0).ok());
        QCOMPARE(int(after.OPC_UA_Server.Num_Var), 1);
    }

    void rule_enable_box_follows_the_compiler() {
        put(state_.ModbusTCPM_SetAccess_File,
            "<R><Modbus_Read>"
            "<row Enable=\"y\" IP_Address=\"10.0.0.2\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
            "Address=\"0\" NPoint=\"1\" PollTime=\"100\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" "
            "SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"\"/>"
            "<row Enable=\" Y \" IP_Address=\"10.0.0.2\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
            "Address=\"0\" NPoint=\"1\" PollTime=\"100\" MaxError=\"0\" Position=\"2\" Bit=\"0\" Swap=\"N\" "
            "SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"\"/>"
            "<row Enable=\"x\" IP_Address=\"10.0.0.2\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
            "Address=\"0\" NPoint=\"1\" PollTime=\"100\" MaxError=\"0\" Position=\"4\" Bit=\"0\" Swap=\"N\" "
            "SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"\"/>"
            "</Modbus_Read><Modbus_Write/></R>");
        Mb dlg(state_, msg_);
        dlg.show();
        const bool shown[] = {true, true, false};
        for (int r = 1; r <= 3; ++r) QCOMPARE(dlg.read_grid().is_checked(Mb::R_Enable, r), shown[r - 1]);

        // A rule the user fills on an empty row: every check box is saved as Y or N.
        fill_write_rule(dlg.write_grid(), 1);
        dlg.Btn_OKClick();
        QVERIFY2(msg_.shown.empty(), msg_.last().c_str());
        const std::string doc = bytes_of(state_.ModbusTCPM_SetAccess_File);
        QVERIFY(doc.find("Enable=\"y\"") == std::string::npos);
        QVERIFY(doc.find("Enable=\" Y \"") == std::string::npos);
        QVERIFY(doc.find("Enable=\"x\"") == std::string::npos);
        for (const char* a : {"OnChange=\"N\"", "OnCMD=\"N\"", "Swap=\"N\"", "SwapWord=\"N\""})
            QVERIFY2(doc.find(a, doc.find("<Modbus_Write>")) != std::string::npos, a);
        ImageCompiler c;
        QVERIFY(c.Read_Modbus_Rules(state_.ModbusTCPM_SetAccess_File).ok());
        QCOMPARE(int(c.Par_Gen.Modbus_Rule_Count), 3);  // two read rules and the new write rule
    }

    void insert_into_a_full_table_asks_first() {
        Mb dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.read_grid();
        fill_read_rule(g, 1);
        g.set_text(Mb::R_Mnemonic, 512, "last one");
        dlg.read_view()->set_current_cell(2, 1);

        msg_.answers = {MsgAnswer::No};
        dlg.Btn_InsRowClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(msg_.last(), format_numbers(entry(2500), {512}));
        QCOMPARE(g.text(Mb::R_IP, 1), std::string("10.0.0.2"));
        QCOMPARE(g.text(Mb::R_Mnemonic, 512), std::string("last one"));

        dlg.Btn_InsRowClick();  // Yes
        QCOMPARE(g.text(Mb::R_IP, 1), std::string());
        QCOMPARE(g.text(Mb::R_IP, 2), std::string("10.0.0.2"));

        // An empty last row: no question.
        msg_.clear();
        Opc opc(state_, msg_);
        opc.show();
        opc.grid().set_text(Opc::Col_Name, 1, "x");
        opc.Btn_InsRowClick();
        QVERIFY(msg_.shown.empty());
        QCOMPARE(opc.grid().text(Opc::Col_Name, 2), std::string("x"));
    }

    void closing_with_changes_asks_save_discard_or_go_back_data() {
        QTest::addColumn<int>("how");  // 0 Cancel button, 1 Escape, 2 window close
        QTest::newRow("cancel button") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close") << 2;
    }
    void closing_with_changes_asks_save_discard_or_go_back() {
        QFETCH(int, how);
        auto close_it = [how](QDialog& d, QPushButton* cancel) {
            if (how == 0) QTest::mouseClick(cancel, Qt::LeftButton);
            if (how == 1) QTest::keyClick(&d, Qt::Key_Escape);
            if (how == 2) d.close();
        };
        Opc dlg(state_, msg_);
        dlg.show();
        // Unchanged: closes without a word.
        close_it(dlg, dlg.frame().Btn_Cancel);
        QVERIFY(!dlg.isVisible());
        QVERIFY(msg_.shown.empty());

        dlg.show();
        dlg.grid().set_text(Opc::Col_Name, 1, "edited");
        msg_.answers = {MsgAnswer::Cancel};
        close_it(dlg, dlg.frame().Btn_Cancel);
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(msg_.shown[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(msg_.last(), entry(2501));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.grid().text(Opc::Col_Name, 1), std::string("edited"));

        msg_.answers = {MsgAnswer::No};
        close_it(dlg, dlg.frame().Btn_Cancel);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!fs::exists(state_.OPC_UA_Server_File));

        // Yes saves through OK's own path (check included).
        Mb mb(state_, msg_);
        mb.show();
        fill_read_rule(mb.read_grid(), 1);
        msg_.clear();
        msg_.answers = {MsgAnswer::Yes};
        close_it(mb, mb.frame().Btn_Cancel);
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QVERIFY(!mb.isVisible());
        QCOMPARE(mb.result(), int(QDialog::Accepted));
        QVERIFY(bytes_of(state_.ModbusTCPM_SetAccess_File).find("10.0.0.2") != std::string::npos);
    }

    // The double-click fit shows the widest text whole, also in an open
    // drop-down, and the title whole.
    void auto_size_fits_text_arrow_and_title() {
        state_.Double_Click_Auto_Size = true;
        Mb dlg(state_, msg_);
        dlg.show();
        GridView* v = dlg.read_view();
        QHeaderView* h = v->horizontalHeader();
        dlg.read_grid().set_text(5, 1, "Holding Register");
        v->grid_model()->refresh();
        auto double_click = [&](int c) {
            QTest::mouseDClick(h->viewport(), Qt::LeftButton, {},
                               QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
        };
        double_click(5);
        const QFontMetrics fm(v->font());
        QStyleOptionComboBox combo;
        combo.initFrom(v);
        const QSize text(fm.horizontalAdvance(QStringLiteral("Holding Register")), fm.height());
        QVERIFY(v->columnWidth(5) >= v->style()->sizeFromContents(QStyle::CT_ComboBox, &combo, text, v).width());

        v->setColumnWidth(13, 20);  // Swap Word: check boxes under a longer title
        double_click(13);
        QVERIFY(title_shown_whole(h, 13));
    }

    // The failing cell becomes current and selected, on the page it is on.
    void failed_check_moves_to_the_failing_cell() {
        Mb dlg(state_, msg_);
        dlg.show();
        fill_read_rule(dlg.read_grid(), 1);
        fill_write_rule(dlg.write_grid(), 300);
        for (int r = 1; r < 300; ++r) fill_write_rule(dlg.write_grid(), r);
        dlg.write_grid().set_text(4, 300, "0");  // Slave ID out of range
        dlg.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(dlg.pages()->currentIndex(), 1);
        QCOMPARE(selected_column_in_row(dlg.write_view(), 300), 4);
        QVERIFY(dlg.write_view()->selectionModel()->isSelected(dlg.write_view()->currentIndex()));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.write_view()));
        QVERIFY(dlg.write_view()->viewport()->rect().intersects(
            dlg.write_view()->visualRect(dlg.write_view()->currentIndex())));

        msg_.clear();
        Opc opc(state_, msg_);
        opc.show();
        for (int r = 1; r <= 200; ++r) {
            opc.grid().set_text(Opc::Col_Type, r, "Byte");
            opc.grid().set_text(Opc::Col_Position, r, r == 200 ? "2000" : "0");
        }
        opc.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(selected_column_in_row(opc.view(), 200), int(Opc::Col_Position));
        QCOMPARE(opc.focusWidget(), static_cast<QWidget*>(opc.view()));
        QVERIFY(opc.view()->viewport()->rect().intersects(opc.view()->visualRect(opc.view()->currentIndex())));
    }

    // Enter never says Yes to a question whose Yes discards, deletes or
    // changes: the Qt box has No (Cancel) as its default button.
    void questions_default_to_no_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes/no") << int(MsgButtons::YesNo) << int(MsgAnswer::No);
        QTest::newRow("yes/no/cancel") << int(MsgButtons::YesNoCancel) << int(MsgAnswer::Cancel);
    }
    void questions_default_to_no() {
        QFETCH(int, buttons);
        QFETCH(int, expected);
        QtMessenger qt;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        const MsgAnswer a = qt.show("Delete?", MsgIcon::Confirmation, MsgButtons(buttons));
        QVERIFY(seen);
        QCOMPARE(int(a), expected);
    }

    // Each of the editors' questions that discards or deletes says so to the box.
    void editor_questions_default_to_no() {
        Mb dlg(state_, msg_);
        dlg.show();
        Grid& g = dlg.read_grid();
        fill_read_rule(g, 1);
        g.set_text(Mb::R_Mnemonic, 512, "last one");
        dlg.read_view()->set_current_cell(2, 1);
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_InsRowClick();  // into a full table
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_DelRowClick();
        g.set_text(Mb::R_Mnemonic, 512, "");
        fill_read_rule(g, 3);  // below a gap: would be dropped
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_OKClick();
        msg_.answers = {MsgAnswer::Cancel};
        dlg.reject();  // closing with changes
        put(state_.Project_Folder / "r.csv", "x");
        msg_.answers = {MsgAnswer::Cancel};
        dlg.bulk_read()->import_csv_file(QString::fromStdString((state_.Project_Folder / "r.csv").string()));
        QCOMPARE(msg_.shown.size(), std::size_t(5));
        for (const auto& m : msg_.shown) {
            QVERIFY2(m.default_answer == (m.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel),
                     m.text.c_str());
        }
    }

    // The editors open with the keyboard in the grid (its current cell), not
    // on the button that had it last.
    void editors_open_with_focus_in_the_grid() {
        Opc opc(state_, msg_);
        opc.show();
        opc.frame().Btn_DelRow->setFocus();
        opc.hide();
        opc.show();
        QCOMPARE(opc.focusWidget(), static_cast<QWidget*>(opc.view()));
        QVERIFY(opc.view()->currentIndex().isValid());
        Mb mb(state_, msg_);
        mb.show();
        QCOMPARE(mb.focusWidget(), static_cast<QWidget*>(mb.read_view()));
    }

    // A document written by someone else while the editor had it open: OK asks
    // overwrite / reload / go back (Enter: go back) instead of writing the old rows back.
    void document_changed_on_disk_is_not_overwritten_unasked() {
        const std::vector<OpcUaVariable> theirs = four_variables();
        Opc dlg(state_, msg_);
        dlg.show();
        dlg.grid().set_text(Opc::Col_Type, 1, "Int16");
        dlg.grid().set_text(Opc::Col_Position, 1, "0");
        dlg.grid().set_text(Opc::Col_Name, 1, "mine");
        QVERIFY(write_opcua_file(state_.OPC_UA_Server_File, theirs).ok());
        const std::string on_disk = bytes_of(state_.OPC_UA_Server_File);

        msg_.answers = {MsgAnswer::Cancel};
        dlg.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        const auto& q = msg_.shown[0];
        QVERIFY(q.text.find("OPC_UA_Server.xml") != std::string::npos);
        QCOMPARE(q.default_answer, MsgAnswer::Cancel);
        QCOMPARE(q.yes_text, entry(2952));
        QCOMPARE(q.no_text, entry(2953));
        QCOMPARE(q.cancel_text, entry(2954));
        QVERIFY(dlg.isVisible());
        QCOMPARE(bytes_of(state_.OPC_UA_Server_File), on_disk);

        // Reload: their rows in the grid, nothing written.
        msg_.answers = {MsgAnswer::No};
        dlg.Btn_OKClick();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.grid().text(Opc::Col_Name, 4), std::string("V4"));
        QCOMPARE(bytes_of(state_.OPC_UA_Server_File), on_disk);
        // Now unchanged since the reload: OK saves without a question.
        msg_.clear();
        dlg.grid().set_text(Opc::Col_Name, 5, "x");
        dlg.grid().set_text(Opc::Col_Type, 5, "Int16");
        dlg.grid().set_text(Opc::Col_Position, 5, "40");
        dlg.Btn_OKClick();
        QVERIFY(msg_.shown.empty());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(read_opcua_file(state_.OPC_UA_Server_File)->size(), std::size_t(5));

        // Overwrite, when the user says so.
        dlg.show();
        QVERIFY(write_opcua_file(state_.OPC_UA_Server_File, theirs).ok());
        msg_.answers = {MsgAnswer::Yes};
        dlg.Btn_OKClick();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(read_opcua_file(state_.OPC_UA_Server_File)->size(), std::size_t(5));
    }

    // The same with the command line as the second writer, a real process: it
    // is refused while the editor holds the project, and with --force the
    // editor's OK asks.
    void command_line_import_beside_an_open_editor() {
        const fs::path csv = state_.Project_Folder / "four.csv";
        put(csv, variables_to_csv(four_variables()));
        Opc dlg(state_, msg_);
        dlg.show();
        QVERIFY(fs::exists(state_.Project_Folder / Project_Lock_File_Name));
        dlg.grid().set_text(Opc::Col_Type, 1, "Int16");
        dlg.grid().set_text(Opc::Col_Position, 1, "0");

        auto run = [&](QStringList extra) {
            QProcess p;
            p.start(QUORVEL_CLI, QStringList{"import", QString::fromStdString(state_.Project_Folder.string()),
                                             "--table", "variables", QString::fromStdString(csv.string())} +
                                     extra);
            p.waitForFinished(60000);
            return std::pair{p.exitCode(), p.readAllStandardError().toStdString()};
        };
        const auto [refused, why] = run({});
        QCOMPARE(refused, 1);
        QVERIFY2(why.find("process " + std::to_string(QCoreApplication::applicationPid())) != std::string::npos,
                 why.c_str());
        QVERIFY(!fs::exists(state_.OPC_UA_Server_File));

        const auto [forced, err] = run({"--force"});
        QVERIFY2(forced == 0, err.c_str());
        const std::string imported = bytes_of(state_.OPC_UA_Server_File);
        msg_.answers = {MsgAnswer::Cancel};
        dlg.Btn_OKClick();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(msg_.shown[0].default_answer, MsgAnswer::Cancel);
        QCOMPARE(bytes_of(state_.OPC_UA_Server_File), imported);
        msg_.answers = {MsgAnswer::No};  // close, discarding
        dlg.reject();
        QVERIFY(!dlg.isVisible());
        QVERIFY(!fs::exists(state_.Project_Folder / Project_Lock_File_Name));
    }

    // Another live process holds the project: told who, offered read-only
    // viewing (Enter: no). A lock whose process is gone is taken over.
    void project_held_elsewhere_opens_read_only() {
        QProcess other;
        other.start("sleep", {"60"});
        QVERIFY(other.waitForStarted());
        const fs::path lock = state_.Project_Folder / Project_Lock_File_Name;
        const std::string host = QSysInfo::machineHostName().toStdString();
        put(lock, "pid=" + std::to_string(other.processId()) + "\nhost=" + host + "\nprogram=quorvel\n");

        Opc dlg(state_, msg_);
        msg_.answers = {MsgAnswer::Yes};
        dlg.show();
        QCOMPARE(msg_.shown.size(), std::size_t(1));
        QCOMPARE(msg_.shown[0].default_answer, MsgAnswer::No);
        QVERIFY(msg_.last().find(std::to_string(other.processId())) != std::string::npos);
        QVERIFY(dlg.read_only());
        QVERIFY(!dlg.frame().Btn_OK->isEnabled());
        QVERIFY(dlg.windowTitle().endsWith(QString::fromStdString(" " + entry(2956))));
        dlg.grid().set_text(Opc::Col_Type, 1, "Int16");
        dlg.Btn_OKClick();
        QVERIFY(!fs::exists(state_.OPC_UA_Server_File));
        dlg.reject();
        QVERIFY(!dlg.isVisible());
        QVERIFY(fs::exists(lock));  // still theirs

        // No: the editor does not stay open.
        msg_.clear();
        msg_.answers = {MsgAnswer::No};
        dlg.show();
        QTRY_VERIFY(!dlg.isVisible());

        // Their process ends: the lock is stale and taken over.
        other.kill();
        other.waitForFinished();
        msg_.clear();
        dlg.show();
        QVERIFY(msg_.shown.empty());
        QVERIFY(!dlg.read_only());
        QVERIFY(dlg.frame().Btn_OK->isEnabled());
        QVERIFY(bytes_of(lock).find("pid=" + std::to_string(QCoreApplication::applicationPid())) != std::string::npos);
        dlg.reject();
        QVERIFY(!fs::exists(lock));
    }
};

QTEST_MAIN(EditorSafeguardsTest)
#include "editor_safeguards_test.moc"
