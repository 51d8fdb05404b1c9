// The update dialog driven as a user would: texts and layout, the restored
// address and choices, the "." jump, and the update button's three outcomes.
// Only 127.0.0.1 is ever pinged; a device that does not answer is a fake.
#include "update/boot_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>

#include "app/projects.h"
#include "common/bounded_read.h"
#include "common/recording_messenger.h"
#include "update/job_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Answers every request with one status and lets a test act while "waiting".
class FakeEcho : public EchoClient {
public:
    explicit FakeEcho(EchoStatus s) : status(s) {}
    EchoStatus status;
    std::int64_t clock = 0;  // a time-out takes the whole request time
    std::vector<std::string> addresses;
    std::function<void()> during;

    EchoResult echo(const std::string& address, std::string_view, int timeout_ms,
                    const IdleFn& idle) override {
        addresses.push_back(address);
        if (during) during();
        if (idle) idle();
        clock += status == EchoStatus::Timeout ? timeout_ms : 1;
        return {status, {}};
    }
};

std::string read_text(const fs::path& p) {
    auto r = read_file_bytes(p);
    return r ? *r : std::string();
}

// Types like a user: each key goes to whichever widget has the focus now.
void type(const QString& text) {
    for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

QStringList fields(const TFBoot& d) {
    return {d.E_IP1->text(), d.E_IP2->text(), d.E_IP3->text(), d.E_IP4->text()};
}

void set_fields(TFBoot& d, const QStringList& octets) {
    QLineEdit* edits[] = {d.E_IP1, d.E_IP2, d.E_IP3, d.E_IP4};
    for (int i = 0; i < 4; ++i) edits[i]->setText(octets[i]);
}

}  // namespace

class BootDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir exe_;
    AppState state_;
    RecordingMessenger messages_;

    fs::path exe() const { return fs::path(exe_.path().toStdString()); }

    // An updater beside the executable that keeps what it saw of the job file.
    void install_updater() {
        const fs::path p = TFBoot::updater_path(exe());
        std::ofstream(p) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                            "cat Ethernet_Update.xml > seen_job.xml\necho run >> runs.txt\n"
                            "echo \"$QUORVEL_LANGUAGE_FILE\" > seen_language.txt\n";
        fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
    }

