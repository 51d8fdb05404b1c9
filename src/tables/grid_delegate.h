#pragma once
// One delegate for every cell of a table editor: centred check boxes toggled
// by a click or Space, drop-down lists that accept only their items, and the
// plain line edit for text. Enter inside an editor hands over to the view's
// Enter-key move when the option is on.
#include <QStyledItemDelegate>

namespace quorvel {

class GridView;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    GridView* view_;
};

}  // namespace quorvel
