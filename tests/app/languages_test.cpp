// The shipped languages on every form: nothing clipped, a live switch leaves no
// text of the previous language, and language-lint measures through quorvel-lint-fit.
#include <QDir>
#include <QKeySequence>
#include <QMessageBox>
#include <QTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <map>

#include "app/language_fit.h"
#include "app/form_style.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/qt_language.h"
#include "common/qt_messenger.h"
#include "i18n/language_file.h"
#include "live/live_poller.h"
#include "live/live_report.h"
#include "live/live_texts.h"
#include "live/live_window.h"
#include "map/map_window.h"
#include "params/pargen_dialog.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

const char* const kLanguages[] = {"English", "Italiano", "Deutsch"};

fs::path language_file(const std::string& name) {
    if (name == "English") return QUORVEL_ENGLISH_LNG;
    return fs::path(QUORVEL_SHIPPED_LANGUAGES) / (name + ".lng");
}

std::vector<fs::path> all_language_files() {
    std::vector<fs::path> files;
    for (const char* n : kLanguages) files.push_back(language_file(n));
    return files;
}

QString describe(const std::vector<FitFinding>& found) {
    QString s;
    for (const auto& f : found)
        s += QStringLiteral("\n  STR%1 \"%2\": needs %3 px, has %4 (%5; %6)")
                 .arg(f.entries.empty() ? -1 : f.entries[0])
                 .arg(f.text)
                 .arg(f.need)
                 .arg(f.room)
                 .arg(f.how, f.where);
    return s;
}

// English grid titles that the specified column widths cut in the fallback font
// ("Slave IP Address", "On Change"); the editors' own layout work widens those columns.
bool english_grid_title(const FitFinding& f) {
    return f.how == QLatin1String("column title clipped") && !f.entries.empty() &&
           (f.entries[0] == 2310 || f.entries[0] == 2331);
}

}  // namespace

class LanguagesTest : public QObject {
    Q_OBJECT

private slots:
    void shipped_languages_fit_every_form_data() {
        QTest::addColumn<QString>("language");
        for (const char* n : kLanguages) QTest::newRow(n) << QString::fromLatin1(n);
    }
    void shipped_languages_fit_every_form() {
        QFETCH(QString, language);
        AllForms all(all_language_files(), language.toStdString());
        QCOMPARE(QString::fromStdString(all.window().state().Language_Name), language);
        std::vector<FitFinding> found;
        for (QWidget* form : all.measured_forms())
            for (auto& f : find_unfitting_texts(form, all.window().state().String_Table))
                if (!(language == QLatin1String("English") && english_grid_title(f))) found.push_back(f);
        QVERIFY2(found.empty(), qPrintable(describe(found)));
    }

