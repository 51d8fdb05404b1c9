// Every window in the font this machine falls back to: grid titles shown whole,
// buttons visible at the smallest size, a long project name elided, and the
// keyboard reaching every button.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/about_dialog.h"
#include "app/language_fit.h"
#include "app/main_window.h"
#include "app/new_project_dialog.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/projects.h"
#include "common/recording_messenger.h"
#include "params/pargen_dialog.h"
#include "tables/grid_view.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Whether the header paints `section`'s title without eliding it, measured as
// QHeaderView paints: the style's label rectangle less 4 pixels.
bool title_shown_whole(QHeaderView* h, int section) {
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.rect = QRect(0, 0, h->sectionSize(section), h->height());
    opt.section = section;
    opt.text = h->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
    return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, label.width() - 4) == opt.text;
}

bool in_scroll_area(QWidget* w, QWidget* window) {
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p)) return true;
    return false;
}

// The buttons a user presses: push and tool buttons, not check boxes, not the
// controls that scroll with a column.
QList<QAbstractButton*> pressable_buttons(QWidget* window) {
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
        if (!b->isVisibleTo(window) || in_scroll_area(b, window)) continue;
        if (b->parentWidget() && b->parentWidget()->inherits("QTabBar")) continue;  // the tab bar's scroll arrows
        out << b;
    }
    return out;
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    RecordingMessenger messages;
    std::unique_ptr<TFQuorvelFirmWare> w;

    QList<QWidget*> windows() const {
        QList<QWidget*> out{w.get(),     w->FNew_Project, w->FOpenConf, w->FAbout, w->FSoftOptions,
                            w->FParGen, w->FOPC_UA_Server_Access, w->FBoot, w->FModbus_TCP_Master_Set_Access};
        for (QWidget* opened : open_editor_windows(w->FModbus_TCP_Master_Set_Access)) out << opened;
        return out;
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        messages = RecordingMessenger{};
        w = std::make_unique<TFQuorvelFirmWare>(messages, fs::path(tmp->path().toStdString()));
        w->create_forms();
        QCOMPARE(create_project_folder(w->state().Projects_Folder, "P"), CreateProjectResult::Created);
        set_active_project(w->state(), "P");
        w->show();
    }
    void cleanup() {
        w.reset();
        tmp.reset();
    }

    // Every grid title at its column's width is painted whole.
    void grid_titles_are_not_clipped() {
        auto* opc = w->FOPC_UA_Server_Access;
        auto* mb = w->FModbus_TCP_Master_Set_Access;
        opc->show();
        mb->show();
        for (GridView* v : {opc->view(), mb->read_view(), mb->write_view()}) {
            QHeaderView* h = v->horizontalHeader();
            for (int c = 0; c < h->count(); ++c) {
                if (h->isSectionHidden(c)) continue;
                QVERIFY2(title_shown_whole(h, c),
                         qPrintable(v->objectName() + ": " +
                                    h->model()->headerData(c, Qt::Horizontal).toString() + " in " +
                                    QString::number(h->sectionSize(c)) + " px"));
            }
        }
        // The longest drop-down item fits its column too ("Holding Register").
        GridView* rv = mb->read_view();
        const QString longest = QStringLiteral("Holding Register");
        const int margin = 2 * (rv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, rv) + 1);
        QVERIFY(QFontMetrics(rv->font()).horizontalAdvance(longest) + margin + 1 <= rv->columnWidth(5));
    }

    // At its smallest size every window shows all its buttons whole.
    void smallest_size_keeps_every_button_visible() {
        for (QWidget* win : windows()) {
            win->show();
            win->resize(1, 1);
            QCoreApplication::processEvents();
            QVERIFY2(win->width() >= win->minimumWidth() && win->minimumWidth() > 1,
                     qPrintable(win->objectName()));
            for (QAbstractButton* b : pressable_buttons(win)) {
                const QRect r(b->mapTo(win, QPoint(0, 0)), b->size());
                QVERIFY2(win->rect().contains(r) && b->visibleRegion().boundingRect() == b->rect(),
                         qPrintable(win->metaObject()->className() + QStringLiteral(" ") + b->objectName() +
                                    " " + b->text()));
            }
            win->hide();
        }
    }

    void long_project_name_is_elided_with_the_name_as_tooltip() {
        const std::string name(120, 'N');
        QCOMPARE(create_project_folder(w->state().Projects_Folder, name), CreateProjectResult::Created);
        set_active_project(w->state(), name);
        w->Set_Lang();
        QLabel* l = w->L_Name_Conf_L2;
        QVERIFY(l->text().endsWith(QChar(0x2026)));
        QVERIFY(l->geometry().right() < w->Shape2->geometry().right());
        QCOMPARE(l->toolTip().toStdString(), name);
    }

    // Enter presses the focused button, as Space does, in every window; each
    // button can be reached with the keyboard.
    void enter_presses_the_focused_button() {
        for (QWidget* win : windows()) {
            win->show();
            QVERIFY(QTest::qWaitForWindowExposed(win));
            for (QAbstractButton* b : pressable_buttons(win)) {
                const QString what = win->metaObject()->className() + QStringLiteral(" ") + b->objectName();
                QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(what));
                if (!b->isEnabled()) continue;
                if (auto* pb = qobject_cast<QPushButton*>(b); pb && pb->menu()) {
                    // A menu button opens its menu; close it from the menu's own loop.
                    QSignalSpy shown(pb->menu(), &QMenu::aboutToShow);
                    QTimer::singleShot(0, pb->menu(), &QMenu::close);
                    b->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(b, Qt::Key_Return);
                    QVERIFY2(shown.count() == 1, qPrintable(what));
                    continue;
                }
                QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
                QSignalSpy clicked(b, &QAbstractButton::clicked);
                b->setFocus(Qt::TabFocusReason);
                QTest::keyClick(b, Qt::Key_Return);
                QVERIFY2(clicked.count() == 1, qPrintable(what));
            }
            win->hide();
        }
    }

    // Pictures of every window at its default and its smallest size, for a
    // person to look at; written only when QUORVEL_SHOT_DIR names a folder.
    void screenshots() {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
        if (dir.isEmpty()) QSKIP("set QUORVEL_SHOT_DIR to write the window pictures");
        const std::string long_name = "A very long project name for the plant north hall, line 4, spare";
        QCOMPARE(create_project_folder(w->state().Projects_Folder, long_name), CreateProjectResult::Created);
        set_active_project(w->state(), long_name);
        w->Set_Lang();
        int n = 0;
        for (QWidget* win : windows()) {
            win->show();
            QCoreApplication::processEvents();
            const QString name = QString::number(n++) + QStringLiteral("_") + win->metaObject()->className();
            QVERIFY(win->grab().save(dir + "/" + name + "_default.png"));
            win->resize(1, 1);
            QCoreApplication::processEvents();
            QVERIFY(win->grab().save(dir + "/" + name + "_min.png"));
            win->hide();
        }
    }

    // Ctrl+Tab and Ctrl+Shift+Tab leave a grid for the next and previous control.
    void ctrl_tab_leaves_a_grid() {
        auto* opc = w->FOPC_UA_Server_Access;
        opc->show();
        QVERIFY(QTest::qWaitForWindowActive(opc));
        GridView* v = opc->view();
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(opc->frame().P_Button->isAncestorOf(QApplication::focusWidget()));
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != v);
        QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        opc->hide();

        auto* mb = w->FModbus_TCP_Master_Set_Access;
        mb->show();
        QVERIFY(QTest::qWaitForWindowActive(mb));
        mb->read_view()->setFocus();
        QTest::keyClick(mb->read_view(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(mb->focusWidget() != mb->read_view());
        QVERIFY(mb->frame().P_Button->isAncestorOf(mb->focusWidget()));
        QCOMPARE(mb->pages()->currentIndex(), 0);
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
