// The main window and the two project dialogs, driven as a user would.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/about_dialog.h"
#include "app/form_style.h"
#include "app/main_window.h"
#include "app/new_project_dialog.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/settings.h"
#include "common/recording_messenger.h"
#include "main_window_fixture.h"
#include "params/pargen_dialog.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

using test::label_text;
using test::when_shown;
using test::write_text;

// Each slot starts from reset_workspace, so the exe folder holds only what the test writes before
// it calls start().
class ShellTest : public QObject, protected test::MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { reset_workspace(); }
    void cleanup() { tmp.reset(); }

    // With nothing in exe, start must create the three program folders and load a full English
    // string table. It must also use the default IP address, leave the update timer off and the
    // notice hidden, and show no message.
    void firstStartInEmptyFolder() {
        auto w = start();
        for (const char* f : {"MASTER", "PROJECTS", "LANGUAGE"}) QVERIFY2(fs::is_directory(exe / f), f);
        AppState& s = w->state();
        QVERIFY(!s.project_active());
        QVERIFY(s.Project_Name.empty() && s.Project_Folder.empty() && s.ParGen_File.empty());
        QCOMPARE(label_text(w->L_Name_Conf), std::string("None Configuration Opened "));
        QCOMPARE(label_text(w->L_Name_Conf_L2), std::string("Use Step1 to open or create new configuration"));
        QCOMPARE(w->Btn_CreateBin->text(), QStringLiteral("Update Device UDP"));
        QCOMPARE(w->Btn_Modbus_Set_Access->toolTip(), QStringLiteral("Set the Modbus Master Rules"));
        QCOMPARE(s.Language_Name, std::string("English"));
        QCOMPARE(s.String_Table.size(), String_Table_Size);
        QCOMPARE(s.Last_IP_Address, std::string("192.168.2.205"));
        QVERIFY(!w->Timer_Update->isActive());
        QVERIFY(w->LL_Update->isHidden());
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Velqor - Configurator DA4D71U - OPC UA Server / Modbus TCP Master "));
        // The window title, size and product code are fixed values the test checks exactly.
        QCOMPARE(w->size(), QSize(694, 440));
        QCOMPARE(w->L_SW_Code->text(), QStringLiteral("DA4D71U"));
        QVERIFY(messages.shown.empty());

        // Closing by the close button writes the defaults.
        QTest::mouseClick(w->Btn_Close, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(read_settings(exe / "Quorvel.xml"), WorkspaceSettings{});
    }

    void unreadableLanguageFileIsReportedAndEnglishKept() {
        fs::create_directories(exe / "LANGUAGE");
        // A byte-order mark promises UTF-8 that does not follow.
        write_text(exe / "LANGUAGE" / "Broken.lng", "\xEF\xBB\xBFSTR15 = \xFF\xFE\r\n");
        // Saving Broken as the language makes start load that file, which must give one warning
        // naming it while the texts stay English.
        WorkspaceSettings saved;
        saved.Language_Name = "Broken";
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        auto w = start();
        QCOMPARE(messages.shown.size(), size_t(1));
        QVERIFY(messages.shown.back().icon == MsgIcon::Warning);
        QVERIFY2(messages.last().find("Broken.lng") != std::string::npos, messages.last().c_str());
        QCOMPARE(w->Btn_New->text(), QStringLiteral("New Configuration"));
    }

    // A saved project is restored only while its folder exists under PROJECTS. When it is active
    // the labels show entry 11 and the name; when it is not they show entries 9 and 10.
    void lastProjectRestoredOnlyWhenItsFolderExists() {
        fs::create_directories(exe / "PROJECTS" / "Plant A");
        WorkspaceSettings saved;
        saved.Project_Name = "Plant A";
        saved.Last_IP_Address = "10.0.0.7";
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        {
            // The inner scope ends the first window before the folder is deleted and a second one
            // starts.
            auto w = start();
            const AppState& s = w->state();
            QVERIFY(s.project_active());
            QCOMPARE(s.Project_Folder, exe / "PROJECTS" / "Plant A");
            QCOMPARE(s.ParGen_File, exe / "PROJECTS" / "Plant A" / "ParGen.xml");
            QCOMPARE(label_text(w->L_Name_Conf), s.str(11));
            QCOMPARE(label_text(w->L_Name_Conf_L2), std::string("Plant A"));
            QCOMPARE(s.Last_IP_Address, std::string("10.0.0.7"));
        }
        // Deleted between two runs: no project, and the editors refuse.
        fs::remove_all(exe / "PROJECTS" / "Plant A");
        auto w = start();
        const AppState& s = w->state();
        QVERIFY(!s.project_active());
        QVERIFY(s.Project_Name.empty());
        QCOMPARE(label_text(w->L_Name_Conf), s.str(9));
        QCOMPARE(label_text(w->L_Name_Conf_L2), s.str(10));
        // The parameter editor refuses without a project, with exactly one message, entry 18.
        QTest::mouseClick(w->Btn_Prm_Gen, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), size_t(1));
        QCOMPARE(messages.last(), s.str(18));
    }

    // Four buttons need a project: each gives one error with only an OK button. The other four
    // open their dialogs and raise no message.
    void withoutProjectOnlyEditorsAndUpdateRefused() {
        auto w = start();
        const AppState& s = w->state();
        for (QPushButton* b :
             {w->Btn_Prm_Gen, w->Btn_OPC_UA_Server_Access, w->Btn_Modbus_Set_Access, w->Btn_CreateBin}) {
            messages.clear();
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(messages.shown.size(), size_t(1));
            QCOMPARE(messages.last(), std::string("Error! Project not Valid"));
            QVERIFY(messages.shown.back().icon == MsgIcon::Error);
            QVERIFY(messages.shown.back().buttons == MsgButtons::Ok);
        }
        messages.clear();
        // The others open their dialogs, which the user then leaves.
        bool opened = false;
        struct Opens {
            QAbstractButton* button;
            QDialog* dialog;
        };
        const Opens opens[] = {{w->Btn_New, w->FNew_Project},
                               {w->Btn_Open, w->FOpenConf},
                               {w->Btn_Info, w->FAbout},
                               {w->Btn_Opz, w->FSoftOptions}};
        for (const auto& o : opens) {
            opened = false;
            // The callback records whether the dialog is visible when it runs; the class name
            // labels a failure.
            when_shown(o.dialog, [&] { opened = o.dialog->isVisible(); });
            QTest::mouseClick(o.button, Qt::LeftButton);
            QVERIFY2(opened, o.dialog->metaObject()->className());
        }
        QVERIFY(messages.shown.empty());
        QVERIFY(!s.project_active());
        // Closing with no project still writes Quorvel.xml and says nothing.
        w->close();
        QVERIFY(messages.shown.empty());
        QVERIFY(fs::exists(exe / "Quorvel.xml"));
    }

    // With a project whose bin folder exists, each of the four project steps opens its form
    // without a message.
    void withProjectEveryStepOpensItsForm() {
        fs::create_directories(exe / "PROJECTS" / "Plant A" / "bin");
        WorkspaceSettings saved;
        saved.Project_Name = "Plant A";
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        auto w = start();
        QVERIFY(w->state().project_active());
        struct Opens {
            QAbstractButton* button;
            QDialog* dialog;
        };
        const Opens opens[] = {{w->Btn_Prm_Gen, w->FParGen},
                               {w->Btn_OPC_UA_Server_Access, w->FOPC_UA_Server_Access},
                               {w->Btn_Modbus_Set_Access, w->FModbus_TCP_Master_Set_Access},
                               {w->Btn_CreateBin, w->FBoot}};
        for (const auto& o : opens) {
            // The pointer is checked first, since every form is reached through it.
            QVERIFY(o.dialog);
            bool opened = false;
            when_shown(o.dialog, [&] { opened = o.dialog->isVisible(); });
            QTest::mouseClick(o.button, Qt::LeftButton);
            QVERIFY2(opened, o.dialog->metaObject()->className());
        }
        QVERIFY2(messages.shown.empty(), messages.last().c_str());
        // The update step built both images of the project first.
        QVERIFY(fs::exists(exe / "PROJECTS" / "Plant A" / "bin" / "bank1.bin"));
        // The update step leaves both bank images in the project's bin folder.
        QVERIFY(fs::exists(exe / "PROJECTS" / "Plant A" / "bin" / "bank2.bin"));
    }

    // The program creates each form when it is first opened, alone, and keeps it:
    // a second opening finds the same form, holding what it held.
    void formsAreCreatedWhenFirstOpenedAndKept() {
        fs::create_directories(exe / "PROJECTS" / "Plant A" / "bin");
        WorkspaceSettings saved;
        saved.Project_Name = "Plant A";
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        // Without create_forms, all eight form pointers start null.
        TFQuorvelFirmWare w(messages, exe);  // as the program starts it: no create_forms()
        w.show();
        // The order of this vector is the order of the expected vectors below.
        auto created = [&] {
            return std::vector<bool>{w.FNew_Project != nullptr, w.FOpenConf != nullptr, w.FAbout != nullptr,
                                     w.FSoftOptions != nullptr, w.FParGen != nullptr,
                                     w.FOPC_UA_Server_Access != nullptr, w.FBoot != nullptr,
                                     w.FModbus_TCP_Master_Set_Access != nullptr};
        };
        QCOMPARE(created(), std::vector<bool>(8, false));
        // The zero-delay timer is queued before the click and runs inside the modal dialog's event
        // loop. It captures the active modal widget and rejects it, so the click returns; the
        // captured widget is returned.
        auto open_and_leave = [&](QAbstractButton* b) {
            QWidget* shown = nullptr;
            QTimer::singleShot(0, [&] {
                shown = QApplication::activeModalWidget();
                if (auto* d = qobject_cast<QDialog*>(shown)) d->reject();
            });
            QTest::mouseClick(b, Qt::LeftButton);
            return shown;
        };
        QWidget* editor = open_and_leave(w.Btn_Modbus_Set_Access);
        QVERIFY(editor);
        QCOMPARE(editor, static_cast<QWidget*>(w.FModbus_TCP_Master_Set_Access));
        // Only the Modbus editor was created by its own button.
        QCOMPARE(created(), (std::vector<bool>{false, false, false, false, false, false, false, true}));
        // A second opening returns the same widget, so the form is kept and not rebuilt.
        QCOMPARE(open_and_leave(w.Btn_Modbus_Set_Access), editor);
        QWidget* options = open_and_leave(w.Btn_Opz);
        QCOMPARE(options, static_cast<QWidget*>(w.FSoftOptions));
        QCOMPARE(open_and_leave(w.Btn_Opz), options);
        QVERIFY2(messages.shown.empty(), messages.last().c_str());
        // The tests' way: every form at once, those already there kept.
        w.create_forms();
        // create_forms fills in the seven missing forms and keeps the existing Modbus editor.
        QCOMPARE(created(), std::vector<bool>(8, true));
        QCOMPARE(static_cast<QWidget*>(w.FModbus_TCP_Master_Set_Access), editor);
    }

    void createPlant1Twice() {
        auto w = start();
        AppState& s = w->state();
        // when_shown is set before the click, so the typing and Return happen while the dialog is
        // open.
        auto type_name_and_enter = [&](const char* name) {
            // A refused name leaves the dialog open; the user then leaves it.
            when_shown(w->FNew_Project, [&, name] {
                QTest::keyClicks(w->FNew_Project->E_New_Proj, name);
                QTest::keyClick(w->FNew_Project->E_New_Proj, Qt::Key_Return);
            });
            QTest::mouseClick(w->Btn_New, Qt::LeftButton);
        };
        // A valid name makes the project active, with an empty bin folder and its file paths under
        // the new folder.
        type_name_and_enter("Plant 1");
        QVERIFY(messages.shown.empty());
        QVERIFY(fs::is_directory(exe / "PROJECTS" / "Plant 1" / "bin"));
        QVERIFY(fs::is_empty(exe / "PROJECTS" / "Plant 1" / "bin"));
        QVERIFY(s.project_active());
        QCOMPARE(s.Project_Name, std::string("Plant 1"));
        QCOMPARE(s.OPC_UA_Server_File, exe / "PROJECTS" / "Plant 1" / "OPC_UA_Server.xml");
        QCOMPARE(label_text(w->L_Name_Conf), s.str(11));
        QCOMPARE(label_text(w->L_Name_Conf_L2), std::string("Plant 1"));
        // The settings record the project at the next write only.
        QVERIFY(!fs::exists(exe / "Quorvel.xml"));

        // The same name again is refused with one error message.
        type_name_and_enter("Plant 1");
        QCOMPARE(messages.shown.size(), size_t(1));
        QCOMPARE(messages.last(),
                 std::string("Error! Name project is not valid because directory already exists"));
        QVERIFY(messages.shown.back().icon == MsgIcon::Error);

        // Only closing writes the settings, now naming Plant 1.
        w->close();
        QCOMPARE(read_settings(exe / "Quorvel.xml").Project_Name, std::string("Plant 1"));
    }

    // An entry of 0 marks an accepted name, and any other value is the string table entry the
    // refusal must show. Both Enter and OK are tried, and a name with blanks on both ends is
    // accepted as typed.
    void newProjectRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("enter");
        QTest::newRow("empty, OK") << "" << 107 << false;
        QTest::newRow("empty, Enter") << "" << 107 << true;
        QTest::newRow("exists") << "Old" << 106 << false;
