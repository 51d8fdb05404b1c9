/*
 * Lists the project folders under state_.Projects_Folder, sorted ignoring case, and tracks the
 * chosen name in Name_Conf, with rename, duplicate and delete buttons plus a history and device
 * row. SL holds the sorted names, and row i of ListBox1 is always SL[i]: each refill rebuilds both
 * together with the list's signals blocked. The name question and the trash move are std::function
 * members set in the constructor, so they can be replaced. Every new name passes ask_new_name, and
 * rename or delete of the active project updates it through set_active_project.
 */
#include "app/open_project_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

#include "app/form_style.h"
#include "app/language_list.h"
#include "app/projects.h"

namespace quorvel {

namespace {
// Entry numbers handed to state_.str for the dialog's texts and messages.
constexpr int Entry_Title = 200;
constexpr int Entry_Description = 201;
constexpr int Entry_List_Label = 202;
constexpr int Entry_Ok = 203;
constexpr int Entry_Cancel = 204;
constexpr int Entry_List_Hint = 205;
constexpr int Entry_Ok_Hint = 206;
constexpr int Entry_Cancel_Hint = 207;
// Set_Lang adds the button index 0 to 2 to this base and to the hint base below.
constexpr int Entry_Btn_Rename = 2506;  // 2507 Duplicate, 2508 Delete
constexpr int Entry_Hint_Rename = 2509;  // 2510, 2511 likewise
constexpr int Entry_Delete_Question = 2513;
constexpr int Entry_Delete_For_Good = 2514;
constexpr int Entry_Not_Renamed = 2515;
constexpr int Entry_Not_Copied = 2516;
constexpr int Entry_Not_Deleted = 2517;

// Converts a path for Qt's file calls; on other platforms decodeName applies the local 8-bit file
// name encoding.
QString path_qstring(const std::filesystem::path& p) {
#ifdef _WIN32
    return QString::fromStdU16String(p.u16string());  // the narrow form loses what the ANSI page lacks
#else
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
#endif
}
}  // namespace

TFOpenConf::TFOpenConf(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger) {
    // Runs the name question modally and returns nullopt on Cancel, otherwise the text untrimmed.
    ask_name = [this](const QString& prompt, const std::string& initial) -> std::optional<std::string> {
        // The unique_ptr deletes the question after exec, so Set_Lang's findChild finds it only
        // while it is open.
        std::unique_ptr<QInputDialog> d(make_name_dialog(prompt, initial));
        if (d->exec() != QDialog::Accepted) return std::nullopt;
        return d->textValue().toStdString();
    };
    // Returns false when the trash refuses, or when the trash place is unusable and the folder was
    // moved back; Btn_DeleteClick then asks about deleting it for good.
    move_to_trash = [this](const std::filesystem::path& folder) {
        const QString path = path_qstring(folder);
        QString in_trash;
        if (!QFile::moveToTrash(path, &in_trash)) return false;
        const std::filesystem::path place(QFile::encodeName(in_trash).toStdString());
        if (is_usable_trash_place(place, state_)) return true;
        // No trash worth the name (it lay in the program's folder): the project
        // goes back where it was and the user is asked as without a trash.
        if (!QFile::rename(in_trash, path)) return true;  // still kept, only in a strange place
        return false;
    };
    apply_form_style(this);
    resize(377, 351);

    L_SW_Code = new QLabel(qstr(Software_Code), this);
    style_title_code(L_SW_Code);
    L_SW_Desc = new QLabel(this);
    style_title_desc(L_SW_Desc);
    Label1 = new QLabel(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Btn_OK = new QPushButton(this);
    Btn_Cancel = new QPushButton(this);
    // OK is the default button, so Enter in the list presses OK.
    Btn_OK->setDefault(true);
    Btn_Cancel->setAutoDefault(false);
    Btn_Rename = new QPushButton(this);
    Btn_Rename->setObjectName("Btn_Rename");
    Btn_Duplicate = new QPushButton(this);
    Btn_Duplicate->setObjectName("Btn_Duplicate");
    Btn_Delete = new QPushButton(this);
    Btn_Delete->setObjectName("Btn_Delete");
    for (QPushButton* b : {Btn_OK, Btn_Cancel, Btn_Rename, Btn_Duplicate, Btn_Delete}) b->setMinimumSize(84, 28);
    for (QPushButton* b : {Btn_Rename, Btn_Duplicate, Btn_Delete}) b->setAutoDefault(false);

    // The list takes the room between title and buttons and grows with the window.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_SW_Code);
    layout->addWidget(L_SW_Desc);
    layout->addSpacing(6);
    layout->addWidget(Label1);
    // Stretch factor 1 gives the list all extra height.
    layout->addWidget(ListBox1, 1);
    auto* manage = new QHBoxLayout;
    manage->addWidget(Btn_Rename);
    manage->addWidget(Btn_Duplicate);
    manage->addWidget(Btn_Delete);
    manage->addStretch(1);
    layout->addLayout(manage);
    // The device row sits between the manage row and the OK row, and it must exist before Set_Lang
    // runs below.
    add_history_and_device_row(layout);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);
    layout->addLayout(buttons);

    // Selection changes update Name_Conf; the refills block signals, so clearing and refilling
    // never fire this.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TFOpenConf::ListBox1Click);
    // A double click on a name opens it, as the engineer expects of a list of choices.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        // Name_Conf is set to the clicked name before accept ends the dialog.
        ListBox1Click();
        accept();
    });
    connect(Btn_OK, &QPushButton::clicked, this, [this] {
        // After a delete nothing is chosen: OK waits for the user's choice.
        if (ListBox1->count() > 0 && ListBox1->currentRow() < 0) return;
        accept();
    });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Rename, &QPushButton::clicked, this, &TFOpenConf::Btn_RenameClick);
    connect(Btn_Duplicate, &QPushButton::clicked, this, &TFOpenConf::Btn_DuplicateClick);
    connect(Btn_Delete, &QPushButton::clicked, this, &TFOpenConf::Btn_DeleteClick);
    Set_Lang();
}

