// The open dialog's History and From device buttons.
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/form_style.h"
#include "app/history_dialog.h"
#include "app/open_project_dialog.h"
#include "app/projects.h"
#include "common/text.h"
#include "image/project_from_images.h"
#include "update/device_read.h"
#include "update/pull_client.h"

namespace quorvel {

namespace {
// Entry numbers for state_.str; each button's hint sits at its text entry plus one, which is how
// set_history_and_device_texts reads them.
constexpr int Entry_From_Device = 3120;  // 3121 its hint
constexpr int Entry_Device_Address = 3122;
constexpr int Entry_Not_One_Device = 3123;
constexpr int Entry_Made_From_Device = 3124;
constexpr int Entry_Not_Made = 3125;
constexpr int Entry_History = 3126;  // 3127 its hint
constexpr int Entry_Not_Given_Back = 3128;
constexpr int Entry_Reading = 3102;
constexpr int Entry_Not_Read = 3106;
}  // namespace

// Builds the History and From device row, appends it to the caller's layout, and installs the
// default address question and device_read_. Later methods dereference these, so this must run
// before Set_Lang.
void TFOpenConf::add_history_and_device_row(QVBoxLayout* layout) {
    Btn_History = new QPushButton(this);
    Btn_History->setObjectName("Btn_History");
    Btn_From_Device = new QPushButton(this);
    Btn_From_Device->setObjectName("Btn_From_Device");
    for (QPushButton* b : {Btn_History, Btn_From_Device}) {
        b->setMinimumSize(84, 28);
        // Not auto-default, so Enter in the dialog never presses these buttons instead of OK.
        b->setAutoDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(Btn_History);
    row->addWidget(Btn_From_Device);
    row->addStretch(1);
    layout->addLayout(row);
    // The default question returns nullopt on Cancel and the trimmed text otherwise; an empty
    // answer is passed on to the address check like any other text.
    ask_address = [this](const QString& prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return text.trimmed().toStdString();
    };
    device_read_ = new DeviceRead(this);
    // The read runs without blocking, and its result arrives later in from_device_finished.
    connect(device_read_, &DeviceRead::finished, this, &TFOpenConf::from_device_finished);
    connect(Btn_History, &QPushButton::clicked, this, &TFOpenConf::Btn_HistoryClick);
    connect(Btn_From_Device, &QPushButton::clicked, this, &TFOpenConf::Btn_From_DeviceClick);
}

void TFOpenConf::set_history_and_device_texts() {
    // Nothing to label until add_history_and_device_row has built the row.
    if (!Btn_History) return;
    Btn_History->setText(qstr(state_.str(Entry_History)));
    Btn_History->setToolTip(qstr(state_.str(Entry_History + 1)));
    // While a read runs, the button keeps its Reading text across a language switch.
    Btn_From_Device->setText(qstr(state_.str(device_read_->running() ? Entry_Reading : Entry_From_Device)));
    Btn_From_Device->setToolTip(qstr(state_.str(Entry_From_Device + 1)));
}

void TFOpenConf::Btn_HistoryClick() {
    const std::string name = selected_name();
    if (name.empty()) return;
    // Only one history window is kept: an open one is closed, which deletes it, before the new one
    // is made.
    if (last_history_) last_history_->close();
    last_history_ =
        new THistory(state_, messenger_, state_.Projects_Folder / std::filesystem::u8path(name), name, this);
    last_history_->setAttribute(Qt::WA_DeleteOnClose);
    // Clearing the pointer when the window is destroyed keeps the close above from touching a
    // deleted window.
    connect(last_history_, &QObject::destroyed, this, [this] { last_history_ = nullptr; });
    // open() shows the window modally over this dialog and returns at once.
    last_history_->open();
}

void TFOpenConf::Btn_From_DeviceClick() {
    // A click during a running read, or with no address question installed, does nothing.
    if (device_read_->running() || !ask_address) return;
    const auto address = ask_address(qstr(state_.str(Entry_Device_Address)));
    if (!address) return;
    const auto octets = parse_dotted_ipv4(*address);
    // The text must parse as a dotted IPv4 address and pass unicast_ipv4; otherwise the error
    // quotes exactly what was typed.
    if (!octets || !update::unicast_ipv4(*octets)) {
        messenger_.error(state_.str(Entry_Not_One_Device) + quote_value(*address));
        return;
    }
    // The name first, with the rules of New Configuration: a refusal costs no read.
    const auto name = ask_new_name({});
    if (!name) return;
    // Only the name is kept for now; no folder exists until the read has finished.
    device_project_ = *name;
    Btn_From_Device->setEnabled(false);
    Btn_From_Device->setText(qstr(state_.str(Entry_Reading)));
    device_read_->start(*address);
}

void TFOpenConf::from_device_finished(const DeviceReadResult& r) {
    // The button is restored first, so it is usable again whatever the outcome.
    Btn_From_Device->setEnabled(true);
    Btn_From_Device->setText(qstr(state_.str(Entry_From_Device)));
    if (!r.ok) {
        messenger_.error(state_.str(Entry_Not_Read) + r.verdict);
        return;
    }
    // Made only now, and only under a name still free.
    const CreateProjectResult created = create_project_folder(state_.Projects_Folder, device_project_);
    if (created != CreateProjectResult::Created) {
        messenger_.error(state_.str(create_project_message(created)));
        return;
    }
    const auto folder = state_.Projects_Folder / std::filesystem::u8path(device_project_);
    auto rebuilt = image::write_project_from_images(folder, r.bank1, r.bank2);
    // On failure the folder made above stays in place, and the list is reloaded so that it shows.
    if (!rebuilt) {
        messenger_.error(state_.str(Entry_Not_Made) + rebuilt.message());
        reload_list(device_project_);
        return;
    }
    std::string text = state_.str(Entry_Made_From_Device);
    // Each never_carried line is listed under the success text; the not_rebuilt lines get their
    // own heading, added only when there are any.
    for (const auto& line : rebuilt->never_carried) text += "\n- " + line;
    if (!rebuilt->not_rebuilt.empty()) {
        text += "\n\n" + state_.str(Entry_Not_Given_Back);
        for (const auto& line : rebuilt->not_rebuilt) text += "\n- " + line;
    }
    reload_list(device_project_);
    messenger_.info(text);
}

}  // namespace quorvel
