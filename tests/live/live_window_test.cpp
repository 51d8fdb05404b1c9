// The Live Test window against modbus-serial's slave on loopback: answers,
// errors and decoded variables, following the editor's rows, and a write that
// goes out only after its confirmation.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <QTemporaryDir>
#include <QRegularExpression>

#include "app/tool_windows.h"
#include "common/recording_messenger.h"
#include "live/live_window.h"
#include "fault_slave.h"
#include "live_rules.h"
#include "slave_process.h"
#include "state/app_state.h"
#include "tables/grid_model.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"

using namespace quorvel;
using namespace quorvel::live;
using quorvel::testing::read_rule;
using quorvel::testing::write_rule;

namespace {

// Six holding registers and three coils, so address 100 lies past the table and draws an
// exception.
const char* kTables = R"({"holding": [65413, 54321, 7, 8, 9, 10], "coils": [1, 0, 1]})";

// A read and a write rule on the same register of the slave at `port`.
ModbusRules read_and_write(std::uint16_t port) {
    // Register 5 is the last one in the table, so both requests stay inside it.
    ModbusRules rules;
    rules.Read = {read_rule(port, 5, 1, 0)};
    rules.Write = {write_rule(port, 5)};
    return rules;
}

QString cell(QAbstractItemModel* m, int row, int col) { return m->index(row, col).data().toString(); }

// Waits until `done` holds, letting snapshots arrive.
template <class F>
bool wait_for(F done, int ms = 5000) {
    // Runs the event loop in 20 ms steps so that snapshots and queued signals are delivered; it
    // returns false once ms has passed, so QVERIFY fails instead of hanging.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// Column indexes into the window's models: kValueCol and kFreshCol belong to the variable model,
// and the others to the rule models.
constexpr int kStatusCol = 6, kLastErrorCol = 9, kValuesCol = 10, kRequestCol = 12, kAnswerCol = 13, kValueCol = 4,
              kFreshCol = 5;

}  // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { wire_tool_windows(); }  // the editor's Live Test button, as the program has it

    // Each test gets fresh application state with default texts and a new slave process; cleanup
    // destroys the slave after each test.
    void init() {
        state_ = std::make_unique<AppState>();
        state_->String_Table.build_defaults();
        slave_ = std::make_unique<testing::SlaveProcess>();
        if (!slave_->start(kTables))
            QSKIP(qPrintable("live Modbus tests skipped: " + QString::fromStdString(slave_->skip_reason())));
    }
    void cleanup() { slave_.reset(); }

    void showsAnswersErrorsAndValuesAndFollowsEdits() {
        ModbusRules rules;
        rules.Read = {read_rule(slave_->port(), 0, 2, 0)};
        OpcUaVariable v;
        v.Type = "Int16";
        v.Position = "0";
        v.Length = "2";
        v.Name = "Temperature";
        const std::vector<OpcUaVariable> vars = {v};
        RecordingMessenger messenger;
        // The window calls this lambda for its setup, and it captures rules by reference, so a
        // push_back followed by rows_changed plays an edit made in the editor.
        LiveTestWindow w(*state_, messenger, [&] { return make_setup(rules, vars, state_->String_Table); }, 500);
        // The testers check every signal and index the three models produce while the window runs.
        QAbstractItemModelTester t1(w.read_model()), t2(w.write_model()), t3(w.variable_model());
        w.show();
        w.start();
        // shown() can be empty before the first snapshot, so it is tested before read[0] is
        // indexed.
        QVERIFY(wait_for([&] { return w.shown() && !w.shown()->read.empty() && w.shown()->read[0].answers > 0; }));
        QCOMPARE(cell(w.read_model(), 0, kStatusCol), QString("Answering"));
        QCOMPARE(cell(w.read_model(), 0, kValuesCol), QString("65413 54321"));
        QVERIFY(wait_for([&] { return cell(w.variable_model(), 0, kValueCol) == "-123"; }));

        // The editor adds a rule past the slave's table: it shows up with the exception's name.
        rules.Read.push_back(read_rule(slave_->port(), 100, 1, 10));
        w.rows_changed();
        QVERIFY(wait_for([&] { return w.read_model()->rowCount() == 2 && w.shown()->read[1].requests > 0; }));
        QCOMPARE(cell(w.read_model(), 1, kLastErrorCol), QString("Exception 2 ILLEGAL DATA ADDRESS"));
        // The error status cell is coloured, and the colour is checked by its exact RGB value.
        QCOMPARE(w.read_model()->index(1, kStatusCol).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(255, 199, 206));
        w.stop();
        QVERIFY(slave_->lines().empty());  // polling never writes
        // Plain polling must not raise any message box.
        QVERIFY(messenger.shown.empty());
    }

