/*
 * Lists the kept versions of one project document and lets the user compare one with the current
 * file or restore it. The combo box offers three fixed document names, and reload asks
 * document_history for the chosen file and fills the list. Row i of the list shows versions_[i],
 * and both buttons depend on that index match. Show opens a DifferencesDialog built from
 * compare_document_files. Restore asks first, calls restore_version and reloads.
 */
#include "app/history_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "image/project_diff.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "update/differences_dialog.h"

namespace quorvel {

namespace {
// Indices of texts in the application's string table, read through state_.str.
constexpr int Entry_Title = 3130;
constexpr int Entry_Document = 3131;
constexpr int Entry_Show = 3132;
constexpr int Entry_Restore = 3133;
constexpr int Entry_Restore_Question = 3134;
constexpr int Entry_Not_Restored = 3135;
constexpr int Entry_Kept = 3136;
constexpr int Entry_Current = 3137;
constexpr int Entry_None_Kept = 3138;
constexpr int Entry_Not_Shown = 3139;
constexpr int Entry_Saved_Before = 3140;
constexpr int Entry_Close = 3113;

// Converts using the explicit byte length, so any embedded zero byte in s is kept.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

THistory::THistory(AppState& state, Messenger& messenger, const std::filesystem::path& project_folder,
                   const std::string& project_name, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger), folder_(project_folder) {
    setObjectName("FHistory");
    // The project name is appended directly to the table's text, so any separator has to be part
    // of the translated text.
    setWindowTitle(qs(state_.str(Entry_Title) + project_name));
    resize(420, 360);
    L_Document = new QLabel(qs(state_.str(Entry_Document)), this);
    CB_Document = new QComboBox(this);
    CB_Document->setObjectName("CB_Document");
    for (const char* name : {ParGen_File_Name, OPC_UA_Server_File_Name, ModbusTCPM_SetAccess_File_Name})
        CB_Document->addItem(QString::fromUtf8(name));
    LB_Versions = new QListWidget(this);
    LB_Versions->setObjectName("LB_Versions");
    Btn_Show = new QPushButton(qs(state_.str(Entry_Show)), this);
    Btn_Show->setObjectName("Btn_Show");
    Btn_Restore = new QPushButton(qs(state_.str(Entry_Restore)), this);
    Btn_Restore->setObjectName("Btn_Restore");
    Btn_Close = new QPushButton(qs(state_.str(Entry_Close)), this);
    Btn_Close->setObjectName("Btn_Close");
    // No button becomes the dialog's default, so pressing Enter in the list presses none of them.
    for (QPushButton* b : {Btn_Show, Btn_Restore, Btn_Close}) b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(L_Document);
    top->addWidget(CB_Document, 1);
    layout->addLayout(top);
    layout->addWidget(LB_Versions, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Show);
    buttons->addWidget(Btn_Restore);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);
    layout->addLayout(buttons);

    // Changing the document reloads, which replaces versions_ and the list rows together.
    connect(CB_Document, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(LB_Versions, &QListWidget::itemDoubleClicked, this, [this] { Btn_ShowClick(); });
    connect(Btn_Show, &QPushButton::clicked, this, &THistory::Btn_ShowClick);
    connect(Btn_Restore, &QPushButton::clicked, this, &THistory::Btn_RestoreClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    // Fills the list for the first document name, which the first addItem made current.
    reload();
}

std::filesystem::path THistory::document() const {
    // The chosen name is joined to the project folder, and the combo box only holds the three
    // names added in the constructor.
    return folder_ / CB_Document->currentText().toStdString();
}

void THistory::reload() {
    versions_ = document_history(document());
    LB_Versions->clear();
    for (const HistoryEntry& e : versions_)
        LB_Versions->addItem(qs(state_.str(Entry_Saved_Before) + e.saved_at));
    // With no versions, a single placeholder row is added with no flags, so it cannot be selected.
    // Both buttons are disabled as well.
    if (versions_.empty()) {
        LB_Versions->addItem(qs(state_.str(Entry_None_Kept)));
        LB_Versions->item(0)->setFlags(Qt::NoItemFlags);
    } else {
        // Selects the first entry, so Show and Restore work without a click first.
        LB_Versions->setCurrentRow(0);
    }
    Btn_Show->setEnabled(!versions_.empty());
    Btn_Restore->setEnabled(!versions_.empty());
}

void THistory::Btn_ShowClick() {
    const int row = LB_Versions->currentRow();
    // Rejects no selection (row -1) and any row without an entry in versions_, such as the
    // placeholder.
    if (row < 0 || row >= static_cast<int>(versions_.size())) return;
    const HistoryEntry& version = versions_[static_cast<std::size_t>(row)];
    // The kept file is passed first and the current document second. On failure, the result's
    // message is shown after the Entry_Not_Shown text.
    auto d = image::compare_document_files(version.file, document());
    if (!d) {
        messenger_.error(state_.str(Entry_Not_Shown) + d.message());
        return;
    }
    // A differences window that is still open is closed before the new one is made.
    if (last_differences_) last_differences_->close();
    last_differences_ = new DifferencesDialog(state_, CB_Document->currentText().toStdString(),
                                              state_.str(Entry_Saved_Before) + version.saved_at,
                                              state_.str(Entry_Kept), state_.str(Entry_Current), *d, this);
    // The window is deleted when closed, and the destroyed handler clears the pointer when that
    // happens.
    last_differences_->setAttribute(Qt::WA_DeleteOnClose);
    connect(last_differences_, &QObject::destroyed, this, [this] { last_differences_ = nullptr; });
    // open() shows the window as window-modal and returns at once.
    last_differences_->open();
}

void THistory::Btn_RestoreClick() {
    const int row = LB_Versions->currentRow();
    if (row < 0 || row >= static_cast<int>(versions_.size())) return;
    // It replaces the document (the current one is kept): asked first.
    if (!messenger_.ask(state_.str(Entry_Restore_Question))) return;
    // On failure the list is left as it was. Only a successful restore lists the versions anew.
    if (Status s = restore_version(document(), versions_[static_cast<std::size_t>(row)]); !s) {
        messenger_.error(state_.str(Entry_Not_Restored) + s.message());
        return;
    }
    reload();
}

}  // namespace quorvel
