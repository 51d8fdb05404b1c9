/*
 * Builds the frame that both table editors share and wraps the row actions in their questions.
 * build_table_dialog_frame stacks the title panel, the grid_area layout (which takes all extra
 * height) and a button bar whose six row buttons sit at fixed pixel positions, with the tools
 * layout to their right for add_live_test_button and the editors' other tools. insert_row_asking
 * and paste_row_asking call Insert_Row and Paste_Row only after the Messenger answers yes, and
 * report whether the grid changed.
 */
#include "tables/table_dialog_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <utility>

#include "common/keyboard_buttons.h"
#include "common/standard_icons.h"
#include "common/messages.h"
#include "state/app_state.h"
#include "tables/grid_view.h"
#include "tables/opcua_check.h"

namespace quorvel {

namespace {
// Button i sits at x = 16 + i * 118 and is 110 wide, leaving 8 pixels between buttons; the sixth
// button (i = 5) spans 606 to 716.
constexpr int kTitleHeightPx = 69;
constexpr int kButtonBarHeightPx = 40;
constexpr int kButtonWidthPx = 110;
constexpr int kButtonHeightPx = 28;
constexpr int kFirstButtonXPx = 16;
constexpr int kButtonStepPx = 118;
constexpr int kButtonYPx = 6;
}  // namespace

TableDialogFrame build_table_dialog_frame(QDialog* dialog, int client_width, int client_height) {
    TableDialogFrame f;
    install_enter_presses_buttons();
    dialog->resize(client_width, client_height);
    dialog->setFont(QFont("Verdana", 8));
    dialog->setAutoFillBackground(true);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, QColor(248, 247, 237));
    dialog->setPalette(pal);
    dialog->setStyleSheet(
        "QPushButton#rowButton { border: 1px solid #a0a0a0; border-radius: 3px;"
        " background: #f0f0f0; }"
        "QPushButton#rowButton:hover { background: yellow; }"
        "QPushButton#rowButton:pressed { background: rgb(255,128,0); }");

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    f.P_Title = new QWidget(dialog);
    f.P_Title->setFixedHeight(kTitleHeightPx);
    f.L_SW_Code = new QLabel(QString::fromUtf8(Software_Code), f.P_Title);
    QFont code_font("Verdana");
    code_font.setPixelSize(32);
    f.L_SW_Code->setFont(code_font);
    f.L_SW_Code->setStyleSheet("color: grey;");
    f.L_SW_Code->move(16, 6);
    f.L_SW_Code->adjustSize();
    f.L_SW_Desc = new QLabel(f.P_Title);
    QFont desc_font = dialog->font();
    desc_font.setBold(true);
    f.L_SW_Desc->setFont(desc_font);
    f.L_SW_Desc->setStyleSheet("color: grey;");
    f.L_SW_Desc->move(18, 48);
    outer->addWidget(f.P_Title);

    f.grid_area = new QVBoxLayout;
    f.grid_area->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(f.grid_area, 1);

    f.P_Button = new QWidget(dialog);
    f.P_Button->setFixedHeight(kButtonBarHeightPx);
    // buttons and glyphs pair by index, so the icon order must follow the button order, and the
    // loop's count of 6 must match both arrays.
    QPushButton** buttons[] = {&f.Btn_OK,     &f.Btn_Cancel,  &f.Btn_DelRow,
                               &f.Btn_InsRow, &f.Btn_CopyRow, &f.Btn_PasteRow};
    const QStyle::StandardPixmap glyphs[] = {
        QStyle::SP_DialogApplyButton,   QStyle::SP_DialogCancelButton,     QStyle::SP_TrashIcon,
        QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView, QStyle::SP_ArrowDown};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(f.P_Button);
        b->setObjectName("rowButton");
        b->setGeometry(kFirstButtonXPx + i * kButtonStepPx, kButtonYPx, kButtonWidthPx, kButtonHeightPx);
        b->setIcon(standard_icon(dialog, glyphs[i]));
        b->setAutoDefault(false);
        // A click leaves the keyboard in the grid; Ctrl+Tab reaches the buttons.
        b->setFocusPolicy(Qt::TabFocus);
        *buttons[i] = b;
    }
    f.tools = new QHBoxLayout(f.P_Button);
    // The left margin is 16 + 6 * 118 = 724, just past the sixth button's right edge (716) plus
    // the usual 8-pixel gap; the bottom margin is 40 - 6 - 28 = 6, so the tools share the buttons'
    // band from y 6 to 34.
    f.tools->setContentsMargins(kFirstButtonXPx + 6 * kButtonStepPx, kButtonYPx, kFirstButtonXPx,
                                kButtonBarHeightPx - kButtonYPx - kButtonHeightPx);
    f.tools->addStretch(1);
    outer->addWidget(f.P_Button);
    return f;
}

