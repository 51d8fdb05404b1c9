// The updater's window: its own texts come from the string table it is given
// (the configurator's language), the protocol's verdict stays below a headline.
#include <QPlainTextEdit>
#include <QTest>

#include "update/updater_window.h"

using namespace quorvel;
using namespace quorvel::update;

class UpdaterWindowTest : public QObject {
    Q_OBJECT

private slots:
    void textsComeFromTheTable() {
        StringTable english;
        english.build_defaults();
        StringTable italian = english;
        italian.set(2606, "Annulla");
        italian.set(2608, "Aggiornamento NON RIUSCITO: ");
        italian.set(2609, "Chiudi");

        UpdateJob job;
        job.ip_address = "127.0.0.1";
        UpdaterWindow en(&job, {}, english);
        QCOMPARE(en.cancelButton()->text(), QString("Cancel"));
        QCOMPARE(en.windowTitle(), QString("Ethernet Update"));
        QVERIFY(en.findChild<QLabel*>("device")->text().startsWith("Device 127.0.0.1 (application port 10000"));

        UpdaterWindow it(nullptr, {}, italian);
        QCOMPARE(it.cancelButton()->text(), QString("Annulla"));
        it.show_error("the job file is missing");
        QCOMPARE(it.verdict(), QString("Aggiornamento NON RIUSCITO: the job file is missing"));
        QCOMPARE(it.cancelButton()->text(), QString("Chiudi"));
    }
};

QTEST_MAIN(UpdaterWindowTest)
#include "updater_window_test.moc"