// The caller owns the returned dialog; its object name lets Set_Lang find it while it is open.
QInputDialog* TFOpenConf::make_name_dialog(const QString& prompt, const std::string& initial) {
    auto* d = new QInputDialog(this);
    d->setObjectName(QStringLiteral("NameDialog"));
    d->setWindowTitle(windowTitle());
    d->setLabelText(prompt);
    d->setTextValue(qstr(initial));
    fit_window_title(d);
    return d;
}

void TFOpenConf::Set_Lang() {
    setWindowTitle(qstr(state_.str(Entry_Title)));
    L_SW_Desc->setText(qstr(state_.str(Entry_Description)));
    Label1->setText(qstr(state_.str(Entry_List_Label)));
    ListBox1->setToolTip(qstr(state_.str(Entry_List_Hint)));
    Btn_OK->setText(qstr(state_.str(Entry_Ok)));
    Btn_OK->setToolTip(qstr(state_.str(Entry_Ok_Hint)));
    Btn_Cancel->setText(qstr(state_.str(Entry_Cancel)));
    Btn_Cancel->setToolTip(qstr(state_.str(Entry_Cancel_Hint)));
    // An open name question follows the switch too.
    if (auto* d = findChild<QInputDialog*>(QStringLiteral("NameDialog"))) {
        d->setWindowTitle(windowTitle());
        // The label is reset to Entry_New_Name because every name question, made through
        // ask_new_name, uses that entry.
        d->setLabelText(qstr(state_.str(Entry_New_Name)));
        fit_window_title(d);
    }
    QPushButton* manage[] = {Btn_Rename, Btn_Duplicate, Btn_Delete};
    for (int i = 0; i < 3; ++i) {
        manage[i]->setText(qstr(state_.str(Entry_Btn_Rename + i)));
        manage[i]->setToolTip(qstr(state_.str(Entry_Hint_Rename + i)));
    }
    set_history_and_device_texts();
}

void TFOpenConf::Load_Existing_Configuration() {
    SL = list_projects(state_.Projects_Folder);
    // The file system's order is arbitrary here; an alphabetical list is easier to search.
    sort_ignoring_case(SL);
}

int TFOpenConf::Search_Open_Conf(const std::string& name) const {
    // Index into SL, negative when no name matches.
    return find_project_ignoring_case(SL, name);
}

void TFOpenConf::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFOpenConf::FormShow() {
    Load_Existing_Configuration();
    {
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
        for (const auto& n : SL) ListBox1->addItem(qstr(n));
    }
    // The active project's folder name, empty when none is active.
    const std::string current = state_.project_active() ? state_.Project_Name : std::string();
    int index = Search_Open_Conf(current);
    // When no project is active or it is not listed, the first row is chosen; for example, with SL
    // {alpha, Beta} and active beta, the case-blind search picks row 1. Name_Conf stays empty only
    // for an empty list.
    if (index < 0 && !SL.empty()) index = 0;
    Name_Conf = index >= 0 ? SL[static_cast<std::size_t>(index)] : std::string();
    if (index >= 0) ListBox1->setCurrentRow(index);
    ListBox1->setFocus();
}

