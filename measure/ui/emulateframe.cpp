/*
 * Runs the Emulation page. The constructor builds the steps box, read-only status fields, the
 * value spinner, the start and stop buttons, the chart and the result list, and connects the
 * callbacks: every step value passes through StepValue into the spinner, and the spinner's
 * notification reaches Emulate. StartEmulationClick checks the link, the sensor inputs and the
 * step fields, then starts EmulationRun and the one-second Timer1. Each tick either records a
 * reading, logs a missing one or stops. Stop is the one way back to idle, reached from a refused
 * write, a lost link, a failed tick or the stop button.
 */
#include "measure/ui/emulateframe.h"

#include "link/ui/pagehost.h"
#include "measure/chartmath.h"
#include "measure/ui/chartpanel.h"
#include "measure/ui/charttoolbar.h"
#include "measure/ui/chartview.h"
#include "measure/reportmodel.h"
#include "measure/ui/reportview.h"
#include "measure/ui/sheetexport.h"
#include "measure/ui/stepsframe.h"
#include "measure/ui/valuecontrolframe.h"
#include "platform/language.h"
#include "sensors/ui/fieldchecks.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace measure {

namespace {

// Published and put in the measured column when a tick reports the reading out of range.
const QString kMissing = QStringLiteral("<<<.<<<");

} // namespace

// CommaText is applied only beside a valid reading; the row of a missing reading keeps CompactText
// as it is.
QString EmulatedCell(float value, const QString& unit, bool readingOk)
{
    const QString text = sensors::CompactText(value);
    return (readingOk ? sensors::CommaText(text) : text) + QLatin1Char(' ') + unit;
}

QString MeasuredCell(float scaled, const QString& unit)
{
    return sensors::CommaText(sensors::CompactText(scaled)) + QLatin1Char(' ') + unit;
}

// The unit is translated here but the number is not, so changeEvent rebuilds the label when the
// language changes.
QString SetpointLabel(float setpoint, const QString& elUnit)
{
    return QLatin1Char('(') + sensors::CompactText(setpoint) + QLatin1Char(' ') + platform::Tr(elUnit) +
           QLatin1Char(')');
}

