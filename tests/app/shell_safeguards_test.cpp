// The shell's safeguards: the version check's failure said as such, an
// unreadable settings file kept aside, and managing projects from the open dialog.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_window.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/projects.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/version_check.h"
#include "common/atomic_file.h"
#include "common/recording_messenger.h"
#include "file_bytes.h"
#include "main_window_fixture.h"

using namespace quorvel;
namespace fs = std::filesystem;

using test::bytes_of;
using test::write_text;

namespace {
// Collects the list's item texts in display order, so the listed projects can be compared as one
// QStringList.
QStringList names_listed(const TFOpenConf& d) {
    QStringList l;
    for (int i = 0; i < d.ListBox1->count(); ++i) l << d.ListBox1->item(i)->text();
    return l;
}
}  // namespace

// Every slot runs against the fixture's exe folder and its recording messenger, messages; init
// calls reset_workspace before each slot and cleanup resets tmp after it.
class ShellSafeguardsTest : public QObject, protected test::MainWindowFixture {
    Q_OBJECT

    std::string entry(int n) const {
        // Builds a fresh default string table on each call, so expected texts come from the
        // default strings and not from any window's state.
        StringTable t;
        t.build_defaults();
        return t[n];
    }

private slots:
    void init() { reset_workspace(); }
    void cleanup() { tmp.reset(); }

