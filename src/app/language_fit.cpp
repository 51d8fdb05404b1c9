/*
 * Checks translated texts against the room the configurator's forms give them, and gathers every
 * text a form shows. Walker goes down a form's visible widgets, measures each kind of text-bearing
 * widget with its font and style metrics, and records a FitFinding for text that is clipped, runs
 * past its parent or out of a drawn box, or runs into a neighbour. Each finding is tagged with the
 * entries EntryFinder traces the text to. collect_texts gathers tips, titles, items, tabs and
 * column titles by widget path. AllForms builds a temporary workspace, shows every form, and can
 * load a language file into them.
 */
#include "app/language_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <map>
#include <tuple>
#include <system_error>

#include "app/form_style.h"
#include "app/main_window.h"
#include "app/new_project_dialog.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/projects.h"
#include "app/settings.h"
#include "i18n/language_file.h"
#include "live/live_window.h"
#include "map/map_window.h"
#include "params/pargen_dialog.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"
#include "update/update_job.h"
#include "updater/updater_window.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {

// Rich text, whether set explicitly or detected automatically, is measured as the plain text it
// renders, not as its markup.
QString plain(const QLabel* l) {
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
        return QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    return l->text();
}

// Entries by text, so a measured text can be traced to the line a translator wrote.
class EntryFinder {
public:
    // Maps each trimmed, non-empty entry text to every entry number that holds it. Entries whose
    // default text is a single space are left out.
    explicit EntryFinder(const StringTable& t) {
        for (int n = 0; n < t.size(); ++n) {
            const QString s = QString::fromStdString(t[n]).trimmed();
            if (s.isEmpty() || default_text(n) == " ") continue;
            exact_[s].push_back(n);
        }
    }
    // Every entry that holds the text; for a text composed of an entry and a value
    // ("Page 1 / 2"), the longest entry it begins with.
    std::vector<int> find(const QString& text) const {
        const QString s = text.trimmed();
        // An exact match wins. Otherwise the longest entry the text starts with is used, and
        // best_len starting at 3 means entries of three characters or fewer never match this way.
        // For example, "Page 1 / 2" would match an entry "Page", but never "ID".
        if (auto it = exact_.find(s); it != exact_.end()) return it->second;
        const std::vector<int>* best = nullptr;
        qsizetype best_len = 3;
        for (const auto& [t, n] : exact_)
            if (t.size() > best_len && s.startsWith(t)) best = &n, best_len = t.size();
        return best ? *best : std::vector<int>{};
    }

private:
    std::map<QString, std::vector<int>> exact_;
};

QString describe(const QWidget* w, QWidget* form) {
    // Gives e.g. "TFAbout QLabel at 10,20 100x16": the form's name, the class without the
    // namespace, the position in form coordinates, and the size.
    QString name = QString::fromLatin1(w->metaObject()->className()).remove(QStringLiteral("quorvel::"));
    const QPoint at = w->mapTo(form, QPoint(0, 0));
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(AllForms::form_name(form), name)
        .arg(at.x())
        .arg(at.y())
        .arg(w->width())
        .arg(w->height());
}

// A label's box holds the font's full line height; its letters take less. Two labels
// placed closer than their boxes are fine as long as the letters keep apart.
int ink_top(const QWidget* w) {
    const auto* l = qobject_cast<const QLabel*>(w);
    if (!l) return 0;
    const QFontMetrics fm(l->font());
    const QRect ink = fm.tightBoundingRect(plain(l));
    // Unless top-aligned, a label centres its line, so the baseline sits at half the spare height
    // plus the ascent. For height 20, font height 14 and ascent 11, that is 3 + 11 = 14. Adding
    // ink.top(), which is negative above the baseline, gives where the letters start.
    const int baseline = (l->height() - fm.height()) / 2 + fm.ascent();
    return l->alignment() & Qt::AlignTop ? fm.ascent() + ink.top() : baseline + ink.top();
}
int ink_height(const QWidget* w) {
    const auto* l = qobject_cast<const QLabel*>(w);
    // Non-labels use their full height, and a label's ink height is at least 1 so its rectangle is
    // never empty.
    if (!l) return w->height();
    return std::max(1, QFontMetrics(l->font()).tightBoundingRect(plain(l)).height());
}

// Decides which neighbours count in the overlap check. Labels count only while they hold text,
// while buttons, line edits, combo boxes, scroll areas, tab widgets and group boxes always count.
bool shows_content(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QGroupBox*>(w);
}

