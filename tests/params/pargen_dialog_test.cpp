// The communication parameters editor, driven as a user would: typing, clicks
// and key presses on an offscreen dialog over a temporary project folder.
#include "params/pargen_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "state/app_state.h"
#include "app/main_window.h"
#include "app/projects.h"
#include "common/atomic_file.h"
#include "common/recording_messenger.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Every entry reads "#n", so a shown text tells exactly which entry was used.
void number_the_entries(StringTable& table) {
    // The entries are overwritten after build_defaults, so no default text is left in any entry
    // from 0 to String_Table_Size - 1.
    table.build_defaults();
    for (int n = 0; n < String_Table_Size; ++n) table.set(n, "#" + std::to_string(n));
}

// The text that entry n shows under number_the_entries, e.g. entry(1092) is "#1092".
std::string entry(int n) { return "#" + std::to_string(n); }

// A read failure becomes a marker string instead of an assertion, so a comparison with the
// expected bytes fails and shows the reason.
std::string file_bytes(const fs::path& p) {
    auto r = read_file_bytes(p);
    return r.ok() ? r.value() : std::string("<unreadable: ") + r.message() + ">";
}

// The 24 octet edits of the OPC UA and Modbus sides, four each for IP, mask and gateway; cable
// DHCP must disable exactly these.
const char* const kOctetBoxes[] = {
    "E_OPC_UA_Server_IP1",    "E_OPC_UA_Server_IP2",    "E_OPC_UA_Server_IP3",    "E_OPC_UA_Server_IP4",
    "E_OPC_UA_Server_SM1",    "E_OPC_UA_Server_SM2",    "E_OPC_UA_Server_SM3",    "E_OPC_UA_Server_SM4",
    "E_OPC_UA_Server_GAT1",   "E_OPC_UA_Server_GAT2",   "E_OPC_UA_Server_GAT3",   "E_OPC_UA_Server_GAT4",
    "E_ModbusTCPMaster_IP1",  "E_ModbusTCPMaster_IP2",  "E_ModbusTCPMaster_IP3",  "E_ModbusTCPMaster_IP4",
    "E_ModbusTCPMaster_SM1",  "E_ModbusTCPMaster_SM2",  "E_ModbusTCPMaster_SM3",  "E_ModbusTCPMaster_SM4",
    "E_ModbusTCPMaster_GAT1", "E_ModbusTCPMaster_GAT2", "E_ModbusTCPMaster_GAT3", "E_ModbusTCPMaster_GAT4",
};

}  // namespace

