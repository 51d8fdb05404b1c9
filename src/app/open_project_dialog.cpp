#include "app/open_project_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/form_style.h"
#include "app/language_list.h"
#include "app/projects.h"

namespace quorvel {

TFOpenConf::TFOpenConf(AppState& state, Messenger& /*messenger*/, QWidget* parent)
    : QDialog(parent), state_(state) {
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
    Btn_OK->setDefault(true);
    Btn_Cancel->setAutoDefault(false);
    for (QPushButton* b : {Btn_OK, Btn_Cancel}) b->setMinimumSize(84, 28);

    // The list takes the room between title and buttons and grows with the window.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_SW_Code);
    layout->addWidget(L_SW_Desc);
    layout->addSpacing(6);
    layout->addWidget(Label1);
    layout->addWidget(ListBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);
    layout->addLayout(buttons);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TFOpenConf::ListBox1Click);
    // A double click on a name opens it, as the engineer expects of a list of choices.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        ListBox1Click();
        accept();
    });
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFOpenConf::Set_Lang() {
    setWindowTitle(qstr(state_.str(200)));
    L_SW_Desc->setText(qstr(state_.str(201)));
    Label1->setText(qstr(state_.str(202)));
    ListBox1->setToolTip(qstr(state_.str(205)));
    Btn_OK->setText(qstr(state_.str(203)));
    Btn_OK->setToolTip(qstr(state_.str(206)));
    Btn_Cancel->setText(qstr(state_.str(204)));
    Btn_Cancel->setToolTip(qstr(state_.str(207)));
}

void TFOpenConf::Load_Existing_Configuration() {
    SL = list_projects(state_.Projects_Folder);
    // The file system's order is arbitrary here; an alphabetical list is easier to search.
    sort_ignoring_case(SL);
}

int TFOpenConf::Search_Open_Conf(const std::string& name) const {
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
    if (index < 0 && !SL.empty()) index = 0;
    Name_Conf = index >= 0 ? SL[static_cast<std::size_t>(index)] : std::string();
    if (index >= 0) ListBox1->setCurrentRow(index);
    ListBox1->setFocus();
}

void TFOpenConf::ListBox1Click() {
    const auto selected = ListBox1->selectedItems();
    if (selected.isEmpty()) return;  // nothing selected: keep the choice
    const int row = ListBox1->row(selected.first());
    Name_Conf = SL[static_cast<std::size_t>(row)];
}

}  // namespace quorvel