#ifdef _WIN32
        // Windows' file names ignore case: "old" is the folder "Old".
        QTest::newRow("exists, other case is the same folder") << "old" << 106 << false;
#else
        // Here "old" differs from the existing "Old" and is accepted.
        QTest::newRow("exists, other case is another folder") << "old" << 0 << false;
#endif
        QTest::newRow("separator") << "a/b" << 105 << true;
        QTest::newRow("parent") << ".." << 105 << false;
        QTest::newRow("blanks kept") << " Plant 2 " << 0 << true;
    }
    void newProjectRefusals() {
        QFETCH(QString, name);
        QFETCH(int, entry);
        QFETCH(bool, enter);
        auto w = start();
        AppState& s = w->state();
        // Old is created only after start, so the existence check must read the folder when the
        // name is submitted.
        fs::create_directories(exe / "PROJECTS" / "Old");
        TFNew_Project& d = *w->FNew_Project;
        d.show();
        QTest::keyClicks(d.E_New_Proj, name);
        if (enter)
            QTest::keyClick(d.E_New_Proj, Qt::Key_Return);
        else
            QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        // When the name is accepted, the dialog hides and the active project is exactly the typed
        // name. When it is refused, the dialog stays visible with one message, no project is
        // active, and no folder a appears in exe.
        if (entry == 0) {
            QVERIFY(messages.shown.empty());
            QVERIFY(!d.isVisible());
            QCOMPARE(QString::fromStdString(s.Project_Name), name);
            QVERIFY(fs::is_directory(exe / "PROJECTS" / name.toStdString()));
        } else {
            QCOMPARE(messages.shown.size(), size_t(1));
            QCOMPARE(messages.last(), s.str(entry));
            QVERIFY(d.isVisible());
            QVERIFY(!s.project_active());
            QVERIFY(!fs::exists(exe / "a"));
        }
        d.hide();
        // Showing again starts with an empty name.
        d.show();
        // Showing the dialog again must clear any name typed before.
        QVERIFY(d.E_New_Proj->text().isEmpty());
    }

    // Only folders are listed, sorted ignoring case, and the file is skipped. With no project the
    // first row is preselected, and Name_Conf follows the current row.
    void openPreselectsIgnoringCase() {
        for (const char* n : {"zeta", "ABC", "def"}) fs::create_directories(exe / "PROJECTS" / n);
        write_text(exe / "PROJECTS" / "file.txt", "not a project");
        auto w = start();
        AppState& s = w->state();
        TFOpenConf& d = *w->FOpenConf;

        // No project: the first listed name.
        d.show();
        QCOMPARE(d.ListBox1->count(), 3);
        QCOMPARE(d.ListBox1->item(0)->text(), QStringLiteral("ABC"));
        QCOMPARE(d.ListBox1->currentRow(), 0);
        QCOMPARE(d.Name_Conf, std::string("ABC"));
        d.hide();

        // The active name abc matches ABC only when case is ignored, yet ABC must be preselected.
        s.Project_Name = "abc";
        s.Project_Folder = s.Projects_Folder / "abc";
        d.show();
        QCOMPARE(d.ListBox1->currentRow(), 0);
        QCOMPARE(d.Name_Conf, std::string("ABC"));
        d.hide();

        // Choosing by a click, then OK from the main window.
        when_shown(&d, [&] {
            // A click on row 2 and then OK opens zeta from the main window: the name, the file
            // paths and the label all follow.
            QListWidgetItem* item = d.ListBox1->item(2);
            QTest::mouseClick(d.ListBox1->viewport(), Qt::LeftButton, {},
                              d.ListBox1->visualItemRect(item).center());
            QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Open, Qt::LeftButton);
        QCOMPARE(s.Project_Name, std::string("zeta"));
        QCOMPARE(s.ModbusTCPM_SetAccess_File, exe / "PROJECTS" / "zeta" / "ModbusTCPM_SetAccess.xml");
        QCOMPARE(label_text(w->L_Name_Conf_L2), std::string("zeta"));

        // Cancel changes nothing.
        when_shown(&d, [&] {
            // Changing the row before Cancel shows that Cancel keeps zeta.
            d.ListBox1->setCurrentRow(1);
            QTest::mouseClick(d.Btn_Cancel, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Open, Qt::LeftButton);
        QCOMPARE(s.Project_Name, std::string("zeta"));
        QVERIFY(messages.shown.empty());
    }

    // The active project's folder is deleted while the window runs. The open dialog then lists
    // nothing, and Return accepts the empty choice, which clears the project and brings back the
    // labels for no project.
    void openWithEmptyListLeavesNoProject() {
        fs::create_directories(exe / "PROJECTS" / "Plant A");
        WorkspaceSettings saved;
        saved.Project_Name = "Plant A";
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        auto w = start();
        AppState& s = w->state();
        QVERIFY(s.project_active());
        fs::remove_all(exe / "PROJECTS" / "Plant A");
        when_shown(w->FOpenConf, [&] {
            QCOMPARE(w->FOpenConf->ListBox1->count(), 0);
            QVERIFY(w->FOpenConf->Name_Conf.empty());
            QTest::keyClick(w->FOpenConf, Qt::Key_Return);
        });
        QTest::mouseClick(w->Btn_Open, Qt::LeftButton);
        QVERIFY(!s.project_active());
        QVERIFY(s.ParGen_File.empty());
        QCOMPARE(label_text(w->L_Name_Conf), s.str(9));
        QCOMPARE(label_text(w->L_Name_Conf_L2), s.str(10));
    }

    void closeReportsASettingsFileThatCannotBeWritten() {
        auto w = start();
        // A folder in the file's place cannot be replaced by the file.
        fs::create_directories(exe / "Quorvel.xml" / "in the way");
        // The folder at the settings path makes the write fail. Close must report one error naming
        // the file, and the folder stays.
        w->close();
        QCOMPARE(messages.shown.size(), size_t(1));
        QVERIFY(messages.shown.back().icon == MsgIcon::Error);
        QVERIFY2(messages.last().find("Quorvel.xml") != std::string::npos, messages.last().c_str());
        QVERIFY(fs::is_directory(exe / "Quorvel.xml"));
    }

    // The timer is armed only when both flags are set. Its interval is kFirstUpdateCheckMs in
    // every row, armed or not.
    void updateTimerNeedsBothFlags_data() {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("armed");
        QTest::newRow("none") << false << false << false;
        QTest::newRow("internet only") << true << false << false;
        QTest::newRow("update only") << false << true << false;
        QTest::newRow("both") << true << true << true;
    }
    void updateTimerNeedsBothFlags() {
        QFETCH(bool, internet);
        QFETCH(bool, update);
        QFETCH(bool, armed);
        WorkspaceSettings saved;
        saved.Enable_Internet = internet;
        saved.Enable_Update = update;
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        auto w = start();
        QCOMPARE(w->Timer_Update->isActive(), armed);
        QCOMPARE(w->Timer_Update->interval(), kFirstUpdateCheckMs);
    }

    void timerCheckShowsNoticeAndRearmsForTwoHours() {
        WorkspaceSettings saved;
        saved.Enable_Internet = saved.Enable_Update = true;
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        auto w = start();
        std::vector<QString> opened;
        // The browser opener is replaced so that links are only recorded.
        set_browser_opener([&](const QString& url) { opened.push_back(url); });
        bool newer = true;
        int checks = 0;
        // The checker answers false if the timer is still running, so a newer answer proves the
        // timer was stopped before the check.
        w->set_version_checker([&] {
            ++checks;
            // The timer is off while the check runs, so it cannot fire again meanwhile.
            if (w->Timer_Update->isActive()) return false;
            return newer;
        });

        // One direct timeout runs exactly one check. A newer answer shows LL_Update with the
        // download link and the escaped text of entry 19, then rearms the timer at
        // kUpdateCheckPeriodMs.
        QMetaObject::invokeMethod(w->Timer_Update, "timeout", Qt::DirectConnection);
        QCOMPARE(checks, 1);
        QVERIFY(!w->LL_Update->isHidden());
        QVERIFY(w->LL_Update->text().contains(
            QStringLiteral("href=\"http://www.velqor.example/Home/download/download.asp#HD4N71Q\"")));
        QVERIFY(w->LL_Update->text().contains(QString::fromStdString(w->state().str(19)).toHtmlEscaped()));
        QVERIFY(w->Timer_Update->isActive());
        QCOMPARE(w->Timer_Update->interval(), kUpdateCheckPeriodMs);

        // Both the notice's link and a click on L_Velqor go through the opener; the second URL
        // carries the product code.
        emit w->LL_Update->linkActivated(
            QStringLiteral("http://www.velqor.example/Home/download/download.asp#HD4N71Q"));
        QTest::mouseClick(w->L_Velqor, Qt::LeftButton);
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[1], QStringLiteral("http://www.velqor.example/HOME/default.asp?frompg=DA4D71U"));

        newer = false;
        // A direct call with no newer version hides the notice and keeps the same period.
        w->Timer_UpdateTimer();
        QVERIFY(w->LL_Update->isHidden());
        QCOMPARE(w->Timer_Update->interval(), kUpdateCheckPeriodMs);
        // Resetting the opener stops later tests from writing into this test's local vector.
        set_browser_opener({});
    }

    void aboutBoxShowsProductAndOpensHomePage() {
        auto w = start();
        std::vector<QString> opened;
        set_browser_opener([&](const QString& url) { opened.push_back(url); });
        TFAbout& a = *w->FAbout;
        a.show();
        // The labels show the product code, version, second code and product line as fixed texts.
        QCOMPARE(a.Label9->text(), QStringLiteral("DA4D71U"));
        QCOMPARE(a.Label10->text(), QStringLiteral("1.001"));
        QCOMPARE(a.Label12->text(), QStringLiteral("MN4N71Q"));
        QCOMPARE(a.Label2->text(), QStringLiteral("OPC UA Server / Modbus TCP Master - Converter"));
        QCOMPARE(a.size(), QSize(425, 148));
        // The image and Label4 both open the same home page.
        QTest::mouseClick(a.Image2, Qt::LeftButton);
        QTest::mouseClick(a.Label4, Qt::LeftButton);
        QCOMPARE(opened,
                 (std::vector<QString>(
                     2, QStringLiteral("http://www.velqor.example/HOME/default.asp?frompg=DA4D71U"))));
        // LbButton1 closes the box.
        QTest::mouseClick(a.LbButton1, Qt::LeftButton);
        QVERIFY(!a.isVisible());
        set_browser_opener({});
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