QPushButton* add_live_test_button(TableDialogFrame& frame, QObject* editor, std::function<void()> open) {
    auto* button = new QPushButton(frame.P_Button);
    button->setObjectName("Btn_LiveTest");
    button->setAutoDefault(false);
    frame.tools->addWidget(button);
    // With `editor` as the connection's context, Qt drops the connection when the editor is
    // destroyed, so `open` never runs after that.
    QObject::connect(button, &QPushButton::clicked, editor, std::move(open));
    return button;
}

void select_grid_row(GridView* view, int col, int row) {
    view->set_current_cell(col, row);
    // The model index uses row - 1, so data row 1 is model row 0; Select adds the whole row to any
    // selection already there.
    view->selectionModel()->select(view->model()->index(row - 1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->scrollTo(view->currentIndex());
    view->setFocus();
}

void centre_on_screen(QWidget* dialog) {
    // With no screen at all, the dialog keeps its position.
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = dialog->frameGeometry();
    // Centring the frame geometry on the available area places the whole window, title bar
    // included, clear of areas the system reserves.
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}

namespace {
constexpr int Entry_Insert_Loses_Last_Row = 2500;
constexpr int Entry_Close_With_Changes = 2501;
}  // namespace

bool insert_row_asking(Grid& grid, int row, AppState& state, Messenger& messenger) {
    const int last = grid.last_row();
    // It asks only when `row` lies in 1..last and the last row holds data: with last = 20, row 5
    // and row 20 used, it asks naming row 20, and a "no" returns false with the grid untouched.
    // Other rows insert without asking.
    if (row >= 1 && row <= last && grid.row_used(last, false) &&
        !messenger.ask(format_numbers(state.str(Entry_Insert_Loses_Last_Row), {last})))
        return false;
    Insert_Row(grid, row, true);
    return true;
}

CloseChoice ask_close_with_changes(AppState& state, Messenger& messenger) {
    switch (messenger.ask_three_way(state.str(Entry_Close_With_Changes))) {
        case MsgAnswer::Yes: return CloseChoice::Save;
        case MsgAnswer::No: return CloseChoice::Discard;
        // Any answer other than Yes or No, such as cancelling the question, keeps the editor open.
        default: return CloseChoice::GoBack;
    }
}

void set_read_only_viewing(QDialog* dialog, TableDialogFrame& frame, const std::vector<GridView*>& views,
                           bool read_only, const std::string& title_note) {
    // Cancel and Copy Row stay enabled, since neither changes the rows.
    for (QPushButton* b : {frame.Btn_OK, frame.Btn_DelRow, frame.Btn_InsRow, frame.Btn_PasteRow})
        b->setEnabled(!read_only);
    for (GridView* v : views)
        v->setEditTriggers(read_only ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
    QString title = dialog->windowTitle();
    const QString note = QStringLiteral(" ") + QString::fromStdString(title_note);
    // Removing the note before adding it keeps it from piling up: two read-only calls show it
    // once, and a later call with false removes it.
    if (title.endsWith(note)) title.chop(note.size());
    dialog->setWindowTitle(read_only ? title + note : title);
}

void show_failing_cell(GridView* view, int col, int row) {
    const QModelIndex at = view->grid_model()->cell_index(col, row);
    view->setCurrentIndex(at);
    // ClearAndSelect leaves only the failing cell selected, unlike select_grid_row, which adds a
    // whole row.
    view->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(at, QAbstractItemView::EnsureVisible);
    view->setFocus(Qt::OtherFocusReason);
}

bool paste_row_asking(Grid& grid, int row, AppState& state, Messenger& messenger) {
    const RowClipboard clip{state.Row_Copy_Buffer, state.Check_Box_Flags};
    // The first Paste_Row call runs without confirmation; only NeedsConfirm leads to the question
    // and a second call with confirmation, and a refusal from either call shows its error and
    // returns false.
    PasteOutcome out = Paste_Row(grid, row, grid.copied, clip);
    if (out.step == PasteStep::NeedsConfirm) {
        if (!messenger.ask(state.str(out.entry))) return false;
        out = Paste_Row(grid, row, grid.copied, clip, true);
    }
    if (out.step == PasteStep::Refused) {
        messenger.error(state.str(out.entry));
        return false;
    }
    return true;
}

}  // namespace quorvel