// A plain frame with nothing inside: a drawn box that texts placed in it must stay within.
bool is_drawn_box(const QWidget* w) {
    // The match is on the exact class name, so QFrame subclasses such as QLabel are never boxes.
    return QString::fromLatin1(w->metaObject()->className()) == QLatin1String("QFrame") &&
           w->findChildren<QWidget*>().isEmpty();
}

class Walker {
public:
    Walker(QWidget* form, const StringTable& table) : form_(form), entries_(table) {}
    std::vector<FitFinding> findings;

    void walk(QWidget* w) {
        // A widget that is hidden relative to the form is skipped with everything under it, but
        // the form itself is always walked.
        if (!w->isVisibleTo(form_) && w != form_) return;
        measure(w);
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // Every page, not only the one in front.
            const int current = tabs->currentIndex();
            const QString outer = page_;
            for (int i = 0; i < tabs->count(); ++i) {
                // Bringing each page to the front makes its widgets visible to the form, which the
                // check at the top of walk requires. page_ and the front page are restored
                // afterwards.
                tabs->setCurrentIndex(i);
                page_ = tabs->tabText(i);
                walk(tabs->widget(i));
            }
            page_ = outer;
            tabs->setCurrentIndex(current);
            return;
        }
        // Child windows, such as dialogs parented to this widget, are not walked as part of it.
        for (QObject* o : w->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) walk(c);
    }