private slots:
    void init() {
        QVERIFY(exe_.isValid());
        for (auto& e : fs::directory_iterator(exe())) fs::remove_all(e.path());
        state_ = AppState{};
        set_exe_folder(state_, exe());
        fs::create_directories(state_.Projects_Folder);
        fs::create_directories(state_.Master_Folder);
        QCOMPARE(create_project_folder(state_.Projects_Folder, "Plant 1"), CreateProjectResult::Created);
        set_active_project(state_, "Plant 1");
        state_.String_Table.build_defaults();
        messages_.shown.clear();
    }

    void textsLayoutAndHints() {
        // Distinct texts show that each control takes its own entry, and that
        // a language change reaches the dialog on its next show.
        for (int n : {1202, 1203, 1206, 1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1222, 1223, 1224,
                      1232, 1233, 1234, 1235})
            state_.String_Table.set(n, "T" + std::to_string(n));
        TFBoot d(state_, messages_);
        d.Form_Type = 1;
        d.show();
        QCOMPARE(d.windowTitle(), QString("T1202"));
        QCOMPARE(d.L_SW_Code->text(), QString("DA4D71U"));
        QCOMPARE(d.L_SW_Desc->text(), QString("T1203"));
        QCOMPARE(d.L_IP_Address->text(), QString("T1206"));
        QCOMPARE(d.L_Update_Option->text(), QString("T1214"));
        QCOMPARE(d.CB_Update_Options->count(), 3);
        QCOMPARE(d.CB_Update_Options->itemText(0), QString("T1215"));
        QCOMPARE(d.CB_Update_Options->itemText(1), QString("T1216"));
        QCOMPARE(d.CB_Update_Options->itemText(2), QString("T1217"));
        QCOMPARE(d.CB_Update_Option_Read_Back->text(), QString("T1218"));
        QCOMPARE(d.Btn_Cancel->text(), QString("T1219"));
        QCOMPARE(d.Btn_Update->text(), QString("T1220"));
        const QStringList hints = {d.E_IP1->toolTip(),
                                   d.E_IP2->toolTip(),
                                   d.E_IP3->toolTip(),
                                   d.E_IP4->toolTip(),
                                   d.CB_Update_Options->toolTip(),
                                   d.CB_Update_Option_Read_Back->toolTip(),
                                   d.Btn_Cancel->toolTip(),
                                   d.Btn_Update->toolTip()};
        QCOMPARE(hints,
                 QStringList({"T1221", "T1222", "T1223", "T1224", "T1232", "T1233", "T1234", "T1235"}));
        QCOMPARE(d.size(), QSize(449, 69 + 49 + 72 + 40));
        // Nothing of the bottom row is cut off by the fixed width.
        QVERIFY(d.Btn_Cancel->x() >= 0);
        QVERIFY(d.Btn_Update->geometry().right() < 449);
        d.hide();

        state_.String_Table.set(1220, "Aggiorna");
        d.show();
        QCOMPARE(d.Btn_Update->text(), QString("Aggiorna"));
    }

    void formShowRestoresAddressAndChoices_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("expected");
        const QStringList previous = {"7", "7", "7", "7"};
        QTest::newRow("plain") << "192.168.1.50" << QStringList{"192", "168", "1", "50"};
        QTest::newRow("blanks trimmed") << " 10 . 0 . 0 . 1 " << QStringList{"10", "0", "0", "1"};
        QTest::newRow("leading zeros kept") << "192.168.002.1" << QStringList{"192", "168", "002", "1"};
        QTest::newRow("octet out of range") << "10.0.0.300" << previous;
        QTest::newRow("three parts") << "192.168.2" << previous;
        QTest::newRow("empty") << "" << previous;
    }
    void formShowRestoresAddressAndChoices() {
        QFETCH(QString, last);
        QFETCH(QStringList, expected);
        TFBoot d(state_, messages_);
        for (QLineEdit* e : {d.E_IP1, d.E_IP2, d.E_IP3, d.E_IP4}) e->setText("7");
        state_.Last_IP_Address = last.toStdString();
        state_.Update_Option_Index = 2;
        state_.Update_Read_Back = false;
        d.show();
        QCOMPARE(fields(d), expected);
        QCOMPARE(d.CB_Update_Options->currentIndex(), 2);
        QVERIFY(!d.CB_Update_Option_Read_Back->isChecked());
    }

    void dotJumpsToTheNextField() {
        TFBoot d(state_, messages_);
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), d.E_IP1);
        QCOMPARE(fields(d), QStringList({"192", "168", "2", "205"}));
        // Typed over the proposed address: each field entered is replaced whole.
        type("127.0.0.1.");
        QCOMPARE(fields(d), QStringList({"127", "0", "0", "1"}));
        QCOMPARE(QApplication::focusWidget(), d.E_IP4);  // "." in the last field stays there

        d.E_IP2->setFocus();
        d.E_IP2->setText("5");
        type(".");
        QCOMPARE(d.E_IP2->text(), QString("5"));
        QCOMPARE(QApplication::focusWidget(), d.E_IP3);
    }

    // Restoring the minimised window is no new show: what the user typed stays,
    // so the update goes to the device now in the fields.
    void restoreFromMinimisedKeepsTheTypedAddress() {
        state_.Last_IP_Address = "10.0.0.1";
        TFBoot d(state_, messages_);
        d.show();
        d.E_IP4->setText("2");
        d.CB_Update_Options->setCurrentIndex(2);
        d.CB_Update_Option_Read_Back->setChecked(false);
        d.setWindowState(Qt::WindowMinimized);
        d.setWindowState(Qt::WindowNoState);
        QVERIFY(d.isVisible());
        QCOMPARE(fields(d), QStringList({"10", "0", "0", "2"}));
        QCOMPARE(d.CB_Update_Options->currentIndex(), 2);
        QVERIFY(!d.CB_Update_Option_Read_Back->isChecked());
    }

    // A device that is not found or an unusable address: the message of its
    // kind, nothing remembered, written or started, and the dialog stays.
    void failedEchoCheck_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("english");
        QTest::newRow("no answer") << int(EchoStatus::Timeout) << 1236 << int(MsgIcon::Warning)
                                   << "Device Not Found!";
        QTest::newRow("cannot send") << int(EchoStatus::Error) << 1237 << int(MsgIcon::Error)
                                     << "Error!!! Check the Ip Address";
    }
    void failedEchoCheck() {
        QFETCH(int, status);
        QFETCH(int, entry);
        QFETCH(int, icon);
        QFETCH(QString, english);
        install_updater();
        state_.Last_IP_Address = "10.9.8.7";
        TFBoot d(state_, messages_);
        auto fake = std::make_unique<FakeEcho>(static_cast<EchoStatus>(status));
        FakeEcho* echo = fake.get();
        d.set_echo_client(std::move(fake), [echo] { return echo->clock; });
        d.show();
        d.E_IP4->setText("6");
        d.CB_Update_Options->setCurrentIndex(1);
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);

        QCOMPARE(echo->addresses.front(), std::string("10.9.8.6"));
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(messages_.last(), state_.str(entry));
        QCOMPARE(messages_.last(), english.toStdString());
        QCOMPARE(int(messages_.shown.back().icon), icon);
        QCOMPARE(state_.Last_IP_Address, std::string("10.9.8.7"));
        QCOMPARE(state_.Update_Option_Index, 0);
        QVERIFY(!fs::exists(exe() / Job_File_Name));
        QVERIFY(!fs::exists(exe() / "runs.txt"));
        QVERIFY(d.isVisible());
    }

    void deviceAnswersJobWrittenUpdaterStartedOnce() {
        install_updater();
        TFBoot d(state_, messages_);
        d.Form_Type = 1;
        d.show();
        set_fields(d, {"127", "0", "00", "1"});  // "00" as typed, not re-formatted
        d.CB_Update_Options->setCurrentIndex(2);
        d.CB_Update_Option_Read_Back->setChecked(false);
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        if (d.last_step() == TFBoot::UpdateStep::AddressError) QSKIP("no ICMP socket on this machine");

        QVERIFY2(messages_.shown.empty(), messages_.last().c_str());
        QCOMPARE(d.last_step(), TFBoot::UpdateStep::UpdaterStarted);
        QCOMPARE(state_.Last_IP_Address, std::string("127.0.00.1"));
        QCOMPARE(state_.Update_Option_Index, 2);
        QCOMPARE(state_.Update_Read_Back, false);
        const std::string expected = Compile_XML_Parameter_New_Boot(
            JobFileInput{"127.0.00.1", 2, false, state_.Master_Folder, bin_folder(state_)});
        QCOMPARE(read_text(exe() / Job_File_Name), expected);
        QCOMPARE(read_text(exe() / "seen_job.xml"), expected);
        QCOMPARE(read_text(exe() / "runs.txt"), std::string("run\n"));
        QVERIFY(d.isVisible());  // open for another attempt

        // The remembered address and choices come back on the next show.
        d.hide();
        d.show();
        QCOMPARE(fields(d), QStringList({"127", "0", "00", "1"}));
        QCOMPARE(d.CB_Update_Options->currentIndex(), 2);
        QVERIFY(!d.CB_Update_Option_Read_Back->isChecked());
    }

    // The updater's window outlived the configurator's wait: a second press
    // starts nothing and says why.
    void aSecondUpdateWhileTheUpdaterIsOpenSaysWhy() {
        const fs::path p = TFBoot::updater_path(exe());
        std::ofstream(p) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho run >> runs.txt\nsleep 3\n";
        fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
        TFBoot d(state_, messages_);
        d.Form_Type = 1;
        d.set_updater_wait(std::chrono::milliseconds(100));
        d.show();
        set_fields(d, {"127", "0", "0", "1"});
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        if (d.last_step() == TFBoot::UpdateStep::AddressError) QSKIP("no ICMP socket on this machine");
        QCOMPARE(d.last_step(), TFBoot::UpdateStep::UpdaterStarted);
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        QCOMPARE(d.last_step(), TFBoot::UpdateStep::UpdaterStillOpen);
        QCOMPARE(messages_.shown.size(), std::size_t(1));
        QVERIFY2(messages_.last().find("still open") != std::string::npos, messages_.last().c_str());
        QCOMPARE(read_text(exe() / "runs.txt"), std::string("run\n"));
    }

    void updaterIsToldTheLanguageFile() {
        // The updater's window speaks the configurator's language: the file is
        // named in the environment; for the built-in English nothing is named.
        install_updater();
        fs::create_directories(state_.Language_Folder);
        std::ofstream(state_.Language_Folder / "Italiano.lng") << "STR2606 = Annulla\n";
        for (const std::string language : {"Italiano", "English"}) {
            state_.Language_Name = language;
            TFBoot d(state_, messages_);
            d.Form_Type = 1;
            d.show();
            set_fields(d, {"127", "0", "0", "1"});
            QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
            if (d.last_step() == TFBoot::UpdateStep::AddressError) QSKIP("no ICMP socket on this machine");
            QCOMPARE(d.last_step(), TFBoot::UpdateStep::UpdaterStarted);
            const std::string expected =
                language == "English" ? "\n" : (state_.Language_Folder / "Italiano.lng").string() + "\n";
            QCOMPARE(read_text(exe() / "seen_language.txt"), expected);
            // Named for the updater alone: the configurator's environment is not changed.
            QVERIFY(qEnvironmentVariableIsEmpty(Language_File_Variable));
            QVERIFY(qEnvironmentVariableIsEmpty(Job_File_Variable));
        }
    }

    void missingUpdaterIsReportedWithItsPath() {
        TFBoot d(state_, messages_);
        d.show();
        d.set_echo_client(std::make_unique<FakeEcho>(EchoStatus::Reply));
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        QCOMPARE(d.last_step(), TFBoot::UpdateStep::UpdaterMissing);
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(int(messages_.shown.back().icon), int(MsgIcon::Error));
        QCOMPARE(messages_.last(), state_.str(1238) + TFBoot::updater_path(exe()).string());
    }

    void jobFileThatCannotBeWrittenStopsTheUpdate() {
        install_updater();
        fs::create_directory(exe() / Job_File_Name);  // a folder in the way of the file
        TFBoot d(state_, messages_);
        d.show();
        d.set_echo_client(std::make_unique<FakeEcho>(EchoStatus::Reply));
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        QCOMPARE(d.last_step(), TFBoot::UpdateStep::JobFileError);
        QCOMPARE(messages_.shown.size(), size_t(1));
        QVERIFY(!fs::exists(exe() / "runs.txt"));
    }

    // While the echo check lets the window paint, a second press or Cancel
    // must neither start another check nor close the dialog under it.
    void noSecondUpdateOrCloseDuringTheCheck() {
        TFBoot d(state_, messages_);
        auto fake = std::make_unique<FakeEcho>(EchoStatus::Timeout);
        FakeEcho* echo = fake.get();
        d.set_echo_client(std::move(fake), [echo] { return echo->clock; });
        d.show();
        int nested = 0;
        echo->during = [&] {
            if (nested++ > 0) return;
            QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
            QTest::mouseClick(d.Btn_Cancel, Qt::LeftButton);
            QTest::keyClick(&d, Qt::Key_Escape);
            d.close();
        };
        QTest::mouseClick(d.Btn_Update, Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(messages_.shown.size(), size_t(1));  // one check, one "Device Not Found!"
        QCOMPARE(messages_.last(), state_.str(1236));
        QVERIFY(d.Btn_Cancel->isEnabled());
        QTest::mouseClick(d.Btn_Cancel, Qt::LeftButton);
        QVERIFY(!d.isVisible());
    }
};

QTEST_MAIN(BootDialogTest)
#include "boot_dialog_test.moc"
