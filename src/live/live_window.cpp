/*
 * Runs a Modbus live test beside an editor: a LiveWorker moved onto its own QThread owns the
 * Poller and publishes each state as an immutable shared Snapshot. LiveTestWindow feeds every
 * snapshot to three SnapshotModel tables (read rules, write rules, variables), which only read it.
 * Start, stop, reset, new rows and writes travel to the worker as queued calls, so the window
 * never waits on the network. The window calls cancel_pass() directly on the worker before a
 * queued stop, so requests under way end at once. A write goes from write_clicked through parsing
 * and confirmation to LiveWorker::write_rule, and comes back as write_done and then
 * write_finished.
 */
#include "live/live_window.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/messages.h"
#include "common/paths.h"
#include "common/text.h"
#include "live/live_report.h"
#include "live/live_texts.h"
#include "live/pcap_file.h"
#include "params/pargen_document.h"
#include "state/app_state.h"

namespace quorvel::live {

namespace {

// Snapshots reach the window at most this often: 512 rules answering every
// 10 ms would otherwise flood the event queue.
constexpr auto kPublishEvery = std::chrono::milliseconds(100);
// Edits of the editor's rows are taken after this pause, not per key.
constexpr int kRowsSettleMs = 300;

// The enum order is the column index: headerData's title array and fit_column_titles' widths
// follow it, and C_Count doubles as the write table's extra button column.
enum RuleCol { C_N, C_Slave, C_Function, C_Address, C_NPoint, C_Position, C_Status, C_Requests, C_Answers,
               C_Last_Error, C_Values, C_Last, C_Request_Frame, C_Answer_Frame, C_Count };
// The order matches the variable titles in headerData and var_widths in fit_column_titles.
enum VarCol { V_N, V_Name, V_Type, V_Position, V_Value, V_Status, V_Count };

// Existing titles where the editors already name the column.
constexpr int kTitleN = 2308, kTitleAddress = 2314, kTitleNPoint = 2315, kTitlePosition = 2318;
constexpr int kTitleVarN = 1414, kTitleVarType = 1416, kTitleVarPosition = 1417;

// Background of a rule's Status cell; each RuleStatus has its own colour, and the final return
// gives a default QColor.
QColor status_colour(RuleStatus s) {
    switch (s) {
        case RuleStatus::Answering: return {198, 239, 206};
        case RuleStatus::Failing: return {255, 199, 206};
        case RuleStatus::Blocked: return {255, 140, 140};
        case RuleStatus::NotRun: return {217, 217, 217};
        case RuleStatus::Waiting: return {255, 235, 156};
    }
    return {};
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Only the first match is replaced, so successive calls fill printf-style placeholders left to
// right; the text comes back unchanged when `what` is absent.
std::string replace_first(std::string s, const std::string& what, const std::string& with) {
    const auto at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

}  // namespace

// ---- worker -------------------------------------------------------------------

LiveWorker::LiveWorker(LiveSetup setup, PollerOptions options) : poller_(std::move(setup), options) {}

// The timer is made once, as the worker's child on the worker thread, and kept for later starts.
// On each tick exchange() clears the flag, so a burst of answers between ticks yields a single
// snapshot.
void LiveWorker::start_polling() {
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, [this] {
            if (changed_.exchange(false)) publish();
        });
    }
    // Each connection's worker marks a change as its request ends; the window
    // gets a snapshot at most every kPublishEvery.
    poller_.start([this] { changed_ = true; });
    timer_->start(static_cast<int>(kPublishEvery.count()));
    // Publishing at once lets the window show the running state without waiting for the first
    // tick.
    publish();
}

void LiveWorker::stop_polling() {
    if (timer_) timer_->stop();
    // The timer stops before the poller, so no throttled tick publishes while polling winds down;
    // the last publish carries the final counters.
    poller_.stop();
    publish();
}

void LiveWorker::set_setup(const LiveSetup& setup) {
    // Publishing right away lets the models see the new rule count, which resets them when it
    // differs.
    poller_.set_setup(setup);
    publish();
}

// An index outside the write rules is not sent; it is reported back as an Other error. The values
// are stored before write_once so that this write sends them.
void LiveWorker::write_rule(int index, const std::vector<std::uint16_t>& values) {
    const auto i = static_cast<std::size_t>(index);
    RuleError e{ErrorKind::Other, 0, "no such write rule"};
    if (i < poller_.setup().write.size()) {
        poller_.set_write_values(i, values);
        e = poller_.write_once(i);
    }
    // The snapshot is emitted before write_done; both are queued to the window's thread in that
    // order, so write_finished sees updated counters.
    publish();
    emit write_done(index, e);
}

void LiveWorker::reset() {
    poller_.reset();
    publish();
}

// Each snapshot is a fresh const copy shared by all three models, so the poller can keep changing
// its own state while the window reads the copy.
void LiveWorker::publish() {
    emit snapshot_ready(std::make_shared<const Snapshot>(poller_.snapshot()));
}

// ---- models -------------------------------------------------------------------

SnapshotModel::SnapshotModel(Kind kind, const StringTable& texts, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), texts_(texts) {}

int SnapshotModel::rowCount(const QModelIndex& parent) const {
    // A flat table: child indexes, and the time before the first snapshot, have no rows.
    if (parent.isValid() || !snap_) return 0;
    switch (kind_) {
        case Kind::Read: return static_cast<int>(snap_->setup.read.size());
        case Kind::Write: return static_cast<int>(snap_->setup.write.size());
        case Kind::Variables: return static_cast<int>(snap_->setup.variables.size());
    }
    return 0;
}

int SnapshotModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (kind_ == Kind::Variables) return V_Count;
    // The write table's extra column, at index C_Count, holds the Write buttons.
    return kind_ == Kind::Write ? C_Count + 1 : C_Count;  // the write button column
}

