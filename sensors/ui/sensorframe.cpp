/*
 * Builds the sensor description frame's controls and keeps the SensorChannel's setup in step with
 * them. There is one panel per sensor kind: thermometer type and class, thermocouple cold
 * junction, unified-signal scaling, HART search, plus the current-output scaling frame. Each
 * control's change signal ends in Update, either through cbTypeChange or a small handler. Update
 * rewrites the setup from the controls, shows only the chosen kind's panels and calls onChange. An
 * embedding page calls SetRole and then Configure once to trim lists and fix controls. A HART
 * search creates a HartSearch per click, and its callbacks drive the panel and write the found
 * range into the setup.
 */
#include "sensors/ui/sensorframe.h"

#include "link/ui/framekit.h"
#include "link/interface.h"
#include "sensors/ui/fieldchecks.h"
#include "sensors/ui/ioutframe.h"
#include "base/numbers.h"
#include "platform/language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sensors {
namespace {

// Indexed by the kind's integer value: the constructor stores k as each item's data and KindOfItem
// casts it back to SensorKind, and SetRole adds entry 3 with int(SensorKind::Hart) as data, so the
// order must follow SensorKind.
const QString kKindTexts[4] = {QStringLiteral("   ТС"), QStringLiteral("   ТП "),
                               QStringLiteral(" Униф. сигнал"), QStringLiteral("  HART")};
// TypeList tags a row only when its table text equals this exactly; SetRole and changeEvent later
// find that row by its data, not by its shown text, which the language change rewrites.
const QString kUso = QStringLiteral("Сопротивление УСО");
// The lists' items carry what they stand for (the kind; the USO range): their texts follow the
// interface's language.
const QString kUsoItem = QStringLiteral("uso");

using devlink::Named;

// Fills a list with every table row of `kind`, in table order, so an item's position is the row
// index Update reads back as s.index; only the USO row gets data.
QComboBox* TypeList(QWidget* parent, const char* name, SensorKind kind)
{
    auto* cb = Named(new QComboBox(parent), name);
    for (int i = 0; i < TypeCount(kind); ++i)
    {
        const QString text = QString::fromUtf8(TypeRow(kind, i)->item);
        cb->addItem(text, text == kUso ? QVariant(kUsoItem) : QVariant());
    }
    return cb;
}

} // namespace

