#pragma once
// The "Data Map" window of the table editors: each data area as a grid of
// bytes coloured by owner (overlaps red), the findings beside it. It shows the
// editor's current, unsaved rows and follows them while open.
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "map/data_map.h"

class QAbstractItemModel;
class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel {

struct AppState;
struct TableDialogFrame;
class GridView;

namespace map {

class AreaStrip;

// The colour of an owner's bytes: its hue from its row, clear of the red and
// amber that mark overlaps and aliases.
QColor owner_colour(const Owner& owner);

// What the window needs from its editor.
struct MapSource {
    // The map of the editor's rows as they are now; `error` tells why the
    // project's other document was left out.
    std::function<DataMap(std::string& error)> compute;
    std::function<void(const Owner&)> select;       // selects an owner's row in the editor
    std::vector<OwnerKind> editable;                // the kinds of row the editor holds; empty: all
    std::vector<QAbstractItemModel*> models;        // the editor's grids, watched for edits
};

// The map of an editor's rows with the project's other saved list; without a
// project, or when its documents cannot be read (`error` then says why), the
// editor's rows alone.
DataMap editor_map(const AppState& state, const EditorRows& rows, std::string& error);

class MapWindow : public QDialog {
    Q_OBJECT
public:
    MapWindow(AppState& state, MapSource source, QWidget* parent);

    void Set_Lang();
    // Recomputes at once (edits schedule it; tests call it).
    void recompute();

    const DataMap& data_map() const { return map_; }
    QListWidget* findings_list() const { return findings_; }
    AreaStrip* strip(Area area) const;
    // Selects the first row of finding `index` that this editor holds, as a
    // click on it does; when all its rows belong to the other editor, the
    // hint line says so and where to go.
    void select_finding(int index);
    QLabel* hint() const { return hint_; }

private:
    void schedule();

    AppState& state_;
    MapSource source_;
    DataMap map_;
    QTimer debounce_;
    std::vector<AreaStrip*> strips_;
    std::vector<QLabel*> strip_titles_;
    QLabel* findings_title_ = nullptr;
    QLabel* hint_ = nullptr;
    QListWidget* findings_ = nullptr;
};

// Byte grid of one area: 100 bytes a line, a cell per byte.
class AreaStrip : public QWidget {
    Q_OBJECT
public:
    AreaStrip(AppState& state, Area area, QWidget* parent);
    void set_map(const DataMap& map);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A byte's cell in pixels: the smallest size, or larger as the window grows.
    int cell_px() const;

    // The byte under a point of the widget, or -1.
    int byte_at(QPoint p) const;
    // The centre of a byte's cell, for tests.
    QPoint byte_centre(int byte) const;
    // Owners of a byte, in row order, and whether it lies in an overlap.
    const std::vector<const Range*>& owners(int byte) const { return owners_[static_cast<std::size_t>(byte)]; }
    bool overlapped(int byte) const { return overlap_[static_cast<std::size_t>(byte)] != 0; }
    // The hover text of a byte: the byte, then each owner with its byte range.
    QString tooltip(int byte) const;

signals:
    void ownerClicked(const quorvel::map::Owner& owner);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    AppState& state_;
    Area area_;
    int bytes_;
    std::vector<Range> ranges_;
    std::vector<std::vector<const Range*>> owners_;
    std::vector<char> overlap_;  // 1 overlap (red), 2 alias (amber)
};

}  // namespace map

// Adds the "Data Map" button to an editor's tools row; a click opens (or
// raises) the window over `source()`. Call the returned function from the
// editor's Set_Lang so the button and an open window follow the language.
std::function<void()> add_data_map_button(TableDialogFrame& frame, AppState& state, QDialog* editor,
                                          std::function<map::MapSource()> source);

}  // namespace quorvel
