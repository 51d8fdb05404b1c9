// The update dialog's comparison with a device, and the open dialog's history
// and project from a device, driven as a user would. The device is a reader
// function of the test: no datagram leaves the process.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/history_dialog.h"
#include "app/open_project_dialog.h"
#include "app/projects.h"
#include "common/atomic_file.h"
#include "common/recording_messenger.h"
#include "image/image_compiler.h"
#include "params/pargen_document.h"
#include "update/boot_dialog.h"
#include "update/device_read.h"
#include "update/differences_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {
// Writes a ParGen.xml in which only the timeout is set and every other field keeps its default.
// QVERIFY returns from this helper only, so a failure here does not stop the calling test by
// itself.
void write_timeout(const fs::path& project, int ms) {
    ParGenRecord r;
    r.Modbus_TCP_Master_TimeOut = std::to_string(ms);
    QVERIFY(write_pargen_file(project / ParGen_File_Name, r).ok());
}

// A device that holds the images of `project`, answering once `release` is set.
DeviceReadResult device_of(const fs::path& project, const std::atomic<bool>* release = nullptr) {
    while (release && !*release) QThread::msleep(5);
    // The images are rebuilt from the project folder at each read, so the device holds whatever
    // that folder holds at that moment. When release is given, the loop before this line waits for
    // it in 5 ms steps.
    auto images = image::Build_Images(project);
    DeviceReadResult r;
    // ok mirrors the outcome of the build, and the banks are copied only when the build succeeded.
    r.ok = images.ok();
    r.verdict = "Read complete: from the test's device.";
    if (images) {
        r.bank1 = images->bank1;
        r.bank2 = images->bank2;
    }
    return r;
}

// Reads the text of every column in one row. Every cell must hold an item, because a null item
// would be dereferenced.
QStringList row_of(const QTableWidget* g, int row) {
    QStringList cells;
    for (int c = 0; c < g->columnCount(); ++c) cells << g->item(row, c)->text();
    return cells;
}
}  // namespace

// Before each test slot, init() runs. It clears the temporary program folder, makes "Plant 1" the
// active project, loads the default strings and empties the message log. It also prepares a
// separate "device" project with a timeout of 700, which the fake reader builds its images from.
class DeviceAndHistoryDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir exe_;
    AppState state_;
    // Records each message shown and supplies queued answers, so no dialog box blocks a test.
    RecordingMessenger messages_;
    // This folder plays the device's content. Its timeout of 700 differs from every value the
    // tests write into "Plant 1".
    fs::path device_project_;

    fs::path exe() const { return fs::path(exe_.path().toStdString()); }
    fs::path project(const std::string& name) const { return state_.Projects_Folder / name; }