// init() gives each test a new temporary folder, a numbered string table, a fresh messenger and a
// new dialog over them; cleanup() destroys the dialog and then the folder.
class ParGenDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    AppState state_;
    RecordingMessenger messenger_;
    // Owned by the fixture and recreated for each test, so nothing left in one test's dialog
    // reaches the next.
    std::unique_ptr<TFParGen> dialog_;

    // A missing widget stops the run at once with its name, instead of a null pointer being used
    // by a later assertion.
    QLineEdit* edit(const char* name) {
        auto* e = dialog_->findChild<QLineEdit*>(QString::fromLatin1(name));
        if (!e) qFatal("no edit %s", name);
        return e;
    }
    QCheckBox* check(const char* name) {
        auto* c = dialog_->findChild<QCheckBox*>(QString::fromLatin1(name));
        if (!c) qFatal("no check box %s", name);
        return c;
    }
    // Unlike edit and check, a missing button gives a null pointer here.
    QPushButton* button(const char* name) {
        return dialog_->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Replaces a field's text the way a user does: select all, type over it.
    void type_into(const char* name, const QString& text) {
        // The column is scrolled to the field first, so the click lands on it; Ctrl+A then selects
        // the text for typing to replace.
        QLineEdit* e = edit(name);
        dialog_->category_group()->ensureWidgetVisible(e);
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        // With nothing to type, Delete removes the selection, otherwise the old text would stay.
        if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
        for (QChar c : text) {
            // Characters below 0x80 go through keyClick's key mapping, e.g. 'g' or '-'.
            if (c.unicode() < 0x80)
                QTest::keyClick(e, char(c.unicode()));
            else  // a character the test's key map has no key for
                QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void click_check(const char* name) {
        QCheckBox* c = check(name);
        dialog_->category_group()->ensureWidgetVisible(c);
        // On the indicator: the caption may be shorter than the box.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
    }
    void press_ok() { QTest::mouseClick(button("Btn_OK"), Qt::LeftButton); }
    void press_cancel() { QTest::mouseClick(button("Btn_Cancel"), Qt::LeftButton); }
    // Messages are cleared before each opening, so every phase sees only its own; the dialog must
    // be active for focus and key events to reach its fields.
    void open() {
        messenger_.clear();
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    }
    fs::path pargen() const { return state_.ParGen_File; }

private slots:
    // The ParGen file is placed in the empty folder but not created, so the dialog meets a new
    // project unless a test writes the file first.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        state_ = AppState{};
        number_the_entries(state_.String_Table);
        state_.Project_Name = "P";
        state_.Project_Folder = fs::path(dir_->path().toStdString());
        state_.ParGen_File = state_.Project_Folder / "ParGen.xml";
        messenger_ = RecordingMessenger{};
        dialog_ = std::make_unique<TFParGen>(state_, messenger_);
    }
    void cleanup() {
        // The dialog is destroyed before the folder it works in.
        dialog_.reset();
        dir_.reset();
    }

    void new_project_shows_the_defaults() {
        open();
        // A missing file is a new project, not an error, so no message is shown.
        QVERIFY(messenger_.shown.empty());
        const std::pair<const char*, const char*> fields[] = {
            {"E_EthConn_Device_Name", ""},
            {"E_EthConn_Pri_DNS_IP1", "8"},
            {"E_EthConn_Pri_DNS_IP2", "8"},
            {"E_EthConn_Pri_DNS_IP3", "8"},
            {"E_EthConn_Pri_DNS_IP4", "8"},
            {"E_EthConn_Sec_DNS_IP1", "8"},
            {"E_EthConn_Sec_DNS_IP2", "8"},
            {"E_EthConn_Sec_DNS_IP3", "8"},
            {"E_EthConn_Sec_DNS_IP4", "8"},
            {"E_OPC_UA_Server_IP1", "192"},
            {"E_OPC_UA_Server_IP2", "168"},
            {"E_OPC_UA_Server_IP3", "0"},
            {"E_OPC_UA_Server_IP4", "10"},
            {"E_OPC_UA_Server_SM1", "255"},
            {"E_OPC_UA_Server_SM2", "255"},
            {"E_OPC_UA_Server_SM3", "255"},
            {"E_OPC_UA_Server_SM4", "0"},
            {"E_OPC_UA_Server_GAT1", "192"},
            {"E_OPC_UA_Server_GAT2", "168"},
            {"E_OPC_UA_Server_GAT3", "0"},
            {"E_OPC_UA_Server_GAT4", "1"},
            {"E_OPC_UA_Server_Port", "4840"},
            {"E_ModbusTCPMaster_IP1", "192"},
            {"E_ModbusTCPMaster_IP2", "168"},
            {"E_ModbusTCPMaster_IP3", "0"},
            {"E_ModbusTCPMaster_IP4", "5"},
            {"E_ModbusTCPMaster_SM1", "255"},
            {"E_ModbusTCPMaster_SM2", "255"},
            {"E_ModbusTCPMaster_SM3", "255"},
            {"E_ModbusTCPMaster_SM4", "0"},
            {"E_ModbusTCPMaster_GAT1", "192"},
            {"E_ModbusTCPMaster_GAT2", "168"},
            {"E_ModbusTCPMaster_GAT3", "0"},
            {"E_ModbusTCPMaster_GAT4", "1"},
            {"E_ModbusTCPMaster_TimeOut", "1000"},
            {"E_ModbusTCPMaster_CyclicDelay", "100"},
            {"E_NTP_Server_URL", ""},
            {"E_NTP_Poll_Time", ""},
        };
        for (const auto& [name, value] : fields) QCOMPARE(edit(name)->text(), QString::fromLatin1(value));
        for (const char* name :
             {"CB_EthConn_En_DHCP_Cable", "CB_EthConn_En_DHCP_WiFi", "CB_EthConn_Enable_DNS",
              "CB_OPC_UA_Server_En_GAT", "CB_ModbusTCPMaster_En_GAT"}) {
            QVERIFY2(!check(name)->isChecked(), name);
        }
        // Wi-Fi DHCP stays disabled even with everything else enabled.
        QVERIFY(!check("CB_EthConn_En_DHCP_WiFi")->isEnabled());
        // Showing the defaults writes nothing to disk.
        QVERIFY(!fs::exists(pargen()));
    }

    // The check runs on OK: one message, nothing written, the dialog stays open
    // with the user's values; once the values pass, the document is written.
    void ok_is_refused_until_the_values_pass() {
        open();
        type_into("E_EthConn_Device_Name", "gw-1");
        // The default poll time is empty, so the first OK fails with entry 1092 as an error, and
        // the dialog stays with the typed device name.
        press_ok();
        QCOMPARE(messenger_.shown.size(), std::size_t{1});
        QCOMPARE(messenger_.last(), entry(1092));
        QVERIFY(messenger_.shown.back().icon == MsgIcon::Error);
        QVERIFY(dialog_->isVisible());
        QVERIFY(!fs::exists(pargen()));
        QCOMPARE(edit("E_EthConn_Device_Name")->text(), QStringLiteral("gw-1"));

        type_into("E_NTP_Poll_Time", "60");
        messenger_.clear();
        // With a poll time typed the check passes: no message, the dialog closes Accepted, and the
        // file holds both typed values as elements.
        press_ok();
        QVERIFY(messenger_.shown.empty());
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        const std::string saved = file_bytes(pargen());
        QVERIFY(saved.find("<Eth_Conn_Device_Name>gw-1</Eth_Conn_Device_Name>") != std::string::npos);
        QVERIFY(saved.find("<NTP_Poll_Time>60</NTP_Poll_Time>") != std::string::npos);
    }

    void port_check_data() {
        // The same port bounds as in the check tests, now typed and confirmed with OK: 10000 is
        // refused like the out-of-range and empty values.
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("message");  // 0: accepted
        QTest::newRow("10000") << "10000" << 1136;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("4840") << "4840" << 0;
        QTest::newRow("65535") << "65535" << 0;
        QTest::newRow("65536") << "65536" << 1136;
        QTest::newRow("-1") << "-1" << 1136;
        QTest::newRow("empty") << "" << 1136;
    }
    void port_check() {
        QFETCH(QString, port);
        QFETCH(int, message);
        open();
        // Without a poll time even an accepted port would fail with 1092; a bad port is still
        // reported first, since the port comes before the poll time in rule order.
        type_into("E_NTP_Poll_Time", "60");
        type_into("E_OPC_UA_Server_Port", port);
        press_ok();
        // Accepted means no message and a created file; refused means the port's entry, an open
        // dialog and no file.
        if (message == 0) {
            QVERIFY(messenger_.shown.empty());
            QVERIFY(fs::exists(pargen()));
        } else {
            QCOMPARE(messenger_.last(), entry(message));
            QVERIFY(dialog_->isVisible());
            QVERIFY(!fs::exists(pargen()));
        }
    }

    // Cable DHCP disables exactly the 24 octet boxes of the two network sides and
    // the Modbus side's Gateway box; the values stay and are still saved.
    void cable_dhcp_enables_and_disables_the_listed_boxes() {
        open();
        const char* const untouched[] = {
            "E_EthConn_Device_Name", "E_EthConn_Pri_DNS_IP1",     "E_EthConn_Sec_DNS_IP4",
            "E_OPC_UA_Server_Port",  "E_ModbusTCPMaster_TimeOut", "E_ModbusTCPMaster_CyclicDelay",
            "E_NTP_Server_URL",      "E_NTP_Poll_Time",
        };
        // A changed value in a box that DHCP disables, to show it is still saved.
        type_into("E_ModbusTCPMaster_IP4", "7");
        // Three clicks switch DHCP on, off and on again, checking every box after each; the loop
        // ends with DHCP on.
        for (bool dhcp : {true, false, true}) {
            click_check("CB_EthConn_En_DHCP_Cable");
            QCOMPARE(check("CB_EthConn_En_DHCP_Cable")->isChecked(), dhcp);
            for (const char* name : kOctetBoxes) QVERIFY2(edit(name)->isEnabled() == !dhcp, name);
            QCOMPARE(check("CB_ModbusTCPMaster_En_GAT")->isEnabled(), !dhcp);
            // The OPC UA gateway box and the DNS box stay enabled under DHCP; only the Modbus
            // gateway box follows it.
            QVERIFY(check("CB_OPC_UA_Server_En_GAT")->isEnabled());
            QVERIFY(check("CB_EthConn_Enable_DNS")->isEnabled());
            QVERIFY(!check("CB_EthConn_En_DHCP_WiFi")->isEnabled());
            for (const char* name : untouched) QVERIFY2(edit(name)->isEnabled(), name);
        }
        // The Gateway and DNS boxes enable nothing.
        click_check("CB_OPC_UA_Server_En_GAT");
        click_check("CB_EthConn_Enable_DNS");
        // DHCP is still on, so checking the gateway box does not enable its GAT edits, while the
        // DNS edits stay enabled either way.
        QVERIFY(!edit("E_OPC_UA_Server_GAT1")->isEnabled());
        QVERIFY(edit("E_EthConn_Pri_DNS_IP1")->isEnabled());

        type_into("E_NTP_Poll_Time", "60");
        press_ok();
        QVERIFY(messenger_.shown.empty());
        const std::string saved = file_bytes(pargen());
        // The file stores cable DHCP as 1 and keeps the value typed into the disabled box.
        QVERIFY(saved.find("<Eth_Conn_DHCP_Cable>1</Eth_Conn_DHCP_Cable>") != std::string::npos);
        QVERIFY(saved.find("<Modbus_TCP_Master_IP4>7</Modbus_TCP_Master_IP4>") != std::string::npos);

        // Reopening a document with cable DHCP on applies the rule at once.
        open();
        QVERIFY(check("CB_EthConn_En_DHCP_Cable")->isChecked());
        QVERIFY(!edit("E_OPC_UA_Server_IP1")->isEnabled());
        QVERIFY(!check("CB_ModbusTCPMaster_En_GAT")->isEnabled());
    }

    void full_stop_data() {
        // A full stop in an octet box moves the focus to the next box of its chain and leaves the
        // text unchanged: along a row, IP to mask to gateway, primary to secondary DNS. At the end
        // of a chain the focus stays and the dot is still swallowed; in the other fields the dot
        // is typed as text.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");  // where the focus ends up
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("text");  // the source's text afterwards
        QTest::newRow("inside a row") << "E_OPC_UA_Server_IP1"
                                      << "E_OPC_UA_Server_IP2" << false << "192";
        QTest::newRow("IP to mask") << "E_OPC_UA_Server_IP4"
                                    << "E_OPC_UA_Server_SM1" << false << "10";
        QTest::newRow("mask to gateway") << "E_ModbusTCPMaster_SM4"
                                         << "E_ModbusTCPMaster_GAT1" << false << "0";
        QTest::newRow("primary to secondary DNS") << "E_EthConn_Pri_DNS_IP4"
                                                  << "E_EthConn_Sec_DNS_IP1" << false << "8";
        QTest::newRow("DNS under DHCP still moves") << "E_EthConn_Pri_DNS_IP2"
                                                    << "E_EthConn_Pri_DNS_IP3" << true << "8";
        QTest::newRow("end of Modbus chain") << "E_ModbusTCPMaster_GAT4"
                                             << "E_ModbusTCPMaster_GAT4" << false << "1";
        QTest::newRow("end of OPC UA chain") << "E_OPC_UA_Server_GAT4"
                                             << "E_OPC_UA_Server_GAT4" << false << "1";
        QTest::newRow("end of DNS chain") << "E_EthConn_Sec_DNS_IP4"
                                          << "E_EthConn_Sec_DNS_IP4" << false << "8";
        QTest::newRow("single inputs take the dot") << "E_OPC_UA_Server_Port"
                                                    << "E_OPC_UA_Server_Port" << false << "4840.";
        QTest::newRow("time-out") << "E_ModbusTCPMaster_TimeOut"
                                  << "E_ModbusTCPMaster_TimeOut" << false << "1000.";
        QTest::newRow("cyclic") << "E_ModbusTCPMaster_CyclicDelay"
                                << "E_ModbusTCPMaster_CyclicDelay" << false << "100.";
        QTest::newRow("NTP server") << "E_NTP_Server_URL"
                                    << "E_NTP_Server_URL" << false << ".";
        QTest::newRow("device name") << "E_EthConn_Device_Name"
                                     << "E_EthConn_Device_Name" << false << ".";
    }
    void full_stop() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, dhcp);
        QFETCH(QString, text);
        open();
        // DHCP is switched on before the click, to show it does not stop the DNS chain, whose
        // boxes it leaves enabled.
        if (dhcp) click_check("CB_EthConn_En_DHCP_Cable");
        QLineEdit* source = edit(from.toLatin1().constData());
        dialog_->category_group()->ensureWidgetVisible(source);
        QTest::mouseClick(source, Qt::LeftButton);
        // End puts the cursor after the text, so an accepted dot is appended, e.g. the port "4840"
        // becomes "4840.".
        QTest::keyClick(source, Qt::Key_End);
        QVERIFY(source->hasFocus());
        QTest::keyClick(source, '.');
        QCOMPARE(source->text(), text);
        QCOMPARE(QApplication::focusWidget(), edit(to.toLatin1().constData()));
    }

    // Tab walks the fields in reading order, category by category, then the buttons.
    void tab_order() {
        open();
        // The list ends with the first field again, so Tab must wrap from Cancel to the start; the
        // Wi-Fi box is absent because it is disabled and takes no focus.
        QStringList expected = {"E_EthConn_Device_Name", "CB_EthConn_En_DHCP_Cable", "CB_EthConn_Enable_DNS"};
        auto octets = [&](const QString& prefix) {
            for (int i = 1; i <= 4; ++i) expected << prefix + QString::number(i);
        };
        octets("E_EthConn_Pri_DNS_IP");
        octets("E_EthConn_Sec_DNS_IP");
        // Each network side runs IP, mask, its gateway box, then the gateway octets.
        auto network_side = [&](const QString& prefix, const char* gateway_box) {
            octets(prefix + "IP");
            octets(prefix + "SM");
            expected << gateway_box;
            octets(prefix + "GAT");
        };
        network_side("E_OPC_UA_Server_", "CB_OPC_UA_Server_En_GAT");
        expected << "E_OPC_UA_Server_Port";
        network_side("E_ModbusTCPMaster_", "CB_ModbusTCPMaster_En_GAT");
        expected << "E_ModbusTCPMaster_TimeOut"
                 << "E_ModbusTCPMaster_CyclicDelay"
                 << "E_NTP_Server_URL"
                 << "E_NTP_Poll_Time"
                 << "Btn_OK"
                 << "Btn_Cancel"
                 << "E_EthConn_Device_Name";
        // Opening puts the focus on the device name.
        QCOMPARE(QApplication::focusWidget(), edit("E_EthConn_Device_Name"));
        QStringList walked = {QApplication::focusWidget()->objectName()};
        // One Tab fewer than entries, because the first entry is already focused.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            walked << f->objectName();
            // A field reached by Tab is scrolled into view.
            if (dialog_->category_group()->isAncestorOf(f)) {
                const QRect shown = dialog_->category_group()->viewport()->rect();
                const QRect at(f->mapTo(dialog_->category_group()->viewport(), QPoint(0, 0)), f->size());
                QVERIFY2(shown.contains(at), qPrintable(f->objectName()));
            }
        }
        QCOMPARE(walked, expected);
    }

    // A saved document reopens with every value as typed, saving again without
    // changes gives the same bytes, and values outside the check are kept.
    void values_round_trip_exactly() {
        open();
        // The accented character goes through the Key_unknown path of type_into and must come back
        // unchanged.
        type_into("E_EthConn_Device_Name", QString::fromUtf8("Pompa-\xc3\xa8 1"));
        // Leading zeros pass the check and are stored as typed, not normalised to 192.
        type_into("E_OPC_UA_Server_IP1", "0192");
        type_into("E_OPC_UA_Server_GAT3", "999");  // gateway off: not checked
        type_into("E_EthConn_Sec_DNS_IP2", "x");   // DNS off: not checked
        type_into("E_ModbusTCPMaster_TimeOut", "007");
        type_into("E_NTP_Server_URL", "pool.ntp.org");
        // 10000000 is the highest poll time that passes.
        type_into("E_NTP_Poll_Time", "10000000");
        // Only the Modbus gateway box is turned on, so each gateway flag must come back in its own
        // state.
        click_check("CB_ModbusTCPMaster_En_GAT");
        press_ok();
        QVERIFY(messenger_.shown.empty());
        const std::string first = file_bytes(pargen());

        open();
        QCOMPARE(edit("E_EthConn_Device_Name")->text(), QString::fromUtf8("Pompa-\xc3\xa8 1"));
        QCOMPARE(edit("E_OPC_UA_Server_IP1")->text(), QStringLiteral("0192"));
        QCOMPARE(edit("E_OPC_UA_Server_GAT3")->text(), QStringLiteral("999"));
        QCOMPARE(edit("E_EthConn_Sec_DNS_IP2")->text(), QStringLiteral("x"));
        QCOMPARE(edit("E_ModbusTCPMaster_TimeOut")->text(), QStringLiteral("007"));
        QCOMPARE(edit("E_NTP_Server_URL")->text(), QStringLiteral("pool.ntp.org"));
        QCOMPARE(edit("E_NTP_Poll_Time")->text(), QStringLiteral("10000000"));
        QVERIFY(check("CB_ModbusTCPMaster_En_GAT")->isChecked());
        QVERIFY(!check("CB_OPC_UA_Server_En_GAT")->isChecked());
        // OK without changes saves again, and the bytes must equal the first save.
        press_ok();
        QCOMPARE(file_bytes(pargen()), first);
    }

    void cancel_writes_nothing_and_the_next_show_rereads() {
        // A prepared document written directly; its bytes are compared after each discard.
        QVERIFY(write_file_atomic(pargen(),
                                  "<Par_Gen><OPC_UA_Server_Port>4841</OPC_UA_Server_Port>"
                                  "<NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>")
                    .ok());
        const std::string before = file_bytes(pargen());
        open();
        QCOMPARE(edit("E_OPC_UA_Server_Port")->text(), QStringLiteral("4841"));
        type_into("E_OPC_UA_Server_Port", "502");
        click_check("CB_EthConn_En_DHCP_Cable");
        press_cancel();
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Rejected));
        QCOMPARE(file_bytes(pargen()), before);

        // The next opening reads the file again, so the port typed and the DHCP click made before
        // Cancel are gone and IP1 is enabled again.
        open();
        QCOMPARE(edit("E_OPC_UA_Server_Port")->text(), QStringLiteral("4841"));
        QVERIFY(!check("CB_EthConn_En_DHCP_Cable")->isChecked());
        QVERIFY(edit("E_OPC_UA_Server_IP1")->isEnabled());
        // Escape (the window's close) discards the same way.
        type_into("E_OPC_UA_Server_Port", "503");
        // Escape must leave the file just as Cancel did.
        QTest::keyClick(edit("E_OPC_UA_Server_Port"), Qt::Key_Escape);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(file_bytes(pargen()), before);
    }

    // With changes, Cancel, Escape and the window's close ask: save, discard or go back.
    void closing_with_changes_asks() {
        open();
        // Closing without edits asks nothing.
        press_cancel();  // nothing changed: no question
        QVERIFY(!dialog_->isVisible());
        QVERIFY(messenger_.shown.empty());

        open();
        type_into("E_NTP_Poll_Time", "60");
        // Answers are queued before the action; Cancel on the question keeps the dialog open with
        // the typed value.
        messenger_.answers = {MsgAnswer::Cancel};
        QTest::keyClick(edit("E_NTP_Poll_Time"), Qt::Key_Escape);
        QCOMPARE(messenger_.shown.size(), std::size_t(1));
        // The question is entry 2501 with Yes, No and Cancel buttons.
        QCOMPARE(messenger_.last(), entry(2501));
        QCOMPARE(messenger_.shown[0].buttons, MsgButtons::YesNoCancel);
        QVERIFY(dialog_->isVisible());
        QCOMPARE(edit("E_NTP_Poll_Time")->text(), QStringLiteral("60"));

        messenger_.answers = {MsgAnswer::Yes};
        // Window close asks the same question; Yes saves and closes Accepted, as OK does.
        dialog_->close();
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        QVERIFY(file_bytes(pargen()).find("<NTP_Poll_Time>60</NTP_Poll_Time>") != std::string::npos);
    }

    // A failed check puts the focus on the failing field, its text selected; a
    // greyed field gets a line saying it is checked although disabled.
    void failed_check_shows_the_field() {
        open();
        type_into("E_NTP_Poll_Time", "-5");
        // The failing field starts out of view: focus on the device name, column scrolled to the
        // top.
        edit("E_EthConn_Device_Name")->setFocus();
        dialog_->category_group()->verticalScrollBar()->setValue(0);
        press_ok();
        QCOMPARE(messenger_.last(), entry(1092));
        // After the refused OK the focus is on the poll-time field, its whole text selected and
        // the column scrolled to show it.
        QCOMPARE(dialog_->focusWidget(), static_cast<QWidget*>(edit("E_NTP_Poll_Time")));
        QCOMPARE(edit("E_NTP_Poll_Time")->selectedText(), QStringLiteral("-5"));
        QVERIFY(!edit("E_NTP_Poll_Time")->visibleRegion().isEmpty());

        type_into("E_NTP_Poll_Time", "5");
        type_into("E_OPC_UA_Server_IP1", "300");
        // IP1 is made invalid and then greyed by cable DHCP; the column is scrolled to the bottom,
        // away from it.
        click_check("CB_EthConn_En_DHCP_Cable");
        QVERIFY(!edit("E_OPC_UA_Server_IP1")->isEnabled());
        dialog_->category_group()->verticalScrollBar()->setValue(
            dialog_->category_group()->verticalScrollBar()->maximum());
        press_ok();
        // The field's entry 922 is followed on a new line by entry 2502, and the greyed field
        // still has its text selected and is scrolled into view.
        QCOMPARE(messenger_.last(), entry(922) + "\n" + entry(2502));
        QCOMPARE(edit("E_OPC_UA_Server_IP1")->selectedText(), QStringLiteral("300"));
        QVERIFY(!edit("E_OPC_UA_Server_IP1")->visibleRegion().isEmpty());
    }

    // Wi-Fi DHCP is never shown on nor kept; keys of the earlier layout are read
    // once and replaced on save.
    void odd_document_values() {
        // Wi-Fi set to 1, the current Primary DNS1 key set to 9, plus the earlier keys
        // OPC_UA_Server_DNS1 and OPC_UA_Server_EN_DNS, both 1.
        QVERIFY(write_file_atomic(pargen(),
                                  "<Par_Gen><Eth_Conn_DHCP_WiFi>1</Eth_Conn_DHCP_WiFi>"
                                  "<Eth_Conn_Primary_DNS1>9</Eth_Conn_Primary_DNS1>"
                                  "<OPC_UA_Server_DNS1>1</OPC_UA_Server_DNS1>"
                                  "<OPC_UA_Server_EN_DNS>1</OPC_UA_Server_EN_DNS>"
                                  "<NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>")
                    .ok());
        open();
        // The Wi-Fi value is ignored; the DNS box comes on and Primary DNS1 shows 1, the earlier
        // key's value, not 9.
        QVERIFY(!check("CB_EthConn_En_DHCP_WiFi")->isChecked());
        QVERIFY(check("CB_EthConn_Enable_DNS")->isChecked());
        QCOMPARE(edit("E_EthConn_Pri_DNS_IP1")->text(), QStringLiteral("1"));
        press_ok();
        QVERIFY(messenger_.shown.empty());
        // The save writes Wi-Fi as 0 and the current key with the value shown, and drops the
        // earlier key.
        const std::string saved = file_bytes(pargen());
        QVERIFY(saved.find("<Eth_Conn_DHCP_WiFi>0</Eth_Conn_DHCP_WiFi>") != std::string::npos);
        QVERIFY(saved.find("<Eth_Conn_Primary_DNS1>1</Eth_Conn_Primary_DNS1>") != std::string::npos);
        QVERIFY(saved.find("OPC_UA_Server_DNS1") == std::string::npos);
    }

    void a_declaration_before_the_root_is_named_and_saving_asks() {
        const std::string kept =
            "<?xml version=\"1.0\"?><Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>";
        QVERIFY(write_file_atomic(pargen(), kept).ok());
        open();
        QCOMPARE(messenger_.shown.size(), std::size_t{1});
        // A declaration before the root gives one message on opening: entries 1178 and 2727 joined
        // without a separator.
        QCOMPARE(messenger_.last(), entry(1178) + entry(2727));
        type_into("E_NTP_Poll_Time", "60");  // the defaults alone do not pass the check
        messenger_.answers = {MsgAnswer::No};
        press_ok();
        // Saving asks first with entry 1180; answering No leaves the file byte for byte as
        // written, declaration included.
        QCOMPARE(messenger_.last(), entry(1180));
        QCOMPARE(file_bytes(pargen()), kept);
    }

    void malformed_document_is_named_then_defaults_are_shown() {
        const std::string broken = "<Par_Gen><OPC_UA_Server_Port>4841</OPC_UA_Server_Port>";
        QVERIFY(write_file_atomic(pargen(), broken).ok());
        open();
        QCOMPARE(messenger_.shown.size(), std::size_t{1});
        QVERIFY(messenger_.shown[0].icon == MsgIcon::Error);
        // The message starts with entry 1178 and names the file's path.
        QVERIFY2(messenger_.last().rfind(entry(1178), 0) == 0, messenger_.last().c_str());
        QVERIFY2(messenger_.last().find(pargen().string()) != std::string::npos, messenger_.last().c_str());
        // The unreadable document leaves the port at its default 4840, not the 4841 in the file.
        QCOMPARE(edit("E_OPC_UA_Server_Port")->text(), QStringLiteral("4840"));
        QVERIFY(dialog_->isVisible());
        QCOMPARE(file_bytes(pargen()), broken);  // reading never repairs behind the user's back

        // Saving over it asks first; No keeps the file and the dialog.
        type_into("E_NTP_Poll_Time", "60");
        messenger_.clear();
        messenger_.answers = {MsgAnswer::No};
        press_ok();
        QCOMPARE(messenger_.shown.size(), std::size_t{1});
        QCOMPARE(messenger_.last(), entry(1180));
        // The overwrite question has only Yes and No buttons.
        QVERIFY(messenger_.shown[0].buttons == MsgButtons::YesNo);
        QVERIFY(dialog_->isVisible());
        QCOMPARE(file_bytes(pargen()), broken);
        press_ok();  // Yes
        QVERIFY(!dialog_->isVisible());
        QVERIFY(file_bytes(pargen()).find("<NTP_Poll_Time>60</NTP_Poll_Time>") != std::string::npos);
        // Once replaced, the next save asks nothing.
        open();
        press_ok();
        QVERIFY(messenger_.shown.empty());
        QVERIFY(!dialog_->isVisible());
    }

    void write_failure_keeps_the_dialog_open() {
        // A project folder that vanished: the save cannot create its file.
        state_.ParGen_File = state_.Project_Folder / "gone" / "ParGen.xml";
        open();
        type_into("E_NTP_Poll_Time", "60");
        type_into("E_OPC_UA_Server_Port", "4843");
        press_ok();
        // One error message starting with entry 1179 and naming the path; the dialog stays open
        // with the typed values.
        QCOMPARE(messenger_.shown.size(), std::size_t{1});
        QVERIFY(messenger_.shown[0].icon == MsgIcon::Error);
        QVERIFY2(messenger_.last().rfind(entry(1179), 0) == 0, messenger_.last().c_str());
        QVERIFY2(messenger_.last().find("gone") != std::string::npos, messenger_.last().c_str());
        QVERIFY(dialog_->isVisible());
        QCOMPARE(edit("E_OPC_UA_Server_Port")->text(), QStringLiteral("4843"));
        // The save creates no missing folder.
        QVERIFY(!fs::exists(state_.ParGen_File.parent_path()));
    }

    // The four categories fill 628 pixels, more than the 591 left at the initial
    // height: the column scrolls; only the height follows the user.
    void geometry_and_scrolling() {
        open();
        QCOMPARE(dialog_->width(), TFParGen::kClientWidth);
        QCOMPARE(dialog_->height(), TFParGen::kInitialHeight);
        // 206 + 150 + 178 + 94 = 628, stacked without gaps, each category starting where the
        // previous one ends.
        const int heights[4] = {206, 150, 178, 94};
        for (int i = 0; i < 4; ++i) QCOMPARE(dialog_->category(i)->height(), heights[i]);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(dialog_->category(i)->y(), dialog_->category(i - 1)->y() + heights[i - 1]);
        }
        QScrollArea* cpg = dialog_->category_group();
        QCOMPARE(cpg->height(), 591);
        QScrollBar* bar = cpg->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // The scroll range is content minus viewport: 628 - 591 = 37.
        QCOMPARE(bar->maximum(), 628 - 591);
        // Nothing is clipped on the right of the column.
        QVERIFY(edit("E_OPC_UA_Server_IP4")->mapTo(cpg->viewport(), QPoint(55, 0)).x() <=
                cpg->viewport()->width());

        // Width requests are ignored and the width stays kClientWidth; the height follows, and at
        // 900 everything fits, so the bar hides.
        dialog_->resize(600, 900);
        QCOMPARE(dialog_->width(), TFParGen::kClientWidth);
        QCOMPARE(dialog_->height(), 900);
        QTRY_VERIFY(!bar->isVisible());
        dialog_->resize(300, 500);
        QCOMPARE(dialog_->width(), TFParGen::kClientWidth);
        QCOMPARE(dialog_->height(), 500);

        // Collapsing a category leaves its header and moves the rest up.
        QTest::mouseClick(dialog_->category(0)->header(), Qt::LeftButton);
        // Collapsing keeps only the header's kHeaderHeight, so category 1 moves up to y =
        // kHeaderHeight; a second click restores 206.
        QCOMPARE(dialog_->category(0)->height(), CategoryPanel::kHeaderHeight);
        QVERIFY(!edit("E_EthConn_Device_Name")->isVisible());
        QTRY_COMPARE(dialog_->category(1)->y(), CategoryPanel::kHeaderHeight);
        QTest::mouseClick(dialog_->category(0)->header(), Qt::LeftButton);
        QCOMPARE(dialog_->category(0)->height(), 206);
    }

    void mouse_wheel_scrolls_the_column() {
        open();
        QScrollBar* bar = dialog_->category_group()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QLineEdit* over = edit("E_OPC_UA_Server_SM1");  // the wheel turns over a field
        const QPoint pos(5, 5);
        auto wheel = [&](int delta) {
            // The wheel event goes to a field inside the column; the column must scroll rather
            // than the field keeping the event.
            QWheelEvent e(QPointF(pos), QPointF(over->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &e);
        };
        wheel(-120);  // towards the user: down
        // The expected step is wheelScrollLines times the bar's single step, capped at the scroll
        // range of 37.
        const int step = std::min(bar->maximum(), QApplication::wheelScrollLines() * bar->singleStep());
        QVERIFY(step > 0);
        QCOMPARE(bar->value(), step);
        wheel(120);
        QCOMPARE(bar->value(), 0);
        // Outside the column nothing scrolls.
        wheel(-120);
        // The column is scrolled down first, so an upward turn would show; sent to the OK button
        // outside the column, it leaves the value unchanged.
        const int scrolled = bar->value();
        QWheelEvent outside(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(button("Btn_OK"), &outside);
        QCOMPARE(bar->value(), scrolled);
    }

    // Set_Lang re-reads every text, the category captions included.
    void language_switch() {
        // Category captions put "1." to "4." in front of their entry's text.
        QCOMPARE(dialog_->category(0)->header()->text(), QStringLiteral("1. #1151"));
        QCOMPARE(dialog_->category(3)->header()->text(), QStringLiteral("4. #564"));
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("#400"));
        // The software code label does not come from the table.
        QCOMPARE(dialog_->findChild<QLabel*>("L_SW_Code")->text(), QStringLiteral("DA4D71U"));
        QCOMPARE(dialog_->findChild<QLabel*>("L_NTP_Poll_Time")->text(), QStringLiteral("#567"));
        QCOMPARE(check("CB_OPC_UA_Server_En_GAT")->text(), QStringLiteral("#417"));
        QCOMPARE(check("CB_OPC_UA_Server_En_GAT")->toolTip(), QStringLiteral("#418"));
        QCOMPARE(edit("E_ModbusTCPMaster_GAT4")->toolTip(), QStringLiteral("#908"));
        QCOMPARE(button("Btn_Cancel")->toolTip(), QStringLiteral("#405"));

        // Entry 564 is left unchanged, so the fourth caption must still read "4. #564" after
        // Set_Lang, while the first picks up its new text.
        for (int n : {400, 401, 403, 405, 567, 908, 1151, 1169})
            state_.String_Table.set(n, "new " + std::to_string(n));
        dialog_->Set_Lang();
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("new 400"));
        QCOMPARE(dialog_->findChild<QLabel*>("L_SW_Desc")->text(), QStringLiteral("new 401"));
        QCOMPARE(button("Btn_Cancel")->text(), QStringLiteral("new 403"));
        QCOMPARE(button("Btn_Cancel")->toolTip(), QStringLiteral("new 405"));
        QCOMPARE(dialog_->findChild<QLabel*>("L_NTP_Poll_Time")->text(), QStringLiteral("new 567"));
        QCOMPARE(edit("E_ModbusTCPMaster_GAT4")->toolTip(), QStringLiteral("new 908"));
        QCOMPARE(edit("E_EthConn_Sec_DNS_IP4")->toolTip(), QStringLiteral("new 1169"));
        QCOMPARE(dialog_->category(0)->header()->text(), QStringLiteral("1. new 1151"));
        QCOMPARE(dialog_->category(3)->header()->text(), QStringLiteral("4. #564"));
    }
};