int SnapshotModel::values_column() const { return C_Values; }
int SnapshotModel::button_column() const { return C_Count; }

// Typed text wins; otherwise the rule's npoint zeros, e.g. npoint 3 gives "0 0 0". Out of range,
// or before any snapshot, the result is empty.
QString SnapshotModel::values_text(int row) const {
    const auto r = static_cast<std::size_t>(row);
    if (r < typed_values_.size() && !typed_values_[r].isEmpty()) return typed_values_[r];
    if (!snap_ || r >= snap_->setup.write.size()) return {};
    // Until the user types values, the rule sends zeros.
    QStringList zeros;
    for (int i = 0; i < snap_->setup.write[r].npoint; ++i) zeros << "0";
    return zeros.join(' ');
}

QVariant SnapshotModel::data(const QModelIndex& index, int role) const {
    if (!snap_ || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const int col = index.column();
    if (kind_ == Kind::Variables) {
        // Variables and their decoded values are parallel vectors indexed by row; freshness may be
        // shorter, and then a default VariableFreshness is used.
        const LiveVariable& v = snap_->setup.variables[row];
        const DecodedValue& d = snap_->values[row];
        const VariableFreshness f = row < snap_->freshness.size() ? snap_->freshness[row] : VariableFreshness{};
        // A stale value is greyed: it is what a failing or blocked rule last brought.
        if (role == Qt::BackgroundRole && ((col == V_Value && d.state != ValueState::Value) || f.stale))
            return QBrush(QColor(230, 230, 230));
        if (role == Qt::ForegroundRole && f.stale) return QBrush(QColor(110, 110, 110));
        // No other role has content, so the switch below serves display only.
        if (role != Qt::DisplayRole) return {};
        switch (col) {
            case V_N: return v.row;
            case V_Name: return qs(v.name);
            case V_Type: return qs(v.type_name);
            case V_Position: return v.position;
            case V_Value: return qs(value_text(texts_, d));
            case V_Status: return qs(stale_text(texts_, f));
        }
        return {};
    }
    const bool write = kind_ == Kind::Write;
    // Read and write tables share one column layout; the kind picks the rule and its stats from
    // the matching vectors.
    const LiveRule& r = write ? snap_->setup.write[row] : snap_->setup.read[row];
    const RuleStats& s = write ? snap_->write[row] : snap_->read[row];
    const bool running = snap_->running;
    // The Status cell is coloured by rule status; its tooltip keeps the full text, including the
    // error of a blocked rule.
    if (role == Qt::BackgroundRole && col == C_Status) return QBrush(status_colour(rule_status(r, s, running)));
    if (role == Qt::ToolTipRole && col == C_Status) return qs(status_text(texts_, r, s, running));
    if (role == Qt::FontRole && (col == C_Request_Frame || col == C_Answer_Frame))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // In the write table the Values column shows and edits the typed values, not the last answer,
    // so the C_Values case below serves only the read table.
    if (write && col == C_Values && (role == Qt::DisplayRole || role == Qt::EditRole)) return values_text(index.row());
    if (role != Qt::DisplayRole) return {};
    switch (col) {
        case C_N: return r.row;
        case C_Slave: return qs(slave_text(texts_, r));
        case C_Function: return r.function_code;
        case C_Address: return r.address;
        case C_NPoint: return r.npoint;
        // Bit rules show position and bit, e.g. position 4 bit 2 gives "4.2".
        case C_Position: return r.bits() ? QString("%1.%2").arg(r.position).arg(r.bit) : QString::number(r.position);
        // The error of a blocked rule stands in Last Error (and the tooltip) already.
        case C_Status:
            return qs(rule_status(r, s, running) == RuleStatus::Blocked ? blocked_text(texts_, s.consecutive_errors)
                                                                       : status_text(texts_, r, s, running));
        // Counters are wrapped as qulonglong so the QVariant holds the full 64-bit range.
        case C_Requests: return QVariant::fromValue<qulonglong>(s.requests);
        case C_Answers: return QVariant::fromValue<qulonglong>(s.answers);
        case C_Last_Error: return qs(describe_error(texts_, s.last_error));
        case C_Values: return qs(live::values_text(s));
        case C_Last: return qs(answer_time_text(s));
        case C_Request_Frame: return qs(hex_bytes(s.last_exchange.request));
        case C_Answer_Frame: return qs(hex_bytes(s.last_exchange.answer));
    }
    return {};
}

// Only the write table's Values column is edited. The trimmed text is kept here and is first
// parsed when Write is clicked; the vector grows when the row lies past its end.
bool SnapshotModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (kind_ != Kind::Write || role != Qt::EditRole || index.column() != C_Values) return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (typed_values_.size() <= row) typed_values_.resize(row + 1);
    typed_values_[row] = value.toString().trimmed();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags SnapshotModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editing is allowed only on the write table's Values column, matching setData.
    if (kind_ == Kind::Write && index.column() == C_Values) f |= Qt::ItemIsEditable;
    return f;
}