TFrameSensor::TFrameSensor(QWidget* parent, const QString& polynomsPath) : QFrame(parent), m_channel(polynomsPath)
{
    setObjectName(QStringLiteral("FrameSensor1"));
    auto* layout = new QVBoxLayout(this);
    cbType = Named(new QComboBox(this), "cbType");
    // Item data k is what KindOfItem reads, so Configure and SetRole can find and remove kinds by
    // data whatever their position.
    for (int k = 0; k < 4; ++k)
        cbType->addItem(kKindTexts[k], k);
    cbType->setCurrentIndex(0);
    layout->addWidget(cbType);

    Panel_NameSensor = Named(new QFrame(this), "Panel_NameSensor");
    auto* nl = new QHBoxLayout(Panel_NameSensor);
    cb_TC = TypeList(Panel_NameSensor, "cb_TC", SensorKind::Rtd);
    cb_TP = TypeList(Panel_NameSensor, "cb_TP", SensorKind::Thermocouple);
    cb_Std = TypeList(Panel_NameSensor, "cb_Std", SensorKind::Unified);
    for (QComboBox* c : {cb_TC, cb_TP, cb_Std})
        nl->addWidget(c);
    layout->addWidget(Panel_NameSensor);

    Panel_ClasesTCTP = Named(new QFrame(this), "Panel_ClasesTCTP");
    auto* cl = new QHBoxLayout(Panel_ClasesTCTP);
    cbClassTS = Named(new QComboBox(Panel_ClasesTCTP), "cbClassTS");
    cbClassTS->addItems(
        {QStringLiteral("AA"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    cbClassTP = Named(new QComboBox(Panel_ClasesTCTP), "cbClassTP");
    cbClassTP->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // a new frame judges by class 2: "B" for thermometers, "2" for thermocouples
    cbClassTS->setCurrentIndex(2);
    cbClassTP->setCurrentIndex(1);
    cl->addWidget(cbClassTS);
    cl->addWidget(cbClassTP);
    layout->addWidget(Panel_ClasesTCTP);

    PanelTP = Named(new QFrame(this), "PanelTP");
    auto* tl = new QHBoxLayout(PanelTP);
    cbIsAutoCompens = Named(new QCheckBox(QStringLiteral("Авто"), PanelTP), "cbIsAutoCompens");
    // a new description uses the built-in compensator; "0" is what unticking it starts from
    cbIsAutoCompens->setChecked(true);
    // Starts at "0" so the field already holds a number when "Авто" is unticked; cbTypeChange also
    // restores "0" whenever a typed field holds no number.
    ebCompensVal = Named(new QLineEdit(QStringLiteral("0"), PanelTP), "ebCompensVal");
    lbCompensVal =
        Named(new QLabel(QStringLiteral("Температура холодного спая, °C"), PanelTP), "lbCompensVal");
    lbCompensVal->setBuddy(ebCompensVal);
    tl->addWidget(lbCompensVal);
    tl->addWidget(cbIsAutoCompens);
    tl->addWidget(ebCompensVal);
    layout->addWidget(PanelTP);

    PanelStdOut = Named(new QFrame(this), "PanelStdOut");
    auto* sl = new QGridLayout(PanelStdOut);
    cbStdOut = Named(new QCheckBox(QStringLiteral("Параметры преобразования"), PanelStdOut), "cbStdOut");
    Panel_WorkDiap = Named(new QFrame(PanelStdOut), "Panel_WorkDiap");
    auto* wl = new QGridLayout(Panel_WorkDiap);
    ebMin = Named(new QLineEdit(Panel_WorkDiap), "ebMin");
    ebMax = Named(new QLineEdit(Panel_WorkDiap), "ebMax");
    edUniuEl = Named(new QLineEdit(Panel_WorkDiap), "edUniuEl");
    edUniuEl->setReadOnly(true);
    fizMin = Named(new QLineEdit(Panel_WorkDiap), "fizMin");
    fizMax = Named(new QLineEdit(Panel_WorkDiap), "fizMax");
    cbUniuFiz = Named(new QComboBox(Panel_WorkDiap), "cbUniuFiz");
    AddUnitItems(cbUniuFiz);
    wl->addWidget(ebMin, 0, 0);
    wl->addWidget(ebMax, 0, 1);
    wl->addWidget(edUniuEl, 0, 2);
    wl->addWidget(fizMin, 1, 0);
    wl->addWidget(fizMax, 1, 1);
    wl->addWidget(cbUniuFiz, 1, 2);
    sl->addWidget(cbStdOut, 0, 0);
    sl->addWidget(Panel_WorkDiap, 1, 0);
    layout->addWidget(PanelStdOut);

    Panel_HART = Named(new QFrame(this), "Panel_HART");
    auto* hl = new QGridLayout(Panel_HART);
    btnSeachHARTdevices =
        Named(new QPushButton(QStringLiteral("поиск устройства"), Panel_HART), "btnSeachHARTdevices");
    btnStopSeachHARTdevices =
        Named(new QPushButton(QStringLiteral("Стоп"), Panel_HART), "btnStopSeachHARTdevices");
    ProgressBar_Seach = Named(new QProgressBar(Panel_HART), "ProgressBar_Seach");
    // onProgress values are shown against this range; the bar stays hidden until a search starts.
    ProgressBar_Seach->setRange(0, 15);
    ProgressBar_Seach->setValue(0);
    ProgressBar_Seach->hide();
    auto* l1 = Named(new QLabel(QStringLiteral("Прибор :"), Panel_HART), "Label_HARTdevice");
    Label_EtlHARTname = Named(new QLabel(QStringLiteral("- - -"), Panel_HART), "Label_EtlHARTname");
    auto* l2 = Named(new QLabel(QStringLiteral("Диапазон :"), Panel_HART), "Label_HARTrange");
    Label_HART_diap = Named(new QLabel(QStringLiteral("- - -"), Panel_HART), "Label_HART_diap");
    hl->addWidget(btnSeachHARTdevices, 0, 0);
    // Both buttons share cell (0,0) and stacking decides which one shows: the search button is
    // raised here and in EndSearchUi, and lowered while a search runs so the stop button is on
    // top.
    hl->addWidget(btnStopSeachHARTdevices, 0, 0);
    hl->addWidget(ProgressBar_Seach, 0, 1);
    hl->addWidget(l1, 1, 0);
    hl->addWidget(Label_EtlHARTname, 1, 1);
    hl->addWidget(l2, 2, 0);
    hl->addWidget(Label_HART_diap, 2, 1);
    btnSeachHARTdevices->raise();
    layout->addWidget(Panel_HART);
    Timer_HART_search = Named(new QTimer(this), "Timer_HART_search");

    // Shown only for Role::Source (SetRole); its scaling is copied into the channel on every
    // Update.
    Frame_std_Iout_tune1 = new TFrame_std_Iout_tune(this);
    layout->addWidget(Frame_std_Iout_tune1);

    for (QLineEdit* e : {ebCompensVal, ebMin, ebMax, fizMin, fizMax})
        InstallNumericKeyFilter(e);

    // creation: the HART command object, the scaling frame's notification, the role, the class
    m_searchTimer = std::make_unique<base::QtTimer>(Timer_HART_search);
    // Null until the first search click; the timer lambda and the stop handler both check for it
    // before use.
    m_search = nullptr;
    // A change in the current-output frame pushes its scaling into the channel and recomputes,
    // which calls SetScaling again with the same value and then onChange.
    Frame_std_Iout_tune1->onChange = [this] {
        m_channel.SetScaling(Frame_std_Iout_tune1->Scaling());
        Update();
    };
    m_channel.onColdJunction = [this](bool read) { ShowColdJunction(read); };

    // Kind, thermometer type, thermocouple type, unit, both checkboxes and the four scaling ends
    // all route through cbTypeChange, which runs Update twice around locking the current-output
    // units.
    for (QComboBox* c : {cbType, cb_TC, cb_TP, cbUniuFiz})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { cbTypeChange(); });
    for (QCheckBox* c : {cbStdOut, cbIsAutoCompens})
        connect(c, &QCheckBox::clicked, this, [this] { cbTypeChange(); });
    for (QLineEdit* e : {ebMin, ebMax, fizMin, fizMax})
        connect(e, &QLineEdit::textChanged, this, [this] { cbTypeChange(); });
    // The unified list has its own handler because it first clamps the scaling ends to the new
    // signal's table range.
    connect(cb_Std, &QComboBox::currentIndexChanged, this, [this] { cb_StdChange(); });
    for (QComboBox* c : {cbClassTS, cbClassTP})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { cbClassChange(); });
    connect(ebCompensVal, &QLineEdit::textChanged, this, [this] { ebCompensValChange(); });
    connect(btnSeachHARTdevices, &QPushButton::clicked, this, [this] { btnSeachHARTdevicesClick(); });
    connect(btnStopSeachHARTdevices, &QPushButton::clicked, this, [this] { btnStopSeachHARTdevicesClick(); });
    connect(Timer_HART_search, &QTimer::timeout, this, [this] {
        if (m_search) m_search->Tick();
    });

    // SetRole(Measuring) removes the USO row and makes sure the HART kind is offered; the unit
    // factor starts at 1 before the first Update fills the rest of the setup.
    SetRole(Role::Measuring);
    SetClass(2);
    m_channel.Setup().unitFactor = 1;
    Update();
}

TFrameSensor::~TFrameSensor() = default;

namespace {

/// The kind an item of the type list stands for; an item without one is a thermometer.
SensorKind KindOfItem(const QComboBox* list, int i)
{
    const QVariant kind = list->itemData(i);
    // Every item put into cbType carries its kind, so the thermometer fallback only covers an item
    // without data.
    return kind.isValid() ? SensorKind(kind.toInt()) : SensorKind::Rtd;
}

} // namespace

SensorKind TFrameSensor::KindOfSelection() const
{
    return KindOfItem(cbType, cbType->currentIndex());
}

// Must run after SetRole, because SetRole adds and removes list items that this method filters or
// selects.
void TFrameSensor::Configure(const SensorConfig& c)
{
    if (!c.kinds.empty()) {
        // Walks backwards so removing an item does not shift the positions still to be checked;
        // for example, with kinds {Rtd, Unified} the four kind items shrink to the Rtd and Unified
        // items.
        for (int i = cbType->count() - 1; i >= 0; --i)
            if (std::find(c.kinds.begin(), c.kinds.end(), KindOfItem(cbType, i)) == c.kinds.end())
                cbType->removeItem(i);
    }
    for (const QString& unit : c.removedUnits) {
        // Unit items are found by their data, the UnitIndex of the unit; a unit not present in the
        // list is ignored.
        const int i = cbUniuFiz->findData(UnitIndex(unit));
        if (i >= 0) cbUniuFiz->removeItem(i);
    }
    // A locked scaling is always ticked as well.
    if (c.scalingOn || c.scalingLocked) cbStdOut->setChecked(true);
    if (c.scalingLocked) cbStdOut->setEnabled(false);
    // Checked after scalingOn and scalingLocked, so noScaling overrides them.
    if (c.noScaling) {
        cbStdOut->setChecked(false);
        PanelStdOut->hide();
        Panel_WorkDiap->hide();
    }
    // Selecting the unified signal first fires cb_StdChange, which clamps the current ends to the
    // signal's table range; the configured ends are written afterwards so that clamping cannot
    // alter them.
    if (c.unifiedIndex >= 0) cb_Std->setCurrentIndex(c.unifiedIndex);
    if (c.scaling) {
        const auto& v = *c.scaling;
        ebMin->setText(CompactText(v[0]));
        ebMax->setText(CompactText(v[1]));
        fizMin->setText(CompactText(v[2]));
        fizMax->setText(CompactText(v[3]));
    }
    if (c.unitIndex >= 0) cbUniuFiz->setCurrentIndex(c.unitIndex);
    if (c.unitLocked) cbUniuFiz->setEnabled(false);
    if (c.currentInputLocked) {
        Frame_std_Iout_tune1->cbEnable->setChecked(true);
        Frame_std_Iout_tune1->cbEnable->setEnabled(false);
    }
    // The flag makes a second Configure call skip this block, so the two handlers are never
    // connected twice.
    if (c.typedColdJunction && !m_typedColdJunction) {
        m_typedColdJunction = true;
        cbIsAutoCompens->setChecked(false);
        cbIsAutoCompens->hide();
        // Both signals are watched, so the box is unticked again whether code or a click set it.
        connect(cbIsAutoCompens, &QCheckBox::toggled, this, [this] { KeepAutoOff(); });
        connect(cbIsAutoCompens, &QCheckBox::clicked, this, [this] { KeepAutoOff(); });
    }
    cbTypeChange();
}

// Called when "Авто" becomes ticked while the cold junction must be typed.
void TFrameSensor::KeepAutoOff()
{
    if (!cbIsAutoCompens->isChecked()) return;
    {
        // Blocks the box's signals so unticking it does not re-enter this method through toggled.
        const QSignalBlocker block(cbIsAutoCompens);
        cbIsAutoCompens->setChecked(false);
    }
    cbTypeChange();
}

void TFrameSensor::LockCurrentInputUnit(const QString& unit)
{
    QComboBox* list = Frame_std_Iout_tune1->cbUniuFiz;
    // Falls back to the first item when the unit is not in the list, then disables the list so the
    // emulated sensor's unit cannot be changed.
    if (!SelectUnitItem(list, unit.trimmed())) list->setCurrentIndex(0);
    list->setEnabled(false);
}

// Can be called repeatedly: each branch adds an item only when findData misses it and removes only
// what it finds, so the lists never get duplicates.
void TFrameSensor::SetRole(Role role)
{
    m_channel.Setup().role = role;
    Frame_std_Iout_tune1->setVisible(role == Role::Source);
    const int uso = cb_Std->findData(kUsoItem);
    const int hart = int(SensorKind::Hart);
    if (role == Role::Measuring) {
        if (uso >= 0) cb_Std->removeItem(uso);
        // The HART kind is appended at the end, so it is always the last kind after a role change.
        if (cbType->findData(hart) < 0) cbType->addItem(kKindTexts[3], hart);
    } else {
        // The USO row is added with its translated text and the kUsoItem data, which changeEvent
        // uses to retranslate it.
        if (uso < 0) cb_Std->addItem(platform::Tr(kUso), kUsoItem);
        const int h = cbType->findData(hart);
        if (h >= 0) cbType->removeItem(h);
    }
    Update();
}

void TFrameSensor::Update()
{
    // Returns when no kind is selected, and guards against re-entry, since the setCurrentIndex
    // calls below emit signals that lead back here.
    if (cbType->currentIndex() < 0 || m_updating) return;
    m_updating = true;
    SensorSetup& s = m_channel.Setup();
    const SensorKind kind = KindOfSelection();
    s.kind = kind;
    s.isRtd = kind == SensorKind::Rtd;
    s.isThermocouple = kind == SensorKind::Thermocouple;
    s.isUnified = kind == SensorKind::Unified;
    s.isHart = kind == SensorKind::Hart;
    // The current output replaces the electrical unit with "мА" only for a source whose
    // current-output frame is enabled.
    const bool iout = Frame_std_Iout_tune1->Enabled() && s.role == Role::Source;
    const QString degrees = QString::fromUtf16(kDegreesC);
    s.scaling = false;
    if (s.isRtd) {
        if (cb_TC->currentIndex() < 0) cb_TC->setCurrentIndex(0);
        s.index = cb_TC->currentIndex();
        s.physUnit = degrees;
        s.signalUnit = QStringLiteral("Ом");
        s.elUnit = iout ? QStringLiteral("мА") : s.signalUnit;
        s.code = s.index;
        // The thermometer class is the list position as is ("AA" 0 … "B" 2), while the
        // thermocouple class below adds 1 ("1" to "3" give 1 to 3).
        SetClass(cbClassTS->currentIndex());
    } else if (s.isThermocouple) {
        if (cb_TP->currentIndex() < 0) cb_TP->setCurrentIndex(0);
        s.index = cb_TP->currentIndex();
        s.physUnit = degrees;
        s.signalUnit = QStringLiteral("мВ");
        s.elUnit = iout ? QStringLiteral("мА") : s.signalUnit;
        // Thermocouple codes follow the thermometer codes: for example, the third thermocouple
        // item (index 2) gives code 9.
        s.code = s.index + 7;
        SetClass(cbClassTP->currentIndex() + 1);
        s.autoColdJunction = cbIsAutoCompens->isChecked();
        float cj = 0;
        // ReadNumber returns 0 on success; unparsable text leaves the previous coldJunctionTemp in
        // place.
        if (!s.autoColdJunction && ReadNumber(ebCompensVal->text(), &cj) == 0) s.coldJunctionTemp = cj;
    } else if (s.isUnified) {
        if (cb_Std->currentIndex() < 0) cb_Std->setCurrentIndex(0);
        // Position 4 of the unified list reads table row 5; cb_StdChange uses the same mapping.
        // Other positions are used as is.
        s.index = cb_Std->currentIndex() == 4 ? 5 : cb_Std->currentIndex();
        const SensorType* row = TypeRow(SensorKind::Unified, s.index);
        s.signalUnit = s.elUnit = s.physUnit = QString::fromUtf8(row ? row->elUnit : "");
        edUniuEl->setText(platform::Tr(s.elUnit)); // shown only
        // Applied after the unit is shown, so the field still shows the signal's own unit while
        // the setup carries "мА".
        if (iout) s.elUnit = QStringLiteral("мА");
        s.scaling = cbStdOut->isChecked();
        if (s.scaling) {
            float v;
            // Each end keeps its previous value when its field does not parse.
            if (ReadNumber(fizMin->text(), &v) == 0) s.physMin = v;
            if (ReadNumber(fizMax->text(), &v) == 0) s.physMax = v;
            if (ReadNumber(ebMin->text(), &v) == 0) s.elMin = v;
            if (ReadNumber(ebMax->text(), &v) == 0) s.elMax = v;
            s.physUnit = CurrentUnit(cbUniuFiz);
            s.unitFactor = UnitFactor(s.physUnit.trimmed());
        }
        // Unified codes follow the thermocouple codes: for example, row 2 gives code 17.
        s.code = s.index + 15;
        Panel_WorkDiap->setVisible(s.scaling);
        Panel_WorkDiap->setEnabled(s.scaling);
    } else {
        // the device last read, kept apart from what the other kinds set meanwhile
        s.index = 0;
        // The HART values come from the last search's onFound, so switching to another kind and
        // back does not lose them.
        s.physUnit = s.hartUnit.isEmpty() ? QStringLiteral(" ") : s.hartUnit;
        s.signalUnit = s.elUnit = QStringLiteral("мА");
        s.unitFactor = s.hartUnitFactor;
    }
    // The range comes from the scaling ends when scaling is on, from the table row otherwise (0
    // when the row is missing), and from the stored device range for HART.
    if (s.scaling) {
        s.rangeMin = s.physMin;
        s.rangeMax = s.physMax;
    } else if (!s.isHart) {
        const SensorType* row = TypeRow(kind, s.index);
        s.rangeMin = row ? row->min : 0;
        s.rangeMax = row ? row->max : 0;
        // For a source, unified row 3 has its upper end capped at 12.
        if (s.role == Role::Source && s.isUnified && s.index == 3) s.rangeMax = 12;
    } else {
        s.rangeMin = s.hartRangeMin;
        s.rangeMax = s.hartRangeMax;
    }
    Panel_NameSensor->setVisible(!s.isHart);
    cb_TC->setVisible(s.isRtd);
    cb_TP->setVisible(s.isThermocouple);
    cb_Std->setVisible(s.isUnified);
    cbClassTS->setVisible(s.isRtd);
    cbClassTP->setVisible(s.isThermocouple);
    // The class panel also needs showClass, set by SetShowClass.
    Panel_ClasesTCTP->setVisible((s.isRtd || s.isThermocouple) && s.showClass);
    PanelTP->setVisible(s.isThermocouple);
    PanelStdOut->setVisible(s.isUnified);
    ebCompensVal->setEnabled(!s.autoColdJunction);
    Panel_HART->setVisible(s.isHart);
    m_channel.SetScaling(Frame_std_Iout_tune1->Scaling());
    // The flag is cleared before onChange, so an Update called from that handler runs normally.
    m_updating = false;
    if (onChange) onChange(this);
}

void TFrameSensor::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    // Only the texts derived from state are retranslated here: the unified signal's unit and the
    // USO row.
    if (Setup().isUnified) edUniuEl->setText(platform::Tr(Setup().signalUnit));
    const int uso = cb_Std->findData(kUsoItem);
    if (uso >= 0) cb_Std->setItemText(uso, platform::Tr(kUso));
}