// The main window creates the editor once, opens it from its step button while
// a project is active, and passes language switches on to it.
class ParGenStepTest : public QObject {
    Q_OBJECT
private slots:
    void step_button_opens_the_editor() {
        QTemporaryDir tmp;
        const fs::path exe = tmp.path().toStdString();
        RecordingMessenger messages;
        // The temporary folder stands as the executable folder; projects are looked up beneath its
        // PROJECTS folder.
        TFQuorvelFirmWare w(messages, exe);
        w.create_forms();
        w.show();
        QVERIFY(w.FParGen);
        AppState& s = w.state();
        fs::create_directories(exe / "PROJECTS" / "Plant");
        set_active_project(s, "Plant");

        // Centred on the screen wherever the main window stands.
        w.move(0, 0);
        bool shown = false;
        QPoint centre;
        // The click on the step button returns only after the editor closes, so the editor is
        // driven from a zero-delay timer that runs while it is open: it records visibility and
        // position, types a poll time and presses OK.
        QTimer::singleShot(0, w.FParGen, [&] {
            shown = w.FParGen->isVisible();
            centre = w.FParGen->geometry().center();
            auto* poll = w.FParGen->findChild<QLineEdit*>("E_NTP_Poll_Time");
            QTest::keyClicks(poll, "60");
            QTest::mouseClick(w.FParGen->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton);
        });
        QTest::mouseClick(w.Btn_Prm_Gen, Qt::LeftButton);
        QVERIFY(shown);
        const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The centre must lie within 2 pixels of the available screen area's centre, though the
        // main window was moved to the corner.
        QVERIFY2((centre - screen_centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
        QVERIFY(messages.shown.empty());
        QVERIFY(
            file_bytes(exe / "PROJECTS" / "Plant" / "ParGen.xml").find("<NTP_Poll_Time>60</NTP_Poll_Time>") !=
            std::string::npos);

        s.String_Table.set(400, "Kommunikation");
        s.String_Table.set(406, "OPC-UA-Server");
        // Change_Language must reach the editor created once by create_forms; category 1's caption
        // is entry 406 after "2.".
        w.Change_Language();
        QCOMPARE(w.FParGen->windowTitle(), QStringLiteral("Kommunikation"));
        QCOMPARE(w.FParGen->category(1)->header()->text(), QStringLiteral("2. OPC-UA-Server"));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ParGenDialogTest dialog;
    ParGenStepTest step;
    // Both test objects run, and their results are joined with a bitwise OR, so a failure in
    // either gives a nonzero exit.
    return QTest::qExec(&dialog, argc, argv) | QTest::qExec(&step, argc, argv);
}
#include "pargen_dialog_test.moc"