    void writeGoesOutOnlyAfterYes() {
        const ModbusRules rules = read_and_write(slave_->port());
        RecordingMessenger messenger;
        LiveTestWindow w(*state_, messenger, [&] { return make_setup(rules, {}, state_->String_Table); }, 500);
        w.show();
        // Rows appear once the window has taken its setup, even before start().
        QVERIFY(wait_for([&] { return w.write_model()->rowCount() == 1; }));
        QVERIFY(w.write_model()->setData(w.write_model()->index(0, kValuesCol), "42", Qt::EditRole));
        // The write button is an index widget in the row's button column, so it is reached through
        // the view.
        auto* button = qobject_cast<QPushButton*>(
            w.write_view()->indexWidget(w.write_model()->index(0, w.write_model()->button_column())));
        QVERIFY(button);

        QSignalSpy declined(&w, &LiveTestWindow::write_declined);
        QSignalSpy done(&w, &LiveTestWindow::write_finished);
        // The messenger answers questions in the order of this list; No must emit write_declined
        // and send nothing.
        messenger.answers = {MsgAnswer::No};
        button->click();
        QCOMPARE(declined.count(), 1);
        QCOMPARE(messenger.shown.size(), std::size_t{1});
        const std::string question =
            "Write to slave 127.0.0.1:" + std::to_string(slave_->port()) + ", unit 1, address 5 the values 42?";
        QCOMPARE(messenger.last(), question);
        // Yes changes a plant: Enter must answer No.
        QCOMPARE(messenger.shown.back().default_answer, MsgAnswer::No);
        QVERIFY(slave_->lines().empty());

        messenger.answers = {MsgAnswer::Yes};
        button->click();
        // write_finished comes later through the event loop, so the spy waits up to 5 s for it.
        QVERIFY(done.wait(5000));
        QCOMPARE(messenger.shown.size(), std::size_t{2});
        QCOMPARE(declined.count(), 1);
        const auto lines = slave_->lines();
        QCOMPARE(lines.size(), std::size_t{1});
        QCOMPARE(lines[0], std::string("WRITE register 5 42"));

        // Values that do not fit the rule are refused before any question.
        QVERIFY(w.write_model()->setData(w.write_model()->index(0, kValuesCol), "1, 2", Qt::EditRole));
        // The rule has one point, so two values fail the check: an error message is shown, the
        // refusal counts as declined and write_finished stays at 1.
        button->click();
        QCOMPARE(messenger.shown.size(), std::size_t{3});
        QCOMPARE(messenger.shown.back().icon, MsgIcon::Error);
        QCOMPARE(declined.count(), 2);
        QCOMPARE(done.count(), 1);
        // The earlier lines() call returned the first write, so empty here means nothing new
        // reached the slave.
        QVERIFY(slave_->lines().empty());
    }

    // Snapshots keep coming while values are typed; Enter commits them and
    // starts nothing.
    void typedValuesOutlastSnapshotsAndEnterStartsNothing() {
        const ModbusRules rules = read_and_write(slave_->port());
        RecordingMessenger messenger;
        LiveTestWindow w(*state_, messenger, [&] { return make_setup(rules, {}, state_->String_Table); }, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Tab 1 holds the write view, which must be visible for in-place editing.
        w.findChild<QTabWidget*>()->setCurrentIndex(1);
        w.start();
        QVERIFY(wait_for([&] { return w.shown() && !w.shown()->read.empty() && w.shown()->read[0].answers > 0; }));
        const QModelIndex values = w.write_model()->index(0, kValuesCol);
        w.write_view()->setCurrentIndex(values);
        w.write_view()->edit(values);
        // The open cell editor is found as a QLineEdit child of the view.
        auto* editor = w.write_view()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "1234");
        const auto answers = w.shown()->read[0].answers;
        // Three more answers mean three more snapshots arrived while the editor was open, and the
        // typed text must survive them.
        QVERIFY(wait_for([&] { return w.shown()->read[0].answers >= answers + 3; }));
        QCOMPARE(editor->text(), QString("1234"));

        w.stop();
        // Stopping first lets the running() check below show whether Enter restarted the poller.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(cell(w.write_model(), 0, kValuesCol), QString("1234"));
        // Key events are handled as they are sent: had Enter started the
        // poller or a write, it would show here (a write asks first).
        QTest::keyClick(w.write_view(), Qt::Key_Return);
        QVERIFY(!w.running());
        QVERIFY(slave_->lines().empty());
        QVERIFY(messenger.shown.empty());
    }