void TFrameSensor::cbTypeChange()
{
    SensorSetup& s = m_channel.Setup();
    s.autoColdJunction = cbIsAutoCompens->isChecked();
    // A typed cold junction with no number gets "0" back, so Update always has a value to read.
    if (!s.autoColdJunction && !HasNumber(ebCompensVal)) ebCompensVal->setText(QStringLiteral("0"));
    Frame_std_Iout_tune1->SelectUnit(CurrentUnit(cbUniuFiz));
    // The first Update fixes the kind that LockUnits needs; the second recomputes the setup with
    // the frame's units as locked.
    Update();
    Frame_std_Iout_tune1->LockUnits(s.isRtd || s.isThermocouple);
    Update();
}

void TFrameSensor::cb_StdChange()
{
    const int pos = cb_Std->currentIndex();
    const SensorType* row = TypeRow(SensorKind::Unified, pos == 4 ? 5 : pos);
    if (row) {
        // The blockers stop each setText from firing textChanged into cbTypeChange; the Update at
        // the end recomputes once.
        const QSignalBlocker b1(ebMin), b2(ebMax);
        // The minimum is raised to the row's minimum and the maximum lowered to its maximum: for
        // example, with a row range of 4 to 20, ends of 0 and 25 become 4 and 20.
        ebMin->setText(CompactText(std::max(ReadNumberOr0(ebMin->text()), row->min)));
        ebMax->setText(CompactText(std::min(ReadNumberOr0(ebMax->text()), row->max)));
    }
    Update();
}