QVariant SnapshotModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers number from 1, though make_view hides them.
    if (orientation == Qt::Vertical) return section + 1;
    if (kind_ == Kind::Variables) {
        const int entries[] = {kTitleVarN, Entry_Col_Variable, kTitleVarType, kTitleVarPosition,
                               Entry_Col_Value, Entry_Col_Status};
        return section < V_Count ? qs(texts_[entries[section]]) : QVariant{};
    }
    // The titles follow RuleCol, plus a final entry for the button column; the read table never
    // asks for that section, since its columnCount is C_Count.
    const int entries[] = {kTitleN,          Entry_Col_Slave,   Entry_Col_Function, kTitleAddress,
                           kTitleNPoint,     kTitlePosition,    Entry_Col_Status,   Entry_Col_Requests,
                           Entry_Col_Answers, Entry_Col_Last_Error, Entry_Col_Values, Entry_Col_Last_Answer,
                           Entry_Col_Request_Frame, Entry_Col_Answer_Frame, Entry_Write};
    return section <= C_Count ? qs(texts_[entries[section]]) : QVariant{};
}

// After a language change the headers and every cell are signalled as changed, so the views query
// the texts again; an empty table emits only the header change.
void SnapshotModel::retitle() {
    const int columns = columnCount();
    if (columns > 0) emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columns - 1));
}

