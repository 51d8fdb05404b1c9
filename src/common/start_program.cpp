#include "common/start_program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "common/monotonic_clock.h"

#ifdef _WIN32
#include <QDir>
#include <windows.h>

#include "common/system_error.h"
#else
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace quorvel {
namespace {

constexpr int kWaitSliceMs = 10;

// Swallows user input for the whole application while it exists, so the
// windows can repaint during the wait without the user starting anything.
class InputBlocker : public QObject {
public:
    InputBlocker() {
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlocker() override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::Drop:
                return true;
            case QEvent::Close:
                e->ignore();  // a close event arrives accepted
                return true;
            default:
                return false;
        }
    }
};

void process_events() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

#ifdef _WIN32

// Waits until the process ends or `limit` has passed; true when it ended.
bool wait_for_end(qint64 pid, std::chrono::milliseconds limit) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return true;  // already gone
    const std::int64_t start = steady_now_ms();
    bool ended = false;
    for (;;) {
        if (WaitForSingleObject(h, kWaitSliceMs) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (steady_now_ms() - start > limit.count()) break;
        process_events();
    }
    CloseHandle(h);
    return ended;
}

#else

bool wait_for_end(qint64 pid, std::chrono::milliseconds limit) {
    // A pidfd follows exactly this process: no confusion with a reused pid,
    // and it reports the end even while the process is an unreaped zombie.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0 && errno == ESRCH) return true;
    const std::int64_t start = steady_now_ms();
    bool ended = false;
    for (;;) {
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWaitSliceMs) > 0) {
                ended = true;
                break;
            }
        } else {
            // No pidfd on this kernel: the detached program is reaped by init,
            // so a failed kill(0) means it has ended.
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                ended = true;
                break;
            }
            ::usleep(kWaitSliceMs * 1000);
        }
        if (steady_now_ms() - start > limit.count()) break;
        process_events();
    }
    if (fd >= 0) ::close(fd);
    return ended;
}

#endif

QProcessEnvironment environment_for(const EnvironmentChanges& changes) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : changes) {
        if (value) e.insert(name, *value);
        else e.remove(name);
    }
    return e;
}

#ifdef _WIN32

// The program's own environment block, given to CreateProcessW: the configurator's
// environment is never changed for it. Arguments follow the C runtime's quoting.
QString quoted_argument(const QString& a) {
    if (!a.isEmpty() && !a.contains(QLatin1Char(' ')) && !a.contains(QLatin1Char('\t')) &&
        !a.contains(QLatin1Char('"')))
        return a;
    QString q = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : a) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) q += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else q += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        q += c;
    }
    q += QString(backslashes * 2, QLatin1Char('\\'));
    return q + QLatin1Char('"');
}

StartProgramOutcome start_windows_program(const QString& program, const QStringList& arguments, bool hidden,
                                          const QProcessEnvironment& environment) {
    StartProgramOutcome out;
    const QString native = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath());
    QString command_line = quoted_argument(native);
    for (const QString& a : arguments) command_line += QLatin1Char(' ') + quoted_argument(a);
    std::wstring command = command_line.toStdWString();
    std::wstring block;
    for (const QString& entry : environment.toStringList()) {
        block += entry.toStdWString();
        block += L'\0';
    }
    block += L'\0';
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(program).absolutePath()).toStdWString();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (hidden) {
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi{};
    // No console window for a console program: it shows its own window or none.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    if (!CreateProcessW(native.toStdWString().c_str(), command.data(), nullptr, nullptr, FALSE, flags,
                        block.data(), folder.c_str(), &si, &pi)) {
        out.error = QString::fromStdString(windows_error_text(GetLastError()));
        return out;
    }
    out.pid = static_cast<qint64>(pi.dwProcessId);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return out;
}

#endif

}  // namespace

bool Program_Running(qint64 pid) { return pid > 0 && !wait_for_end(pid, std::chrono::milliseconds(0)); }

StartProgramOutcome Start_Program(const QString& NomeSW, const QString& Parameter, bool tipo,
                                  std::chrono::milliseconds limit, const EnvironmentChanges& environment) {
#ifdef _WIN32
    StartProgramOutcome out =
        start_windows_program(NomeSW, QProcess::splitCommand(Parameter), tipo, environment_for(environment));
    if (out.pid == 0) return out;
#else
    StartProgramOutcome out;
    QProcess p;
    p.setProgram(NomeSW);
    p.setArguments(QProcess::splitCommand(Parameter));
    // Run where the program lies, so it finds its job file beside itself.
    p.setWorkingDirectory(QFileInfo(NomeSW).absolutePath());
    // An inherited pipe would tie the program to us; it owns its own output.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setProcessEnvironment(environment_for(environment));
    (void)tipo;  // programs here open their own windows or none
    qint64 pid = 0;
    if (!p.startDetached(&pid)) {
        out.error = p.errorString();
        return out;
    }
    out.pid = pid;
#endif
    InputBlocker blocker;
    out.result = wait_for_end(out.pid, limit) ? StartProgramResult::Ended : StartProgramResult::StillRunning;
    return out;
}

}  // namespace quorvel
