/*
 * Builds and drives the updater's window. UpdateWorker runs the client on its own QThread and
 * flattens each ClientEvent into queued signals. A Finished event is preceded by a reported
 * signal, so the window already holds the device report when it writes the verdict. The window
 * turns byte counts into per-operation and overall bars in thousandths, appends log lines, and on
 * Finished turns Cancel into Close. Cancel and closing set an atomic flag that the client loop
 * reads; closing while the thread runs waits for it to stop.
 */
#include "updater/updater_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QVBoxLayout>
#include <iostream>

#include "common/paths.h"
#include "update/client_runner.h"

namespace quorvel::update {

namespace {
// Numbers of the window's entries in the StringTable, looked up through text().
constexpr int Entry_Title = 2600;
constexpr int Entry_Device = 2601;
constexpr int Entry_No_Device = 2602;
constexpr int Entry_Operation = 2603;
constexpr int Entry_Overall = 2604;
constexpr int Entry_Waiting = 2605;
constexpr int Entry_Cancel = 2606;
constexpr int Entry_Updating = 2607;
constexpr int Entry_Failed_Prefix = 2608;
constexpr int Entry_Close = 2609;
constexpr int Entry_Cancelling = 2610;
constexpr int Entry_Updated = 2611;
constexpr int Entry_Failed = 2612;
// What is known of the device after a failure.
constexpr int Entry_State_Unchanged = 2900;
constexpr int Entry_State_Unknown = 2901;
constexpr int Entry_Verified_Count = 2902;
constexpr int Entry_State_Not_Begun = 2903;
constexpr int Entry_State_Erased = 2904;
constexpr int Entry_State_Unverified = 2905;
constexpr int Entry_State_Css_Unconfirmed = 2906;
constexpr int Entry_State_Data_Unconfirmed = 2907;
constexpr int Entry_Stays_In_Boot_Mode = 2908;
}  // namespace

// Runs on the worker thread. For a Finished event, reported is emitted before event; both signals
// are queued in that order, so on_report has stored report_ by the time on_event builds the
// verdict. finished(ok) follows every event and quits the thread.
void UpdateWorker::run() {
    const bool ok = run_client(*client_, cancel_, [this](const ClientEvent& e) {
        if (e.kind == ClientEvent::Kind::Finished)
            emit reported(static_cast<int>(e.report.state), e.report.operation, e.report.verified, e.report.total,
                          e.report.boot_mode, static_cast<int>(client_->failure_kind()));
        // The event's fields become ints, byte counts and a QString, so the queued connection can
        // carry them to the window's thread.
        emit event(static_cast<int>(e.kind), e.operation, e.done, e.total, QString::fromStdString(e.text), e.ok);
    });
    emit finished(ok);
}

UpdaterWindow::UpdaterWindow(const UpdateJob* job, std::vector<std::uint64_t> totals, const StringTable& texts,
                             QWidget* parent)
    : QWidget(parent), texts_(texts), totals_(std::move(totals)), done_(totals_.size(), 0) {
    setWindowTitle(job && !job->title.empty() ? QString::fromStdString(job->title) : text(Entry_Title));
    auto* v = new QVBoxLayout(this);
    // Entry_Device is filled in this order: address, application port, boot port, then
    // boot_port_sec.
    auto* device = new QLabel(job ? text(Entry_Device)
                                        .arg(QString::fromStdString(job->ip_address))
                                        .arg(job->application_port)
                                        .arg(job->boot_port)
                                        .arg(job->boot_port_sec)
                                  : text(Entry_No_Device));
    QFont bold = device->font();
    bold.setBold(true);
    device->setFont(bold);
    device->setObjectName("device");
    v->addWidget(device);
    auto* grid = new QGridLayout;
    if (job) {
        for (std::size_t i = 0; i < job->operations.size(); ++i) {
            const auto& op = job->operations[i];
            // The start address is shown as lowercase hex, zero-padded to at least five digits;
            // 0x1A00 shows as 01a00.
            grid->addWidget(new QLabel(text(Entry_Operation)
                                           .arg(i + 1)
                                           .arg(QString::fromStdString(utf8_of(op.file_name.filename())))
                                           .arg(op.bank_type)
                                           .arg(op.start_address, 5, 16, QChar('0'))),
                            int(i), 0);
            auto* bar = new QProgressBar;
            // Bars run from 0 to 1000, so progress moves in tenths of a percent.
            bar->setRange(0, 1000);
            bar->setValue(0);
            bar->setObjectName(QString("operation%1").arg(i + 1));
            grid->addWidget(bar, int(i), 1);
            bars_.push_back(bar);
        }
    }
    // The overall row goes below the last operation row; with no job it is row 0.
    const int last = int(bars_.size());
    grid->addWidget(new QLabel(text(Entry_Overall)), last, 0);
    overall_ = new QProgressBar;
    overall_->setObjectName("overall");
    overall_->setRange(0, 1000);
    overall_->setValue(0);
    grid->addWidget(overall_, last, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    log_ = new QPlainTextEdit;
    log_->setReadOnly(true);
    log_->setObjectName("log");
    log_->setMinimumHeight(160);
    v->addWidget(log_, 1);
    verdict_ = new QLabel(text(Entry_Waiting));
    verdict_->setObjectName("verdict");
    verdict_->setWordWrap(true);
    verdict_->setFont(bold);
    v->addWidget(verdict_);
    cancel_ = new QPushButton(text(Entry_Cancel));
    cancel_->setObjectName("cancel");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel_);
    v->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &UpdaterWindow::on_cancel);
    resize(560, 420);
}