    // Ten rules on a silent slave and one on a good slave: each rule shows its
    // own outcome as its request ends; a variable from a slave that went away
    // is greyed with the time of its last good answer; the frames are shown and saved.
    void eachRuleShowsItsOwnOutcomeAtOnceAndStaleValuesAreGreyed() {
        testing::SilentSlave silent;
        auto going = std::make_unique<testing::FaultSlave>(testing::Fault::None);
        ModbusRules rules;
        // Ten silent rules at output bytes 100 to 118, two bytes each so none overlap; rule 10
        // goes to the good slave and rule 11 to the fault slave that is destroyed later.
        for (int i = 0; i < 10; ++i) rules.Read.push_back(read_rule(silent.port(), i, 1, 100 + 2 * i));
        rules.Read.push_back(read_rule(slave_->port(), 0, 1, 0));
        rules.Read.push_back(read_rule(going->port(), 0, 1, 2));
        // Max Error 2 blocks rule 11 after two failures once its slave is gone.
        rules.Read[11].MaxError = "2";
        OpcUaVariable a, b;
        a.Type = b.Type = "UInt16";
        a.Length = b.Length = "2";
        a.Position = "0";
        b.Position = "2";
        a.Name = "Fresh";
        b.Name = "Gone";
        const std::vector<OpcUaVariable> vars = {a, b};
        RecordingMessenger messenger;
        LiveTestWindow w(*state_, messenger, [&] { return make_setup(rules, vars, state_->String_Table); }, 3000);
        w.resize(1280, 600);
        w.show();
        QVERIFY(wait_for([&] { return w.read_model()->rowCount() == 12; }));
        // Before Start nothing has run.
        QCOMPARE(cell(w.read_model(), 0, kStatusCol), QString("Not run"));
        // A grey background marks a rule that has not run yet.
        QCOMPARE(w.read_model()->index(10, kStatusCol).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(217, 217, 217));
        w.start();
        // The good rule answers long before the first silent request times out.
        QVERIFY(wait_for([&] { return w.shown()->read[10].answers >= 3 && w.shown()->read[11].answers >= 1; }, 2500));
        QCOMPARE(cell(w.read_model(), 10, kStatusCol), QString("Answering"));
        QCOMPARE(cell(w.read_model(), 0, kStatusCol), QString("Waiting"));
        // Any second transaction byte, then protocol 0, length 6, unit 1, function 3, address 0
        // and quantity 1.
        QVERIFY(cell(w.read_model(), 10, kRequestCol).contains(QRegularExpression("^00 [0-9A-F]{2} 00 00 00 06 01 03 00 00 00 01$")));
        QVERIFY(cell(w.read_model(), 10, kAnswerCol).endsWith("01 03 02 FF 85"));  // 65413, high byte first
        // Destroying the fault slave makes rule 11 fail until Max Error blocks it.
        going.reset();
        // Also waits for the first silent request to end, so row 0 shows its time-out.
        QVERIFY(wait_for([&] { return w.shown()->read[11].blocked && w.shown()->read[0].requests == 1; }, 8000));
        QCOMPARE(cell(w.read_model(), 0, kStatusCol), QString("Time-out"));
        // The Fresh variable's column stays empty because its rule still answers.
        QCOMPARE(cell(w.variable_model(), 0, kFreshCol), QString());
        const QString stale = cell(w.variable_model(), 1, kFreshCol);
        QVERIFY2(stale.startsWith("stale, last good answer "), qPrintable(stale));
        // The stale variable keeps the value of its last good answer, on a grey background.
        QCOMPARE(cell(w.variable_model(), 1, kValueCol), QString::number(testing::kRegisterBase));
        QCOMPARE(w.variable_model()->index(1, kValueCol).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(230, 230, 230));
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
        // The picture is saved only when QUORVEL_SHOTS names a folder.
        if (!shots.isEmpty()) QVERIFY(w.grab().save(shots + "/live-test-silent-stale.png"));
        w.stop();

        QTemporaryDir dir;
        const std::filesystem::path file = dir.filePath("run.pcap").toStdString();
        // The frames captured while polling are saved as a pcap file, whose first four bytes are
        // the magic number written little-endian.
        QVERIFY(w.save_capture(file));
        QVERIFY(messenger.last().starts_with("Saved "));
        QFile f(QString::fromStdString(file.string()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4), QByteArray("\xD4\xC3\xB2\xA1", 4));
    }

