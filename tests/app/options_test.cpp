// The options dialog: language pages, the language switch, the connection
// options and what OK and Cancel take over.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/about_dialog.h"
#include "app/form_style.h"
#include "app/main_window.h"
#include "app/new_project_dialog.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/settings.h"
#include "common/recording_messenger.h"
#include "main_window_fixture.h"

using namespace quorvel;
namespace fs = std::filesystem;

using test::label_text;
using test::when_shown;
using test::write_text;

namespace {
// Writes a solid red square bitmap, size by size pixels, at p and fails the running slot if saving
// does not succeed; the flag checks later read the pixmap size back to tell which file a slot
// shows.
void write_flag(const fs::path& p, int size) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(QString::fromStdString(p.string()), "BMP"));
}
}  // namespace

// Each slot builds a fresh main window through the fixture after init has reset the workspace, so
// any language, flag or settings file written before start() is what the window and its dialogs
// read.
class OptionsTest : public QObject, protected test::MainWindowFixture {
    Q_OBJECT
    std::unique_ptr<TFQuorvelFirmWare> w;

    // Language files, flags and the default flag are all looked up in this folder under the
    // executable folder of the fixture.
    fs::path lang() const { return exe / "LANGUAGE"; }
    TFSoftOptions& opts() { return *w->FSoftOptions; }
    // Builds the expected page label from two string table entries around the page number and page
    // count, so the check follows whichever language is loaded; page 2 of 3 gives entry 305, "2",
    // entry 306, "3".
    std::string page_line(int page, int pages) {
        return w->state().str(305) + std::to_string(page) + w->state().str(306) + std::to_string(pages);
    }
    // Must come after the files are written, because the window reads the language folder and
    // settings while it starts.
    void start() { w = MainWindowFixture::start(); }
    // Slots 1..6 that show their name.
    int visible_slots() {
        // A page with fewer than six languages hides its unused slots, so seven files give 6
        // visible on page 1 and 1 on page 2.
        int n = 0;
        for (int j = 0; j < 6; ++j) n += opts().L_L[j]->isHidden() ? 0 : 1;
        return n;
    }

private slots:
    void init() {
        // Recreated after the reset so every slot starts with an empty LANGUAGE folder to fill.
        reset_workspace();
        fs::create_directories(lang());
    }
    void cleanup() {
        // The window goes first, then the temporary workspace it was started in.
        w.reset();
        tmp.reset();
    }