    // A server that cannot be reached or answers badly is a failure, not "no update".
    void version_check_tells_failure_from_no_update_data() {
        QTest::addColumn<QByteArray>("reply");  // empty: nobody listens
        QTest::addColumn<int>("answer");
        // The rows show that the answer comes from the version text after the headers. A higher
        // version is Newer, while the same one or 0.000 is Current. A non-200 status is Failed
        // even when its body names a newer version, and so is a body without a version or an empty
        // body.
        const QByteArray ok = "HTTP/1.0 200 OK\r\n\r\n";
        QTest::newRow("newer") << ok + "VER. 9.999" << int(VersionAnswer::Newer);
        QTest::newRow("same") << ok + "VER. 1.001" << int(VersionAnswer::Current);
        QTest::newRow("none published") << ok + "VER. 0.000" << int(VersionAnswer::Current);
        QTest::newRow("HTTP error") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nVER. 9.999")
                                    << int(VersionAnswer::Failed);
        QTest::newRow("not a version") << ok + "<html>busy</html>" << int(VersionAnswer::Failed);
        QTest::newRow("empty body") << ok << int(VersionAnswer::Failed);
        QTest::newRow("no server") << QByteArray() << int(VersionAnswer::Failed);
    }
    void version_check_tells_failure_from_no_update() {
        QFETCH(QByteArray, reply);
        QFETCH(int, answer);
        // The port is read before any close, so the no-server row aims at a known port on which
        // nothing listens.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (reply.isEmpty()) server.close();
        QByteArray request;
        // Each connection gathers the request until the blank line that ends the headers, then
        // writes the reply of the row and disconnects. An HTTP/1.0 reply without a length ends
        // when the connection closes.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [&, s] {
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    s->write(reply);
                    s->disconnectFromHost();
                });
            }
        });
        // The check gets a 5000 ms limit. The answer is compared as an int because the data
        // columns hold ints.
        QCOMPARE(int(check_version_answer(QStringLiteral("http://127.0.0.1:%1").arg(port), 5000)), answer);
    }

    // The options button says so; the timer's check stays silent.
    void options_button_says_could_not_check() {
        // create_forms builds FSoftOptions, and the version answer is replaced so that no network
        // is used.
        TFQuorvelFirmWare w(messages, exe);
        w.create_forms();
        w.set_version_answer([] { return VersionAnswer::Failed; });
        w.state().Enable_Internet = w.state().Enable_Update = true;
        TFSoftOptions& o = *w.FSoftOptions;
        o.show();
        o.Update_CheckBox();
        QTest::mouseClick(o.Btn_Check_Update, Qt::LeftButton);
        QCOMPARE(o.LL_Check_Update->text().toStdString(), entry(2503));
        // Firing timeout directly runs the timer's check at once. With the same Failed answer that
        // the button reported, it must leave LL_Update hidden and raise no message.
        QMetaObject::invokeMethod(w.Timer_Update, "timeout", Qt::DirectConnection);
        QVERIFY(w.LL_Update->isHidden());
        QVERIFY(messages.shown.empty());
    }

    // A truncated settings file must be reported with exactly one warning that names the .bad
    // copy. The damaged bytes replace the older .bad file.
    void unreadable_settings_are_kept_aside_and_said_once() {
        const std::string damaged = "<Conf_Settings><lastproj><projectname>Plant</projectname></lastp";
        write_text(exe / "Quorvel.xml", damaged);
        write_text(exe / "Quorvel.xml.bad", "an older one");
        {
            // The inner scope closes and destroys the first window before the files are checked
            // again.
            TFQuorvelFirmWare w(messages, exe);
            QCOMPARE(messages.shown.size(), std::size_t(1));
            QCOMPARE(messages.shown[0].icon, MsgIcon::Warning);
            QVERIFY2(messages.last().find("Quorvel.xml.bad") != std::string::npos, messages.last().c_str());
            QCOMPARE(bytes_of(exe / "Quorvel.xml.bad"), damaged);
            // After close, Quorvel.xml reads back as defaults while the .bad copy still holds the
            // damaged text.
            QVERIFY(w.close());
        }
        QCOMPARE(bytes_of(exe / "Quorvel.xml.bad"), damaged);
        QCOMPARE(read_settings(exe / "Quorvel.xml"), WorkspaceSettings{});
        // Readable again: nothing to say.
        messages.clear();
        // A second start on the readable file must say nothing.
        TFQuorvelFirmWare again(messages, exe);
        QVERIFY(messages.shown.empty());
    }

    // Rename, duplicate and delete in the open dialog, with the new-configuration name rules.
    void open_dialog_manages_projects() {
        // The dialog is built directly on an AppState with default strings and real program
        // folders, with no main window. Plant A is made active before the dialog is built.
        AppState s;
        s.String_Table.build_defaults();
        set_exe_folder(s, exe);
        create_program_folders(s);
        for (const char* p : {"Plant A", "Plant B"}) {
            QCOMPARE(create_project_folder(s.Projects_Folder, p), CreateProjectResult::Created);
            // Each ParGen.xml ends with its own project's name, so a later byte comparison tells
            // which project a renamed or copied file came from.
            write_text(s.Projects_Folder / p / "ParGen.xml", std::string("<Par_Gen/>") + p);
        }
        set_active_project(s, "Plant A");
        TFOpenConf d(s, messages);
        std::vector<std::string> names;  // answers to the name question
        // ask_name is replaced by a queue: each call takes the front answer, and an empty queue
        // answers nullopt.
        d.ask_name = [&](const QString&, const std::string&) -> std::optional<std::string> {
            if (names.empty()) return std::nullopt;
            std::string n = names.front();
            names.erase(names.begin());
            return n;
        };
        std::vector<fs::path> trashed;
        bool have_trash = true;
        const fs::path trash = exe / "trash";
        fs::create_directory(trash);
        // move_to_trash is replaced by a rename into exe/trash that records each path. Setting
        // have_trash to false makes it report failure, which drives the dialog's path without a
        // trash.
        d.move_to_trash = [&](const fs::path& f) {
            if (!have_trash) return false;
            trashed.push_back(f);
            fs::rename(f, trash / f.filename());
            return true;
        };
        auto* rename = d.findChild<QPushButton*>("Btn_Rename");
        auto* duplicate = d.findChild<QPushButton*>("Btn_Duplicate");
        auto* remove = d.findChild<QPushButton*>("Btn_Delete");
        QVERIFY(rename && duplicate && remove);
        d.show();
        QCOMPARE(names_listed(d), (QStringList{"Plant A", "Plant B"}));

        // Refused names, as New Configuration refuses them; nothing moves.
        const std::pair<std::string, int> refused[] = {{"", 107}, {"Plant B", 106}, {"../x", 105}, {".x", 105}};
        // After each refusal, Plant A must still be a folder under its old name.
        for (const auto& [name, message] : refused) {
            messages.clear();
            names = {name};
            QTest::mouseClick(rename, Qt::LeftButton);
            QCOMPARE(messages.last(), entry(message));
            QVERIFY(fs::is_directory(s.Projects_Folder / "Plant A"));
        }

        // The active project follows its rename.
        messages.clear();
        names = {"Plant C"};
        // Renaming the active project re-sorts the list and keeps the renamed entry current.
        // AppState's name and ParGen path follow it, and the file bytes show the same content as
        // before.
        QTest::mouseClick(rename, Qt::LeftButton);
        QVERIFY(messages.shown.empty());
        QCOMPARE(names_listed(d), (QStringList{"Plant B", "Plant C"}));
        QCOMPARE(d.ListBox1->currentItem()->text(), QStringLiteral("Plant C"));
        QCOMPARE(s.Project_Name, std::string("Plant C"));
        QCOMPARE(s.ParGen_File, s.Projects_Folder / "Plant C" / "ParGen.xml");
        QCOMPARE(bytes_of(s.ParGen_File), std::string("<Par_Gen/>Plant A"));

        names = {"Plant D"};
        // Duplicate copies the current project, its bin folder included, but leaves the active
        // project as it was.
        QTest::mouseClick(duplicate, Qt::LeftButton);
        QCOMPARE(names_listed(d), (QStringList{"Plant B", "Plant C", "Plant D"}));
        QCOMPARE(bytes_of(s.Projects_Folder / "Plant D" / "ParGen.xml"), std::string("<Par_Gen/>Plant A"));
        QVERIFY(fs::is_directory(s.Projects_Folder / "Plant D" / "bin"));
        QCOMPARE(s.Project_Name, std::string("Plant C"));

        // Delete asks; No keeps the folder.
        d.ListBox1->setCurrentRow(1);  // Plant C, the active one
        messages.clear();
        // The queued No answers the confirmation, so the active project's folder stays.
        messages.answers = {MsgAnswer::No};
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), std::size_t(1));
        QVERIFY(messages.last().find("Plant C") != std::string::npos);
        QVERIFY(fs::is_directory(s.Projects_Folder / "Plant C"));
        // Yes moves it to the trash; no project is active any more.
        QTest::mouseClick(remove, Qt::LeftButton);
        // Deleting the active project clears it: project_active turns false and ParGen_File is
        // emptied.
        QCOMPARE(trashed, std::vector<fs::path>{s.Projects_Folder / "Plant C"});
        QVERIFY(fs::is_directory(trash / "Plant C"));
        QVERIFY(!s.project_active());
        QVERIFY(s.ParGen_File.empty());
        QCOMPARE(names_listed(d), (QStringList{"Plant B", "Plant D"}));

        // Without a trash it asks a second time before deleting for good.
        have_trash = false;
        d.ListBox1->setCurrentRow(1);  // Plant D
        messages.clear();
        // Without a trash, Yes then No keeps the folder. The second click, with no answers queued,
        // again shows two messages and then removes the folder for good.
        messages.answers = {MsgAnswer::Yes, MsgAnswer::No};
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), std::size_t(2));
        QVERIFY(fs::is_directory(s.Projects_Folder / "Plant D"));
        messages.clear();
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), std::size_t(2));
        QVERIFY(!fs::exists(s.Projects_Folder / "Plant D"));
        QCOMPARE(names_listed(d), (QStringList{"Plant B"}));
    }

    // After a delete nothing is armed: no project chosen, the focus in the
    // list, so Enter, Enter neither opens nor deletes another one.
    void delete_leaves_nothing_armed() {
        // After a delete, no row is current or selected and the focus is on the list. A second
        // Delete then trashes nothing, and OK leaves the dialog open.
        AppState s;
        s.String_Table.build_defaults();
        set_exe_folder(s, exe);
        create_program_folders(s);
        for (const char* p : {"Plant A", "Plant B", "Plant C"})
            QCOMPARE(create_project_folder(s.Projects_Folder, p), CreateProjectResult::Created);
        TFOpenConf d(s, messages);
        std::vector<fs::path> trashed;
        // This trash removes the folder outright; only the recorded paths are checked.
        d.move_to_trash = [&](const fs::path& f) {
            trashed.push_back(f);
            fs::remove_all(f);
            return true;
        };
        d.show();
        d.ListBox1->setCurrentRow(0);
        auto* remove = d.findChild<QPushButton*>("Btn_Delete");
        remove->setFocus();
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(trashed.size(), std::size_t(1));
        // The delete question must default to No.
        QCOMPARE(messages.shown.back().default_answer, MsgAnswer::No);
        QCOMPARE(d.ListBox1->currentRow(), -1);
        QVERIFY(d.ListBox1->selectedItems().isEmpty());
        QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.ListBox1));
        // Delete again and OK: nothing chosen, nothing happens.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(trashed.size(), std::size_t(1));
        QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(names_listed(d), (QStringList{"Plant B", "Plant C"}));
    }

    // Duplicate offers a name no project has yet.
    void duplicate_suggests_a_free_name() {
        // free_copy_name adds the first free " (n)" from 2 on. A name that already ends in " (2)"
        // is counted from its base, so both Plant and Plant (2) give Plant (3); a name with no
        // copies gives " (2)".
        AppState s;
        s.String_Table.build_defaults();
        set_exe_folder(s, exe);
        create_program_folders(s);
        for (const char* p : {"Plant", "Plant (2)"})
            QCOMPARE(create_project_folder(s.Projects_Folder, p), CreateProjectResult::Created);
        QCOMPARE(free_copy_name(s.Projects_Folder, "Plant"), std::string("Plant (3)"));
        QCOMPARE(free_copy_name(s.Projects_Folder, "Plant (2)"), std::string("Plant (3)"));
        QCOMPARE(free_copy_name(s.Projects_Folder, "Other"), std::string("Other (2)"));
        TFOpenConf d(s, messages);
        std::string offered;
        // Records the initial name the dialog offers and accepts it unchanged.
        d.ask_name = [&](const QString&, const std::string& initial) -> std::optional<std::string> {
            offered = initial;
            return initial;
        };
        d.show();
        d.ListBox1->setCurrentRow(0);  // Plant
        QTest::mouseClick(d.findChild<QPushButton*>("Btn_Duplicate"), Qt::LeftButton);
        QCOMPARE(offered, std::string("Plant (3)"));
        QVERIFY(messages.shown.empty());
        QVERIFY(fs::is_directory(s.Projects_Folder / "Plant (3)"));
    }

    // A desktop trash that would lie inside the program's folder is no trash:
    // the project stays where it was and Delete asks a second time.
    void no_trash_inside_the_program_folder() {
        // HOME and XDG_DATA_HOME are pointed inside exe, so the desktop's trash would fall under
        // the program folder.
        AppState s;
        s.String_Table.build_defaults();
        set_exe_folder(s, exe);
        create_program_folders(s);
        QCOMPARE(create_project_folder(s.Projects_Folder, "Plant"), CreateProjectResult::Created);
        // A home on the program's own disk, with its data folder inside the program folder.
        const QByteArray old_home = qgetenv("HOME"), old_data_home = qgetenv("XDG_DATA_HOME");
        fs::create_directories(exe / "home");
        qputenv("HOME", QByteArray::fromStdString((exe / "home").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((exe / "share").string()));
        // No move_to_trash is set here, so the dialog uses its own default.
        TFOpenConf d(s, messages);  // with the desktop's own trash
        d.show();
        d.ListBox1->setCurrentRow(0);
        messages.answers = {MsgAnswer::Yes, MsgAnswer::No};
        QTest::mouseClick(d.findChild<QPushButton*>("Btn_Delete"), Qt::LeftButton);
        // The environment is restored before any check, because a failing check returns early and
        // would otherwise leave it changed for later tests.
        for (const auto& [name, value] : {std::pair{"HOME", old_home}, std::pair{"XDG_DATA_HOME", old_data_home}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        // Two questions show the trash was refused. The second one defaults to No, and the queued
        // No leaves the project in place with nothing under exe/share/Trash.
        QCOMPARE(messages.shown.size(), std::size_t(2));
        QCOMPARE(messages.shown[1].default_answer, MsgAnswer::No);
        QVERIFY(fs::is_directory(s.Projects_Folder / "Plant"));
        QVERIFY(!fs::exists(exe / "share" / "Trash" / "files" / "Plant"));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot in turn.
QTEST_MAIN(ShellSafeguardsTest)
#include "shell_safeguards_test.moc"
