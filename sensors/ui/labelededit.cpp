/*
 * Pairs each TLabeledEdit with a caption label created under the same parent, which follows the
 * edit's visibility and enabled state, and marks widgets with a dynamic property whose presence
 * keeps their texts out of translation.
 */
#include "sensors/ui/labelededit.h"

#include <QEvent>
#include <QVariant>

namespace sensors {
namespace {

constexpr const char* kUntranslated = "lorikUntranslated";

} // namespace

TLabeledEdit::TLabeledEdit(const QString& name, const QString& caption, QWidget* parent)
    : QLineEdit(parent), m_label(new TBoundLabel(caption, parent))
{
    setObjectName(name);
    m_label->setBuddy(this);
}

void TLabeledEdit::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    m_label->setVisible(visible);
}

void TLabeledEdit::changeEvent(QEvent* e)
{
    // EnabledChange is delivered after the edit's state has changed, so isEnabled() already holds
    // the new value to copy onto the caption.
    if (e->type() == QEvent::EnabledChange) m_label->setEnabled(isEnabled());
    QLineEdit::changeEvent(e);
}

void KeepUntranslated(QWidget* w)
{
    if (w) w->setProperty(kUntranslated, true);
}

bool IsKeptUntranslated(const QObject* o)
{
    return o && o->property(kUntranslated).toBool();
}

} // namespace sensors