// With an unchanged row count only dataChanged is sent, so the view keeps its selection, scrolling
// and any open editor; a different count resets the model.
void SnapshotModel::set_snapshot(SnapshotPtr s) {
    const int before = rowCount();
    const bool same_rules = snap_ && s &&
                            (kind_ == Kind::Variables ? snap_->setup.variables.size() == s->setup.variables.size()
                                                      : before == (kind_ == Kind::Read
                                                                       ? static_cast<int>(s->setup.read.size())
                                                                       : static_cast<int>(s->setup.write.size())));
    if (same_rules) {
        snap_ = std::move(s);
        if (before > 0) emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    snap_ = std::move(s);
    // On reset the typed values keep their row index: going from 3 to 4 write rules keeps the
    // first three texts and adds an empty one.
    if (kind_ == Kind::Write) typed_values_.resize(snap_ ? snap_->setup.write.size() : 0);
    endResetModel();
}

// ---- window -------------------------------------------------------------------

namespace {
// Snapshots refresh every row several times a second; an open editor takes
// the cell's text once, when it opens, and then keeps what is being typed.
class TypedValuesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The "filled" property marks an editor that has already taken the cell text; later calls
    // caused by snapshot refreshes are ignored, so typing is not overwritten. Each new editor
    // widget starts without the property.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (editor->property("filled").toBool()) return;
        editor->setProperty("filled", true);
        QStyledItemDelegate::setEditorData(editor, index);
    }
};
}  // namespace