private:
    void add(const QWidget* w, const QString& text, int need, int room, const QString& how) {
        QString where = describe(w, form_);
        if (!page_.isEmpty()) where += QStringLiteral(" on page \"%1\"").arg(page_);
        // Each finding carries the traced entries (possibly none), the pixels needed and
        // available, the widget's description with its tab page, and the kind of problem.
        findings.push_back({entries_.find(text), text, need, room, where, how});
    }

    // The text must also stay inside its parent and clear of its neighbours.
    void check_extent(QWidget* w, const QString& text, int text_left, int need) {
        QWidget* parent = w->parentWidget();
        if (!parent) return;
        const int left = w->x() + text_left;
        // Both values are in the parent's coordinates, and the end is exclusive. If the contents'
        // right edge is 199, the limit is 200, so a text at 150 needing 60 ends at 210 and is
        // reported with room 50.
        const int right = left + need;  // one past the text's last pixel
        const int limit = parent->contentsRect().right() + 1;
        if (right > limit) {
            add(w, text, need, limit - left, QStringLiteral("runs past its parent"));
            // Once a text runs past its parent, the box and neighbour checks are skipped for it.
            return;
        }
        const QRect text_rect(left, w->y() + ink_top(w), need, ink_height(w));
        for (QObject* o : parent->children()) {
            auto* s = qobject_cast<QWidget*>(o);
            if (!s || s == w || s->isWindow() || !s->isVisibleTo(form_)) continue;
            // A drawn box that holds the widget's top-left corner bounds the text by its inner
            // edge and is never counted as a neighbour.
            if (is_drawn_box(s) && s->geometry().contains(w->pos())) {
                const int box_right = s->geometry().right() - 1;  // inside its line
                if (right > box_right)
                    add(w, text, need, box_right - left, QStringLiteral("runs out of its box"));
                continue;
            }
            // Labels collide by their letters only, while other widgets collide by their whole
            // geometry.
            const QRect other = qobject_cast<QLabel*>(s)
                                    ? QRect(s->x(), s->y() + ink_top(s), s->width(), ink_height(s))
                                    : s->geometry();
            if (!shows_content(s) || !other.intersects(text_rect)) continue;
            // A text runs into what begins to its right; a neighbour further left
            // reports the meeting itself, and a label inside a larger control belongs to it.
            if (s->x() <= left || s->geometry().contains(w->geometry())) continue;
            // The room given is the gap up to the neighbour's left edge, never below 0.
            add(w, text, need, std::max(0, s->x() - left),
                QStringLiteral("runs into %1").arg(describe(s, form_)));
        }
    }

    void measure(QWidget* w) {
        // Only the form's own title is checked, as the application-font width plus kTitleBarChrome
        // against the window width.
        if (w == form_ && !w->windowTitle().isEmpty()) {
            // The desktop cuts a title longer than its bar ("Open C…uration").
            const int need = title_needs(w);
            if (need > w->width())
                add(w, w->windowTitle(), need, w->width(), QStringLiteral("title cut short in its title bar"));
        }
        const QFontMetrics fm(w->font());
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (cls == QLatin1String("quorvel::CategoryHeader")) {
            // Drawn by the header itself: 8 pixels left, 30 for the chevron.
            auto* b = static_cast<QAbstractButton*>(w);
            const int need = fm.horizontalAdvance(b->text()), room = w->width() - 38;
            if (need > room) add(w, b->text(), need, room, QStringLiteral("clipped"));
            return;
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text().isEmpty()) return;
            // The style's contents rectangle is the room inside the button's frame, and an icon
            // adds its width plus 4 pixels.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.rect = b->rect();
            const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            const int need = fm.horizontalAdvance(b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
            if (need > contents.width()) add(w, b->text(), need, contents.width(), QStringLiteral("clipped"));
            // The extent check uses the need capped at the contents width, so a clipped text
            // counts only as far as it is drawn.
            check_extent(w, b->text(), contents.left(), std::min(need, contents.width()));
            return;
        }
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            if (b->text().isEmpty()) return;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.rect = b->rect();
            const auto element =
                qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            const QRect contents = b->style()->subElementRect(element, &opt, b);
            // The style draws the text with a few pixels of margin inside the contents.
            const int need = fm.horizontalAdvance(b->text()) + 4;
            if (need > contents.width()) add(w, b->text(), need, contents.width(), QStringLiteral("clipped"));
            check_extent(w, b->text(), contents.left(), std::min(need, contents.width()));
            return;
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = plain(l);
            if (text.isEmpty()) return;
            const QRect contents = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            // A wrapped label grows in height instead of width, so its height for the current
            // width is compared with its height, and no extent check follows.
            if (l->wordWrap()) {
                const int need = l->heightForWidth(l->width());
                if (need > l->height()) add(w, text, need, l->height(), QStringLiteral("clipped in height"));
                return;
            }
            int need = 0;
            // A multi-line label needs the width of its widest line.
            for (const QString& line : text.split(QLatin1Char('\n'))) need = std::max(need, fm.horizontalAdvance(line));
            int left = contents.left();
            // For contents 0..99 and a need of 60, right alignment gives left 40 (100 - 60) and
            // centring gives left 20. Left alignment keeps contents.left().
            if (l->alignment() & Qt::AlignRight) left = contents.right() + 1 - std::min(need, contents.width());
            if (l->alignment() & Qt::AlignHCenter) left = contents.left() + std::max(0, (contents.width() - need) / 2);
            if (need > contents.width()) add(w, text, need, contents.width(), QStringLiteral("clipped"));
            check_extent(w, text, left, std::min(need, contents.width()));
            return;
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.rect = c->rect();
            // Every item is measured against the edit field, since any of them can be the one
            // selected.
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            for (int i = 0; i < c->count(); ++i) {
                const int need = fm.horizontalAdvance(c->itemText(i));
                if (need > field.width())
                    add(w, c->itemText(i), need, field.width(), QStringLiteral("clipped in the drop-down's field"));
            }
            return;
        }
        if (auto* t = qobject_cast<QTabWidget*>(w)) {
            QTabBar* bar = t->tabBar();
            // The bar's size hint covers all its tabs. When that is wider than the widget, every
            // tab text gets a finding carrying the whole bar's need.
            const int need = bar->sizeHint().width();
            if (need > t->width())
                for (int i = 0; i < bar->count(); ++i)
                    add(bar, bar->tabText(i), need, t->width(), QStringLiteral("tabs wider than their page"));
            return;
        }
        if (auto* v = qobject_cast<QTableView*>(w)) {
            QHeaderView* h = v->horizontalHeader();
            if (!h->isVisible() || !v->model()) return;
            const QFontMetrics hfm(h->font());
            // A column title needs its text plus the style's header margin on each side.
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i)) continue;
                const QString title = v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
                if (title.trimmed().isEmpty()) continue;
                const int need = hfm.horizontalAdvance(title) + 2 * margin;
                if (need > h->sectionSize(i))
                    add(h, title, need, h->sectionSize(i), QStringLiteral("column title clipped"));
            }
            // Cells that show a text of the table (a status, a state): the user's own data
            // is not the translator's, so only texts traced to an entry are measured.
            const QFontMetrics cfm(v->font());
            // Only the first 50 rows are measured, and only cell texts that EntryFinder can trace
            // to an entry.
            const int rows = std::min(v->model()->rowCount(), 50);
            for (int r = 0; r < rows; ++r) {
                if (v->isRowHidden(r)) continue;
                for (int c = 0; c < h->count(); ++c) {
                    if (h->isSectionHidden(c) || c == h->count() - 1) continue;  // the last one stretches
                    const QString text = v->model()->index(r, c).data(Qt::DisplayRole).toString();
                    if (text.trimmed().isEmpty() || entries_.find(text).empty()) continue;
                    const int need = cfm.horizontalAdvance(text) + 2 * margin;
                    if (need > h->sectionSize(c)) add(v, text, need, h->sectionSize(c), QStringLiteral("cell text clipped"));
                }
            }
            return;
        }
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // A group box title needs 16 pixels beyond its text, and no extent check follows.
            const int need = fm.horizontalAdvance(g->title()) + 16;
            if (!g->title().isEmpty() && need > g->width())
                add(w, g->title(), need, g->width(), QStringLiteral("clipped"));
        }
    }

    QWidget* form_;
    EntryFinder entries_;
    QString page_;  // the tab page being walked
};