    // Each row pairs a number of language files with the visible slots expected on each page in
    // turn, six per page; with no files there is still one page to inspect, but its label counts
    // zero pages.
    void pages_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<QList<int>>("slotsPerPage");
        QTest::newRow("none") << 0 << QList<int>{0};
        QTest::newRow("one") << 1 << QList<int>{1};
        QTest::newRow("six") << 6 << QList<int>{6};
        QTest::newRow("seven") << 7 << QList<int>{6, 1};
        QTest::newRow("thirteen") << 13 << QList<int>{6, 6, 1};
    }
    void pages() {
        QFETCH(int, files);
        QFETCH(QList<int>, slotsPerPage);
        // Zero padding (Lang01 to Lang13) makes name order match numbering, so the thirteenth file
        // sits alone on page 3.
        for (int i = 1; i <= files; ++i)
            write_text(lang() / ("Lang" + QString::number(i).rightJustified(2, '0').toStdString() + ".lng"),
                       "");
        start();
        opts().show();
        // Zero files still yield one inspected page, yet the label must report 0 pages, hence the
        // special case.
        const int pages = files == 0 ? 0 : static_cast<int>(slotsPerPage.size());
        // Walks the pages by clicking Next: Prev must be hidden only on page 1 and Next only on
        // the last page.
        for (int page = 1; page <= slotsPerPage.size(); ++page) {
            QCOMPARE(opts().Show_Page, page);
            QCOMPARE(label_text(opts().L_Page_Lang), page_line(page, pages));
            QCOMPARE(visible_slots(), slotsPerPage[page - 1]);
            QCOMPARE(opts().Btn_Prev->isHidden(), page == 1);
            QCOMPARE(opts().Btn_Next->isHidden(), page == pages);
            if (!opts().Btn_Next->isHidden()) QTest::mouseClick(opts().Btn_Next, Qt::LeftButton);
        }
        if (files == 13) {
            // The third page holds only the thirteenth file, in its first slot, and the English
            // label reads Page 3 / 3.
            QCOMPARE(opts().L_L[0]->text(), QStringLiteral("Lang13"));
            QCOMPARE(opts().L_Page_Lang->text(), QStringLiteral("Page 3 / 3"));
            // Back to the first page, and no further.
            QTest::mouseClick(opts().Btn_Prev, Qt::LeftButton);
            // Two Prev clicks from page 3 land on page 1.
            QTest::mouseClick(opts().Btn_Prev, Qt::LeftButton);
            QCOMPARE(opts().Show_Page, 1);
            opts().Btn_NextClick(false);
            QCOMPARE(opts().Show_Page, 1);
            // Page 1 again shows the first six files, Lang06 in the last slot.
            QCOMPARE(opts().L_L[5]->text(), QStringLiteral("Lang06"));
            // Each opening starts on page 1 again.
            QTest::mouseClick(opts().Btn_Next, Qt::LeftButton);
            // Reopening after moving to page 2 must reset Show_Page to 1.
            opts().hide();
            opts().show();
            QCOMPARE(opts().Show_Page, 1);
        }
    }

    void flags() {
        // Names sort with Deutsch in slot 0 and Italiano in slot 1; only Deutsch gets a flag, 20
        // pixels wide.
        write_text(lang() / "Deutsch.lng", "");
        write_text(lang() / "Italiano.lng", "");
        write_flag(lang() / "Deutsch.bmp", 20);
        start();
        opts().show();
        // Deutsch has its own flag; Italiano has none and no default exists.
        QCOMPARE(opts().L_L[1]->text(), QStringLiteral("Italiano"));
        QVERIFY(!opts().I_L[0]->isHidden());
        QCOMPARE(opts().I_L[0]->pixmap().size(), QSize(20, 20));
        // With neither its own flag nor a default, the image slot is hidden while the name label
        // stays visible.
        QVERIFY(opts().I_L[1]->isHidden());
        QVERIFY(!opts().L_L[1]->isHidden());

        // A 30 pixel default tells itself apart from Deutsch's 20 pixel flag, which must still win
        // for Deutsch.
        write_flag(lang() / "DefaultFlag.bmp", 30);
        // Flags are read when the dialog is shown, so it is hidden and shown again to pick up the
        // new file.
        opts().hide();
        opts().show();
        QVERIFY(!opts().I_L[1]->isHidden());
        QCOMPARE(opts().I_L[1]->pixmap().size(), QSize(30, 30));
        QCOMPARE(opts().I_L[0]->pixmap().size(), QSize(20, 20));
    }

    void languageQuestionNoChangesNothing() {
        write_text(lang() / "Italiano.lng", "");
        start();
        opts().show();
        // Queues the answer the recording messenger gives to the next question.
        messages.answers.push_back(MsgAnswer::No);
        // The click asks one Yes/No confirmation built from three string entries around the
        // current and proposed names; answering No leaves Language_In_Use and the selection label
        // on English.
        QTest::mouseClick(opts().L_L[0], Qt::LeftButton);
        const AppState& s = w->state();
        QCOMPARE(messages.shown.size(), size_t(1));
        QCOMPARE(messages.last(), s.str(316) + "English" + s.str(317) + "Italiano" + s.str(318));
        QVERIFY(messages.shown.back().icon == MsgIcon::Confirmation);
        QVERIFY(messages.shown.back().buttons == MsgButtons::YesNo);
        QCOMPARE(opts().Language_In_Use, std::string("English"));
        QCOMPARE(label_text(opts().L_Sel_Lang), s.str(304) + "English");
    }

    void languageSwitchThenCancelKeepsTextsNotTheName() {
        // Only some entries translated: the rest stay English.
        write_text(lang() / "Italiano.lng",
                   "STR15 = Nuova Configurazione\r\nSTR100 = Crea Nuova Configurazione\r\n"
                   "STR200 = Apri Configurazione\r\nSTR300 = Opzioni\r\nSTR304 = Lingua : \r\n"
                   "STR305 = Pagina \r\n");
        // The default flag makes image slot 0 visible, so the switch can be started by clicking
        // the image rather than the name.
        write_flag(lang() / "DefaultFlag.bmp", 48);
        start();
        const AppState& s = w->state();
        // The block runs while the dialog opened by the Btn_Opz click below is shown, and closes
        // it with Cancel.
        when_shown(w->FSoftOptions, [&] {
            QTest::mouseClick(opts().I_L[0], Qt::LeftButton);
            // The file has no replacement for the question's entries, so the question stays in
            // English.
            QCOMPARE(messages.last(),
                     std::string("Do you want to change the Language from English to Italiano?"));
            QCOMPARE(opts().Language_In_Use, std::string("Italiano"));
            QCOMPARE(label_text(opts().L_Sel_Lang), std::string("Lingua :Italiano"));
            QCOMPARE(label_text(opts().L_Page_Lang), std::string("Pagina1 / 1"));
            // The shared state keeps English while the dialog is open; only OK commits the name.
            QCOMPARE(s.Language_Name, std::string("English"));
            // Every form took the new texts at once.
            QCOMPARE(w->Btn_New->text(), QStringLiteral("Nuova Configurazione"));
            QCOMPARE(w->Btn_Open->text(), QStringLiteral("Open Configuration"));
            QCOMPARE(w->FNew_Project->windowTitle(), QStringLiteral("Crea Nuova Configurazione"));
            QCOMPARE(w->FOpenConf->windowTitle(), QStringLiteral("Apri Configurazione"));
            QCOMPARE(opts().windowTitle(), QStringLiteral("Opzioni"));
            QTest::mouseClick(opts().Btn_Cancel, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Opz, Qt::LeftButton);
        // Cancel adds no message of its own.
        QCOMPARE(messages.shown.size(), size_t(1));  // the question only
        QCOMPARE(s.Language_Name, std::string("English"));
        QVERIFY(!fs::exists(exe / "Quorvel.xml"));  // Cancel writes nothing
        // Texts already applied to the forms stay Italian after Cancel, even though the name and
        // the saved file stay English.
        QCOMPARE(w->Btn_New->text(), QStringLiteral("Nuova Configurazione"));

        // The next start uses the language saved before.
        w->close();
        start();
        QCOMPARE(w->Btn_New->text(), QStringLiteral("New Configuration"));

        // Reopening proposes the saved language again; OK takes the switch over and saves.
        when_shown(w->FSoftOptions, [&] {
            // The dialog proposes the saved language, English, again.
            QCOMPARE(opts().Language_In_Use, std::string("English"));
            QTest::mouseClick(opts().L_L[0], Qt::LeftButton);
            // OK commits the switch: the state and Quorvel.xml both take Italiano, and the next
            // start loads it.
            QTest::mouseClick(opts().Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Opz, Qt::LeftButton);
        QCOMPARE(w->state().Language_Name, std::string("Italiano"));
        QCOMPARE(read_settings(exe / "Quorvel.xml").Language_Name, std::string("Italiano"));
        w->close();
        start();
        QCOMPARE(w->Btn_New->text(), QStringLiteral("Nuova Configurazione"));
    }

    void languageSwitchReachesEveryForm() {
        // Every string table index gets its own number in brackets, "STRn = [n]", so any text
        // drawn from the table is recognisable.
        std::string all;
        for (int n = 0; n < String_Table_Size; ++n)
            all += "STR" + std::to_string(n) + " = [" + std::to_string(n) + "]\r\n";
        write_text(lang() / "Marked.lng", all);
        start();
        std::vector<std::pair<QDialog*, QString>> before;
        // All dialog children but the about dialog are recorded with their current titles.
        for (QDialog* d : w->findChildren<QDialog*>())
            if (!qobject_cast<TFAbout*>(d)) before.emplace_back(d, d->windowTitle());
        // At least four dialogs, so the loop below cannot pass with nothing to check.
        QVERIFY(before.size() >= 4);
        opts().show();
        // No answer is queued here, and the switch still goes ahead, as the label check right
        // after shows.
        QTest::mouseClick(opts().L_L[0], Qt::LeftButton);
        // L_Begin reads entry 0.
        QCOMPARE(w->L_Begin->text(), QStringLiteral("[0]"));
        // Every form with language texts re-applied them (its caption is one of them).
        for (const auto& [d, title] : before) {
            // The class name is the failure message, naming the dialog that kept its caption.
            QVERIFY2(d->windowTitle() != title, d->metaObject()->className());
            QVERIFY2(d->windowTitle().startsWith('['), d->metaObject()->className());
        }
    }

    // All four combinations: the update box is enabled only with internet on, the check button
    // only with both on; checks follow the state values either way.
    void internetBoxesEnabling_data() {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("updateEnabled");
        QTest::addColumn<bool>("checkEnabled");
        QTest::newRow("both off") << false << false << false << false;
        QTest::newRow("update only") << false << true << false << false;
        QTest::newRow("internet only") << true << false << true << false;
        QTest::newRow("both on") << true << true << true << true;
    }
    void internetBoxesEnabling() {
        QFETCH(bool, internet);
        QFETCH(bool, update);
        QFETCH(bool, updateEnabled);
        QFETCH(bool, checkEnabled);
        start();
        // Set before show, since the dialog loads these values when it is shown.
        w->state().Enable_Internet = internet;
        w->state().Enable_Update = update;
        opts().show();
        QCOMPARE(opts().CB_En_Con->isChecked(), internet);
        QCOMPARE(opts().CB_Update->isChecked(), update);
        QCOMPARE(opts().CB_Update->isEnabled(), updateEnabled);
        QCOMPARE(opts().Btn_Check_Update->isEnabled(), checkEnabled);
        // On every show the update result label starts hidden and the language tab is current.
        QVERIFY(opts().LL_Check_Update->isHidden());
        QCOMPARE(opts().PC_Options->currentWidget(), opts().TS_Language);
    }

    void uncheckingInternetDisablesCheckAndTimer() {
        // Both saved as on, so the update timer is running right after start.
        WorkspaceSettings saved;
        saved.Enable_Internet = saved.Enable_Update = true;
        QVERIFY(write_settings(exe / "Quorvel.xml", saved).ok());
        start();
        QVERIFY(w->Timer_Update->isActive());
        when_shown(w->FSoftOptions, [&] {
            opts().PC_Options->setCurrentWidget(opts().TS_Con_Options);
            QVERIFY(opts().Btn_Check_Update->isEnabled());
            // Unchecking internet disables the update box but keeps its check, and disables the
            // check button.
            QTest::mouseClick(opts().CB_En_Con, Qt::LeftButton);
            QVERIFY(!opts().CB_Update->isEnabled());
            QVERIFY(opts().CB_Update->isChecked());
            QVERIFY(!opts().Btn_Check_Update->isEnabled());
            opts().PC_Options->setCurrentWidget(opts().TS_Soft_Settings);
            // Toggling the jump table option shows OK takes over the software settings too;
            // Double_Click_Auto_Size, untouched, stays off.
            QTest::mouseClick(opts().CB_Soft_Set_Jump_Table, Qt::LeftButton);
            QTest::mouseClick(opts().Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Opz, Qt::LeftButton);
        const AppState& s = w->state();
        QVERIFY(!s.Enable_Internet);
        QVERIFY(s.Enable_Update);  // keeps its check while disabled
        QVERIFY(s.Enable_Jump_Field_Tables);
        QVERIFY(!s.Double_Click_Auto_Size);
        QVERIFY(!w->Timer_Update->isActive());
        // The written file must equal what was saved except for the two changed fields.
        WorkspaceSettings expected = saved;
        expected.Enable_Internet = false;
        expected.Enable_Jump_Field_Tables = true;
        QCOMPARE(read_settings(exe / "Quorvel.xml"), expected);

        // Switching internet on again re-arms the timer.
        when_shown(w->FSoftOptions, [&] {
            // Set directly instead of clicked; OK reads the box state.
            opts().CB_En_Con->setChecked(true);
            QTest::mouseClick(opts().Btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(w->Btn_Opz, Qt::LeftButton);
        QVERIFY(w->Timer_Update->isActive());
    }

    void manualCheckShowsLinkOrNoUpdate() {
        start();
        std::vector<QString> opened;
        // URLs are captured instead of opened.
        set_browser_opener([&](const QString& url) { opened.push_back(url); });
        bool newer = true;
        // The checker reads newer by reference, so flipping it changes the next check's result.
        w->set_version_checker([&] { return newer; });
        w->state().Enable_Internet = w->state().Enable_Update = true;
        opts().show();
        opts().PC_Options->setCurrentWidget(opts().TS_Con_Options);
        QTest::mouseClick(opts().Btn_Check_Update, Qt::LeftButton);
        // With a newer version the label appears holding a link; activating it passes that same
        // URL to the opener exactly once.
        QVERIFY(!opts().LL_Check_Update->isHidden());
        const QString link = QStringLiteral("http://www.velqor.example/Home/download/download.asp#HD4N71Q");
        QVERIFY(opts().LL_Check_Update->text().contains("href=\"" + link + "\""));
        emit opts().LL_Check_Update->linkActivated(link);
        QCOMPARE(opened, std::vector<QString>{link});

        // Without a newer version the label shows entry 315 as plain text, with no link.
        newer = false;
        QTest::mouseClick(opts().Btn_Check_Update, Qt::LeftButton);
        QCOMPARE(label_text(opts().LL_Check_Update), w->state().str(315));
        QCOMPARE(opts().LL_Check_Update->textFormat(), Qt::PlainText);
        // Drops the capturing opener, whose captured vector ends with this slot.
        set_browser_opener({});
    }
};

QTEST_MAIN(OptionsTest)
#include "options_test.moc"
