// The update action: a good build writes both images and opens the dialog in
// its Ethernet mode; a failed build shows its error, leaves the earlier images
// as they were and opens nothing.
#include "update/update_device.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/projects.h"
#include "common/atomic_file.h"
#include "common/recording_messenger.h"
#include "file_bytes.h"
#include "update/boot_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Counts the shows of a dialog and closes it again once its modal loop runs.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QDialog& d) : dialog_(d) { d.installEventFilter(this); }
    int shows = 0;
    int form_type_seen = -1;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++shows;
            form_type_seen = static_cast<TFBoot&>(dialog_).Form_Type;
            QTimer::singleShot(0, &dialog_, &QDialog::reject);
        }
        return false;
    }

private:
    QDialog& dialog_;
};

using test::bytes_of;

// A rules document with one enabled read rule polling `slave`.
std::string rules_reading_from(const std::string& slave) {
    return "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read><row Enable=\"Y\" IP_Address=\"" + slave +
           "\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" Address=\"0\" NPoint=\"2\" "
           "PollTime=\"100\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" "
           "Index_Topic=\"-1\" Mnemonic=\"\"/></Modbus_Read><Modbus_Write/>"
           "</PROFINET_Master_to_Modbus_TCP_Master>";
}

}  // namespace

class UpdateDeviceTest : public QObject {
    Q_OBJECT
    QTemporaryDir exe_;
    AppState state_;
    RecordingMessenger messages_;

private slots:
    void init() {
        state_ = AppState{};
        set_exe_folder(state_, exe_.path().toStdString());
        fs::create_directories(state_.Projects_Folder);
        fs::remove_all(state_.Projects_Folder / "Plant 1");
        QCOMPARE(create_project_folder(state_.Projects_Folder, "Plant 1"), CreateProjectResult::Created);
        set_active_project(state_, "Plant 1");
        state_.String_Table.build_defaults();
        messages_.shown.clear();
    }

    void goodBuildWritesImagesAndOpensTheDialog() {
        TFBoot boot(state_, messages_);
        ShowWatcher watch(boot);
        QVERIFY(run_update_device(state_, messages_, boot));
        QVERIFY2(messages_.shown.empty(), messages_.last().c_str());
        QCOMPARE(watch.shows, 1);
        QCOMPARE(watch.form_type_seen, 1);
        QCOMPARE(fs::file_size(bin_folder(state_) / "bank1.bin"), std::uintmax_t(2048));
        QCOMPARE(fs::file_size(bin_folder(state_) / "bank2.bin"), std::uintmax_t(32768 + 33));
    }

    void failedBuildKeepsEarlierImagesAndOpensNothing() {
        TFBoot boot(state_, messages_);
        ShowWatcher watch(boot);
        QVERIFY(write_file_atomic(state_.ModbusTCPM_SetAccess_File, rules_reading_from("10.0.0.1")).ok());
        QVERIFY(run_update_device(state_, messages_, boot));
        const std::string bank1 = bytes_of(bin_folder(state_) / "bank1.bin");
        const std::string bank2 = bytes_of(bin_folder(state_) / "bank2.bin");

        QVERIFY(write_file_atomic(state_.ModbusTCPM_SetAccess_File, rules_reading_from("10.0.0")).ok());
        QVERIFY(!run_update_device(state_, messages_, boot));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().icon), int(MsgIcon::Error));
        QVERIFY2(messages_.last().find("10.0.0") != std::string::npos, messages_.last().c_str());
        QCOMPARE(watch.shows, 1);  // only the earlier, good build opened it
        QCOMPARE(bytes_of(bin_folder(state_) / "bank1.bin"), bank1);
        QCOMPARE(bytes_of(bin_folder(state_) / "bank2.bin"), bank2);
    }

    // What the editors' check refuses is not sent; what the data map warns of
    // is asked about, and the first answer sends nothing.
    void documentsThatFailTheirCheckOrDrawWarningsAreNotSentUnasked() {
        auto variables = [](const char* position, const char* length) {
            return std::string("<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Int16\" Position=\"") +
                   position + "\" Length=\"" + length + "\" Name=\"T\" ReadWrite=\"R\"/></OPC_UA_Server_Variables></OPC_UA_Server>";
        };
        TFBoot boot(state_, messages_);
        ShowWatcher watch(boot);
        QVERIFY(write_file_atomic(state_.OPC_UA_Server_File, variables("5000", "2")).ok());
        QVERIFY(!run_update_device(state_, messages_, boot));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().icon), int(MsgIcon::Error));
        QVERIFY2(messages_.last().find("2000") != std::string::npos, messages_.last().c_str());
        QCOMPARE(watch.shows, 0);

        // Past the end of the variables' area: a warning, asked about.
        messages_.shown.clear();
        QVERIFY(write_file_atomic(state_.OPC_UA_Server_File, variables("1999", "8")).ok());
        messages_.answers.push_back(MsgAnswer::No);  // go back
        QVERIFY(!run_update_device(state_, messages_, boot));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().buttons), int(MsgButtons::YesNo));
        QCOMPARE(int(messages_.shown.back().default_answer), int(MsgAnswer::No));  // Enter sends nothing
        QCOMPARE(watch.shows, 0);
        messages_.answers.push_back(MsgAnswer::Yes);  // send as they are
        QVERIFY(run_update_device(state_, messages_, boot));
        QCOMPARE(watch.shows, 1);
    }

    // A name the device will show otherwise is named, with what the device will show,
    // in the same question; Enter (No) sends nothing.
    void namesTheDeviceShowsOtherwiseAreAskedAbout() {
        TFBoot boot(state_, messages_);
        ShowWatcher watch(boot);
        QVERIFY(write_file_atomic(state_.OPC_UA_Server_File,
                                  "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Int16\" Position=\"0\" "
                                  "Length=\"2\" Name=\"\xc5\x81\xc3\xb3" "d\xc5\xba\" ReadWrite=\"R\"/>"
                                  "</OPC_UA_Server_Variables></OPC_UA_Server>")
                    .ok());
        messages_.answers.push_back(MsgAnswer::No);
        QVERIFY(!run_update_device(state_, messages_, boot));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().default_answer), int(MsgAnswer::No));
        QVERIFY2(messages_.last().find("Row 1: the Name \"\xc5\x81\xc3\xb3" "d\xc5\xba\" goes to the device as \"A\xc3\xb3" "dz\"") !=
                     std::string::npos,
                 messages_.last().c_str());
        QCOMPARE(watch.shows, 0);
    }

    void failedSaveOpensNothing() {
        TFBoot boot(state_, messages_);
        ShowWatcher watch(boot);
        fs::remove_all(bin_folder(state_));
        std::ofstream(bin_folder(state_)) << "a file where the bin folder belongs";
        QVERIFY(!run_update_device(state_, messages_, boot));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().icon), int(MsgIcon::Error));
        QCOMPARE(watch.shows, 0);
    }
};

QTEST_MAIN(UpdateDeviceTest)
#include "update_device_test.moc"
