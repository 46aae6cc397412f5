/*
 * Saves and loads a project as an INI file by walking every program window's owned components.
 * Each named control reads or writes one key in its section, chosen by its exact type. Walk
 * recurses into owners and skips anything under the excluded component. Handle does the work for
 * one control. On load it mostly sets values with signals blocked, then emits one change or click
 * signal by hand, so that dependent code reacts exactly once.
 */
#include "shell/project.h"

#include "sensors/ui/labelededit.h"
#include "shell/components.h"
#include "shell/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

namespace shell {
namespace {

const QString kExcluded = QStringLiteral("amp_CD_DATE");
const QString kPages = QStringLiteral("Pages");

// The control itself or any ancestor named kExcluded takes it out of the project.
bool InsideExcluded(const QObject* o)
{
    for (; o; o = o->parent())
        if (o->objectName() == kExcluded) return true;
    return false;
}

void Handle(QObject* c, platform::IniFile& ini, bool save)
{
    const QString section = SectionName(c);
    const QString key = c->objectName();
    // Unnamed controls have no key and are never stored.
    if (key.isEmpty()) return;
    // A field that shows the results of a run belongs to the run, not to the project.
    if (c->property("notInProject").toBool()) return;
    const QMetaObject* mo = c->metaObject();
    auto intValue = [&](int current) { return ini.IntValue(section, key, current); };
    // A control that shows something transient (a countdown) names the value to keep instead.
    if (save) {
        // Only saving uses "projectValue"; loading reads the key back through the control's normal
        // branch below.
        const QVariant kept = c->property("projectValue");
        if (kept.isValid()) {
            ini.SetValue(section, key, kept.toString());
            return;
        }
    }

    // The metaObject is compared exactly, so a subclass matches no branch unless it is listed, as
    // TLabeledEdit is. A missing key leaves the text as it is.
    if (mo == &QLineEdit::staticMetaObject || mo == &sensors::TLabeledEdit::staticMetaObject) {
        auto* e = static_cast<QLineEdit*>(c);
        if (save)
            ini.SetValue(section, key, e->text());
        else if (ini.HasKey(section, key))
            e->setText(ini.Value(section, key));
    } else if (mo == &QSpinBox::staticMetaObject) {
        auto* s = static_cast<QSpinBox*>(c);
        if (save)
            ini.SetInt(section, key, s->value());
        else
            s->setValue(intValue(s->value()));
    } else if (mo == &QComboBox::staticMetaObject) {
        auto* cb = static_cast<QComboBox*>(c);
        if (save) {
            ini.SetInt(section, key, cb->currentIndex());
        } else {
            // A missing key selects index 0. A stored index outside -1..count-1 clears the
            // selection: 5 with three items gives -1.
            const int idx = intValue(0);
            {
                const QSignalBlocker block(cb);
                cb->setCurrentIndex(idx >= -1 && idx < cb->count() ? idx : -1);
            }
            // Emitted even when the index did not change, so handlers still see the loaded state.
            Q_EMIT cb->currentIndexChanged(cb->currentIndex());
        }
    } else if (mo == &QListWidget::staticMetaObject) {
        auto* lw = static_cast<QListWidget*>(c);
        if (save)
            ini.SetInt(section, key, lw->currentRow());
        else {
            int idx = intValue(lw->currentRow());
            // A stored -1 becomes row 0; a row past the end clears the selection.
            if (idx < 0) idx = 0;
            lw->setCurrentRow(idx < lw->count() ? idx : -1);
        }
    } else if (mo == &QSlider::staticMetaObject) {
        auto* s = static_cast<QSlider*>(c);
        if (save)
            ini.SetInt(section, key, s->value());
        else
            s->setValue(intValue(s->value()));
    } else if (mo == &QCheckBox::staticMetaObject) {
        auto* b = static_cast<QCheckBox*>(c);
        if (save) {
            ini.SetInt(section, key, b->isChecked() ? 1 : 0);
        } else {
            {
                const QSignalBlocker block(b);
                // Any nonzero stored value means checked.
                b->setChecked(intValue(b->isChecked() ? 1 : 0) != 0);
            }
            Q_EMIT b->clicked(b->isChecked());
        }
    } else if (mo == &QRadioButton::staticMetaObject) {
        auto* r = static_cast<QRadioButton*>(c);
        if (save) {
            ini.SetInt(section, key, r->isChecked() ? 1 : 0);
        } else {
            {
                const QSignalBlocker block(r);
                r->setChecked(intValue(r->isChecked() ? 1 : 0) != 0);
            }
            Q_EMIT r->clicked(r->isChecked());
        }
    } else if (mo == &QTabWidget::staticMetaObject) {
        // The tab widget named "Pages" is never saved or loaded.
        if (key == kPages) return; // the main window always opens on its first page
        auto* tw = static_cast<QTabWidget*>(c);
        if (save) {
            ini.SetInt(section, key, tw->currentIndex());
        } else {
            const int idx = intValue(tw->currentIndex());
            {
                const QSignalBlocker block(tw);
                // An out-of-range index keeps the current tab.
                if (idx >= 0 && idx < tw->count()) tw->setCurrentIndex(idx);
            }
            Q_EMIT tw->currentChanged(tw->currentIndex());
        }
    } else if (mo == &TRadioGroup::staticMetaObject) {
        auto* g = static_cast<TRadioGroup*>(c);
        if (save) {
            ini.SetInt(section, key, g->ItemIndex());
        } else {
            g->SetItemIndex(intValue(g->ItemIndex()), false);
            Q_EMIT g->clicked(g->ItemIndex());
        }
    } else if (mo == &QPlainTextEdit::staticMetaObject) {
        auto* m = static_cast<QPlainTextEdit*>(c);
        // Lines are kept as <key>_str0, <key>_str1, and so on. Loading reads until the first
        // missing number, so stale higher numbers would append old lines.
        const QString prefix = key + QStringLiteral("_str");
        if (save) {
            // the memo's old lines go first, so that no surplus line comes back on the next load
            for (const QString& k : ini.Keys(section))
                if (k.startsWith(prefix)) {
                    bool isNumber = false;
                    k.mid(prefix.size()).toInt(&isNumber);
                    // Only keys whose suffix is a number are removed, so other keys that merely
                    // share the prefix survive.
                    if (isNumber) ini.RemoveKey(section, k);
                }
            const QStringList lines = m->toPlainText().split(QLatin1Char('\n'));
            // An empty memo would split into one empty line, so it writes no keys and loading then
            // leaves the memo untouched.
            if (!m->toPlainText().isEmpty())
                for (int i = 0; i < lines.size(); ++i)
                    ini.SetValue(section, prefix + QString::number(i), lines[i]);
        } else if (ini.HasKey(section, prefix + QStringLiteral("0"))) {
            QStringList lines;
            for (int i = 0; ini.HasKey(section, prefix + QString::number(i)); ++i)
                lines << ini.Value(section, prefix + QString::number(i));
            m->setPlainText(lines.join(QLatin1Char('\n')));
        }
    }
}

void Walk(QObject* owner, platform::IniFile& ini, bool save)
{
    // Loading can delete objects inside a control (a memo's text document): hold guarded pointers.
    std::vector<QPointer<QObject>> comps;
    for (QObject* c : OwnedComponents(owner))
        comps.emplace_back(c);
    for (QObject* c : comps) {
        if (!c) continue;
        if (InsideExcluded(c)) continue;
        // An owner's own components are handled before the owner's own key.
        if (IsOwner(c)) Walk(c, ini, save);
        Handle(c, ini, save);
    }
}

} // namespace

void WalkProject(platform::IniFile& ini, bool save)
{
    for (QWidget* w : ProgramWindows())
        if (w) {
            Walk(w, ini, save);
            Handle(w, ini, save);
        }
}

int LoadProject(const QString& path, QString* kept)
{
    if (kept) kept->clear();
    platform::IniFile ini;
    ini.Load(path);
    int result = 0;
    // A file with unread lines still loads what was read but returns 1. A copy is kept as
    // <path>.bad; the old copy is removed first because QFile::copy does not overwrite.
    if (ini.UnreadLines() > 0) {
        result = 1;
        const QString bad = path + QStringLiteral(".bad");
        QFile::remove(bad);
        // kept is set only when the copy succeeds.
        if (QFile::copy(path, bad) && kept) *kept = bad;
    }
    WalkProject(ini, false);
    return result;
}

int LoadSaveProject(const QString& path, bool save, int* error)
{
    platform::IniFile ini;
    // Saving reads the file first, so keys that no walked control writes stay in it. Loading
    // through here ignores unread lines and returns 0.
    ini.Load(path);
    WalkProject(ini, save);
    // Returns -1 when the file cannot be written; Save reports the error through `error`.
    if (save && !ini.Save(path, error)) return -1;
    return 0;
}

} // namespace shell