LiveTestWindow::LiveTestWindow(AppState& state, Messenger& messenger, std::function<LiveSetup()> source,
                               std::uint32_t timeout_ms, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger), source_(std::move(source)) {
    // Registration lets queued connections carry these types between the worker thread and the
    // window.
    qRegisterMetaType<SnapshotPtr>();
    qRegisterMetaType<LiveSetup>();
    qRegisterMetaType<RuleError>();
    setObjectName("LiveTestWindow");
    // The dialog becomes a top-level window of its own while keeping the editor as parent.
    setWindowFlag(Qt::Window);
    resize(1100, 620);

    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btn_start_ = new QPushButton(this);
    btn_start_->setObjectName("Btn_Live_Start");
    btn_stop_ = new QPushButton(this);
    btn_stop_->setObjectName("Btn_Live_Stop");
    btn_reset_ = new QPushButton(this);
    btn_reset_->setObjectName("Btn_Live_Reset");
    btn_save_ = new QPushButton(this);
    btn_save_->setObjectName("Btn_Live_Save_Capture");
    // Enter commits a typed value; it must not also start or stop polling.
    for (QPushButton* b : {btn_start_, btn_stop_, btn_reset_, btn_save_}) b->setAutoDefault(false);
    bar->addWidget(btn_start_);
    bar->addWidget(btn_stop_);
    bar->addWidget(btn_reset_);
    bar->addWidget(btn_save_);
    bar->addStretch(1);
    top->addLayout(bar);

    // All three models keep a reference to the application's string table, so it must outlive
    // them.
    read_model_ = new SnapshotModel(SnapshotModel::Kind::Read, state_.String_Table, this);
    write_model_ = new SnapshotModel(SnapshotModel::Kind::Write, state_.String_Table, this);
    var_model_ = new SnapshotModel(SnapshotModel::Kind::Variables, state_.String_Table, this);
    auto make_view = [this](SnapshotModel* m, const char* name) {
        auto* v = new QTableView(this);
        v->setObjectName(name);
        v->setModel(m);
        v->verticalHeader()->setVisible(false);
        v->verticalHeader()->setDefaultSectionSize(22);
        // One line a row: a text wider than its column is elided, never cut in two lines.
        v->setWordWrap(false);
        v->horizontalHeader()->setStretchLastSection(true);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        return v;
    };
    read_view_ = make_view(read_model_, "Live_Read_Rules");
    write_view_ = make_view(write_model_, "Live_Write_Rules");
    // AnyKeyPressed lets typing a digit on a Values cell open its editor directly.
    write_view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    // The delegate covers only the Values column, the one editable column.
    write_view_->setItemDelegateForColumn(C_Values, new TypedValuesDelegate(write_view_));
    var_view_ = make_view(var_model_, "Live_Variables");

    tabs_ = new QTabWidget(this);
    tabs_->addTab(read_view_, QString());
    tabs_->addTab(write_view_, QString());
    auto* lower = new QWidget(this);
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    variables_title_ = new QLabel(lower);
    lower_layout->addWidget(variables_title_);
    lower_layout->addWidget(var_view_);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tabs_);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    top->addWidget(split, 1);

    // The Save Capture button needs every frame of the run.
    worker_ = new LiveWorker(source_(), {timeout_ms, true});
    // The worker has no parent, so it can move to the thread; it is deleted in that thread once
    // the thread finishes.
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &LiveWorker::snapshot_ready, this, &LiveTestWindow::show_snapshot);
    connect(worker_, &LiveWorker::write_done, this, [this](int index, const RuleError& e) {
        if (e.kind != ErrorKind::None) messenger_.error(describe_error(state_.String_Table, e));
        emit write_finished(index);
    });
    thread_.start();
    // The queued reset makes the worker publish a first snapshot, so the tables fill before Start
    // is pressed.
    QMetaObject::invokeMethod(worker_, &LiveWorker::reset, Qt::QueuedConnection);

    connect(btn_start_, &QPushButton::clicked, this, &LiveTestWindow::start);
    connect(btn_stop_, &QPushButton::clicked, this, &LiveTestWindow::stop);
    connect(btn_save_, &QPushButton::clicked, this, [this] {
        // The dialog title drops the "..." of the button text; an empty file name means the dialog
        // was cancelled.
        const QString file = QFileDialog::getSaveFileName(this, qs(state_.str(Entry_Save_Capture)).remove("..."),
                                                          QString(), qs(state_.str(Entry_Capture_Files)));
        if (!file.isEmpty()) save_capture(path_from_utf8(file.toStdString()));
    });
    connect(btn_reset_, &QPushButton::clicked, this,
            [this] { QMetaObject::invokeMethod(worker_, &LiveWorker::reset, Qt::QueuedConnection); });

    // rows_changed restarts this single-shot timer, so a burst of edits sends one new setup after
    // 300 ms of quiet.
    rows_timer_.setSingleShot(true);
    rows_timer_.setInterval(kRowsSettleMs);
    connect(&rows_timer_, &QTimer::timeout, this, [this] {
        // source_ is called on the window thread; the setup is copied into the lambda that runs on
        // the worker thread.
        const LiveSetup s = source_();
        QMetaObject::invokeMethod(worker_, [w = worker_, s] { w->set_setup(s); }, Qt::QueuedConnection);
    });
    Set_Lang();
    // Nothing runs yet, so only Start is enabled.
    btn_stop_->setEnabled(false);
}