private slots:
    void init() {
        QVERIFY(exe_.isValid());
        // QTemporaryDir lives as long as the test object, so the folder is emptied rather than
        // made again.
        for (auto& e : fs::directory_iterator(exe())) fs::remove_all(e.path());
        state_ = AppState{};
        set_exe_folder(state_, exe());
        fs::create_directories(state_.Projects_Folder);
        QCOMPARE(create_project_folder(state_.Projects_Folder, "Plant 1"), CreateProjectResult::Created);
        set_active_project(state_, "Plant 1");
        state_.String_Table.build_defaults();
        messages_.shown.clear();
        device_project_ = exe() / "device";
        fs::create_directories(device_project_);
        write_timeout(device_project_, 700);
    }

    void compareListsWhatTheUpdateWouldChangeWithoutBlocking() {
        // A timeout of 500 in the project, against 700 on the device, gives the comparison a known
        // difference.
        write_timeout(project("Plant 1"), 500);
        TFBoot d(state_, messages_);
        d.Form_Type = 1;
        d.show();
        QCOMPARE(d.Btn_Compare->text(), QString("Compare with device"));
        // Beside, never over, the buttons whose place is fixed.
        QVERIFY(d.Btn_Compare->geometry().right() < d.Btn_Cancel->x());
        QCOMPARE(d.size(), QSize(449, 69 + 49 + 72 + 40));
        d.E_IP1->setText("127");
        d.E_IP2->setText("0");
        d.E_IP3->setText("0");
        d.E_IP4->setText("1");
        // The reader blocks until release is set, which keeps the dialog in its reading state long
        // enough to be checked.
        std::atomic<bool> release{false};
        std::string asked;
        d.device_read().reader = [&](const std::string& address, const std::atomic<bool>&) {
            asked = address;
            return device_of(device_project_, &release);
        };
        QTest::mouseClick(d.Btn_Compare, Qt::LeftButton);
        // The window lives while the device is read: it paints "reading" and refuses a second start.
        QTRY_COMPARE(d.Btn_Compare->text(), QString("Reading the device..."));
        QVERIFY(!d.Btn_Compare->isEnabled());
        QVERIFY(!d.Btn_Update->isEnabled());
        QApplication::processEvents();
        // Releasing the reader only after the disabled state has been checked proves that the
        // dialog did not wait for the read before painting.
        release = true;
        QTRY_VERIFY(d.last_differences() != nullptr);
        QCOMPARE(asked, std::string("127.0.0.1"));
        QVERIFY(d.Btn_Compare->isEnabled());
        const QTableWidget* g = d.last_differences()->Grid;
        // The comparison gives two rows; only the first is checked. It is the bank1.bin record of
        // the timeout, with the device's 700 shown beside the project's 500.
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(row_of(g, 0),
                 QStringList({"bank1.bin", "", "Modbus_TCP_Master_TimeOut", "\"700\"", "\"500\""}));
        QCOMPARE(g->horizontalHeaderItem(3)->text(), QString("On the device"));
        QCOMPARE(g->horizontalHeaderItem(4)->text(), QString("This project"));
        QVERIFY(messages_.shown.empty());
        if (qEnvironmentVariableIsSet("QUORVEL_SCREENSHOTS")) {
            d.last_differences()->grab().save(qEnvironmentVariable("QUORVEL_SCREENSHOTS") + "/compare.png");
        }

        // A device that cannot be read: the reader's own words, and nothing listed.
        d.last_differences()->close();
        // This reader returns a result whose verdict is the only field set. The dialog must quote
        // that verdict inside its own message.
        d.device_read().reader = [](const std::string&, const std::atomic<bool>&) {
            DeviceReadResult r;
            r.verdict = "Read FAILED: no answer from 127.0.0.1 on port 2008 (boot).";
            return r;
        };
        QTest::mouseClick(d.Btn_Compare, Qt::LeftButton);
        QTRY_COMPARE(messages_.shown.size(), std::size_t(1));
        QCOMPARE(messages_.last(),
                 std::string("The configuration could not be read from the device: Read FAILED: no "
                             "answer from 127.0.0.1 on port 2008 (boot)."));
        // A failed read leaves no differences window open, not even the one from the earlier
        // successful comparison.
        QTRY_VERIFY(d.last_differences() == nullptr);

        // No address of one device: refused before anything is read.
        d.E_IP1->setText("255");
        d.E_IP4->setText("255");
        d.device_read().reader = [](const std::string&, const std::atomic<bool>&) -> DeviceReadResult {
            qFatal("a broadcast address was read");
        };
        QTest::mouseClick(d.Btn_Compare, Qt::LeftButton);
        // QCOMPARE, not QTRY, is used here because the refusal must be shown at once, before any
        // read could start.
        QCOMPARE(messages_.shown.size(), std::size_t(2));
        QVERIFY(!d.device_read().running());
    }

    void historyListsShowsAndRestores() {
        // The second write replaces the first, so history keeps a single version holding 100 while
        // the file itself holds 200.
        write_timeout(project("Plant 1"), 100);
        write_timeout(project("Plant 1"), 200);
        TFOpenConf d(state_, messages_);
        d.show();
        QVERIFY(d.Btn_History != nullptr);
        QTest::mouseClick(d.Btn_History, Qt::LeftButton);
        THistory* h = d.last_history();
        QVERIFY(h != nullptr);
        QCOMPARE(h->versions().size(), std::size_t(1));
        // The entry names when that version was replaced; its year starts with 20.
        QVERIFY(h->LB_Versions->item(0)->text().startsWith("Replaced at 20"));
        QTest::mouseClick(h->Btn_Show, Qt::LeftButton);
        QVERIFY(h->last_differences() != nullptr);
        const QTableWidget* g = h->last_differences()->Grid;
        QCOMPARE(g->rowCount(), 1);
        // The kept version's 100 appears beside the current file's 200.
        QCOMPARE(row_of(g, 0),
                 QStringList({"ParGen.xml", "", "Modbus_TCP_Master_TimeOut", "\"100\"", "\"200\""}));
        if (qEnvironmentVariableIsSet("QUORVEL_SCREENSHOTS")) {
            const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
            h->grab().save(dir + "/history.png");
            h->last_differences()->grab().save(dir + "/history-difference.png");
        }
        h->last_differences()->close();

        // Restore asks first; No changes nothing.
        messages_.answers = {MsgAnswer::No};
        QTest::mouseClick(h->Btn_Restore, Qt::LeftButton);
        QCOMPARE(read_pargen_file(project("Plant 1") / ParGen_File_Name)->Modbus_TCP_Master_TimeOut, "200");
        QTest::mouseClick(h->Btn_Restore, Qt::LeftButton);
        QCOMPARE(read_pargen_file(project("Plant 1") / ParGen_File_Name)->Modbus_TCP_Master_TimeOut, "100");
        QCOMPARE(h->versions().size(), std::size_t(2));  // the replaced one is kept too
        // Another document: none kept, nothing to show or restore.
        h->CB_Document->setCurrentIndex(1);
        QVERIFY(h->versions().empty());
        QVERIFY(!h->Btn_Restore->isEnabled());
    }

    void newProjectFromDevice() {
        TFOpenConf d(state_, messages_);
        d.show();
        // Both prompts are replaced by functions, so the test supplies the address and the names
        // without any dialog appearing.
        d.ask_address = [](const QString&) { return std::optional<std::string>("127.0.0.1"); };
        // "Plant 1" already exists, so the first click is refused with string 106 before any read.
        // The second click uses "From device".
        std::deque<std::string> names = {"Plant 1", "From device"};
        d.ask_name = [&](const QString&, const std::string&) {
            std::string n = names.front();
            names.pop_front();
            return std::optional<std::string>(n);
        };
        int reads = 0;
        d.device_read().reader = [&](const std::string&, const std::atomic<bool>&) {
            ++reads;
            return device_of(device_project_);
        };
        // A name New Configuration refuses costs no read.
        QTest::mouseClick(d.Btn_From_Device, Qt::LeftButton);
        QCOMPARE(reads, 0);
        QCOMPARE(messages_.last(), state_.str(106));
        QTest::mouseClick(d.Btn_From_Device, Qt::LeftButton);
        // QTRY waits because the read and the writing of the new project finish after the click
        // has returned.
        QTRY_VERIFY(fs::exists(project("From device") / "bin" / "bank1.bin"));
        QCOMPARE(reads, 1);
        QTRY_VERIFY(messages_.last().starts_with("The configuration was made from the device."));
        QVERIFY(messages_.last().find("Mnemonic") != std::string::npos);
        QCOMPARE(read_pargen_file(project("From device") / ParGen_File_Name)->Modbus_TCP_Master_TimeOut,
                 "700");
        // The list now holds "Plant 1" and the new project, and the new project is selected.
        QVERIFY(d.SL.size() == 2);
        QCOMPARE(d.ListBox1->currentItem()->text(), QString("From device"));
    }
};

// QTEST_MAIN creates the application and runs the private slots in order, with init() before each
// one.
QTEST_MAIN(DeviceAndHistoryDialogsTest)
#include "device_and_history_dialogs_test.moc"
