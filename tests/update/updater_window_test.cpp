// The updater's window: its own texts come from the string table it is given
// (the configurator's language), the protocol's verdict stays below a headline.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "updater/updater_window.h"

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

    // Cancel, then the verdict with the device's state in the window's
    // language; Close is enabled and has the keyboard, Enter closes.
    void afterCancelTheVerdictIsTranslatedAndEnterCloses() {
        StringTable t;
        t.build_defaults();
        t.set(2900, "Memoria invariata.");
        UpdateJob job;
        job.ip_address = "127.0.0.1";
        // Ports nothing listens on: the device stays silent.
        job.application_port = 39991;
        JobOperation op;
        op.file_name = "fw.sim";
        op.port = 39992;
        op.port_sec = 39993;
        job.operations.push_back(op);
        UpdaterWindow w(&job, {4}, t);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cancelButton()));
        w.start(std::make_unique<UpdateClient>(job, std::vector<Bytes>{Bytes{1, 2, 3, 4}}));
        QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 5000);
        QCoreApplication::processEvents();
        QVERIFY2(w.verdict().contains("Memoria invariata."), qPrintable(w.verdict()));
        QVERIFY(w.cancelButton()->isEnabled());
        QCOMPARE(w.cancelButton()->text(), QString("Close"));
        QVERIFY(w.isVisible());
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(UpdaterWindowTest)
#include "updater_window_test.moc"