void TFrameSensor::cbClassChange()
{
    Update();
}

void TFrameSensor::ebCompensValChange()
{
    // Only thermocouples read the cold-junction field.
    if (Setup().isThermocouple) Update();
}

int TFrameSensor::CheckInputs()
{
    const SensorSetup& s = Setup();
    // The current-output scaling is checked only when the frame is shown and the role is Source.
    if (Frame_std_Iout_tune1->isVisibleTo(this) && s.role == Role::Source && !Frame_std_Iout_tune1->CheckScaling())
        return -1;
    // A typed cold junction without a number fails without flashing the field; the scaling ends
    // below flash the first field that fails.
    if (s.isThermocouple && !s.autoColdJunction && !HasNumber(ebCompensVal)) return -1;
    if (s.isUnified && s.scaling) {
        for (QLineEdit* e : {ebMin, ebMax, fizMin, fizMax})
            if (!HasNumber(e)) {
                FlashAndFocus(e);
                return -1;
            }
    }
    return 0;
}

void TFrameSensor::ClearInputs()
{
    // Clearing emits textChanged, so the scaling fields run cbTypeChange, which may put "0" back
    // into a typed cold-junction field.
    for (QLineEdit* e : {ebCompensVal, ebMin, ebMax, fizMin, fizMax})
        e->clear();
    Label_EtlHARTname->setText(QStringLiteral("- - -"));
    Label_HART_diap->setText(QStringLiteral("- - -"));
    Frame_std_Iout_tune1->ClearScaling();
}

