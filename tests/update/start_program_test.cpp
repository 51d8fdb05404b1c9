// Starting the updater: the wait for its end, the limit after which it is left
// running, and the windows that paint but take no input meanwhile.
#include "common/start_program.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <csignal>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

QString write_script(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

bool still_running(qint64 pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, 0) > 0;
    close(fd);
    return !ended;
}

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

}  // namespace

class StartProgramTest : public QObject {
    Q_OBJECT
private slots:
    void endsAtOnce() {
        QTemporaryDir dir;
        const QString prog = write_script(dir, "quick", "echo \"$#:$1:$2:$(pwd)\" > seen.txt\n");
        const auto out = Start_Program(prog, "first \"second arg\"", false);
        QCOMPARE(out.result, StartProgramResult::Ended);
        QFile seen(dir.filePath("seen.txt"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        // Arguments split like a command line; the program runs in its own folder.
        QCOMPARE(seen.readAll().trimmed(),
                 QByteArray("2:first:second arg:") + QDir(dir.path()).canonicalPath().toUtf8());
    }

    void missingProgramIsNotStarted() {
        QTemporaryDir dir;
        const auto out = Start_Program(dir.filePath("no-such-updater"), QString(), false);
        QCOMPARE(out.result, StartProgramResult::NotStarted);
        QVERIFY(!out.error.isEmpty());
    }

    // A program that outlives the limit is left running, and while we wait the
    // window repaints and timers run, but clicks and closing are discarded.
    void outlivesLimitAndBlocksInputMeanwhile() {
        QTemporaryDir dir;
        const QString prog = write_script(dir, "slow", "exec sleep 30\n");

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton("press", &window);
        auto* canvas = new PaintCounter;
        layout->addWidget(button);
        layout->addWidget(canvas);
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });

        int ticks = 0;
        int paints_before = canvas->paints;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 1) {
                paints_before = canvas->paints;
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::keyClick(button, Qt::Key_Space);
                window.close();
            }
            canvas->update();
        });
        timer.start(20);

        const auto out = Start_Program(prog, QString(), true, 400ms);
        timer.stop();
        QCOMPARE(out.result, StartProgramResult::StillRunning);
        QVERIFY(still_running(out.pid));
        kill(static_cast<pid_t>(out.pid), SIGKILL);

        QVERIFY(ticks > 1);
        QVERIFY(canvas->paints > paints_before);
        QCOMPARE(clicks, 0);
        QVERIFY(window.isVisible());

        // Input is back once the wait is over.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(StartProgramTest)
#include "start_program_test.moc"
