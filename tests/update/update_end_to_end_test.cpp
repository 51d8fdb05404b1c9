// The whole road of an update as a user walks it in the main window: a new
// project, the three documents saved through their editors, the update button,
// the address typed with "." jumps, each option, and the real updater beside
// the executable writing to the gateway simulator. The device is 127.0.0.1
// (inside a network namespace of the test's own where one can be made);
// nothing else is ever pinged.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/main_window.h"
#include "app/new_project_dialog.h"
#include "app/settings.h"
#include "common/atomic_file.h"
#include "common/recording_messenger.h"
#include "child_process.h"
#include "file_bytes.h"
#include "grid_input.h"
#include "params/pargen_dialog.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"
#include "update/gateway_device.h"
#include "update/update_job.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Runs `act` once `dialog` shows (inside its modal loop), then closes it if
// the act left it open, so a failed step cannot hang the test.
void when_shown(QDialog* dialog, std::function<void()> act) {
    struct Once : QObject {
        QDialog* d;
        std::function<void()> act;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) {
                d->removeEventFilter(this);
                QTimer::singleShot(0, d, [d = d, act = std::move(act)] {
                    act();
                    if (d->isVisible()) d->reject();
                });
                deleteLater();
            }
            return false;
        }
    };
    auto* once = new Once;
    once->d = dialog;
    once->act = std::move(act);
    dialog->installEventFilter(once);
}

using test::bytes_of;
using test::choose;
using test::select_cell;
using test::type_into;