void TFrameSensor::ShowColdJunction(bool read)
{
    // The blocker keeps ebCompensValChange, and so Update, from running for a value the channel
    // itself supplied.
    const QSignalBlocker b(ebCompensVal);
    if (!read) {
        ebCompensVal->setText(QString::fromUtf16(kMissingText));
        return;
    }
    // Shown with one decimal, and the field's palette is reset to the frame's.
    ebCompensVal->setText(FixedText(Setup().coldJunctionTemp, 1));
    ebCompensVal->setPalette(palette());
}

void TFrameSensor::btnSeachHARTdevicesClick()
{
    devlink::TInterface* link = m_channel.Link();
    // Without a link there is nothing to search on, so the click does nothing.
    if (!link) return;
    // Each click replaces any previous search object with a new one bound to the channel's HART
    // objects and the shared timer.
    m_search = std::make_unique<hart::HartSearch>(*link, m_channel.Hart(), m_channel.HartDevice(), *m_searchTimer);
    m_search->onStarted = [this] {
        btnSeachHARTdevices->setEnabled(false);
        btnSeachHARTdevices->lower();
        ProgressBar_Seach->show();
        Label_EtlHARTname->clear();
        Label_HART_diap->clear();
    };
    m_search->onProgress = [this](int a) { ProgressBar_Seach->setValue(a); };
    m_search->onName = [this](const QString& name) {
        if (!name.isEmpty()) Label_EtlHARTname->setText(name);
    };
    m_search->onFound = [this](bool rangeRead) {
        if (rangeRead) {
            // the factor follows the unit code: the unit texts of the HART tables are not the
            // texts of the program's unit list ("Бар" is not "бар")
            SensorSetup& s = m_channel.Setup();
            const hart::DeviceRecord& d = m_channel.HartDevice();
            // Both the HART copies and the current range fields are set, so the range takes effect
            // now, and Update's HART branch restores it later.
            s.hartRangeMin = s.rangeMin = d.lowerRange;
            s.hartRangeMax = s.rangeMax = d.upperRange;
            s.hartUnit = d.unit;
            s.physUnit = s.hartUnit.isEmpty() ? QStringLiteral(" ") : s.hartUnit;
            s.hartUnitFactor = s.unitFactor = HartUnitFactor(d.unitCode);
            Label_HART_diap->setText(CompactText(d.lowerRange) + QStringLiteral(" ... ") +
                                     CompactText(d.upperRange) + QLatin1Char(' ') + s.physUnit);
        }
        // Called even when no range was read, so the page sees that the search has ended.
        if (onChange) onChange(this);
    };
    m_search->onEnded = [this] { EndSearchUi(); };
    m_search->Start();
}

void TFrameSensor::btnStopSeachHARTdevicesClick()
{
    // Without a search object, only the buttons and progress bar are reset.
    if (m_search)
        m_search->Stop();
    else
        EndSearchUi();
}

void TFrameSensor::EndSearchUi()
{
    btnSeachHARTdevices->setEnabled(true);
    btnSeachHARTdevices->raise();
    ProgressBar_Seach->hide();
    ProgressBar_Seach->setValue(0);
}

} // namespace sensors
