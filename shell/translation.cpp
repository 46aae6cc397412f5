/*
 * Walks a window's component tree with a private Walker that gives each text an id built from its
 * path. A walk either writes each text under that id to the "Translate" section, or replaces the
 * text from that section. When languages are switched at run time, only the texts that still equal
 * the old language's are replaced. The other functions pick the start language from the settings
 * file and the desktop, and keep a single Russian Qt catalogue installed or removed to match it.
 */
#include "shell/translation.h"

#include "measure/ui/chartview.h"
#include "platform/cp1251.h"
#include "sensors/ui/labelededit.h"
#include "shell/components.h"
#include "shell/paths.h"
#include "shell/radiogroup.h"
#include "shell/settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTableView>
#include <QTranslator>
#include <QTreeWidget>

namespace shell {
namespace {

const QString kSection = QStringLiteral("Translate");

// One Walker serves one walk. m_seen and m_count build up across the walk, so a fresh Walker is
// needed for each window pass, or the ids of a second pass would get "#2" suffixes.
class Walker {
public:
    // `from`: the texts the window shows now (switching); nullptr for loading or saving.
    Walker(platform::IniFile& file, bool save, const platform::IniFile* from = nullptr)
        : m_file(file), m_save(save), m_from(from)
    {
    }

    void Text(const QString& where, QString& t)
    {
        // The count includes every text visited, also those skipped below, so it reports the
        // walk's size, not the number of changes.
        ++m_count;
        // Every text has a place of its own; should two components share a name, the second's
        // texts still get ids of their own.
        QString path = where;
        // The first text at a path keeps the plain path. Later ones get "#2", "#3" and so on, in
        // walk order. For example, a second "Form/Edit1" becomes "Form/Edit1#2", so its id depends
        // on the order the components are walked in.
        for (int n = 2; m_seen.contains(path); ++n)
            path = where + QStringLiteral("#") + QString::number(n);
        m_seen.insert(path);
        // The path is marked as seen before this early return, so skipped texts still hold their
        // place in the numbering.
        if (t.isEmpty() || t == QStringLiteral("0")) return;
        // a language file is Windows-1251: a text it cannot hold ("X−" with its minus sign) is
        // no word to translate and stays as it is
        if (platform::FromCp1251(platform::ToCp1251(t)) != t) return;
        const QString id = TextId(path);
        if (m_save) {
            m_file.SetValue(kSection, id, t);
            return;
        }
        // switching: a text that is no longer the language's own (a value, a state shown since)
        // is not this walk's to change
        if (m_from && t != Lookup(*m_from, id)) return;
        t = Lookup(m_file, id);
    }

    static QString Lookup(const platform::IniFile& file, const QString& id)
    {
        // A missing key gives a visible placeholder instead of an empty string, so untranslated
        // texts stand out on screen.
        return file.HasKey(kSection, id) ? file.Value(kSection, id) : QStringLiteral("?-id ") + id;
    }

    template <typename Get, typename Set> void Prop(const QString& path, Get get, Set set)
    {
        // A setter runs only when the text really changed. A save walk never changes t, so it
        // leaves every component untouched.
        QString t = get();
        const QString before = t;
        Text(path, t);
        if (t != before) set(t);
    }