// Stops the worker first, so its thread is not destroyed while it still runs.
UpdaterWindow::~UpdaterWindow() { stop_worker(); }

void UpdaterWindow::start(std::unique_ptr<UpdateClient> client) {
    // The thread is a child of the window and is deleted with it. The worker has no parent so it
    // can be moved to the thread; deleteLater removes it once the thread has finished.
    thread_ = new QThread(this);
    auto* worker = new UpdateWorker(std::move(client), &cancel_flag_);
    worker->moveToThread(thread_);
    connect(thread_, &QThread::started, worker, &UpdateWorker::run);
    // Queued connections, so these slots run on the window's thread rather than the worker's.
    connect(worker, &UpdateWorker::reported, this, &UpdaterWindow::on_report, Qt::QueuedConnection);
    connect(worker, &UpdateWorker::event, this, &UpdaterWindow::on_event, Qt::QueuedConnection);
    connect(worker, &UpdateWorker::finished, thread_, &QThread::quit);
    connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
    verdict_->setText(text(Entry_Updating));
    thread_->start();
}

// Used when nothing can start. Setting finished_ lets Enter, Escape and the button close the
// window.
void UpdaterWindow::show_error(const QString& text) {
    log_->appendPlainText(text);
    verdict_->setText(this->text(Entry_Failed_Prefix) + text);
    verdict_->setStyleSheet("color: #b00000;");
    cancel_->setText(this->text(Entry_Close));
    finished_ = true;
}

void UpdaterWindow::on_event(int kind, int operation, qulonglong done_bytes, qulonglong total, QString text, bool ok) {
    switch (static_cast<ClientEvent::Kind>(kind)) {
    case ClientEvent::Kind::Log:
        log_->appendPlainText(operation >= 0 ? QString("[%1] %2").arg(operation + 1).arg(text) : text);
        break;
    case ClientEvent::Kind::Progress: {
        // Progress for an operation without a bar is ignored.
        if (operation < 0 || operation >= int(bars_.size())) break;
        // Earlier operations are complete once a later one reports.
        for (int i = 0; i < operation; ++i) {
            done_[i] = totals_[i];
            bars_[i]->setValue(1000);
        }
        done_[operation] = done_bytes;
        // Thousandths of the operation's total: 3000 of 12000 bytes gives 250, shown as 25%.
        bars_[operation]->setValue(total ? int(1000 * done_bytes / total) : 0);
        std::uint64_t all = 0, sum = 0;
        for (std::size_t i = 0; i < totals_.size(); ++i) {
            all += totals_[i];
            sum += done_[i];
        }
        // The overall bar is weighted by bytes, not by operations: totals of 1000 and 3000 with
        // 1000 and 0 done give 250.
        overall_->setValue(all ? int(1000 * sum / all) : 0);
        break;
    }
    case ClientEvent::Kind::Finished:
        finished_ = true;
        ok_ = ok;
        // Only a success fills every bar; after a failure the bars stay where they stopped.
        if (ok) {
            for (auto* b : bars_) b->setValue(1000);
            overall_->setValue(1000);
        }
        log_->appendPlainText(text);
        // The headline and the device's state in the user's language, the
        // protocol's account below them.
        verdict_->setText(this->text(ok ? Entry_Updated : Entry_Failed) + (ok ? QString() : " " + device_state(report_)) + "\n" + text);
        verdict_->setStyleSheet(ok ? "color: #006000;" : "color: #b00000;");
        cancel_->setText(this->text(Entry_Close));
        cancel_->setEnabled(true);  // Close, also after Cancel
        cancel_->setDefault(true);
        cancel_->setFocus();
        emit done(ok);
        break;
    }
}