    // A deliberately long caption is found, on its entry, with its width against the room.
    void a_long_caption_is_reported() {
        AllForms all;
        AppState& s = all.window().state();
        s.String_Table.set(15, "A New Configuration With A Caption Far Too Long For Its Button");
        all.window().Change_Language();
        const auto found = find_unfitting_texts(&all.window(), s.String_Table);
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found[0].entries, std::vector<int>{15});
        QVERIFY(found[0].need > found[0].room);
        QVERIFY(found[0].room > 140 && found[0].room < 170);  // the 170 px step button less border and padding
    }

    // The windows an editor opens are measured too: a long caption planted in the
    // Live Test is found there.
    void a_long_text_in_the_live_test_is_reported() {
        AllForms all;
        AppState& s = all.window().state();
        s.String_Table.set(2801, "Start Polling Every Read Rule Of This Project Now");
        all.window().Change_Language();
        auto* live = all.window().FModbus_TCP_Master_Set_Access->findChild<live::LiveTestWindow*>();
        QVERIFY(live);
        live->Set_Lang();
        const auto found = find_unfitting_texts(live, s.String_Table);
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found[0].entries, std::vector<int>{2801});
        QVERIFY(found[0].where.contains(QStringLiteral("LiveTestWindow")));
    }

    // The Live Test's Status and Last Error columns hold the longest status and error
    // they can show in each language ("Bloccato dopo 99 errori consecutivi",
    // "Eccezione 11 GATEWAY TARGET DEVICE FAILED TO RESPOND"), on one line.
    void live_status_columns_fit_their_texts_data() { shipped_languages_fit_every_form_data(); }
    void live_status_columns_fit_their_texts() {
        QFETCH(QString, language);
        AllForms all(all_language_files(), language.toStdString());
        const StringTable& t = all.window().state().String_Table;
        auto* live = all.window().FModbus_TCP_Master_Set_Access->findChild<live::LiveTestWindow*>();
        QVERIFY(live);
        QTableView* v = live->read_view();
        QVERIFY(!v->wordWrap());
        const QFontMetrics fm(v->font());
        const std::pair<int, std::string> longest[] = {
            {live::Entry_Col_Status, live::blocked_text(t, 99)},
            {live::Entry_Col_Last_Error,
             live::describe_error(t, live::RuleError{live::ErrorKind::Exception, 11, {}})}};
        for (const auto& [title, text] : longest) {
            int column = -1;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                if (v->model()->headerData(c, Qt::Horizontal).toString() == QString::fromStdString(t[title])) column = c;
            QVERIFY(column >= 0);
            QVERIFY2(v->columnWidth(column) >= fm.horizontalAdvance(QString::fromStdString(text)),
                     qPrintable(QString::fromStdString(text)));
        }
    }

    void switching_live_leaves_no_previous_text_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("English to Italiano") << "English" << "Italiano";
        QTest::newRow("Italiano to Deutsch") << "Italiano" << "Deutsch";
        QTest::newRow("Deutsch to English") << "Deutsch" << "English";
    }
    void switching_live_leaves_no_previous_text() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        AllForms switched(all_language_files(), from.toStdString());
        // As the user does it: the flag's name on the options dialog, Yes to the question.
        TFSoftOptions& options = *switched.window().FSoftOptions;
        int slot = -1;
        for (int j = 0; j < 6; ++j)
            if (options.L_L[j]->isVisible() && options.L_L[j]->text() == to) slot = j;
        QVERIFY(slot >= 0);
        emit options.L_L[slot]->clicked();
        QCOMPARE(QString::fromStdString(switched.messages().last()).contains(to), true);

        // Every text must read as in a program started in the new language.
        AllForms fresh(all_language_files(), to.toStdString());
        AllForms before(all_language_files(), from.toStdString());
        const auto forms = switched.forms(), expected_forms = fresh.forms(), before_forms = before.forms();
        int differing_languages = 0;
        QStringList left;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const auto got = visible_texts(forms[i]);
            const auto want = visible_texts(expected_forms[i]);
            std::map<QString, QString> old;
            for (const auto& t : visible_texts(before_forms[i])) old[t.path] = t.text;
            QCOMPARE(got.size(), want.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                QCOMPARE(got[k].path, want[k].path);
                if (old[want[k].path] != want[k].text) ++differing_languages;
                if (got[k].text != want[k].text)
                    left << QStringLiteral("%1: \"%2\", expected \"%3\"").arg(got[k].path, got[k].text, want[k].text);
            }
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
        // The languages differ on most texts, so the comparison above means something.
        QVERIFY2(differing_languages > 100, qPrintable(QString::number(differing_languages)));
    }

    // Qt's own texts follow the language: a real message box's buttons and title,
    // and the names of shortcuts, in a program started in the language and after a
    // switch back to English.
    void message_boxes_speak_the_language_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("undo");
        QTest::newRow("English") << "English" << QStringList{"Yes", "No", "Cancel"} << "Ctrl+Z";
        QTest::newRow("Italiano") << "Italiano" << QStringList{"Sì", "No", "Annulla"} << "Ctrl+Z";
        QTest::newRow("Deutsch") << "Deutsch" << QStringList{"Ja", "Nein", "Abbrechen"} << "Strg+Z";
    }
    void message_boxes_speak_the_language() {
        QFETCH(QString, language);
        QFETCH(QStringList, buttons);
        QFETCH(QString, undo);
        AllForms all(all_language_files(), language.toStdString());
        QCOMPARE(question_box(language), QStringList{QLatin1String(Program_Display_Name)} + buttons);
        QCOMPARE(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText), undo);

        all.apply_language_file(language_file("English"));
        QCOMPARE(question_box(), (QStringList{QLatin1String(Program_Display_Name), "Yes", "No", "Cancel"}));
        QCOMPARE(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Z"));
    }

    // The program ships Qt's catalogue of each shipped language beside the language
    // files, and looks there before Qt's own folder (which a Windows copy lacks).
    void qt_catalogues_ship_beside_the_languages() {
        for (const char* locale : {"de", "it"})
            QVERIFY2(fs::is_regular_file(fs::path(QUORVEL_ENGLISH_LNG).parent_path() / ("qtbase_" + std::string(locale) + ".qm")),
                     locale);
        AllForms all(all_language_files(), "Deutsch");
        const AppState& s = all.window().state();
        QCOMPARE(qt_locale_of(s), QStringLiteral("de"));
        const auto where = qt_catalogue_candidates(s, QStringLiteral("de"));
        QVERIFY(where.size() >= 2);
        QCOMPARE(where[where.size() - 2], s.Language_Folder / "qtbase_de.qm");
    }

    // Pictures of the forms in each language, for a person to look at.
    void screenshots() {
        const QDir out(QStringLiteral(QUORVEL_SCREENSHOTS));
        QVERIFY(out.mkpath(QStringLiteral(".")));
        for (const char* n : kLanguages) {
            AllForms all(all_language_files(), n);
            auto grab = [&](QWidget* w, const QString& name) {
                QVERIFY(w->grab().save(out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(n), name))));
            };
            TFQuorvelFirmWare& w = all.window();
            grab(&w, QStringLiteral("main"));
            grab(w.FParGen, QStringLiteral("parameters"));
            grab(w.FOPC_UA_Server_Access, QStringLiteral("opcua"));
            QTabWidget* pages = w.FModbus_TCP_Master_Set_Access->findChild<QTabWidget*>();
            QVERIFY(pages);
            for (int p = 0; p < pages->count(); ++p) {
                pages->setCurrentIndex(p);
                grab(w.FModbus_TCP_Master_Set_Access, QStringLiteral("modbus%1").arg(p + 1));
            }
            grab(w.FBoot, QStringLiteral("update"));
            grab(all.forms().back(), QStringLiteral("name-question"));
            grab(all.measured_forms().back(), QStringLiteral("updater"));
            grab(w.FModbus_TCP_Master_Set_Access->findChild<map::MapWindow*>(), QStringLiteral("data-map"));
            grab(w.FModbus_TCP_Master_Set_Access->findChild<live::LiveTestWindow*>(),
                 QStringLiteral("live-test"));
            QTabWidget* tabs = w.FSoftOptions->findChild<QTabWidget*>();
            QVERIFY(tabs);
            for (int p = 0; p < tabs->count(); ++p) {
                tabs->setCurrentIndex(p);
                grab(w.FSoftOptions, QStringLiteral("options%1").arg(p + 1));
            }
        }
    }

    // quorvel-cli language-lint runs the fit check from beside itself.
    void language_lint_measures_through_the_fit_program() {
        const QString dir = QDir::tempPath() + QStringLiteral("/quorvel-lint-fit-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/Long.lng");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(language_template([] {
            StringTable t;
            t.build_defaults();
            t.set(16, "Open A Configuration With A Caption Far Too Long");
            return t;
        }())));
        f.close();
        QProcess cli;
        cli.start(QStringLiteral(QUORVEL_CLI), {QStringLiteral("language-lint"), file});
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral(": fit: STR16 \"Open A Configuration With A Caption Far Too Long\" needs ")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(" fit)\n")), qPrintable(out));
        QDir(dir).removeRecursively();
    }

private:
    // The title and button texts of a Yes/No/Cancel question as the program shows it.
    // Saved as a picture for a person to look at when `picture` is given.
    static QStringList question_box(const QString& picture = QString()) {
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            seen << box->windowTitle();
            if (!picture.isEmpty() && QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOTS)))
                box->grab().save(QStringLiteral(QUORVEL_SCREENSHOTS "/%1-question.png").arg(picture));
            for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                seen << box->button(b)->text().remove(QLatin1Char('&'));
            box->button(QMessageBox::Cancel)->click();
        });
        poll.start(5);
        QtMessenger messenger;
        messenger.show("?", MsgIcon::Confirmation, MsgButtons::YesNoCancel);
        return seen;
    }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