LiveTestWindow::~LiveTestWindow() {
    // Cancelling first ends any pending requests at once; wait() then blocks until the worker
    // thread has finished.
    worker_->cancel_pass();
    QMetaObject::invokeMethod(worker_, &LiveWorker::stop_polling, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
}

void LiveTestWindow::Set_Lang() {
    auto s = [this](int n) { return qs(state_.str(n)); };
    setWindowTitle(s(Entry_Live_Test));
    btn_start_->setText(s(Entry_Start));
    btn_stop_->setText(s(Entry_Stop));
    btn_reset_->setText(s(Entry_Reset));
    btn_save_->setText(s(Entry_Save_Capture));
    tabs_->setTabText(0, s(Entry_Read_Rules));
    tabs_->setTabText(1, s(Entry_Write_Rules));
    variables_title_->setText(s(Entry_Variables));
    // Titles change width with the language, so the columns are fitted after the models are
    // retitled.
    for (SnapshotModel* m : {read_model_, write_model_, var_model_}) m->retitle();
    fit_column_titles();
}

// Each column as wide as its usual width, or its title in this language when
// that is wider.
void LiveTestWindow::fit_column_titles() {
    // One width per RuleCol column (14 = C_Count) and per VarCol column (6 = V_Count); the write
    // button column is not set here and the stretched last section takes the rest.
    const int rule_widths[] = {40, 150, 60, 60, 55, 60, 220, 65, 65, 170, 120, 90, 260, 260};
    const int var_widths[] = {40, 200, 100, 70, 200, 240};
    auto fit = [](QTableView* v, const int* widths, int count) {
        QHeaderView* h = v->horizontalHeader();
        // Each column keeps its usual width unless the header's size hint for the translated title
        // is wider.
        for (int c = 0; c < count; ++c) v->setColumnWidth(c, std::max(widths[c], h->sectionSizeHint(c)));
    };
    fit(read_view_, rule_widths, C_Count);
    fit(write_view_, rule_widths, C_Count);
    fit(var_view_, var_widths, V_Count);

    // Status and Last Error as wide as the longest text they can show in this
    // language (a detail from the slave may still be longer: the tooltip has it).
    const StringTable& t = state_.String_Table;
    // Every fixed status and error text the two columns can show; blocked_text with 99 gives a
    // two-digit count, and exception codes 1 to 11 are each described.
    std::vector<std::string> shown{t[Entry_Status_Not_Run], t[Entry_Status_Waiting], t[Entry_Status_Ok],
                                   t[Entry_Status_Written], blocked_text(t, 99), t[Entry_Invalid_Answer]};
    for (ErrorKind k : {ErrorKind::TimeOut, ErrorKind::ConnectTimeOut, ErrorKind::ConnectionRefused, ErrorKind::Closed})
        shown.push_back(describe_error(t, RuleError{k, 0, {}}));
    for (int code = 1; code <= 11; ++code) shown.push_back(describe_error(t, RuleError{ErrorKind::Exception, code, {}}));
    for (QTableView* v : {read_view_, write_view_}) {
        const QFontMetrics fm(v->font());
        // The text gets twice the style's focus-frame margin plus 8 pixels.
        const int margin = 2 * v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 8;
        int need = 0;
        for (const std::string& s : shown) need = std::max(need, fm.horizontalAdvance(qs(s)) + margin);
        // Columns are only widened, never narrowed below what the earlier fit gave them.
        for (int c : {int{C_Status}, int{C_Last_Error}}) v->setColumnWidth(c, std::max(v->columnWidth(c), need));
    }
}

// The buttons switch at once, before the worker has run the queued start.
void LiveTestWindow::start() {
    running_ = true;
    btn_start_->setEnabled(false);
    btn_stop_->setEnabled(true);
    QMetaObject::invokeMethod(worker_, &LiveWorker::start_polling, Qt::QueuedConnection);
}

void LiveTestWindow::stop() {
    running_ = false;
    btn_start_->setEnabled(true);
    btn_stop_->setEnabled(false);
    // Cancelling directly, not queued, ends requests under way at once instead of after each
    // silent slave's time-out.
    worker_->cancel_pass();
    QMetaObject::invokeMethod(worker_, &LiveWorker::stop_polling, Qt::QueuedConnection);
}

bool LiveTestWindow::save_capture(const std::filesystem::path& file) {
    // The capture is read from the window thread; the header calls this thread-safe.
    const auto frames = worker_->capture().frames();
    const Status st = write_pcap(file, frames);
    if (!st.ok()) {
        messenger_.error(st.message());
        return false;
    }
    // %d is filled before %s, so a "%d" inside the file name is left as it is.
    std::string text = replace_first(state_.str(Entry_Capture_Saved), "%d", std::to_string(frames.size()));
    messenger_.info(replace_first(text, "%s", utf8_of(file)));
    return true;
}

// Each change restarts the settle pause; only the last one leads to a new setup.
void LiveTestWindow::rows_changed() { rows_timer_.start(); }

void LiveTestWindow::write_clicked(int index) {
    const Snapshot* s = write_model_->snapshot();
    // An index beyond the snapshot's write rules is ignored, and neither signal is emitted.
    if (!s || index < 0 || static_cast<std::size_t>(index) >= s->setup.write.size()) return;
    const LiveRule& r = s->setup.write[static_cast<std::size_t>(index)];
    if (!r.problem.empty()) {
        messenger_.error(r.problem);
        emit write_declined(index);
        return;
    }
    // The text is the typed values, or npoint zeros when nothing was typed.
    const auto parsed = parse_write_values(r, write_model_->values_text(index).toStdString());
    if (!parsed) {
        messenger_.error(bad_values_text(state_.String_Table, r));
        emit write_declined(index);
        return;
    }
    const std::vector<std::uint16_t> values = *parsed;
    std::string list;
    for (auto v : values) list += (list.empty() ? "" : " ") + std::to_string(v);
    std::string q = state_.str(Entry_Confirm_Write);
    q = replace_first(q, "%s", r.ip + ":" + std::to_string(r.port));
    q = replace_first(q, "%d", std::to_string(int{r.slave_id}));
    q = replace_first(q, "%d", std::to_string(r.address));
    q = replace_first(q, "%s", list);
    if (!messenger_.ask(q)) {
        emit write_declined(index);
        return;
    }
    // The parsed values are copied into the queued call; the result comes back through write_done
    // as write_finished.
    QMetaObject::invokeMethod(worker_, [w = worker_, index, values] { w->write_rule(index, values); },
                              Qt::QueuedConnection);
}

void LiveTestWindow::show_snapshot(const SnapshotPtr& s) {
    read_model_->set_snapshot(s);
    write_model_->set_snapshot(s);
    var_model_->set_snapshot(s);
    // Buttons are placed after the models take the snapshot, so the write model's rowCount is
    // already the new one.
    place_write_buttons();
    emit snapshot_shown();
}

void LiveTestWindow::place_write_buttons() {
    const std::size_t rows = static_cast<std::size_t>(write_model_->rowCount());
    // buttons_for_ starts at the largest size_t, so the first call always places buttons, even for
    // zero rows; later calls act only when the write rule count changes.
    if (rows == buttons_for_) return;
    buttons_for_ = rows;
    for (int i = 0; i < static_cast<int>(rows); ++i) {
        auto* b = new QPushButton(qs(state_.str(Entry_Write)));
        b->setAutoDefault(false);
        b->setObjectName(QString("Btn_Live_Write_%1").arg(i));
        b->setToolTip(qs(state_.str(Entry_Write_Hint)));
        // Each button captures its own row index, so a click writes that row's rule.
        connect(b, &QPushButton::clicked, this, [this, i] { write_clicked(i); });
        write_view_->setIndexWidget(write_model_->index(i, write_model_->button_column()), b);
    }
}

LiveTestWindow* open_live_test(QDialog* editor, AppState& state, Messenger& messenger,
                               std::function<LiveSetup()> source,
                               const std::vector<QAbstractItemModel*>& watched) {
    // An editor has at most one Live Test window: an existing child is shown and raised instead of
    // being made again.
    if (auto* open = editor->findChild<LiveTestWindow*>()) {
        open->show();
        open->raise();
        return open;
    }
    std::uint32_t timeout_ms = 1000;
    if (auto par = read_pargen_file(state.ParGen_File)) {
        // The project's time-out replaces the 1000 ms default only when it is a positive whole
        // number; 0 or an unreadable value keeps 1000.
        const auto t = whole_number_or(par->Modbus_TCP_Master_TimeOut, 1000);
        if (t > 0) timeout_ms = static_cast<std::uint32_t>(t);
    }
    auto* w = new LiveTestWindow(state, messenger, std::move(source), timeout_ms, editor);
    // Closing deletes the window, and its destructor stops the worker and its thread.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The window polls only while its editor is open.
    QObject::connect(editor, &QDialog::finished, w, &QWidget::close);
    // Both cell edits and resets of each watched model lead to a new setup after the settle pause.
    for (QAbstractItemModel* m : watched) {
        QObject::connect(m, &QAbstractItemModel::dataChanged, w, &LiveTestWindow::rows_changed);
        QObject::connect(m, &QAbstractItemModel::modelReset, w, &LiveTestWindow::rows_changed);
    }
    w->show();
    return w;
}

}  // namespace quorvel::live
