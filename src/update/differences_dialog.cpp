/*
 * Builds a read-only table dialog listing differences, one row for each and five columns:
 * document, row, field, and the old and new values under headings the caller gives. When the list
 * is empty, the summary label gains a line saying so, and the close button accepts the dialog.
 */
#include "update/differences_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/text.h"
#include "state/app_state.h"

namespace quorvel {

namespace {
// The first three column headings are read from three consecutive entries starting at this one.
constexpr int Entry_Column_Document = 3110;  // 3111 row, 3112 field
constexpr int Entry_Close = 3113;
constexpr int Entry_No_Differences = 3114;

// Passes the byte count explicitly, so the whole std::string is converted, embedded zero bytes
// included.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Values come from files and devices: escaped and bounded as messages show them.
QString shown(const std::string& v) { return qs(v == image::kAbsent ? v : quote_value(v)); }
}  // namespace

DifferencesDialog::DifferencesDialog(const AppState& state, const std::string& title,
                                     const std::string& summary, const std::string& old_title,
                                     const std::string& new_title,
                                     const std::vector<image::Difference>& differences, QWidget* parent)
    : QDialog(parent) {
    setObjectName("FDifferences");
    setWindowTitle(qs(title));
    resize(720, 420);
    L_Summary = new QLabel(this);
    L_Summary->setWordWrap(true);
    L_Summary->setText(
        qs(summary + (differences.empty() ? "\n" + state.str(Entry_No_Differences) : std::string())));
    // The row count equals the number of differences; with an empty list the table stays empty and
    // only the summary carries the message.
    Grid = new QTableWidget(static_cast<int>(differences.size()), 5, this);
    Grid->setObjectName("Grid");
    Grid->setHorizontalHeaderLabels({qs(state.str(Entry_Column_Document)),
                                     qs(state.str(Entry_Column_Document + 1)),
                                     qs(state.str(Entry_Column_Document + 2)), qs(old_title), qs(new_title)});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    for (int i = 0; i < static_cast<int>(differences.size()); ++i) {
        const image::Difference& d = differences[static_cast<std::size_t>(i)];
        // Old and new values go through shown, so the absent marker appears as it is while any
        // other value is quoted; document, row and field are shown verbatim.
        const QString cells[] = {qs(d.document), qs(d.row), qs(d.field), shown(d.old_value),
                                 shown(d.new_value)};
        for (int c = 0; c < 5; ++c) Grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    Grid->resizeColumnsToContents();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Btn_Close = new QPushButton(qs(state.str(Entry_Close)), this);
    Btn_Close->setObjectName("Btn_Close");
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_Summary);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);
    layout->addLayout(buttons);
}

}  // namespace quorvel
