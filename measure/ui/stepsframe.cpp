/*
 * Builds the step frame's widgets in code and hands the stepping itself to a StepProgram. The
 * combo box's index picks which input panel is visible, Validate and Build read that panel, and
 * Start passes Build's list of value texts to the program with the interval and whether to count
 * down. TimerStep drives the program's Tick through a QtTimer seam. The program's onValue and
 * onCountdown go on to the host's callbacks, and onShow writes the countdown into the interval
 * spin box. Start locks the setup widgets and Stop unlocks them; while the program runs, typing in
 * ESignalValue marks it and Enter sends it.
 */
#include "measure/ui/stepsframe.h"

#include "platform/language.h"
#include "sensors/ui/fieldchecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace measure {

namespace {

// The countdown interval in seconds that the spin box starts with and that Clear restores; it lies
// inside the spin box's 5..100 range.
constexpr int kDefaultInterval = 5;

// A named line edit with a length cap, owned by `parent` through Qt's parent tree.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

/// Enter in ESignalValue while running sends the typed value. Installed after the numeric key
/// filter, so it sees the key first; the numeric filter then swallows the Enter as usual.
class SignalValueEnter : public QObject {
public:
    // Parented to the frame, so the filter is deleted with it and never outlives the pointer it
    // keeps.
    explicit SignalValueEnter(TFrame_steps* frame) : QObject(frame), m_frame(frame) {}

protected:
    // Return and keypad Enter both send, and the event is then passed on to the base handler
    // rather than consumed here, so the numeric filter and the edit still receive it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) m_frame->DirectValue();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFrame_steps* m_frame;
};

// The timer must exist before the seam that wraps it, and the seam before m_program, which keeps a
// reference to it; members initialize in header declaration order (TimerStep, then m_timerSeam,
// then m_program), so reordering those declarations would hand the program a null or dangling
// timer.
TFrame_steps::TFrame_steps(QWidget* parent)
    : QWidget(parent), TimerStep(new QTimer(this)), m_timerSeam(std::make_unique<base::QtTimer>(TimerStep)),
      m_program(*m_timerSeam)
{
    setObjectName(QStringLiteral("Frame_steps"));
    TimerStep->setObjectName(QStringLiteral("TimerStep"));
    TimerStep->setInterval(kStepTickMs);
    // Each timeout is one Tick of the program; the period is kStepTickMs, not the auto-step
    // interval.
    connect(TimerStep, &QTimer::timeout, this, [this] { m_program.Tick(); });

    auto* layout = new QVBoxLayout(this);
    auto* modeRow = new QHBoxLayout;
    auto* fixedCaption = new QLabel(QStringLiteral("Фиксированные шаги:"), this);
    fixedCaption->setObjectName(QStringLiteral("Label_FixedSteps"));
    modeRow->addWidget(fixedCaption);
    EFixedSteps = new QComboBox(this);
    EFixedSteps->setObjectName(QStringLiteral("EFixedSteps"));
    EFixedSteps->setToolTip(QStringLiteral("Режим смены шагов"));
    // The item order is the index compared with kStepsNone, kStepsTenPercent, kStepsProgrammed and
    // kStepsQuarter: reordering the items changes what each mode shows, checks and builds.
    EFixedSteps->addItems({QStringLiteral("отсутствуют"), QStringLiteral("10% диапазона"),
                           QStringLiteral("программирование"), QStringLiteral("25 % диапазона")});
    modeRow->addWidget(EFixedSteps, 1);
    layout->addLayout(modeRow);

    ESignalValuePanel = new QWidget(this);
    ESignalValuePanel->setObjectName(QStringLiteral("ESignalValuePanel"));
    auto* sv = new QHBoxLayout(ESignalValuePanel);
    sv->setContentsMargins(0, 0, 0, 0);
    auto* valueCaption = new QLabel(QStringLiteral("Значение сигнала:"), ESignalValuePanel);
    valueCaption->setObjectName(QStringLiteral("Label_SignalValue"));
    sv->addWidget(valueCaption);
    ESignalValue = Edit(ESignalValuePanel, "ESignalValue", 50);
    sv->addWidget(ESignalValue, 1);
    sensors::InstallNumericKeyFilter(ESignalValue);
    ESignalValue->installEventFilter(new SignalValueEnter(this));
    // textEdited fires only for user edits, so the yellow "typed" mark appears only when the user
    // types while the program runs; it stays until Enter sends the value or Stop clears it.
    connect(ESignalValue, &QLineEdit::textEdited, this, [this] {
        if (m_program.Running()) SetTyped(true);
    });
    layout->addWidget(ESignalValuePanel);

    ERangePanel = new QWidget(this);
    ERangePanel->setObjectName(QStringLiteral("ERangePanel"));
    auto* rr = new QHBoxLayout(ERangePanel);
    rr->setContentsMargins(0, 0, 0, 0);
    auto* rangeCaption = new QLabel(QStringLiteral("Диапазон:"), ERangePanel);
    rangeCaption->setObjectName(QStringLiteral("Label_Range"));
    rr->addWidget(rangeCaption);
    ERangeStart = Edit(ERangePanel, "ERangeStart", 20);
    rr->addWidget(ERangeStart, 1);
    rr->addWidget(new QLabel(QStringLiteral("..."), ERangePanel));
    ERangeEnd = Edit(ERangePanel, "ERangeEnd", 20);
    rr->addWidget(ERangeEnd, 1);
    sensors::InstallNumericKeyFilter(ERangeStart);
    sensors::InstallNumericKeyFilter(ERangeEnd);
    layout->addWidget(ERangePanel);

    EStepsPanel = new QWidget(this);
    EStepsPanel->setObjectName(QStringLiteral("EStepsPanel"));
    auto* grid = new QGridLayout(EStepsPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    // Nine steps, each a check box tagged with its index 0..8 and a value edit that starts
    // disabled and is enabled only while its box is checked.
    for (int i = 0; i < 9; ++i) {
        const QString n = QString::number(i + 1);
        EStep[i] = new QCheckBox(n + QLatin1Char(':'), EStepsPanel);
        EStep[i]->setObjectName(QStringLiteral("EStep") + n);
        EStep[i]->setProperty("tag", i);
        EStepValue[i] = new QLineEdit(EStepsPanel);
        EStepValue[i]->setObjectName(QStringLiteral("EStep") + n + QStringLiteral("Value"));
        EStepValue[i]->setMaxLength(20);
        EStepValue[i]->setToolTip(QStringLiteral("Значение эмулируемого сигнала на шаге ") + n);
        EStepValue[i]->setEnabled(false);
        sensors::InstallNumericKeyFilter(EStepValue[i]);
        QLineEdit* value = EStepValue[i];
        QCheckBox* box = EStep[i];
        // toggled keeps the edit in step for user clicks and for setChecked calls whose signals
        // are not blocked.
        connect(box, &QCheckBox::toggled, value, &QLineEdit::setEnabled);
        // a project load sets the box with its signals blocked, then sends clicked
        connect(box, &QCheckBox::clicked, value, [box, value] { value->setEnabled(box->isChecked()); });
        grid->addWidget(EStep[i], i, 0);
        grid->addWidget(EStepValue[i], i, 1);
    }
    layout->addWidget(EStepsPanel);

    EAutoStepPanel = new QWidget(this);
    EAutoStepPanel->setObjectName(QStringLiteral("EAutoStepPanel"));
    auto* ar = new QGridLayout(EAutoStepPanel);
    ar->setContentsMargins(0, 0, 0, 0);
    EAutoStep = new QCheckBox(QStringLiteral("Авто. переход"), EAutoStepPanel);
    EAutoStep->setObjectName(QStringLiteral("EAutoStep"));
    EAutoStepInterval = new QSpinBox(EAutoStepPanel);
    EAutoStepInterval->setObjectName(QStringLiteral("EAutoStepInterval"));
    EAutoStepInterval->setRange(5, 100);
    EAutoStepInterval->setValue(kDefaultInterval);
    ETime = new QLabel(EAutoStepPanel);
    ETime->setObjectName(QStringLiteral("ETime"));
    btnDoNextStepHand = new QPushButton(QStringLiteral("на следующий шаг"), EAutoStepPanel);
    btnDoNextStepHand->setObjectName(QStringLiteral("btnDoNextStepHand"));
    btnDoNextStepHand->setEnabled(false);
    btnPauseSteps = new QPushButton(QStringLiteral("Пауза"), EAutoStepPanel); // a caption of the walk
    btnPauseSteps->setObjectName(QStringLiteral("btnPauseSteps"));
    btnPauseSteps->setEnabled(false);
    ar->addWidget(EAutoStep, 0, 0);
    ar->addWidget(EAutoStepInterval, 0, 1);
    auto* seconds = new QLabel(QStringLiteral("с"), EAutoStepPanel);
    seconds->setObjectName(QStringLiteral("Label_AutoStepUnit"));
    ar->addWidget(seconds, 0, 2);
    ar->addWidget(ETime, 0, 3);
    ar->addWidget(btnDoNextStepHand, 1, 0, 1, 2);
    ar->addWidget(btnPauseSteps, 1, 2, 1, 2);
    layout->addWidget(EAutoStepPanel);
    layout->addStretch(1);

    connect(btnDoNextStepHand, &QPushButton::clicked, this, [this] { m_program.Next(); });
    connect(btnPauseSteps, &QPushButton::clicked, this, [this] { PauseClick(); });
    connect(EFixedSteps, &QComboBox::currentIndexChanged, this, [this] { ModeChanged(); });

    // The program's callbacks forward through lambdas that read the frame's members on every call,
    // so a host can install or replace onValue and onCountdown after construction; their int
    // results are dropped.
    m_program.onValue = [this](const QString& text, float value) {
        if (onValue) onValue(text, value);
    };
    m_program.onCountdown = [this](int seconds) {
        if (onCountdown) onCountdown(seconds);
    };
    // The countdown is written only while the spin box is enabled; Start does not disable it, so
    // during a run it shows the seconds left.
    m_program.onShow = [this](int seconds) {
        if (EAutoStepInterval->isEnabled()) EAutoStepInterval->setValue(seconds);
    };
    // addItems selected index 0 before the currentIndexChanged connection existed, so the first
    // mode is applied by hand here.
    ModeChanged();
}

// The callbacks are cleared and the timer stopped first, so no late tick or callback reaches the
// frame while its members are being destroyed.
TFrame_steps::~TFrame_steps()
{
    m_program.onValue = nullptr;
    m_program.onCountdown = nullptr;
    m_program.onShow = nullptr;
    TimerStep->stop();
}

// Each mode shows its own input panel. The auto-step panel appears only for the three stepping
// modes; in the single-value mode the value is changed by hand.
void TFrame_steps::ModeChanged()
{
    const int mode = EFixedSteps->currentIndex();
    ESignalValuePanel->setVisible(mode == kStepsNone);
    ERangePanel->setVisible(mode == kStepsTenPercent || mode == kStepsQuarter);
    EStepsPanel->setVisible(mode == kStepsProgrammed);
    const bool autoStep = mode == kStepsTenPercent || mode == kStepsQuarter || mode == kStepsProgrammed;
    EAutoStepPanel->setVisible(autoStep);
    EAutoStep->setVisible(autoStep);
}

// Picks the first field to test for the current mode and lets FirstOutOfRange check it. The result
// is the widget to flash, or nullptr when all values fit; an unknown mode returns the combo box
// itself.
QWidget* TFrame_steps::Validate(float minimum, float maximum)
{
    QWidget* candidate = nullptr;
    switch (EFixedSteps->currentIndex()) {
    case kStepsNone:
        candidate = ESignalValue;
        break;
    case kStepsTenPercent:
    case kStepsQuarter:
        candidate = ERangeStart;
        break;
    case kStepsProgrammed: {
        bool any = false;
        for (QCheckBox* b : EStep)
            any = any || b->isChecked();
        // With no step checked, the first box is returned, so the user is pointed at the boxes
        // rather than at a disabled value edit.
        if (!any) return EStep[0];
        // Only a fallback: `any` is true here, so the loop below always finds a checked box.
        candidate = EStepValue[0];
        // FirstOutOfRange walks the enabled siblings; the first field may itself be disabled.
        for (int i = 0; i < 9; ++i)
            if (EStep[i]->isChecked()) {
                candidate = EStepValue[i];
                break;
            }
        break;
    }
    default:
        return EFixedSteps;
    }
    return sensors::FirstOutOfRange(candidate, maximum, minimum);
}

// Turns the visible fields into the value texts the program plays. The single-value mode gives one
// text, the range modes a ramp in 10 or 4 parts, and the programme mode the checked steps' texts
// in box order; for example, boxes 2 and 5 checked pass EStep2Value's and EStep5Value's texts, in
// that order, to ProgrammedSteps.
QStringList TFrame_steps::Build() const
{
    switch (EFixedSteps->currentIndex()) {
    case kStepsNone:
        return {ESignalValue->text()};
    case kStepsTenPercent:
        return RampSteps(ERangeStart->text(), ERangeEnd->text(), 10);
    case kStepsQuarter:
        return RampSteps(ERangeStart->text(), ERangeEnd->text(), 4);
    case kStepsProgrammed: {
        QStringList values;
        for (int i = 0; i < 9; ++i)
            if (EStep[i]->isChecked()) values << EStepValue[i]->text();
        return ProgrammedSteps(values);
    }
    default:
        return {};
    }
}

void TFrame_steps::Start()
{
    // A second Start while running is ignored.
    if (m_program.Running()) return;
    const int interval = EAutoStepInterval->value();
    const int mode = EFixedSteps->currentIndex();
    // There is a countdown only when auto-step is checked and the mode steps. The pause button is
    // usable only with a countdown, while next-step-by-hand is enabled for every run.
    const bool countdown = EAutoStep->isChecked() && mode != kStepsNone;
    btnDoNextStepHand->setEnabled(true);
    btnPauseSteps->setEnabled(countdown);
    btnPauseSteps->setText(platform::Tr(QStringLiteral("Пауза")));
    for (QWidget* w : std::initializer_list<QWidget*>{EFixedSteps, ERangeStart, ERangeEnd, EAutoStep})
        w->setEnabled(false);
    for (QCheckBox* b : EStep)
        b->setEnabled(false);
    // The interval the user chose is kept as projectValue, because from now on the spin box shows
    // the countdown instead.
    EAutoStepInterval->setProperty("projectValue", interval);
    // The widgets are locked before the program starts, so a Stop called from the host's callback
    // inside this call finds them locked and unlocks them all again.
    m_program.Start(Build(), interval, countdown); // the host may stop inside it
}

// Stopping restores the spin box to the program's interval, drops projectValue, unlocks every
// setup widget, resets the pause caption and clears the countdown text and the typed mark; when
// not running it does nothing.
void TFrame_steps::Stop()
{
    if (!m_program.Running()) return;
    m_program.Stop();
    EAutoStepInterval->setProperty("projectValue", QVariant());
    EAutoStepInterval->setValue(m_program.Interval());
    for (QWidget* w :
         std::initializer_list<QWidget*>{EFixedSteps, ERangeStart, ERangeEnd, EAutoStep, EAutoStepInterval})
        w->setEnabled(true);
    for (QCheckBox* b : EStep)
        b->setEnabled(true);
    btnDoNextStepHand->setEnabled(false);
    btnPauseSteps->setEnabled(false);
    btnPauseSteps->setText(platform::Tr(QStringLiteral("Пауза")));
    ETime->clear();
    SetTyped(false);
}

// Empties every input field, unchecks the step boxes and resets the interval; the selected mode
// stays as it is.
void TFrame_steps::Clear()
{
    sensors::ClearEdits(ESignalValuePanel);
    sensors::ClearEdits(ERangePanel);
    sensors::ClearEdits(EStepsPanel);
    sensors::UncheckAll(EStepsPanel);
    EAutoStepInterval->setValue(kDefaultInterval);
}

// Sends the typed value only while the program runs and the field is not empty. The mark is
// cleared before the number check, so Enter on "-" alone removes the yellow background without
// sending anything.
void TFrame_steps::DirectValue()
{
    if (!m_program.Running() || ESignalValue->text().isEmpty()) return;
    SetTyped(false);
    // "-" or "." alone would read as 0: nothing is sent until the field holds a number.
    if (!sensors::HasNumber(ESignalValue) || !onValue) return;
    onValue(ESignalValue->text(), sensors::FieldValue(ESignalValue));
}

// The typed state shows as a yellow Base color, otherwise the frame's own Base color, and is also
// kept in the dynamic property "typed".
void TFrame_steps::SetTyped(bool typed)
{
    QPalette p = ESignalValue->palette();
    p.setColor(QPalette::Base, typed ? QColor(Qt::yellow) : palette().color(QPalette::Base));
    ESignalValue->setPalette(p);
    ESignalValue->setProperty("typed", typed);
}

// Toggles the program's pause and then updates the captions to match.
void TFrame_steps::PauseClick()
{
    m_program.SetPaused(!m_program.Paused());
    ShowPause();
}

void TFrame_steps::ShowPause()
{
    // Running is checked too, so a paused flag left in a program that is not running shows
    // nothing.
    const bool paused = m_program.Running() && m_program.Paused();
    ETime->setText(paused ? platform::Tr(QStringLiteral("пауза")) : QString());
    btnPauseSteps->setText(paused ? platform::Tr(QStringLiteral("Продолжить")) : platform::Tr(QStringLiteral("Пауза")));
}

// A language change translates the pause captions again: they are set in code through platform::Tr
// and would otherwise stay in the old language.
void TFrame_steps::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) ShowPause();
}

} // namespace measure
