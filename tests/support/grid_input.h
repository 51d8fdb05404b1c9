#pragma once
// A table editor's grid driven as a user drives it: a cell selected, an item
// picked from its drop-down, text typed into it. Shared by the table dialog
// tests and the update's end-to-end test.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QtTest>

#include "tables/grid_view.h"

namespace quorvel::test {

inline void select_cell(GridView* view, int col, int row) {
    view->set_current_cell(col, row);
    view->setFocus();
}

// Opens the drop-down of the current cell with F2 and picks `item` from it.
inline void choose(GridView* view, const QString& item) {
    QTest::keyClick(view, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(view->indexWidget(view->currentIndex()));
    QVERIFY2(combo, "no drop-down editor");
    const int at = combo->findText(item);
    QVERIFY(at >= 0);
    combo->setCurrentIndex(at);
    emit combo->activated(at);
    QTest::keyClick(combo, Qt::Key_Return);
}

// Types `text` into the current cell as a user does: the first key opens the
// editor, the rest go to it. Returns the open editor.
inline QLineEdit* start_typing(GridView* view, const QString& text) {
    QTest::keyClicks(view, text.left(1));
    auto* edit = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    if (edit) QTest::keyClicks(edit, text.mid(1));
    return edit;
}

// Types `text` into the current cell and confirms with Enter.
inline void type_into(GridView* view, const QString& text) {
    QLineEdit* edit = start_typing(view, text);
    QVERIFY2(edit, "typing did not open a text editor");
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits a closed editor queued
}

}  // namespace quorvel::test
