/*
 * Builds the current-input scaling panel, plus helpers that keep unit lists tied to the unit
 * table. Each control's handler updates one of the m_ members (current range, physical range, unit
 * and factor, enabled) and then Notify calls onChange. Scaling copies those members into a
 * CurrentScaling, and CurrentToPhys and CurrentError go through it. The members' initial values
 * must match the controls' initial states, because the signals are connected only after the
 * controls are set up, so no handler runs during construction.
 */
#include "sensors/ui/ioutframe.h"

#include "sensors/ui/fieldchecks.h"
#include "base/numbers.h"
#include "sensors/sensorsetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

namespace sensors {

void AddUnitItems(QComboBox* list)
{
    // The item data is the table index, so CurrentUnit and SelectUnitItem compare table texts even
    // when the shown texts are translated.
    for (int i = 0; i < kUnitCount; ++i)
        list->addItem(QString::fromUtf8(UnitText(i)), i);
}

QString CurrentUnit(const QComboBox* list)
{
    const QVariant index = list->currentData();
    // Without a current item (index -1) there is no data, and the list's current text, then empty,
    // is returned.
    return index.isValid() ? QString::fromUtf8(UnitText(index.toInt())) : list->currentText();
}

bool SelectUnitItem(QComboBox* list, const QString& unit)
{
    // An unknown text gives UnitIndex -1, which no item carries, so the selection stays unchanged
    // and false is returned.
    const int i = list->findData(UnitIndex(unit));
    if (i < 0) return false;
    list->setCurrentIndex(i);
    return true;
}

TFrame_std_Iout_tune::TFrame_std_Iout_tune(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame_std_Iout_tune1"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    cbEnable = new QCheckBox(QStringLiteral("Токовый вход :"), this);
    cbEnable->setObjectName(QStringLiteral("cbEnable"));
    cbEnable->setChecked(true);
    rb_0_5 = new QRadioButton(QStringLiteral("0 - 5"), this);
    rb_0_5->setObjectName(QStringLiteral("rb_0_5"));
    rb_4_20 = new QRadioButton(QStringLiteral("4 - 20"), this);
    rb_4_20->setObjectName(QStringLiteral("rb_4_20"));
    rb_4_20->setChecked(true);
    rb_0_20 = new QRadioButton(QStringLiteral("0 - 20"), this);
    rb_0_20->setObjectName(QStringLiteral("rb_0_20"));
    top->addWidget(cbEnable);
    top->addWidget(rb_0_5);
    top->addWidget(rb_4_20);
    top->addWidget(rb_0_20);
    layout->addLayout(top);
    pnDiapFiz = new QFrame(this);
    pnDiapFiz->setObjectName(QStringLiteral("pnDiapFiz"));
    auto* grid = new QGridLayout(pnDiapFiz);
    auto* caption = new QLabel(QStringLiteral("Диапазон преобразования в физическую величину"), pnDiapFiz);
    caption->setObjectName(QStringLiteral("Label_DiapFiz"));
    ebFizMin = new QLineEdit(QStringLiteral("0"), pnDiapFiz);
    ebFizMin->setObjectName(QStringLiteral("ebFizMin"));
    ebFizMax = new QLineEdit(QStringLiteral("100"), pnDiapFiz);
    ebFizMax->setObjectName(QStringLiteral("ebFizMax"));
    cbUniuFiz = new QComboBox(pnDiapFiz);
    cbUniuFiz->setObjectName(QStringLiteral("cbUniuFiz"));
    AddUnitItems(cbUniuFiz);
    cbUniuFiz->setCurrentIndex(0);
    grid->addWidget(caption, 0, 0, 1, 3);
    grid->addWidget(ebFizMin, 1, 0);
    grid->addWidget(ebFizMax, 1, 1);
    grid->addWidget(cbUniuFiz, 1, 2);
    layout->addWidget(pnDiapFiz);
    InstallNumericKeyFilter(ebFizMin);
    InstallNumericKeyFilter(ebFizMax);
    // Item 0 is current, so the unit starts as its table text together with the factor of 1 the
    // member was given.
    m_outputUnit = CurrentUnit(cbUniuFiz);

    // textChanged fires for setText as well, so a range filled in by the program also reaches the
    // members.
    connect(ebFizMin, &QLineEdit::textChanged, this, [this] {
        m_physMin = ReadNumberOr0(ebFizMin->text());
        Notify();
    });
    connect(ebFizMax, &QLineEdit::textChanged, this, [this] {
        m_physMax = ReadNumberOr0(ebFizMax->text());
        Notify();
    });
    // clicked fires only for clicks, not for setChecked, so checking a radio button in code leaves
    // m_iMin and m_iMax as they were.
    for (QRadioButton* rb : {rb_0_5, rb_4_20, rb_0_20}) connect(rb, &QRadioButton::clicked, this, [this] { rb_Click(); });
    // currentIndexChanged also fires for setCurrentIndex, so LockUnits and SelectUnit update the
    // unit and its factor and notify as well.
    connect(cbUniuFiz, &QComboBox::currentIndexChanged, this, [this] {
        cbUniuFizChange();
        Notify();
    });
    connect(cbEnable, &QCheckBox::clicked, this, [this] { cbEnableClick(); });
}

void TFrame_std_Iout_tune::Notify()
{
    if (onChange) onChange();
}

void TFrame_std_Iout_tune::rb_Click()
{
    // With no button checked, the previous range stays; the comma operator assigns both ends.
    if (rb_0_5->isChecked()) m_iMin = 0, m_iMax = 5;
    else if (rb_4_20->isChecked()) m_iMin = 4, m_iMax = 20;
    else if (rb_0_20->isChecked()) m_iMin = 0, m_iMax = 20;
    Notify();
}

void TFrame_std_Iout_tune::cbUniuFizChange()
{
    // the table's text, whatever language the list shows
    m_outputUnit = m_enabled ? CurrentUnit(cbUniuFiz) : QStringLiteral("мА");
    // UnitFactor gives NaN only when there is no text, such as an empty list with no current item,
    // and 1 is used then.
    m_unitFactor = sensors::UnitFactor(m_outputUnit);
    if (!IsFinite(m_unitFactor)) m_unitFactor = 1;
}

void TFrame_std_Iout_tune::cbEnableClick()
{
    m_enabled = cbEnable->isChecked();
    pnDiapFiz->setVisible(m_enabled);
    if (m_enabled) {
        cbUniuFizChange();
    } else {
        m_outputUnit = QStringLiteral("мА");
        m_unitFactor = 1;
    }
    Notify();
}

CurrentScaling TFrame_std_Iout_tune::Scaling() const
{
    CurrentScaling s;
    s.enabled = m_enabled;
    s.iMin = m_iMin;
    s.iMax = m_iMax;
    s.physMin = m_physMin;
    s.physMax = m_physMax;
    s.outputUnit = m_outputUnit;
    s.unitFactor = m_unitFactor;
    return s;
}

bool TFrame_std_Iout_tune::CheckScaling()
{
    // The unit list is checked even while the scaling is disabled; the two numbers are checked
    // only when it is enabled.
    if (cbUniuFiz->currentIndex() < 0) {
        FlashAndFocus(cbUniuFiz);
        return false;
    }
    if (!m_enabled) return true;
    for (QLineEdit* e : {ebFizMin, ebFizMax})
        if (!HasNumber(e)) {
            FlashAndFocus(e);
            return false;
        }
    return true;
}

void TFrame_std_Iout_tune::LockUnits(bool lock)
{
    cbUniuFiz->setEnabled(!lock);
    // Setting index 0 runs cbUniuFizChange and onChange through currentIndexChanged; unlocking
    // leaves the selection as it is.
    if (lock) cbUniuFiz->setCurrentIndex(0);
}

void TFrame_std_Iout_tune::ClearScaling()
{
    // setChecked raises no clicked signal, so cbEnableClick is called directly to hide the range
    // panel, set "мА" and notify.
    cbEnable->setChecked(false);
    cbEnableClick();
}

void TFrame_std_Iout_tune::SelectUnit(const QString& text)
{
    SelectUnitItem(cbUniuFiz, text);
}

} // namespace sensors