    void editorButtonOpensTheWindowOverTheGridRows() {
        RecordingMessenger messenger;
        TFModbus_TCP_Master_Set_Access editor(*state_, messenger);
        editor.show();
        const QRect paste_before = editor.frame().Btn_PasteRow->geometry();
        auto* button = editor.findChild<QPushButton*>("Btn_LiveTest");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Live Test"));
        Grid& g = editor.read_grid();
        const ModbusReadRule r = read_rule(slave_->port(), 0, 1, 0);
        const auto& cols = read_rule_columns();
        // Row 1 of the read grid gets every rule field as text through the member pointers of
        // read_rule_columns; grid columns start at 1.
        for (std::size_t i = 0; i < cols.size(); ++i) g.set_text(static_cast<int>(i) + 1, 1, r.*cols[i].member);
        button->click();
        // The button opens the window as a child of the editor.
        auto* w = editor.findChild<LiveTestWindow*>();
        QVERIFY(w);
        QVERIFY(wait_for([&] { return w->read_model()->rowCount() == 1; }));
        QCOMPARE(cell(w->read_model(), 0, 3), QString("0"));
        // An edit of the grid reaches the window.
        auto* model = qobject_cast<GridModel*>(editor.read_view()->model());
        QVERIFY(model);
        // An edit to grid column 6 made through the model must reach column 3 of the window's read
        // model without another click.
        model->setData(model->cell_index(6, 1), "3", Qt::EditRole);
        QVERIFY(wait_for([&] { return cell(w->read_model(), 0, 3) == "3"; }));
        // The new button must not move the editor's existing buttons.
        QCOMPARE(editor.frame().Btn_PasteRow->geometry(), paste_before);
        editor.reject();
        // Rejecting the editor removes the window with it, and QTRY_VERIFY allows for deferred
        // deletion.
        QTRY_VERIFY(editor.findChild<LiveTestWindow*>() == nullptr);
    }

    // Pictures of the window for the documentation: QUORVEL_SHOTS=FOLDER.
    void screenshots() {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOTS");
        if (dir.isEmpty()) QSKIP("screenshots only with QUORVEL_SHOTS=FOLDER");
        testing::SilentSlave silent;
        const auto p = slave_->port();
        ModbusRules rules;
        // Rules that put each status on screen: answering, an exception past the table, silent
        // with Max Error 2, a closed port, coils from bit 6, and a 126-register read.
        rules.Read = {read_rule(p, 0, 2, 0), read_rule(p, 100, 1, 10), read_rule(silent.port(), 0, 1, 12),
                      read_rule(testing::closed_port(), 0, 1, 14), read_rule(p, 0, 3, 20), read_rule(p, 0, 126, 30)};
        rules.Read[2].MaxError = "2";
        rules.Read[4].Type = "Coil Status";
        rules.Read[4].Bit = "6";
        rules.Write = {write_rule(p, 5)};
        std::vector<OpcUaVariable> vars;
        // Adds a variable with its type's default length unless a length is given.
        auto add = [&](const char* type, int pos, const char* name, const char* length = nullptr) {
            OpcUaVariable v;
            v.Type = type;
            v.Position = std::to_string(pos);
            v.Length = length ? length : find_var_type(type)->length;
            v.Name = name;
            vars.push_back(v);
        };
        add("Int16", 0, "Boiler.Temperature");
        add("UInt16", 2, "Boiler.Pressure");
        add("Int32", 0, "Boiler.Both");
        add("Boolean", 20, "Pump.Running");
        add("Byte", 21, "Pump.Flags");
        add("ByteString", 0, "Raw", "4");
        add("Float", 100, "Tank.Level");
        RecordingMessenger messenger;
        LiveTestWindow w(*state_, messenger, [&] { return make_setup(rules, vars, state_->String_Table); }, 300);
        w.resize(1280, 560);
        w.show();
        w.start();
        // Waits until the silent rule is blocked so every status is on screen; the extra 300 ms
        // lets the last snapshot paint.
        QVERIFY(wait_for([&] { return w.shown() && w.shown()->read.size() == 6 && w.shown()->read[2].blocked; }));
        QTest::qWait(300);
        QVERIFY(w.grab().save(dir + "/live-test-read.png"));
        QVERIFY(w.write_model()->setData(w.write_model()->index(0, kValuesCol), "42", Qt::EditRole));
        QSignalSpy done(&w, &LiveTestWindow::write_finished);
        // write_clicked is called directly, and the first message shown is checked below to be the
        // write question.
        w.write_clicked(0);
        QVERIFY(done.wait(5000));
        w.stop();
        w.findChild<QTabWidget*>()->setCurrentIndex(1);
        QTest::qWait(200);
        QVERIFY(w.grab().save(dir + "/live-test-write.png"));
        QCOMPARE(QString::fromStdString(messenger.shown.front().text).left(14), QString("Write to slave"));
        TFModbus_TCP_Master_Set_Access editor(*state_, messenger);
        editor.show();
        QTest::qWait(100);
        QVERIFY(editor.grab().save(dir + "/live-test-button.png"));
    }

private:
    std::unique_ptr<AppState> state_;
    std::unique_ptr<testing::SlaveProcess> slave_;
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
