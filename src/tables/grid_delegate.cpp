/*
 * Draws and edits the cells of a GridModel by cell kind. paint and editorEvent handle check-box
 * cells: they draw a centred indicator and toggle it through the model's CheckStateRole.
 * createEditor, setEditorData and setModelData build a read-only drop-down for list columns. The
 * kChosen property set on a pick lets setModelData tell a real choice from a list closed
 * unchanged. eventFilter turns Enter inside an open editor into a commit, a close and the view's
 * jump.
 */
#include "tables/grid_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "tables/grid_view.h"

namespace quorvel {

namespace {

// Set on a drop-down editor when the user picked an item from it.
constexpr const char* kChosen = "quorvelChosen";

const GridColumn& column_of(const QModelIndex& index) {
    // The static_cast requires the index to come from a GridModel.
    const auto* model = static_cast<const GridModel*>(index.model());
    return model->grid().column(index.column());
}

bool shows_box(const QModelIndex& index) {
    const auto* model = static_cast<const GridModel*>(index.model());
    // Model rows are data rows shifted by one; grid_row converts them back.
    return model->grid().shows_check_box(index.column(), GridModel::grid_row(index));
}

}  // namespace

GridDelegate::GridDelegate(GridView* view) : QStyledItemDelegate(view), view_(view) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    if (!shows_box(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // initStyleOption takes checkState from the model's CheckStateRole.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const bool checked = opt.checkState == Qt::Checked;
    // Background and selection without the item's own (left-aligned) indicator.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStyleOptionButton box;
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
    // The indicator is centred in the cell: for a 13-pixel box in a cell from x 0 to 59, the
    // centre is x 29 and the box starts at x 23.
    box.rect = QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    // Cells without the checkable flag, such as read-only ones, draw the box disabled.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (!shows_box(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A read-only box lets the event through unconsumed and never toggles.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool toggle = false;
    switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Only a left-button release inside the cell toggles, so a drag that ends elsewhere
            // does nothing.
            toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick:
            return true;  // a check box is never opened as text
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Other keys return false so arrows and Tab still move between cells.
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            toggle = true;
            break;
        }
        default:
            return false;
    }
    if (!toggle) return false;
    const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    // The new state is the opposite of the current one; setData records it as an undo step and
    // emits cellEdited.
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Boxes and the row-number column get no editor.
    if (shows_box(index) || index.column() == 0) return nullptr;
    const GridColumn& col = column_of(index);
    if (col.editor != CellEditor::DropDown) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);  // only the list's items can be chosen
    combo->setMaxVisibleItems(16);
    for (const std::string& item : col.items) combo->addItem(QString::fromStdString(item));
    // A choice takes effect at once (the type rule follows the selection).
    connect(combo, &QComboBox::activated, this, [this, combo] {
        // The flag marks a pick even when the same item is chosen again, so setModelData still
        // writes it and the rules run again.
        combo->setProperty(kChosen, true);
        // createEditor is const while commitData is a signal, hence the const_cast.
        emit const_cast<GridDelegate*>(this)->commitData(combo);
    });
    return combo;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 when the cell's text is not an item, for example empty, which leaves
        // nothing selected; setModelData then writes nothing.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->currentIndex() < 0) return;
        // A list closed without a choice leaves the cell alone: rewriting the
        // same text would re-run what a choice triggers (the type rule resets
        // a stored Length).
        const QString text = combo->currentText();
        if (!combo->property(kChosen).toBool() && text == index.data(Qt::EditRole).toString()) return;
        // Clearing the flag makes a later close without a pick count as no choice.
        combo->setProperty(kChosen, false);
        model->setData(index, text, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    // Only when the view exists and its Enter-jump option is on; otherwise the base filter handles
    // the key.
    if (event->type() == QEvent::KeyPress && view_ && view_->enter_jump_on()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Commit and close before jump_from_current so the value lands in the cell being left.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            view_->jump_from_current();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace quorvel