// The expected job file for the project "Plant" of the program folder `exe`
// and the device 127.0.0.1, from the golden files kept with relative paths.
std::string expected_job(const char* golden, const fs::path& exe) {
    std::string text = bytes_of(fs::path(QUORVEL_TEST_DATA) / golden);
    auto replace_all = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all("192.168.1.50", "127.0.0.1");
    replace_all("<Ope_FileName>Quorvel/", "<Ope_FileName>" + exe.string() + "/");
    return text;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The gateway simulator on 127.0.0.1 and the job file's ports, memory in `memory`.
class Simulator {
public:
    Simulator(const fs::path& memory, const fs::path& log)
        : log_(log), child_({std::string(QUORVEL_BIN_DIR) + "/quorvel-gateway-sim", "--memory", memory.string()}, log) {
        for (int i = 0; i < 400 && bytes_of(log).find("gateway simulator on") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string log() const { return bytes_of(log_); }

private:
    fs::path log_;
    quorvel::testing::ChildProcess child_;
};

}  // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void updateAsAUserWould() {
        QTemporaryDir dir;
        const fs::path exe = fs::path(dir.path().toStdString());
        RecordingMessenger messages;
        // The real updater and a firmware file where the job file names them;
        // the updater closes its window once the job ended.
        fs::copy_file(fs::path(QUORVEL_BIN_DIR) / TFBoot::updater_path("").filename(), TFBoot::updater_path(exe));
        fs::create_directories(exe / "MASTER");
        const update::Bytes firmware = update::sample_firmware(16384);
        QVERIFY(write_file_atomic(exe / "MASTER" / "Vaz4A71D.sim", std::string(firmware.begin(), firmware.end())).ok());
        qputenv("ETHERNET_UPDATE_CLOSE_WHEN_DONE", "1");
        Simulator gateway(exe / "gateway-memory.bin", exe / "gateway.log");
        TFQuorvelFirmWare w(messages, exe);
        w.create_forms();
        w.show();
        AppState& s = w.state();
        QVERIFY(w.FParGen && w.FOPC_UA_Server_Access && w.FModbus_TCP_Master_Set_Access && w.FBoot);

        // Step 1: a new project.
        when_shown(w.FNew_Project, [&] {
            QTest::keyClicks(w.FNew_Project->E_New_Proj, "Plant");
            QTest::keyClick(w.FNew_Project->E_New_Proj, Qt::Key_Return);
        });
        QTest::mouseClick(w.Btn_New, Qt::LeftButton);
        QVERIFY(s.project_active());

        // Step 2: the communication parameters as proposed, with an NTP poll time.
        when_shown(w.FParGen, [&] {
            auto* poll = w.FParGen->findChild<QLineEdit*>("E_NTP_Poll_Time");
            QVERIFY(poll);
            poll->selectAll();
            QTest::keyClicks(poll, "60");
            auto* ok = w.FParGen->findChild<QPushButton*>("Btn_OK");
            QVERIFY(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QTest::mouseClick(w.Btn_Prm_Gen, Qt::LeftButton);

        // Step 3: one OPC UA variable.
        when_shown(w.FOPC_UA_Server_Access, [&] {
            auto& d = *w.FOPC_UA_Server_Access;
            using Opc = TFOPC_UA_Server_Access;
            select_cell(d.view(), Opc::Col_Type, 1);
            choose(d.view(), "Int16");
            select_cell(d.view(), Opc::Col_Position, 1);
            type_into(d.view(), "0");
            select_cell(d.view(), Opc::Col_Name, 1);
            type_into(d.view(), "Temperature");
            QTest::mouseClick(d.frame().Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w.Btn_OPC_UA_Server_Access, Qt::LeftButton);

        // Step 4: one read rule.
        when_shown(w.FModbus_TCP_Master_Set_Access, [&] {
            auto& d = *w.FModbus_TCP_Master_Set_Access;
            GridView* v = d.read_view();
            const QString texts[] = {"", "", "10.0.0.5", "502", "1", "", "0", "2", "100", "0"};
            for (int col = 2; col <= 9; ++col) {
                select_cell(v, col, 1);
                if (col == 5)
                    choose(v, "Holding Register");
                else
                    type_into(v, texts[col]);
            }
            select_cell(v, 10, 1);
            choose(v, "0");
            select_cell(v, 11, 1);
            choose(v, "0");
            QTest::mouseClick(d.frame().Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w.Btn_Modbus_Set_Access, Qt::LeftButton);

        QVERIFY2(messages.shown.empty(), messages.last().c_str());
        QVERIFY(fs::exists(s.ParGen_File));
        QVERIFY(bytes_of(s.OPC_UA_Server_File).find("\"Temperature\"") != std::string::npos);
        QVERIFY(bytes_of(s.ModbusTCPM_SetAccess_File).find("\"10.0.0.5\"") != std::string::npos);

        // Step 5: the update, once per option.
        struct Case {
            int option;
            bool read_back;
            const char* golden;
        };
        const Case cases[] = {
            {0, true, "job_firmware_configuration.xml"},
            {1, false, "job_firmware_no_read_back.xml"},
            {2, true, "job_configuration.xml"},
        };
        int runs = 0;
        for (const Case& c : cases) {
            TFBoot& boot = *w.FBoot;
            when_shown(&boot, [&] {
                QApplication::setActiveWindow(&boot);
                for (QChar ch : QString("127.0.0.1"))
                    QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
                boot.CB_Update_Options->setCurrentIndex(c.option);
                if (boot.CB_Update_Option_Read_Back->isChecked() != c.read_back)
                    QTest::mouseClick(boot.CB_Update_Option_Read_Back, Qt::LeftButton, {},
                                      QPoint(6, boot.CB_Update_Option_Read_Back->height() / 2));
                QTest::mouseClick(boot.Btn_Update, Qt::LeftButton);
                QVERIFY(boot.isVisible());  // open for another attempt
                QTest::mouseClick(boot.Btn_Cancel, Qt::LeftButton);
            });
            QTest::mouseClick(w.Btn_CreateBin, Qt::LeftButton);
            if (boot.last_step() == TFBoot::UpdateStep::AddressError) QSKIP("no ICMP socket on this machine");

            QVERIFY2(messages.shown.empty(), messages.last().c_str());
            QCOMPARE(boot.last_step(), TFBoot::UpdateStep::UpdaterStarted);
            QCOMPARE(fs::file_size(s.Project_Folder / "bin" / "bank1.bin"), std::uintmax_t(2048));
            QVERIFY(fs::file_size(s.Project_Folder / "bin" / "bank2.bin") > 32768 + 33);  // with the variable
            const std::string expected = expected_job(c.golden, exe);
            QCOMPARE(bytes_of(exe / "Ethernet_Update.xml"), expected);
            // The updater ran once per press and put every image into the gateway.
            QCOMPARE(count_of(gateway.log(), "started the application"), ++runs);
            update::DeviceMemory memory;
            QVERIFY(memory.load(exe / "gateway-memory.bin").ok());
            const auto image = [&](const fs::path& file) {
                const std::string b = bytes_of(file);
                return update::Bytes(b.begin(), b.end());
            };
            if (c.option != 2) QCOMPARE(memory.read(0, 1, 0x8000, std::uint32_t(firmware.size())), firmware);
            if (c.option != 1) {
                const auto bank1 = image(s.Project_Folder / "bin" / "bank1.bin");
                const auto bank2 = image(s.Project_Folder / "bin" / "bank2.bin");
                QCOMPARE(memory.read(0, 2, 0x07000, 2048), bank1);
                QCOMPARE(memory.read(0, 2, 0x80000, std::uint32_t(bank2.size())), bank2);
            }
            QCOMPARE(s.Update_Option_Index, c.option);
            QCOMPARE(s.Update_Read_Back, c.read_back);
        }

        // A rule whose slave address has three parts (the editor would refuse
        // it, so it is put into the saved document directly) stops the build:
        // its error is shown, the images stay as they were, no dialog opens.
        const fs::path bank1 = s.Project_Folder / "bin" / "bank1.bin";
        const fs::path bank2 = s.Project_Folder / "bin" / "bank2.bin";
        const std::string bank1_before = bytes_of(bank1), bank2_before = bytes_of(bank2);
        std::string rules = bytes_of(s.ModbusTCPM_SetAccess_File);
        rules.replace(rules.find("\"10.0.0.5\""), 10, "\"10.0.0\"");
        QVERIFY(write_file_atomic(s.ModbusTCPM_SetAccess_File, rules).ok());
        bool opened = false;
        when_shown(w.FBoot, [&] { opened = true; });
        QTest::mouseClick(w.Btn_CreateBin, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QCOMPARE(messages.shown.size(), size_t(1));
        QVERIFY(messages.shown.back().icon == MsgIcon::Error);
        QVERIFY2(messages.last().find("10.0.0") != std::string::npos, messages.last().c_str());
        QCOMPARE(bytes_of(bank1), bank1_before);
        QCOMPARE(bytes_of(bank2), bank2_before);

        // The address reaches the settings file at its next write.
        QCOMPARE(s.Last_IP_Address, std::string("127.0.0.1"));
        w.close();
        QCOMPARE(read_settings(exe / "Quorvel.xml").Last_IP_Address, std::string("127.0.0.1"));
    }
};

QTEST_MAIN(UpdateEndToEndTest)
#include "update_end_to_end_test.moc"