// Stores the worker's report and failure kind; until this runs, failure_kind_ stays Cancelled.
void UpdaterWindow::on_report(int state, int operation, int verified, int total, bool boot_mode, int failure_kind) {
    report_ = {static_cast<DeviceReport::State>(state), operation, verified, total, boot_mode};
    failure_kind_ = static_cast<Error::Kind>(failure_kind);
}

QString UpdaterWindow::device_state(const DeviceReport& r) const {
    using State = DeviceReport::State;
    QString s;
    // The verified count comes first, and only when at least one operation was verified.
    if (r.verified > 0) s += text(Entry_Verified_Count).arg(r.verified).arg(r.total) + " ";
    // Operation numbers are shown counting from 1.
    const int op = r.operation + 1;
    switch (r.state) {
    case State::Complete: break;
    case State::Unchanged: s += text(Entry_State_Unchanged); break;
    case State::Unknown: s += text(Entry_State_Unknown); break;
    case State::NotBegun: s += text(Entry_State_Not_Begun).arg(op); break;
    case State::Erased: s += text(Entry_State_Erased).arg(op); break;
    case State::Unverified: s += text(Entry_State_Unverified).arg(op); break;
    case State::CssUnconfirmed: s += text(Entry_State_Css_Unconfirmed).arg(op); break;
    case State::DataUnconfirmed: s += text(Entry_State_Data_Unconfirmed).arg(op); break;
    }
    if (r.boot_mode) s += " " + text(Entry_Stays_In_Boot_Mode);
    // trimmed removes the trailing space left by the count when the state adds no text (Complete),
    // and the leading space when only the boot-mode sentence follows.
    return s.trimmed();
}

void UpdaterWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // In front, with the keyboard on its one button.
    raise();
    activateWindow();
    cancel_->setFocus();
}

void UpdaterWindow::keyPressEvent(QKeyEvent* e) {
    // Once the verdict is shown Enter and Escape close the window; while the
    // update runs a stray key must not cancel it.
    const int k = e->key();
    if (finished_ && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape)) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// When the job has finished or no thread runs, the button closes the window. While the job runs it
// only raises the flag and disables itself; the Finished event later turns it into an enabled
// Close.
void UpdaterWindow::on_cancel() {
    if (finished_ || !running()) {
        close();
        return;
    }
    cancel_flag_ = true;
    cancel_->setEnabled(false);
    log_->appendPlainText(text(Entry_Cancelling));
}

// Sets the flag so the client loop ends. quit ends the thread's event loop once run has returned,
// and wait blocks the window's thread until the thread has stopped.
void UpdaterWindow::stop_worker() {
    if (!thread_) return;
    cancel_flag_ = true;
    thread_->quit();
    thread_->wait();  // the loop looks at the flag every 50 ms
}

void UpdaterWindow::closeEvent(QCloseEvent* e) {
    if (running()) {
        const bool had_verdict = finished_;
        stop_worker();
        if (had_verdict) {  // only lingering for a lost final ACK
            e->accept();
            return;
        }
        // The window goes away: the verdict (with the device's state) goes to stderr.
        QCoreApplication::sendPostedEvents(this);
        std::cerr << "Ethernet_Update: " << verdict_->text().toStdString() << "\n";
    }
    e->accept();
}

}  // namespace quorvel::update