// Paths look like "TFAbout/QLabel.3/text". k counts the widget children of the parent, windows
// excluded, so alike siblings stay apart.
void collect_texts(QWidget* w, const QString& path, std::vector<VisibleText>& out) {
    auto put = [&](const QString& what, const QString& text) {
        // Texts that are empty or only whitespace are not recorded.
        if (!text.trimmed().isEmpty()) out.push_back({path + QLatin1Char('/') + what, text});
    };
    put(QStringLiteral("tip"), w->toolTip());
    if (w->isWindow()) put(QStringLiteral("title"), w->windowTitle());
    if (auto* l = qobject_cast<QLabel*>(w)) put(QStringLiteral("text"), plain(l));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) put(QStringLiteral("text"), b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) put(QStringLiteral("title"), g->title());
    if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i) put(QStringLiteral("item%1").arg(i), c->itemText(i));
    if (auto* t = qobject_cast<QTabWidget*>(w))
        for (int i = 0; i < t->count(); ++i) put(QStringLiteral("tab%1").arg(i), t->tabText(i));
    if (auto* e = qobject_cast<QLineEdit*>(w)) put(QStringLiteral("placeholder"), e->placeholderText());
    if (auto* v = qobject_cast<QTableView*>(w); v && v->model())
        for (int i = 0; i < v->model()->columnCount(); ++i)
            if (!v->isColumnHidden(i))
                put(QStringLiteral("column%1").arg(i), v->model()->headerData(i, Qt::Horizontal).toString());
    int k = 0;
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow()) continue;
        ++k;
        // Hidden controls are not seen, but a hidden page of a tab widget is (one click away).
        const bool page = qobject_cast<QTabWidget*>(w) || qobject_cast<QStackedWidget*>(w);
        if (!c->isVisibleTo(w->window()) && !page && !c->isVisible()) {
            if (!page) continue;
        }
        collect_texts(c, path + QStringLiteral("/%1.%2").arg(QString::fromLatin1(c->metaObject()->className())).arg(k),
                      out);
    }
}

}  // namespace

std::vector<FitFinding> find_unfitting_texts(QWidget* form, const StringTable& table) {
    Walker walker(form, table);
    // The walk changes the front page of each tab widget only while that widget is walked, and
    // puts it back.
    walker.walk(form);
    return std::move(walker.findings);
}

std::vector<VisibleText> visible_texts(QWidget* form) {
    std::vector<VisibleText> out;
    collect_texts(form, QString::fromLatin1(form->metaObject()->className()), out);
    return out;
}

AllForms::AllForms(const std::vector<fs::path>& languages, const std::string& start_language) {
    // The process id and a per-process counter give each instance its own folder, so two instances
    // do not share files.
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("quorvel-forms-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++serial));
    std::error_code ec;
    // Anything left under that name is removed first. Errors from the removal and the copies go
    // into ec and are not checked.
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ / "LANGUAGE");
    fs::create_directories(dir_ / "PROJECTS");
    for (const auto& f : languages) {
        fs::copy_file(f, dir_ / "LANGUAGE" / f.filename(), fs::copy_options::overwrite_existing, ec);
        auto flag = f;
        // A flag picture beside a language file has the same stem with .bmp, and it is copied when
        // present.
        flag.replace_extension(".bmp");
        if (fs::is_regular_file(flag, ec))
            fs::copy_file(flag, dir_ / "LANGUAGE" / flag.filename(), fs::copy_options::overwrite_existing, ec);
    }
    (void)create_project_folder(dir_ / "PROJECTS", "Plant");
    WorkspaceSettings settings;
    settings.Language_Name = start_language;
    settings.Project_Name = "Plant";
    (void)write_settings(dir_ / Settings_File_Name, settings);
    window_ = std::make_unique<TFQuorvelFirmWare>(messages_, dir_);
    window_->create_forms();
    window_->show();
    // Every form is shown, so its layout runs and its widgets get the geometry that is measured.
    for (QWidget* f : forms())
        if (f != window_.get()) f->show();
    // The texts that appear only after a version check, as if a new version were out.
    window_->set_version_checker([] { return true; });
    window_->Timer_UpdateTimer();
    TFSoftOptions& options = *window_->FSoftOptions;
    options.CB_En_Con->setChecked(true);
    options.CB_Update->setChecked(true);
    options.Btn_Check_Update->click();
    (void)open_editor_windows(window_->FModbus_TCP_Master_Set_Access);
    // The project dialogs' name question (Rename, Duplicate), as the open dialog shows it.
    name_dialog_ = window_->FOpenConf->make_name_dialog(qstr(window_->state().str(TFOpenConf::Entry_New_Name)), "Plant");
    name_dialog_->show();
    make_updater();
    // Lets pending show and layout events run before anything is measured.
    QApplication::processEvents();
}

