// Starting the updater: the wait for its end, the limit after which it is left
// running, and the windows that paint but take no input meanwhile.
#include "common/start_program.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <csignal>
#include <optional>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Prepends a "#!/bin/sh" line to the body and adds owner execute permission. If the file cannot be
// opened, the result is an empty path.
QString write_script(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

#ifndef _WIN32
// Polls a pidfd for the process without waiting. A pidfd becomes readable when its process ends,
// so no readiness means it still runs. If pidfd_open fails, the answer is false.
bool still_running(qint64 pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, 0) > 0;
    close(fd);
    return !ended;
}
#endif

// Counts paint events, so the test can show that repainting went on while input was held back. The
// white fill makes each event a real paint.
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
    // The variables are the started program's alone: the caller's environment keeps
    // what it had. The folder's name lies outside any one ANSI code page.
    void startsWithItsOwnEnvironment() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA S\xC3\xBC" "d"));
        QVERIFY(QDir().mkpath(folder));
        const QString probe = folder + QString::fromUtf8("/pr\xC3\xB6" "be.exe");
        // The probe runs from this folder and writes probe.txt there. That file is how the test
        // learns the argument count, the arguments, the working folder and the two variables as
        // the child saw them.
        QVERIFY(QFile::copy(QString::fromUtf8(QUORVEL_ENV_PROBE), probe));
        QFile::setPermissions(probe, QFile::permissions(probe) | QFileDevice::ExeOwner);
        // The caller's own values are set opposite to the overrides: GONE is present here but
        // removed for the child (nullopt), and SET is absent here but given to the child.
        // Afterwards they must be as they were.
        qputenv("QUORVEL_PROBE_GONE", "still here");
        qunsetenv("QUORVEL_PROBE_SET");
        const QString value = QString::fromUtf8("C:\\\xC5\x81\xC3\xB3" "d\xC5\xBA\\job.xml");
        const auto out = Start_Program(probe, "first \"second arg\"", false, kStartProgramWaitLimit,
                                       {{"QUORVEL_PROBE_SET", value}, {"QUORVEL_PROBE_GONE", std::nullopt}});
        QCOMPARE(out.result, StartProgramResult::Ended);
        QFile seen(folder + "/probe.txt");
        QVERIFY(seen.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(seen.readAll()).split('\n');
        // The quoted part stays one argument, so the count is 2, not 3.
        QCOMPARE(lines.value(0), QString("2:first:second arg"));
        // Both sides are canonicalized because the child reports its working folder with links
        // resolved, while the temporary path may pass through one.
        QCOMPARE(QDir(lines.value(1)).canonicalPath(), QDir(folder).canonicalPath());
        QCOMPARE(lines.value(2), "QUORVEL_PROBE_SET=" + value);
        QCOMPARE(lines.value(3), QString("QUORVEL_PROBE_GONE=<unset>"));
        QVERIFY(qEnvironmentVariableIsEmpty("QUORVEL_PROBE_SET"));
        QCOMPARE(qgetenv("QUORVEL_PROBE_GONE"), QByteArray("still here"));
        qunsetenv("QUORVEL_PROBE_GONE");
    }

    void endsAtOnce() {
#ifdef _WIN32
        QSKIP("a shell script (the environment test covers Windows)");
#else
        QTemporaryDir dir;
        const QString prog = write_script(dir, "quick", "echo \"$#:$1:$2:$(pwd)\" > seen.txt\n");
        const auto out = Start_Program(prog, "first \"second arg\"", false);
        QCOMPARE(out.result, StartProgramResult::Ended);
        QFile seen(dir.filePath("seen.txt"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        // Arguments split like a command line; the program runs in its own folder.
        QCOMPARE(seen.readAll().trimmed(),
                 QByteArray("2:first:second arg:") + QDir(dir.path()).canonicalPath().toUtf8());
#endif
    }

    void missingProgramIsNotStarted() {
        QTemporaryDir dir;
        // Nothing exists at this path, so the result must be NotStarted with a non-empty error
        // text.
        const auto out = Start_Program(dir.filePath("no-such-updater"), QString(), false);
        QCOMPARE(out.result, StartProgramResult::NotStarted);
        QVERIFY(!out.error.isEmpty());
    }

    // A program that outlives the limit is left running, and while we wait the
    // window repaints and timers run, but clicks and closing are discarded.
    void outlivesLimitAndBlocksInputMeanwhile() {
#ifdef _WIN32
        QSKIP("a shell script and POSIX signals");
#else
        QTemporaryDir dir;
        // exec replaces the shell with sleep, so the pid returned is sleep's own, and the SIGKILL
        // below ends the process that is actually sleeping.
        const QString prog = write_script(dir, "slow", "exec sleep 30\n");

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton("press", &window);
        auto* canvas = new PaintCounter;
        layout->addWidget(button);
        layout->addWidget(canvas);
        window.resize(200, 120);
        window.show();
        // Waiting for exposure lets the first paints finish before any counting starts.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });

        int ticks = 0;
        int paints_before = canvas->paints;
        QTimer timer;
        // The timer starts just before Start_Program, so its ticks run inside the wait. The first
        // tick records the paint count, then sends a click, a Space key and a close. Every tick
        // asks for a repaint.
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

        // 400 ms is far shorter than the script's 30 s sleep, so the wait must give up and report
        // StillRunning.
        const auto out = Start_Program(prog, QString(), true, 400ms);
        timer.stop();
        QCOMPARE(out.result, StartProgramResult::StillRunning);
        QVERIFY(still_running(out.pid));
        kill(static_cast<pid_t>(out.pid), SIGKILL);

        // More than one tick shows that timers kept firing. Zero clicks shows that the click and
        // Space were dropped, and a visible window shows that the close was refused.
        QVERIFY(ticks > 1);
        QVERIFY(canvas->paints > paints_before);
        QCOMPARE(clicks, 0);
        QVERIFY(window.isVisible());

        // Input is back once the wait is over.
        QTest::mouseClick(button, Qt::LeftButton);
        // The same click now reaches the button, so the block on input ended with the wait.
        QCOMPARE(clicks, 1);
#endif
    }
};

QTEST_MAIN(StartProgramTest)
#include "start_program_test.moc"