    void Walk(QObject* owner, const QString& prefix)
    {
        for (QObject* c : OwnedComponents(owner)) {
            // Component names form the path. A component with an empty name gets a path ending in
            // '/', and it then depends on the "#n" numbering to stay apart from others.
            const QString path = prefix + QLatin1Char('/') + c->objectName();
            const QMetaObject* mo = c->metaObject();
            // a labelled edit's caption is the edit's own; lists of data carry no words to translate
            if (mo == &sensors::TBoundLabel::staticMetaObject || sensors::IsKeptUntranslated(c)) continue;
            // Every widget's hint is visited before its own texts, owners (in the block below) and
            // plain widgets alike, so each hint path is taken first.
            if (auto* w = qobject_cast<QWidget*>(c); w && !IsOwner(c))
                Prop(
                    path + QStringLiteral("#hint"), [w] { return w->toolTip(); },
                    [w](const QString& t) { w->setToolTip(t); });
            if (IsOwner(c)) {
                if (auto* w = qobject_cast<QWidget*>(c))
                    Prop(
                        path + QStringLiteral("#hint"), [w] { return w->toolTip(); },
                        [w](const QString& t) { w->setToolTip(t); });
                // An owner's components take its path as their prefix, so a frame's texts are kept
                // apart from another frame's even when their components share names.
                Walk(c, path);
                continue;
            }
            if (mo == &QAction::staticMetaObject) {
                auto* a = static_cast<QAction*>(c);
                Prop(
                    path, [a] { return a->text(); }, [a](const QString& t) { a->setText(t); });
            } else if (mo == &QMenu::staticMetaObject) {
                auto* m = static_cast<QMenu*>(c);
                Prop(
                    path, [m] { return m->title(); }, [m](const QString& t) { m->setTitle(t); });
            } else if (mo == &QPushButton::staticMetaObject) {
                auto* b = static_cast<QPushButton*>(c);
                Prop(
                    path, [b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
            } else if (mo == &QRadioButton::staticMetaObject || mo == &QToolButton::staticMetaObject) {
                auto* b = static_cast<QAbstractButton*>(c);
                Prop(
                    path, [b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
            } else if (mo == &sensors::TLabeledEdit::staticMetaObject) {
                // the caption belongs to the edit
                QLabel* l = static_cast<sensors::TLabeledEdit*>(c)->EditLabel();
                Prop(
                    path + QStringLiteral("#caption"), [l] { return l->text(); },
                    [l](const QString& t) { l->setText(t); });
            } else if (mo == &QCheckBox::staticMetaObject) {
                auto* b = static_cast<QCheckBox*>(c);
                Prop(
                    path, [b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
            } else if (mo == &QGroupBox::staticMetaObject) {
                auto* g = static_cast<QGroupBox*>(c);
                Prop(
                    path, [g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
            } else if (mo == &QLabel::staticMetaObject) {
                auto* l = static_cast<QLabel*>(c);
                Prop(
                    path, [l] { return l->text(); }, [l](const QString& t) { l->setText(t); });
            } else if (mo == &QTabWidget::staticMetaObject) {
                auto* tw = static_cast<QTabWidget*>(c);
                // a page by its name: removing a page (the Calibration page) shifts no other
                for (int i = 0; i < tw->count(); ++i) {
                    const QString page = tw->widget(i)->objectName();
                    // A page without an object name falls back to its index, and that id then
                    // shifts when an earlier page is removed.
                    const QString where = page.isEmpty() ? QStringLiteral("#page") + QString::number(i)
                                                         : QStringLiteral("#page:") + page;
                    Prop(
                        path + where, [tw, i] { return tw->tabText(i); },
                        [tw, i](const QString& t) { tw->setTabText(i, t); });
                }
            } else if (mo == &QTabBar::staticMetaObject && !qobject_cast<QTabWidget*>(c->parent())) {
                auto* tb = static_cast<QTabBar*>(c);
                for (int i = 0; i < tb->count(); ++i)
                    Prop(
                        path + QStringLiteral("#tab") + QString::number(i),
                        [tb, i] { return tb->tabText(i); },
                        [tb, i](const QString& t) { tb->setTabText(i, t); });
            } else if (mo == &QComboBox::staticMetaObject) {
                // The skipped list is matched only by its first item, and its texts are neither
                // counted nor given ids.
                auto* cb = static_cast<QComboBox*>(c);
                // port and number lists are left alone
                if (cb->count() > 0 &&
                    (cb->itemText(0) == QStringLiteral("COM1") || cb->itemText(0) == QStringLiteral("1")))
                    continue;
                for (int i = 0; i < cb->count(); ++i)
                    Prop(
                        path + QStringLiteral("#item") + QString::number(i),
                        [cb, i] { return cb->itemText(i); },
                        [cb, i](const QString& t) { cb->setItemText(i, t); });
            } else if (mo == &QListWidget::staticMetaObject) {
                // the hidden text lists of the main window are translatable resources
                auto* lw = static_cast<QListWidget*>(c);
                // The walk reads item(i) for each index below count(), so the list must not change
                // while it is walked.
                for (int i = 0; i < lw->count(); ++i)
                    Prop(
                        path + QStringLiteral("#item") + QString::number(i),
                        [lw, i] { return lw->item(i)->text(); },
                        [lw, i](const QString& t) { lw->item(i)->setText(t); });
            } else if (mo == &TRadioGroup::staticMetaObject) {
                auto* g = static_cast<TRadioGroup*>(c);
                Prop(
                    path, [g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
                // The group's title comes first, then its items by index.
                for (int i = 0; i < g->Count(); ++i)
                    Prop(
                        path + QStringLiteral("#item") + QString::number(i),
                        [g, i] { return g->ItemText(i); },
                        [g, i](const QString& t) { g->SetItemText(i, t); });
            } else if (mo == &QTreeWidget::staticMetaObject) {
                auto* tw = static_cast<QTreeWidget*>(c);
                QTreeWidgetItem* h = tw->headerItem();
                // A tree with no header item is passed over without error.
                for (int i = 0; h && i < h->columnCount(); ++i)
                    Prop(
                        path + QStringLiteral("#column") + QString::number(i), [h, i] { return h->text(i); },
                        [h, i](const QString& t) { h->setText(i, t); });
            } else if (auto* chart = qobject_cast<measure::TChartView*>(c)) {
                Prop(
                    path + QStringLiteral("#title"), [chart] { return chart->Title(); },
                    [chart](const QString& t) { chart->SetTitle(t); });
                for (int i = 0; i < chart->SeriesCount(); ++i)
                    Prop(
                        path + QStringLiteral("#series") + QString::number(i),
                        [chart, i] { return chart->SeriesName(i); },
                        [chart, i](const QString& t) { chart->SetSeriesName(i, t); });
            } else if (qobject_cast<QTableView*>(c) || qobject_cast<QTreeView*>(c)) {
                // a list view's captions are its model's: those of a model that takes captions
                // (the report lists); captions a model makes itself (with the units of the rows)
                // stay its own
                QAbstractItemModel* m = static_cast<QAbstractItemView*>(c)->model();
                for (int i = 0; m && i < m->columnCount(); ++i) {
                    // The current caption is written back unchanged as a test: a model that
                    // refuses it makes its own captions and is skipped.
                    const QVariant caption = m->headerData(i, Qt::Horizontal, Qt::DisplayRole);
                    if (!m->setHeaderData(i, Qt::Horizontal, caption, Qt::DisplayRole)) continue;
                    Prop(
                        path + QStringLiteral("#column") + QString::number(i),
                        [m, i] { return m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(); },
                        [m, i](const QString& t) {
                            m->setHeaderData(i, Qt::Horizontal, t, Qt::DisplayRole);
                        });
                }
            }
        }
    }

    // A window: its title (the main window's own, which names the project, is the shell's), then
    // its components.
    void Window(QWidget* window)
    {
        // Only windows that are not a QMainWindow have their title walked. The path starts with
        // the window's object name, so two windows should not share a name.
        if (!qobject_cast<QMainWindow*>(window))
            Prop(
                window->objectName() + QStringLiteral("#title"), [window] { return window->windowTitle(); },
                [window](const QString& t) { window->setWindowTitle(t); });
        Walk(window, window->objectName());
    }

    int Count() const { return m_count; }

private:
    platform::IniFile& m_file;
    bool m_save;
    const platform::IniFile* m_from;
    int m_count = 0;
    QSet<QString> m_seen;
};

} // namespace

int TranslateWindow(QWidget* window, platform::IniFile& file, bool save)
{
    // A null window visits nothing and returns 0.
    if (!window) return 0;
    Walker w(file, save);
    w.Window(window);
    return w.Count();
}

int SwitchWindowTexts(QWidget* window, const platform::IniFile& from, const platform::IniFile& to)
{
    if (!window) return 0;
    // Walker keeps a non-const reference, so it gets a copy of `to`; a walk with save false only
    // reads from it.
    platform::IniFile target = to; // the walk reads it only
    Walker w(target, false, &from);
    w.Window(window);
    return w.Count();
}

QString PrepareLanguage()
{
    // Only the language is used from these settings, so an empty screen rectangle is passed.
    const ProgramSettings settings = ReadSettings(SettingsPath(), QRect());
    QString code = platform::ChooseLanguage(settings.language);
    platform::IniFile file;
    // The language file is loaded only for a language other than Russian, so Russian needs no
    // file.
    if (code != platform::kRussian && !file.Load(LanguageFilePath(platform::LanguageFileName(code))))
        code = platform::kRussian; // no file for it: the program's own texts
    // For Russian no phrase file is given, so the program's own texts are used.
    platform::SetLanguage(code, code == platform::kRussian ? nullptr : &file);
    ApplyQtLanguage(code);
    return code;
}

void NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("lorikws"));
}

namespace {
QPointer<QTranslator>& QtRussian()
{
    // A QPointer turns null once the application deletes the translator it owns, so a later
    // ApplyQtLanguage installs a new one instead of using a freed object.
    static QPointer<QTranslator> t;
    return t;
}
} // namespace

QTranslator* InstallQtTranslation(QCoreApplication* app)
{
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // On failure nothing is recorded, so the next request for Russian tries to load the
        // catalogue again.
        delete translator;
        return nullptr;
    }
    QtRussian() = translator;
    return translator;
}

void ApplyQtLanguage(const QString& code)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QTranslator* ru = QtRussian();
    if (code == platform::kRussian) {
        // The first request for Russian loads and installs the catalogue; later ones reuse the
        // recorded translator.
        if (!ru) InstallQtTranslation(app);
        else {
            QCoreApplication::removeTranslator(ru); // installed once, however often asked
            QCoreApplication::installTranslator(ru);
        }
    } else if (ru) {
        // For any other language the translator is removed but kept, ready for a later switch
        // back.
        QCoreApplication::removeTranslator(ru);
    }
}

} // namespace shell
