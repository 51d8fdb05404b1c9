#pragma once
// The updater's window: the device, one progress bar per operation and one
// for the whole job, a log, Cancel, and a verdict that stays until closed.
// The network work runs in a worker thread; its events arrive as queued signals.
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "i18n/string_table.h"
#include "update/update_client.h"

namespace quorvel::update {

class UpdateWorker : public QObject {
    Q_OBJECT
public:
    UpdateWorker(std::unique_ptr<UpdateClient> client, std::atomic<bool>* cancel)
        : client_(std::move(client)), cancel_(cancel) {}
public slots:
    void run();
signals:
    void event(int kind, int operation, qulonglong done, qulonglong total, QString text, bool ok);
    // Before the Finished event: what is known of the device (DeviceReport).
    void reported(int state, int operation, int verified, int total, bool boot_mode, int failure_kind);
    void finished(bool ok);

private:
    std::unique_ptr<UpdateClient> client_;
    std::atomic<bool>* cancel_;
};

class UpdaterWindow : public QWidget {
    Q_OBJECT
public:
    // `job` may be null: then show_error says why nothing can start, and stays
    // shown. The window's own texts come from `texts` (the configurator's
    // language); the protocol's log and verdict are English, as on stderr.
    UpdaterWindow(const UpdateJob* job, std::vector<std::uint64_t> totals, const StringTable& texts,
                  QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    // Starts the worker over `client` (the window keeps showing until closed).
    void start(std::unique_ptr<UpdateClient> client);
    void show_error(const QString& text);

    bool running() const { return thread_ && thread_->isRunning(); }
    bool succeeded() const { return ok_; }
    // Why the job did not succeed; Cancelled while it has not ended.
    Error::Kind failure_kind() const { return failure_kind_; }
    QString verdict() const { return verdict_->text(); }
    QPushButton* cancelButton() const { return cancel_; }
    // The sentence about the device's state in the window's language.
    QString device_state(const DeviceReport& r) const;

signals:
    void done(bool ok);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private slots:
    void on_event(int kind, int operation, qulonglong done_bytes, qulonglong total, QString text, bool ok);
    void on_cancel();
    void on_report(int state, int operation, int verified, int total, bool boot_mode, int failure_kind);

private:
    void stop_worker();
    QString text(int n) const { return QString::fromStdString(texts_[n]); }

    const StringTable& texts_;
    std::vector<QProgressBar*> bars_;
    std::vector<std::uint64_t> totals_;
    std::vector<std::uint64_t> done_;
    QProgressBar* overall_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QLabel* verdict_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_flag_{false};
    bool finished_ = false;
    bool ok_ = false;
    Error::Kind failure_kind_ = Error::Kind::Cancelled;
    DeviceReport report_;
};

}  // namespace quorvel::update