TFrameEmulate::TFrameEmulate(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath)
    : TSensorPage(host, parent, polynomsPath, sensors::Role::Source)
{
    // PageLayout and LeftColumn come from TSensorPage: the left column receives the steps box,
    // fields, spinner panel, buttons and limits line in that order, and the right side receives
    // the chart and the list.
    QHBoxLayout* layout = PageLayout();
    QVBoxLayout* left = LeftColumn();

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QVBoxLayout(GroupBox2);
    Frame_steps1 = new TFrame_steps(GroupBox2);
    Frame_steps1->setObjectName(QStringLiteral("Frame_steps1"));
    Frame_steps1->EAutoStepInterval->setMinimum(1);
    g2->addWidget(Frame_steps1);
    left->addWidget(GroupBox2);

    auto* fields = new QGridLayout;
    // Each call adds a caption and a read-only edit in the given grid row and returns the edit;
    // the caption's object name is "Label_" followed by the edit's name.
    auto field = [this, fields](const char* name, const char* caption, int row) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(name)); // translated by name
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    ECurrent = field("ECurrent", "Текущее:", 0);
    EStep = field("EStep", "Номер шага:", 1);
    ETime = field("ETime", "Переход через:", 2);
    // Sits beside the first field and stays hidden until SensorChanged makes it visible for a
    // scaled, RTD or thermocouple sensor.
    Label_RealEl_val = new QLabel(this);
    Label_RealEl_val->setObjectName(QStringLiteral("Label_RealEl_val"));
    Label_RealEl_val->hide();
    fields->addWidget(Label_RealEl_val, 0, 2);
    left->addLayout(fields);

    Panel_ValueCorr = new QWidget(this);
    Panel_ValueCorr->setObjectName(QStringLiteral("Panel_ValueCorr"));
    auto* vc = new QVBoxLayout(Panel_ValueCorr);
    vc->setContentsMargins(0, 0, 0, 0);
    Frame_ValueControl1 = new TFrame_ValueControl(Panel_ValueCorr);
    Frame_ValueControl1->setObjectName(QStringLiteral("Frame_ValueControl1"));
    vc->addWidget(Frame_ValueControl1);
    // The panel is enabled only between a successful start and Stop.
    Panel_ValueCorr->setEnabled(false);
    left->addWidget(Panel_ValueCorr);

    auto* buttons = new QHBoxLayout;
    StartEmulation = new QPushButton(QStringLiteral("   Начать эмуляцию"), this);
    StartEmulation->setObjectName(QStringLiteral("StartEmulation"));
    // Only one of the two buttons is visible at a time; a start and Stop swap them.
    StopEmulation = new QPushButton(QStringLiteral("   Остановить"), this);
    StopEmulation->setObjectName(QStringLiteral("StopEmulation"));
    StopEmulation->hide();
    buttons->addWidget(StartEmulation);
    buttons->addWidget(StopEmulation);
    left->addLayout(buttons);
    Label_Limits = new QLabel(this);
    Label_Limits->setObjectName(QStringLiteral("Label_Limits"));
    Label_Limits->setWordWrap(true);
    {
        QPalette p = Label_Limits->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        Label_Limits->setPalette(p);
    }
    left->addWidget(Label_Limits);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    m_chart = new TChartPanel(QStringLiteral("EmulationGraph"), QStringLiteral("График эмуляции"),
                              QStringLiteral("emulation"), QStringLiteral("Сохранить результаты эмуляции"), this);
    EmulationGraph = m_chart->Chart();
    // Series 0 is the scaled measured value on the left axis and series 1 the emulated value on
    // the right; Record adds points by these indexes.
    EmulationGraph->AddSeries(QStringLiteral("Измеренное"), Qt::red, 2, ChartAxis::Left);
    EmulationGraph->AddSeries(QStringLiteral("Эмулируемое"), Qt::darkBlue, 2, ChartAxis::Right);
    EmulationGraph->SetCursorReadout(true);
    EmulationTools = m_chart->Tools();
    EmulationTools->setObjectName(QStringLiteral("EmulationTools"));
    EGLast = m_chart->LastValues();
    right->addWidget(m_chart, 2);

    m_model = new TReportListModel(
        {QStringLiteral("№"), QStringLiteral("Эмулируемое"), QStringLiteral("Измеренное")}, this);
    ListView2 = new TReportView(m_model, {53, 100, 100}, this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    right->addWidget(ListView2, 1);
    BitToExcel = new QPushButton(QStringLiteral(" Сохранить в Excel"), this);
    BitToExcel->setObjectName(QStringLiteral("BitToExcel"));
    right->addWidget(BitToExcel);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One tick per 1000 ms gives at most one list row and one pair of chart points each second.
    Timer1->setInterval(1000);

    connect(StartEmulation, &QPushButton::clicked, this, [this] { StartEmulationClick(); });
    connect(StopEmulation, &QPushButton::clicked, this, [this] { StopEmulationClick(); });
    connect(BitToExcel, &QPushButton::clicked, this, [this] { BitToExcelClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Every programme value, whether typed, ramped or stepped, is routed through StepValue; the
    // callback always reports 0.
    Frame_steps1->onValue = [this](const QString& text, float value) {
        StepValue(text, value);
        return 0;
    };
    Frame_steps1->onCountdown = [this](int seconds) {
        ETime->setText(QString::number(seconds));
        return 0;
    };
    // m_io must exist before m_emulation, which is built on a reference to it; the lambda reads
    // the host's link state at each call, and no host counts as disconnected.
    m_io = std::make_unique<ChannelEmulateIo>(FrameSensor1->Channel(),
                                              [this] { return Host() && Host()->IsConnected(); });
    m_emulation = std::make_unique<EmulationRun>(*m_io);
    // Writes a setpoint only during a run; returns -1 when Emulate refused the value (the run is
    // then already stopped) and 0 otherwise.
    Frame_ValueControl1->onValue = [this](float value) {
        if (!Running()) return 0;
        return Emulate(value) ? 0 : -1;
    };
    FrameSensor1->onChange = [this](sensors::TFrameSensor*) { SensorChanged(); };
    FrameSensor1->Update(); // the spinner's range before any project
    StartEmulation->setEnabled(LinkUp());
}

TFrameEmulate::~TFrameEmulate()
{
    // The timer is stopped and every callback capturing this is emptied before the base classes
    // and children are destroyed, so those callbacks no longer lead into this page's members.
    Timer1->stop();
    FrameSensor1->onChange = nullptr;
    Frame_steps1->onValue = nullptr;
    Frame_steps1->onCountdown = nullptr;
    Frame_ValueControl1->onValue = nullptr;
}

void TFrameEmulate::SetLinkUp(bool up)
{
    TSensorPage::SetLinkUp(up);
    // The start button is enabled exactly when the link is up.
    StartEmulation->setEnabled(up);
}

void TFrameEmulate::StopWork()
{
    // Does nothing when idle, so Stop's writes to the calibrator happen only for an active run.
    if (Running()) Stop();
}

void TFrameEmulate::NewProject()
{
    TSensorPage::NewProject();
    Frame_steps1->Clear();
}

QString TFrameEmulate::ElUnit() const
{
    // The emulated signal's own unit: with the current input on, the setup's electrical unit is
    // that of the input (mA), not of the signal the calibrator reproduces.
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    // A sensor type found in the table supplies its own electrical unit; the setup's unit applies
    // only when there is no such row.
    if (const sensors::SensorType* row = sensors::TypeRow(s.kind, s.index))
        return QString::fromUtf8(row->elUnit);
    return s.elUnit;
}

void TFrameEmulate::ShowSetpoint()
{
    Label_RealEl_val->setText(SetpointLabel(FrameSensor1->Setup().lastSetpoint, ElUnit()));
}

bool TFrameEmulate::Emulate(float value)
{
    // A refusal stops the run, but only when it is still running, since the refusal path may
    // already have stopped it. Success shows the value with 3 decimals and refreshes the setpoint
    // label.
    if (!m_emulation->Emulate(value)) {
        if (Running()) Stop();
        return false;
    }
    ECurrent->setText(sensors::FixedText(value, 3));
    ShowSetpoint();
    return true;
}

void TFrameEmulate::ShowLimits(bool show, bool outside)
{
    // m_limits remembers what the line shows so changeEvent can rebuild it; show false takes
    // precedence over outside.
    m_limits = !show ? Limits::None : outside ? Limits::Outside : Limits::Range;
    if (!show) {
        Label_Limits->clear();
        return;
    }
    const QString range = Frame_ValueControl1->Spinner().RangeText();
    Label_Limits->setText(
        outside
            ? platform::Tr(QStringLiteral("Выход параметра за границу диапазона. Допустимый диапазон: %1"))
                  .arg(range)
            : platform::Tr(QStringLiteral("Допустимый диапазон: %1")).arg(range));
}

void TFrameEmulate::changeEvent(QEvent* e)
{
    TSensorPage::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    // Both texts contain translated parts, so they are rebuilt from remembered state. An empty
    // setpoint label (Stop clears it) stays empty.
    if (m_limits != Limits::None) ShowLimits(true, m_limits == Limits::Outside);
    if (!Label_RealEl_val->text().isEmpty()) ShowSetpoint();
}

void TFrameEmulate::StepValue(const QString& text, float value)
{
    if (!Running()) return;
    ECurrent->setText(text);
    // The spinner clamps to the sensor's range and its notification writes the clamped value: the
    // one value that is shown, logged and emulated.
    const ValueSpinner& spinner = Frame_ValueControl1->Spinner();
    // Judged before SetValue, which clamps: with a range of 0..100, a step value of 120 counts as
    // outside, and the spinner then holds and emulates 100.
    const bool outside = value < spinner.Minimum() || value > spinner.Maximum();
    // SetValue fires the spinner's notification, which calls Emulate; a refusal there stops the
    // run, so Running is checked again.
    Frame_ValueControl1->SetValue(value);
    if (!Running()) return;
    // With outside false this empties the line, so a value back inside the range removes an
    // earlier warning.
    ShowLimits(outside);
    // a typed value beyond the range: its field shows the end of the range that is emulated
    if (outside && Frame_steps1->EFixedSteps->currentIndex() == kStepsNone)
        Frame_steps1->ESignalValue->setText(sensors::CompactText(Frame_ValueControl1->Value()));
    EStep->setText(QString::number(Frame_steps1->CurrentStep()));
}

void TFrameEmulate::SensorChanged()
{
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    // The spinner takes the sensor's unit and range, so later values are clamped to the new range.
    Frame_ValueControl1->SetUnit(s.physUnit);
    Frame_ValueControl1->SetMinimum(s.rangeMin);
    Frame_ValueControl1->SetMaximum(s.rangeMax);
    Label_RealEl_val->setVisible(s.scaling || s.isRtd || s.isThermocouple);
    // The left axis carries the measured value in the scaling's output unit, and the right axis
    // the emulated value in the physical unit.
    EmulationGraph->SetAxisTitle(ChartAxis::Left, FrameSensor1->Channel().Scaling().outputUnit);
    EmulationGraph->SetAxisTitle(ChartAxis::Right, s.physUnit);
    if (Running()) Emulate(Frame_ValueControl1->Value()); // a refused value stops
}

void TFrameEmulate::StartEmulationClick()
{
    // m_starting rejects a click made while a start is still under way.
    if (Running() || m_starting || !Host()) return;
    devlink::IPageHost& host = *Host();
    // Relays, fields and the limits line are cleared before any check, so a refused start shows
    // nothing from the last run.
    host.Session().ClearRelays();
    for (QLineEdit* e : {ETime, ECurrent, EStep})
        e->clear();
    ShowLimits(false);
    if (!host.IsConnected()) {
        host.NoLinkMessage();
        return;
    }
    if (FrameSensor1->CheckInputs() != 0) return;
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    // Validate yields the refused widget or null. For a line edit, HasNumber chooses the wording:
    // a number in the field gets the outside message, otherwise only the range is shown.
    if (QWidget* wrong = Frame_steps1->Validate(s.rangeMin, s.rangeMax)) {
        // a value field: the line says which values are allowed (the mode list or an unticked
        // programme is no matter of range)
        if (qobject_cast<QLineEdit*>(wrong)) ShowLimits(true, sensors::HasNumber(wrong));
        sensors::FlashAndFocus(wrong);
        return;
    }
    // Resets m_starting on every return below, failed starts included; the initializer sets the
    // flag and binds the reference in one step.
    struct Starting {
        bool& flag;
        ~Starting() { flag = false; }
    } starting{m_starting = true};
    // Other work is stopped first, and the link is checked once more afterwards before anything is
    // written.
    host.StopOtherWork(this);
    if (!host.IsConnected()) return;
    FrameSensor1->SetLink(host.Link());
    SetTimeOrigin();
    if (!m_emulation->Start()) return;
    // The previous run's results are cleared only after Start succeeded, so a failed start leaves
    // them on screen.
    m_model->Clear();
    EmulationGraph->ClearSeries();
    Panel_ValueCorr->setEnabled(true);
    Timer1->start();
    StartEmulation->hide();
    StopEmulation->show();
    FrameSensor1->setEnabled(false);
    Frame_steps1->Start(); // its first value is the first write; a refusal stops
}

void TFrameEmulate::StopEmulationClick()
{
    if (Running()) Stop();
}

void TFrameEmulate::Stop()
{
    // state first: the writes below may lose the link, whose reaction calls back in
    m_emulation->Halt();
    Timer1->stop();
    Panel_ValueCorr->setEnabled(false);
    StopEmulation->hide();
    StartEmulation->show();
    FrameSensor1->setEnabled(true);
    Frame_steps1->Stop();
    for (QLineEdit* e : {ETime, ECurrent, EStep})
        e->clear();
    Label_RealEl_val->clear(); // the output goes to 0: no set signal to show
    // Relays are cleared only when a host exists, and the output is silenced only when that host
    // also has a link.
    if (Host()) {
        Host()->Session().ClearRelays();
        if (Host()->Link()) m_emulation->SilenceOutput();
    }
}

void TFrameEmulate::Timer1Timer()
{
    // Ticks are ignored outside a run, during a start and without a host, so the host reference
    // below is never null.
    if (!Running() || m_starting || !Host()) return;
    devlink::IPageHost& host = *Host();
    const EmulationTick t = m_emulation->Tick(Frame_ValueControl1->Value());
    // Tick may have ended the run, and then nothing more is shown.
    if (!Running()) return;
    if (t.renewed) { // the compensator moved: the setpoint was written again
        ECurrent->setText(sensors::FixedText(Frame_ValueControl1->Value(), 3));
        ShowSetpoint();
    }
    switch (t.kind) {
    // A tick with nothing to report adds no row and leaves the relay display as it is.
    case EmulationTick::Kind::None:
        return;
    case EmulationTick::Kind::Lost:
        // A lost link stops without showing relays, whereas a failure stops and then shows them.
        Stop();
        return;
    case EmulationTick::Kind::Failed:
        Stop();
        host.Session().ShowRelays();
        return;
    case EmulationTick::Kind::OutOfRange:
        // An out-of-range reading is published and logged as kMissing beside the emulated value,
        // and adds no chart point.
        host.PublishValue(kMissing);
        m_model->AppendRow({EmulatedCell(Frame_ValueControl1->Value(), FrameSensor1->Setup().physUnit, false), kMissing});
        ListView2->scrollToBottom();
        break;
    case EmulationTick::Kind::Reading:
        Record(Frame_ValueControl1->Value(), t.reading);
        break;
    }
    // Relays are shown after every logged row, whether the reading was valid or missing.
    host.Session().ShowRelays();
}

void TFrameEmulate::Record(float emulated, float reading)
{
    const sensors::CurrentScaling& scaling = FrameSensor1->Channel().Scaling();
    // Requires a host, which Timer1Timer checks before calling. The raw reading is published with
    // 5 decimals, while the chart and list get the value converted by the current-input scaling.
    const float scaled = scaling.ToPhys(reading);
    Host()->PublishValue(sensors::FixedText(reading, 5));
    // Only the measured point carries the elapsed-time label; the emulated point gets an empty
    // one.
    EmulationGraph->AddPoint(0, scaled, ElapsedLabel());
    EmulationGraph->AddPoint(1, emulated, QString());
    m_model->AppendRow({EmulatedCell(emulated, FrameSensor1->Setup().physUnit, true),
                        MeasuredCell(scaled, scaling.outputUnit)});
    ListView2->scrollToBottom();
}

void TFrameEmulate::BitToExcelClick()
{
    ExportTable(ListView2, 3);
}

} // namespace measure