void TFOpenConf::reload_list(const std::string& select) {
    const int was = ListBox1->currentRow();
    Load_Existing_Configuration();
    {
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
        for (const auto& n : SL) ListBox1->addItem(qstr(n));
    }
    // An empty select keeps the old row, clipped to the new size: row 4 with three names left
    // becomes row 2, and a row of -1 then falls to row 0 below.
    int index = select.empty() ? std::min(was, static_cast<int>(SL.size()) - 1) : Search_Open_Conf(select);
    if (index < 0 && !SL.empty()) index = 0;
    Name_Conf = index >= 0 ? SL[static_cast<std::size_t>(index)] : std::string();
    if (index >= 0) ListBox1->setCurrentRow(index);
}

std::string TFOpenConf::selected_name() const {
    const int row = ListBox1->currentRow();
    // The bounds check yields an empty name when nothing is selected.
    return row >= 0 && row < static_cast<int>(SL.size()) ? SL[static_cast<std::size_t>(row)] : std::string();
}

std::optional<std::string> TFOpenConf::ask_new_name(const std::string& initial) {
    // Without an installed question there is no name.
    if (!ask_name) return std::nullopt;
    std::optional<std::string> name = ask_name(qstr(state_.str(Entry_New_Name)), initial);
    if (!name) return std::nullopt;
    // The name is only checked here, not created; any result but Created ends the question with
    // its message.
    const CreateProjectResult r = check_new_project_name(state_.Projects_Folder, *name);
    if (r != CreateProjectResult::Created) {
        messenger_.error(state_.str(create_project_message(r)));
        return std::nullopt;
    }
    return name;
}

void TFOpenConf::Btn_RenameClick() {
    const std::string from = selected_name();
    if (from.empty()) return;
    const auto to = ask_new_name(from);
    if (!to) return;
    // On failure the message is shown and the list stays as it was.
    if (Status s = rename_project_folder(state_.Projects_Folder, from, *to); !s) {
        messenger_.error(state_.str(Entry_Not_Renamed) + s.message());
        return;
    }
    // The editors and the settings follow the active project to its new name.
    if (state_.project_active() && state_.Project_Name == from) set_active_project(state_, *to);
    reload_list(*to);
}

void TFOpenConf::Btn_DuplicateClick() {
    const std::string from = selected_name();
    if (from.empty()) return;
    // free_copy_name proposes the first text; the user may edit it, and it is checked like any new
    // name.
    const auto to = ask_new_name(free_copy_name(state_.Projects_Folder, from));
    if (!to) return;
    if (Status s = copy_project_folder(state_.Projects_Folder, from, *to); !s) {
        messenger_.error(state_.str(Entry_Not_Copied) + s.message());
        return;
    }
    reload_list(*to);
}

void TFOpenConf::Btn_DeleteClick() {
    const std::string name = selected_name();
    if (name.empty()) return;
    // The first question is asked before any attempt, whether a trash exists or not.
    if (!messenger_.ask(state_.str(Entry_Delete_Question) + name)) return;
    const std::filesystem::path folder = state_.Projects_Folder / std::filesystem::u8path(name);
    // The desktop's trash keeps the project recoverable; without one, a second
    // question, since the deletion is then final.
    if (!move_to_trash || !move_to_trash(folder)) {
        if (!messenger_.ask(state_.str(Entry_Delete_For_Good) + name)) return;
        if (Status s = delete_project_folder(state_.Projects_Folder, name); !s) {
            messenger_.error(state_.str(Entry_Not_Deleted) + s.message());
            // After a failed final delete, the list is reloaded to show whichever folders remain.
            reload_list({});
            disarm();
            return;
        }
    }
    // A deleted active project leaves no project active.
    if (state_.project_active() && state_.Project_Name == name) set_active_project(state_, {});
    reload_list({});
    // Nothing is armed after a delete: no project chosen, the focus off the
    // Delete button, so Enter, Enter cannot take a second project.
    disarm();
}

void TFOpenConf::disarm() {
    {
        const QSignalBlocker block(ListBox1);
        // Row and selection are cleared with signals blocked, so ListBox1Click cannot refill
        // Name_Conf, which is cleared explicitly below.
        ListBox1->setCurrentRow(-1);
        ListBox1->clearSelection();
    }
    Name_Conf.clear();
    ListBox1->setFocus(Qt::OtherFocusReason);
}

void TFOpenConf::ListBox1Click() {
    const auto selected = ListBox1->selectedItems();
    if (selected.isEmpty()) return;  // nothing selected: keep the choice
    const int row = ListBox1->row(selected.first());
    // The list row is a valid index into SL, since both are always filled together.
    Name_Conf = SL[static_cast<std::size_t>(row)];
}

}  // namespace quorvel