// The updater as an update of firmware and both images shows it, the device's
// address as long as one can be.
void AllForms::make_updater() {
    // One operation for each of banks 0, 1 and 2, each with its own file name and start address.
    update::UpdateJob job;
    job.ip_address = "192.168.100.200";
    job.application_port = 10000;
    for (auto [file, bank, at] : {std::tuple{"Vaz4A71D.sim", 0, 0x00000}, std::tuple{"bank1.bin", 1, 0x7C000},
                                  std::tuple{"bank2.bin", 2, 0x80000}}) {
        update::JobOperation op;
        op.file_name = file;
        op.bank_type = static_cast<std::uint8_t>(bank);
        op.start_address = static_cast<std::uint32_t>(at);
        job.operations.push_back(op);
    }
    // The old updater is destroyed before the new one is made, so the two never exist at once.
    updater_.reset();
    updater_ = std::make_unique<update::UpdaterWindow>(&job, std::vector<std::uint64_t>{524288, 2048, 131072},
                                                       window_->state().String_Table);
    updater_->show();
}

std::vector<QWidget*> AllForms::measured_forms() const {
    std::vector<QWidget*> out = forms();
    // The updater is measured but is not in forms(), and the destructor resets it on its own.
    if (updater_) out.push_back(updater_.get());
    return out;
}

AllForms::~AllForms() {
    // The updater is built with the main window's string table, so it goes first. The forms are
    // hidden next, then the main window is destroyed, and the folder is removed last.
    updater_.reset();
    for (QWidget* f : forms()) f->hide();
    window_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<QWidget*> AllForms::forms() const {
    TFQuorvelFirmWare& w = *window_;
    std::vector<QWidget*> out{
        &w,        w.FNew_Project,          w.FOpenConf, w.FSoftOptions,
        w.FParGen, w.FOPC_UA_Server_Access, w.FBoot,     w.FModbus_TCP_Master_Set_Access};
    // The map and live test windows are listed only while they exist as children of the editor.
    for (QWidget* opened : editor_windows(w.FModbus_TCP_Master_Set_Access)) out.push_back(opened);
    if (name_dialog_) out.push_back(name_dialog_);
    return out;
}

std::vector<QWidget*> editor_windows(const QDialog* editor) {
    std::vector<QWidget*> out;
    // findChild searches all descendants and returns one match of each type.
    if (auto* m = editor->findChild<map::MapWindow*>()) out.push_back(m);
    if (auto* l = editor->findChild<live::LiveTestWindow*>()) out.push_back(l);
    return out;
}

std::vector<QWidget*> open_editor_windows(QDialog* editor) {
    // Each button is clicked only when its window is not there already, so repeated calls add no
    // further windows.
    if (!editor->findChild<map::MapWindow*>())
        if (auto* b = editor->findChild<QPushButton*>("Btn_DataMap")) b->click();
    if (!editor->findChild<live::LiveTestWindow*>())
        if (auto* b = editor->findChild<QPushButton*>("Btn_LiveTest")) b->click();
    return editor_windows(editor);
}

QString AllForms::form_name(QWidget* form) {
    QString name = QString::fromLatin1(form->metaObject()->className());
    // Every occurrence of the prefix is removed, so quorvel::TFAbout becomes TFAbout.
    name.remove(QStringLiteral("quorvel::"));
    return name;
}

bool AllForms::apply_language_file(const fs::path& file) {
    AppState& s = window_->state();
    // The table goes back to its defaults before the file is loaded over it.
    s.String_Table.build_defaults();
    const bool ok = static_cast<bool>(load_language_file(s.String_Table, file));
    // The forms take the table's texts even when loading failed, and the result only goes back to
    // the caller.
    window_->Change_Language();
    // The updater is built again from the reloaded table.
    make_updater();
    // The update dialog takes its texts when it is shown.
    window_->FBoot->hide();
    window_->FBoot->show();
    QApplication::processEvents();
    return ok;
}

}  // namespace quorvel
