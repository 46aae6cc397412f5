/*
 * Implements the numeric-field key handling, the red marking of wrong or empty fields, and the
 * reading of numbers and ranges from edit fields and labels. NumericKeyEventFilter catches key
 * presses on a QLineEdit and asks NumericKeyFilter what to do; the filter may edit the field
 * itself and then swallow the key. RequireFilled and FlashAndFocus share SetBackground and
 * CanTakeFocus. RequireFilled also uses the module-wide marker and message text, which the shell
 * can replace through SetWrongFieldMarker and SetMissingFieldText.
 */
#include "sensors/ui/fieldchecks.h"

#include "platform/delay.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "base/numbers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace sensors {
namespace {

// Empty until SetWrongFieldMarker installs one; RequireFilled calls it only when it is set.
std::function<void(QWidget*)> g_marker;
QString g_missingText = QStringLiteral("Не указан параметр");

const QColor kWrong(255, 0, 0); // colour value 255: pure red

bool IsDecimalKey(QChar k)
{
    return k == u'.' || k == u',' || k == u'/' || k == QChar(0x044E) /* ю */ || k == QChar(0x042E) /* Ю */;
}

class NumericKeyEventFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the field handle the event as usual; returning true swallows it.
        if (event->type() != QEvent::KeyPress) return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!field) return false;
        // Keys that make no character (navigation, Delete, shortcuts) keep their usual meaning;
        // Enter is swallowed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
        if (key->key() == Qt::Key_Backspace) return false;
        const QString text = key->text();
        // Ctrl and Alt combinations and non-printing keys go to the field untouched, so shortcuts
        // such as paste still work; only single printable characters are filtered.
        if (text.size() != 1 || !text[0].isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const QChar in = text[0];
        const QChar out = NumericKeyFilter(field, in);
        if (out.isNull()) return true;
        // A translated key, such as ',' turned into '.', is inserted here and the original key
        // swallowed, because returning false would insert the original character.
        if (out != in) {
            field->insert(QString(out));
            return true;
        }
        return false;
    }
};

void SetBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    // Base is the colour of an edit field's text area; the rest of the palette is kept.
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// isVisible is also false when an ancestor is hidden, so fields on hidden panels count as unable
// to take the focus.
bool CanTakeFocus(const QWidget* w) { return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus; }

} // namespace

QChar NumericKeyFilter(QLineEdit* field, QChar key)
{
    if (!field) return {};
    QString text = field->text();
    // 1. A single character: caret after it; a lone "0" is replaced by a digit or '-'.
    if (text.size() == 1) {
        field->deselect();
        field->setCursorPosition(1);
        if (text == u"0") {
            if (key == u'0') return {};
            if ((key >= u'1' && key <= u'9') || key == u'-') {
                // edits of the user's own (textEdited follows), not a program's setText
                field->selectAll();
                field->insert(QString(key));
                field->setCursorPosition(1);
                return {};
            }
        }
    }
    // 2. '-' in a field that is not empty toggles the sign wherever the caret is.
    if (key == u'-' && !text.isEmpty()) {
        // Example: "12.5" with the caret at 2 becomes "-12.5" with the caret at 3, and '-' again
        // gives "12.5" with the caret at 2, so the caret stays beside the same digit.
        const int caret = field->cursorPosition();
        if (text.startsWith(u'-')) {
            field->setSelection(0, 1);
            field->del();
            field->setCursorPosition(std::max(0, caret - 1));
        } else {
            field->setCursorPosition(0);
            field->insert(QStringLiteral("-"));
            field->setCursorPosition(caret + 1);
        }
        return {};
    }
    // 3. Digits and '-' (in an empty field) pass; backspace is handled by the caller.
    if (key.isDigit() && key.unicode() < 0x80) return key;
    if (key == u'-' || key == QChar(8)) return key;
    // 4. The decimal point positions of the Russian and Latin layouts.
    if (IsDecimalKey(key)) return text.contains(u'.') ? QChar() : QChar(u'.');
    // 5. Everything else.
    return {};
}

void InstallNumericKeyFilter(QLineEdit* field)
{
    if (field) field->installEventFilter(new NumericKeyEventFilter(field));
}

void FlashAndFocus(QWidget* control)
{
    if (!control || (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QComboBox*>(control)) || !CanTakeFocus(control))
        return;
    const QPalette old = control->palette();
    SetBackground(control, kWrong);
    // processEvents paints the red before the blocking wait, and later the restored colour before
    // the focus moves.
    QApplication::processEvents();
    platform::BlockingDelay(500);
    control->setPalette(old);
    QApplication::processEvents();
    control->setFocus();
}

void SetWrongFieldMarker(std::function<void(QWidget*)> marker) { g_marker = std::move(marker); }

void SetMissingFieldText(const QString& text) { g_missingText = text; }

bool RequireFilled(bool report, std::initializer_list<QWidget*> controls)
{
    for (QWidget* c : controls) {
        // Controls that are missing, disabled, hidden or without focus pass, and so do controls
        // that are neither lists nor edit fields.
        if (!c || !CanTakeFocus(c)) continue;
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            if (combo->currentIndex() >= 0) continue;
        } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            if (!edit->text().isEmpty()) continue;
        } else {
            continue;
        }
        if (report) {
            c->setFocus();
            // A drop-down list only takes the focus; only edit fields are painted and passed to
            // the marker.
            if (qobject_cast<QLineEdit*>(c)) {
                SetBackground(c, kWrong);
                if (g_marker) g_marker(c);
            }
            platform::Messages().Show(platform::MessageService::Kind::Error, platform::Tr(QStringLiteral("Ошибка")), g_missingText);
        }
        return false;
    }
    return true;
}

QString FieldText(const QWidget* field)
{
    if (auto* e = qobject_cast<const QLineEdit*>(field)) return e->text();
    if (auto* l = qobject_cast<const QLabel*>(field)) return l->text();
    return {};
}

float FieldValue(const QWidget* field) { return TextValue(FieldText(field)); }

bool HasNumber(const QWidget* field)
{
    if (!field) return true;
    return TextHasNumber(FieldText(field));
}

int CheckRange(const QWidget* field, float max, float min) { return CheckRangeText(FieldText(field), max, min); }

QWidget* FirstOutOfRange(QWidget* field, float max, float min)
{
    if (!field || !field->parentWidget()) return nullptr;
    for (QObject* o : field->parentWidget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Comparing metaObject pointers demands exactly the same class, so subclasses are skipped.
        // `field` itself is among the siblings and is checked too, and hidden siblings are checked
        // as long as they are enabled.
        if (!w || w->metaObject() != field->metaObject() || !w->isEnabled()) continue;
        if (CheckRange(w, max, min) != 0) return w;
    }
    return nullptr;
}

void EnableAll(QWidget* container, bool on)
{
    if (!container) return;
    for (QWidget* w : container->findChildren<QWidget*>()) w->setEnabled(on);
}

void ClearEdits(QWidget* container)
{
    if (!container) return;
    // Only direct children are emptied, so edit fields inside nested frames or group boxes stay as
    // they are; UncheckAll works the same way.
    for (QLineEdit* e : container->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) e->clear();
}

void UncheckAll(QWidget* panel)
{
    if (!panel) return;
    for (QCheckBox* c : panel->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) c->setChecked(false);
}

} // namespace sensors
