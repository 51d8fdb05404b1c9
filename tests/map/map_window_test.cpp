// The Data Map window opened from the table editors, driven as a user drives
// it: rows typed into the editor, the button clicked, findings and bytes
// clicked, the language switched.
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/tool_windows.h"
#include "common/recording_messenger.h"
#include "largest_project.h"
#include "map/map_text.h"
#include "map/map_window.h"
#include "state/app_state.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"

using namespace quorvel;
using Mb = TFModbus_TCP_Master_Set_Access;
using Opc = TFOPC_UA_Server_Access;

namespace {

// A holding-register rule as a user types it into read row `row`.
void fill_read_rule(Mb& dlg, int row, const char* position, const char* npoint) {
    Grid& g = dlg.read_grid();
    g.set_text(Mb::R_IP, row, "10.0.0.1");
    g.set_text(3, row, "502");
    g.set_text(4, row, "1");
    g.set_text(5, row, "Holding Register");
    g.set_text(6, row, "0");
    g.set_text(7, row, npoint);
    g.set_text(8, row, "100");
    g.set_text(9, row, "0");
    g.set_text(Mb::R_Position, row, position);
    g.set_text(Mb::R_Bit, row, "0");
}

// Sets a cell through the model, as the cell editor commits it.
void edit_cell(GridView* view, int col, int row, const QString& text) {
    QVERIFY(view->model()->setData(view->grid_model()->cell_index(col, row), text, Qt::EditRole));
}

map::MapWindow* open_map(QDialog& dlg) {
    auto* button = dlg.findChild<QPushButton*>("Btn_DataMap");
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    auto* window = dlg.findChild<map::MapWindow*>();
    if (window && !QTest::qWaitForWindowExposed(window)) return nullptr;
    return window;
}

QStringList item_texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

void click_item(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace

class MapWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    AppState state_;
    RecordingMessenger msg_;

private slots:
    void initTestCase() { wire_tool_windows(); }  // the editors' Data Map button, as the program has it

    void init() {
        QVERIFY(dir_.isValid());
        std::filesystem::remove_all(dir_.path().toStdString());
        std::filesystem::create_directories(dir_.path().toStdString());
        state_ = AppState{};
        state_.String_Table.build_defaults();
        state_.Project_Name = "P";
        state_.Project_Folder = dir_.path().toStdString();
        state_.OPC_UA_Server_File = state_.Project_Folder / OPC_UA_Server_File_Name;
        state_.ModbusTCPM_SetAccess_File = state_.Project_Folder / ModbusTCPM_SetAccess_File_Name;
        msg_ = RecordingMessenger{};
    }

    void overlapping_rules_are_listed_and_a_click_selects_the_row() {
        Mb dlg(state_, msg_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The map's button sits right of the six row buttons, which stay where they are.
        auto* button = dlg.findChild<QPushButton*>("Btn_DataMap");
        QVERIFY(button);
        QCOMPARE(dlg.frame().Btn_PasteRow->geometry(), QRect(606, 6, 110, 28));
        QVERIFY(button->mapTo(&dlg, QPoint(0, 0)).x() >= dlg.frame().Btn_PasteRow->mapTo(&dlg, QPoint(110, 0)).x());
        QCOMPARE(button->text(), QString("Data Map"));

        for (int row = 1; row <= 4; ++row) fill_read_rule(dlg, row, std::to_string(row * 10).c_str(), "2");
        dlg.read_view()->grid_model()->refresh();
        // Row 4 moves onto row 3's bytes 30-33.
        edit_cell(dlg.read_view(), Mb::R_Position, 4, "31");

        map::MapWindow* map = open_map(dlg);
        QVERIFY(map);
        const map::Finding expected{map::Kind::ReadOverlap,
                                    map::Severity::Warning,
                                    {{map::OwnerKind::ReadRule, 3}, {map::OwnerKind::ReadRule, 4}},
                                    31,
                                    33,
                                    {},
                                    {}};
        QVERIFY(!map->data_map().findings.empty());
        QCOMPARE(map->data_map().findings.front(), expected);
        const QString text = QString::fromStdString(
            "Warning: " + map::finding_text(state_.String_Table, expected));
        QVERIFY2(item_texts(map->findings_list()).contains(text), qPrintable(item_texts(map->findings_list()).join("\n")));

        // The click on the finding selects its first row in the editor, also from the other page.
        dlg.pages()->setCurrentIndex(1);
        select_cell_far_away(dlg);
        click_item(map->findings_list(), 0);
        QCOMPARE(dlg.pages()->currentIndex(), 0);
        QCOMPARE(dlg.read_view()->current_row(), 3);
        QVERIFY(dlg.read_view()->selectionModel()->isRowSelected(2, {}));

        // The overlapped bytes are red; a click on a byte selects its owner.
        map::AreaStrip* input = map->strip(map::Area::Input);
        QVERIFY(input->overlapped(32));
        QVERIFY(!input->overlapped(30));
        QCOMPARE(input->tooltip(32), QString("byte 32 (overlap)\nread rule 3: bytes 30-33\nread rule 4: bytes 31-34"));
        QTest::mouseClick(input, Qt::LeftButton, {}, input->byte_centre(11));
        QCOMPARE(dlg.read_view()->current_row(), 1);

        // The map follows edits while open: moving row 4 away ends the overlap.
        edit_cell(dlg.read_view(), Mb::R_Position, 4, "40");
        QTRY_VERIFY(map->data_map().findings.empty() ||
                    map->data_map().findings.front().kind != map::Kind::ReadOverlap);
        QVERIFY(!input->overlapped(32));

        // ... and the language.
        state_.String_Table.set(2700, "Datenkarte");
        state_.String_Table.set(2710, "Leseregel %1");
        dlg.Set_Lang();
        QCOMPARE(button->text(), QString("Datenkarte"));
        QCOMPARE(map->windowTitle(), QString("Datenkarte"));
        QVERIFY2(item_texts(map->findings_list()).join("\n").contains("Leseregel 1"),
                 qPrintable(item_texts(map->findings_list()).join("\n")));
    }

    void the_variable_editor_maps_its_rows_with_the_saved_rules() {
        ModbusRules rules;
        rules.Read = test::largest_rules().Read;
        rules.Read.resize(2);  // bytes 0-1 and 2-3
        QVERIFY(write_modbus_file(state_.ModbusTCPM_SetAccess_File, rules).ok());
        Opc dlg(state_, msg_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Grid& g = dlg.grid();
        for (int row : {1, 2}) {
            g.set_text(Opc::Col_Type, row, "Int16");
            dlg.VarSetLength("Int16", row);
            g.set_text(Opc::Col_Position, row, row == 1 ? "0" : "2");
            g.set_text(Opc::Col_Name, row, "Same");
        }
        dlg.view()->grid_model()->refresh();
        map::MapWindow* map = open_map(dlg);
        QVERIFY(map);
        QCOMPARE(map->data_map().findings.size(), std::size_t(1));
        QCOMPARE(map->data_map().findings[0].kind, map::Kind::DuplicateName);
        QCOMPARE(map->data_map().input.size(), std::size_t(2));
        click_item(map->findings_list(), 0);
        QCOMPARE(dlg.view()->current_row(), 1);
        map::AreaStrip* vars = map->strip(map::Area::Variables);
        QTest::mouseClick(vars, Qt::LeftButton, {}, vars->byte_centre(3));
        QCOMPARE(dlg.view()->current_row(), 2);

        // Closing the editor closes its map.
        dlg.reject();
        QTRY_VERIFY(!map->isVisible());
    }

    void largest_project_at_default_size() {
        test::write_largest_project(state_.Project_Folder);
        Mb dlg(state_, msg_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Two rules onto the same bytes, so the picture shows an overlap.
        edit_cell(dlg.read_view(), Mb::R_Position, 10, "16");
        map::MapWindow* map = open_map(dlg);
        QVERIFY(map);
        QCOMPARE(map->data_map().input.size(), std::size_t(512));
        QCOMPARE(map->data_map().variables.size(), std::size_t(250));
        QVERIFY(map->data_map().warnings() >= 1);
        // Everything the window shows fits its default size.
        for (map::Area a : map::kAreas) {
            const QWidget* strip = map->strip(a);
            QVERIFY(map->rect().contains(QRect(strip->mapTo(map, QPoint(0, 0)), strip->size())));
        }
        if (const QByteArray shot = qgetenv("QUORVEL_MAP_SCREENSHOT"); !shot.isEmpty())
            QVERIFY(map->grab().save(QString::fromLocal8Bit(shot)));
    }

    // A finding whose rows all live in the other editor says so instead of
    // selecting nothing; owners are named by their Mnemonic.
    void a_finding_of_the_other_editor_says_where_it_is() {
        ModbusRules rules;
        ModbusReadRule r;
        r.IP_Address = "10.0.0.1";
        r.Port = "502";
        r.Slave_ID = "1";
        r.Type = "Holding Register";
        r.Address = "0";
        r.NPoint = "1";
        r.PollTime = "100";
        r.MaxError = "0";
        r.Position = "100";
        r.Bit = "0";
        r.Swap = "N";
        r.SwapWord = "N";
        r.Mnemonic = "Pump.Speed";
        rules.Read = {r};
        QVERIFY(write_modbus_file(state_.ModbusTCPM_SetAccess_File, rules).ok());
        Opc dlg(state_, msg_);
        dlg.show();
        map::MapWindow* map = open_map(dlg);
        QVERIFY(map);
        QCOMPARE(map->data_map().findings.size(), std::size_t(1));
        QCOMPARE(map->data_map().findings[0].kind, map::Kind::RuleNotShown);
        const QString label = "read rule 1 \"Pump.Speed\"";
        QVERIFY2(map->findings_list()->item(0)->text().contains(label), qPrintable(map->findings_list()->item(0)->text()));
        click_item(map->findings_list(), 0);
        QVERIFY2(map->hint()->text().startsWith(label + " is in the other editor"), qPrintable(map->hint()->text()));
    }

    // A larger window gives larger byte cells, and clicks still find their byte.
    void byteCellsGrowWithTheWindow() {
        Mb dlg(state_, msg_);
        dlg.show();
        map::MapWindow* map = open_map(dlg);
        QVERIFY(map);
        map::AreaStrip* input = map->strip(map::Area::Input);
        QTRY_VERIFY(input->isVisible());
        const int before = input->cell_px();
        map->resize(map->width() * 2, map->height() * 2);
        QTRY_VERIFY(input->cell_px() > before);
        QCOMPARE(input->byte_at(input->byte_centre(1234)), 1234);
    }

    // Owners' hues keep clear of the overlap red (around 0 degrees) and the alias amber (around 40).
    void ownerColoursStayClearOfRedAndAmber() {
        for (const map::OwnerKind kind : {map::OwnerKind::ReadRule, map::OwnerKind::WriteRule, map::OwnerKind::Variable})
            for (int row = 1; row <= 720; ++row) {
                const int hue = map::owner_colour({kind, row}).hsvHue();
                QVERIFY2(hue >= 70 && hue <= 320, qPrintable(QString("row %1 hue %2").arg(row).arg(hue)));
            }
    }

private:
    static void select_cell_far_away(Mb& dlg) { dlg.write_view()->set_current_cell(2, 100); }
};

QTEST_MAIN(MapWindowTest)
#include "map_window_test.moc"
