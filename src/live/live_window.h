#pragma once
// The Live Test window: the configurator as Modbus TCP master of the rules an
// editor shows. A worker on its own thread runs the poller; snapshots come
// back through queued signals, so requests never block the window.
#include <QAbstractTableModel>
#include <QDialog>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "live/live_poller.h"

class QLabel;
class QPushButton;
class QTableView;
class QTabWidget;

namespace quorvel {

struct AppState;
class Messenger;

namespace live {

using SnapshotPtr = std::shared_ptr<const Snapshot>;

// Lives on the worker thread; every slot is called through a queued connection.
class LiveWorker : public QObject {
    Q_OBJECT
public:
    LiveWorker(LiveSetup setup, PollerOptions options);
    // Thread-safe: ends the requests under way at once, so Stop and closing
    // never wait for a row of silent slaves.
    void cancel_pass() { poller_.cancel(); }
    // Thread-safe: every frame of the run.
    const Capture& capture() const { return poller_.capture(); }

public slots:
    void start_polling();
    void stop_polling();
    void set_setup(const quorvel::live::LiveSetup& setup);
    // Puts `values` into the output area and sends write rule `index` once.
    void write_rule(int index, const std::vector<std::uint16_t>& values);
    void reset();

signals:
    void snapshot_ready(const quorvel::live::SnapshotPtr& snapshot);
    void write_done(int index, const quorvel::live::RuleError& error);

private:
    void publish();

    Poller poller_;
    QTimer* timer_ = nullptr;
    std::atomic<bool> changed_{false};
};

// One table of the window over the latest snapshot.
class SnapshotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Read, Write, Variables };
    SnapshotModel(Kind kind, const StringTable& texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void set_snapshot(SnapshotPtr s);
    // The language changed: the titles and texts are taken again.
    void retitle();
    const Snapshot* snapshot() const { return snap_.get(); }
    // Write rules: the values the user typed (the next write sends them).
    QString values_text(int row) const;
    int values_column() const;
    int button_column() const;

private:
    Kind kind_;
    const StringTable& texts_;
    SnapshotPtr snap_;
    std::vector<QString> typed_values_;
};

class LiveTestWindow : public QDialog {
    Q_OBJECT
public:
    // `source` gives the rules and variables to test; it is asked again when
    // the editor's rows change (rows_changed()).
    LiveTestWindow(AppState& state, Messenger& messenger, std::function<LiveSetup()> source,
                   std::uint32_t timeout_ms, QWidget* parent = nullptr);
    ~LiveTestWindow() override;

    void Set_Lang();
    void start();
    void stop();
    bool running() const { return running_; }
    // The editor's rows changed: take them again (after a short pause).
    void rows_changed();
    // The write button of write rule `index`: checks the typed values, asks,
    // and only on Yes hands the write to the worker.
    void write_clicked(int index);
    // The Save Capture button after its file dialog: every frame of the run
    // as a pcap file; the outcome is shown through the messenger.
    bool save_capture(const std::filesystem::path& file);

    SnapshotModel* read_model() const { return read_model_; }
    SnapshotModel* write_model() const { return write_model_; }
    SnapshotModel* variable_model() const { return var_model_; }
    QTableView* read_view() const { return read_view_; }
    QTableView* write_view() const { return write_view_; }
    QTableView* variable_view() const { return var_view_; }
    QPushButton* start_button() const { return btn_start_; }
    QPushButton* stop_button() const { return btn_stop_; }
    // The latest snapshot shown (null before the first).
    const Snapshot* shown() const { return read_model_->snapshot(); }

signals:
    void snapshot_shown();
    void write_finished(int index);
    // A Write click that ends without writing: a refused rule or values, or No.
    void write_declined(int index);

private:
    void show_snapshot(const SnapshotPtr& s);
    void place_write_buttons();
    void fit_column_titles();

    AppState& state_;
    Messenger& messenger_;
    std::function<LiveSetup()> source_;
    QThread thread_;
    LiveWorker* worker_ = nullptr;
    SnapshotModel* read_model_ = nullptr;
    SnapshotModel* write_model_ = nullptr;
    SnapshotModel* var_model_ = nullptr;
    QTableView* read_view_ = nullptr;
    QTableView* write_view_ = nullptr;
    QTableView* var_view_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* btn_start_ = nullptr;
    QPushButton* btn_stop_ = nullptr;
    QPushButton* btn_reset_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QLabel* variables_title_ = nullptr;
    QTimer rows_timer_;
    bool running_ = false;
    std::size_t buttons_for_ = static_cast<std::size_t>(-1);
};

// Opens the Live Test window of an editor (or raises the one it has): a
// child window over `source`, retaking it whenever one of `watched` changes.
// The per-request time-out is the project's Modbus master time-out.
LiveTestWindow* open_live_test(QDialog* editor, AppState& state, Messenger& messenger,
                               std::function<LiveSetup()> source,
                               const std::vector<QAbstractItemModel*>& watched);

}  // namespace live
}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::live::SnapshotPtr)
Q_DECLARE_METATYPE(quorvel::live::LiveSetup)
Q_DECLARE_METATYPE(quorvel::live::RuleError)
