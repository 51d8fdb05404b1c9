#pragma once
// Bulk editing of one table editor grid: undo and redo, spreadsheet copy and
// paste of cell blocks, clearing cells, fill down, duplicate rows and CSV
// import and export. Keys are taken from the view (Ctrl+Z, Ctrl+Y,
// Ctrl+Shift+Z, Ctrl+C, Ctrl+V, Delete); the same actions sit in the view's
// context menu and in the editor's Edit button.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tables/fill.h"
#include "tables/table_csv.h"

class QMenu;
class QPushButton;

namespace quorvel {

struct AppState;
class Messenger;
class GridView;
class GridModel;

// The Edit button's caption.
inline constexpr int Entry_Edit_Button = 2759;

class BulkEditing : public QObject {
    Q_OBJECT
public:
    struct Table {
        FillLayout fill;
        // The grid's rows as CSV (the rows the document would keep).
        std::function<std::string()> export_csv;
        // Puts the file's rows into the grid; a problem leaves the grid alone.
        std::function<std::optional<CsvImportProblem>(std::string_view bytes, bool append)> import_csv;
    };

    BulkEditing(GridView* view, Table table, AppState& state, Messenger& messenger);

    GridView* view() const { return view_; }

    // Chooses the CSV file (a file dialog by default; tests answer it).
    std::function<QString(bool for_saving)> choose_file;

    // Each returns whether the grid changed (or, for copy and export, whether
    // it was done); refusals are shown through the messenger.
    void copy_cells();
    bool paste_text(const QString& text);
    bool paste_cells();  // from the system clipboard
    bool clear_cells();
    bool fill_down();
    bool duplicate_rows();
    bool import_csv_file(const QString& path);
    bool export_csv_file(const QString& path);
    bool import_csv();  // asks for the file
    bool export_csv();

    // The actions of the context menu and the Edit button, in order.
    void fill_menu(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The selected data rows (first, last); the current row when none.
    std::pair<int, int> selected_rows() const;

    GridView* view_;
    GridModel* model_;
    Table table_;
    AppState& state_;
    Messenger& messenger_;
};

// The Edit button of an editor's tool bar: its menu shows the actions of the
// grid that `current` returns at the moment it opens.
QPushButton* make_edit_button(QWidget* parent, const std::function<BulkEditing*()>& current, AppState& state);

}  // namespace quorvel
