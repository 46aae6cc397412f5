/*
 * A device page that drives the calibrator output as a simulated sensor and logs what the
 * instrument reads back. Each value goes through the Frame_ValueControl1 spinner, whether it comes
 * from the step sequence via StepValue or from the user. The spinner's onValue callback calls
 * Emulate, which converts the physical value to an electrical setpoint and writes it. Timer1 then
 * reads the measured register once a second and appends the result to the chart and the report
 * list. m_running gates every path. Any device call can lose the link and end in Stop, so
 * m_running is tested again after such calls.
 */
#include "measure/emulateframe.h"

#include "link/pagehost.h"
#include "link/registers.h"
#include "measure/chartmath.h"
#include "measure/charttoolbar.h"
#include "measure/chartview.h"
#include "measure/reportmodel.h"
#include "measure/reportview.h"
#include "measure/sheetexport.h"
#include "measure/stepsframe.h"
#include "measure/valuecontrolframe.h"
#include "sensors/fieldchecks.h"
#include "sensors/ioutframe.h"
#include "sensors/numbers.h"
#include "sensors/sensorframe.h"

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

// Shown, published and logged in place of a reading when the device reports the out-of-range
// error.
const QString kMissing = QStringLiteral("<<<.<<<");
constexpr int kOutOfRange = 6;            // device error: the reading is outside the input's range
constexpr float kColdJunctionStep = 0.1f; // °C the compensator may move before the setpoint is renewed

} // namespace

// Only a row whose reading succeeded passes the text through sensors::CommaText. An out-of-range
// row keeps the CompactText form.
QString EmulatedCell(float value, const QString& unit, bool readingOk)
{
    const QString text = sensors::CompactText(value);
    return (readingOk ? sensors::CommaText(text) : text) + QLatin1Char(' ') + unit;
}

QString MeasuredCell(float scaled, const QString& unit)
{
    return sensors::CommaText(sensors::CompactText(scaled)) + QLatin1Char(' ') + unit;
}

QString SetpointLabel(float setpoint, const QString& elUnit)
{
    return QLatin1Char('(') + sensors::CompactText(setpoint) + QLatin1Char(' ') + elUnit + QLatin1Char(')');
}

TFrameEmulate::TFrameEmulate(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath)
    : devlink::TDeviceFrame(host, parent), m_sheetout(QString::fromLatin1(kSheetoutLibrary))
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 0);

    FrameSensor1 = new sensors::TFrameSensor(this, polynomsPath);
    FrameSensor1->setObjectName(QStringLiteral("FrameSensor1"));
    FrameSensor1->SetRole(sensors::Role::Source);
    left->addWidget(FrameSensor1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QVBoxLayout(GroupBox2);
    Frame_steps1 = new TFrame_steps(GroupBox2);
    Frame_steps1->setObjectName(QStringLiteral("Frame_steps1"));
    // An automatic step lasts at least one unit of the interval spinner.
    Frame_steps1->EAutoStepInterval->setMinimum(1);
    g2->addWidget(Frame_steps1);
    left->addWidget(GroupBox2);

    auto* fields = new QGridLayout;
    auto field = [this, fields](const char* name, const char* caption, int row) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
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
    // Manual correction stays disabled until a run starts; StartEmulationClick and Stop toggle it.
    Panel_ValueCorr->setEnabled(false);
    left->addWidget(Panel_ValueCorr);

    auto* buttons = new QHBoxLayout;
    StartEmulation = new QPushButton(QStringLiteral("   Начать эмуляцию"), this);
    StartEmulation->setObjectName(QStringLiteral("StartEmulation"));
    StopEmulation = new QPushButton(QStringLiteral("   Остановить"), this);
    StopEmulation->setObjectName(QStringLiteral("StopEmulation"));
    StopEmulation->hide();
    buttons->addWidget(StartEmulation);
    buttons->addWidget(StopEmulation);
    left->addLayout(buttons);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    EmulationGraph = new TChartView(this);
    EmulationGraph->setObjectName(QStringLiteral("EmulationGraph"));
    EmulationGraph->SetTitle(QStringLiteral("График эмуляции"));
    EmulationGraph->AddSeries(QStringLiteral("Измеренное"), Qt::red, 2, ChartAxis::Left);
    EmulationGraph->AddSeries(QStringLiteral("Эмулируемое"), Qt::darkBlue, 2, ChartAxis::Right);
    EmulationGraph->SetCursorReadout(true);
    EmulationTools = new TChartToolBar(EmulationGraph, QStringLiteral("emulation"),
                                       QStringLiteral("Сохранить результаты эмуляции"), this);
    EmulationTools->setObjectName(QStringLiteral("EmulationTools"));
    EGLast = new QSpinBox(this);
    EGLast->setObjectName(QStringLiteral("EGLast"));
    EGLast->setToolTip(QStringLiteral("Отображать только последние значения"));
    EGLast->setMaximum(99999);
    EGLast->hide();
    auto* bar = new QHBoxLayout;
    bar->addWidget(EmulationTools, 1);
    bar->addWidget(EGLast);
    right->addLayout(bar);
    right->addWidget(EmulationGraph, 2);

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
    Timer1->setInterval(1000);

    connect(StartEmulation, &QPushButton::clicked, this, [this] { StartEmulationClick(); });
    connect(StopEmulation, &QPushButton::clicked, this, [this] { StopEmulationClick(); });
    connect(BitToExcel, &QPushButton::clicked, this, [this] { BitToExcelClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Step values go through StepValue into the spinner, not straight to the device, so clamping
    // and writing happen in one place.
    Frame_steps1->onValue = [this](const QString& text, float value) {
        StepValue(text, value);
        return 0;
    };
    Frame_steps1->onCountdown = [this](int seconds) {
        ETime->setText(QString::number(seconds));
        return 0;
    };
    // While stopped, a value returns 0 and nothing is written. While running, a refused write
    // returns -1.
    Frame_ValueControl1->onValue = [this](float value) {
        if (!m_running) return 0;
        return Emulate(value) ? 0 : -1;
    };
    FrameSensor1->onChange = [this](sensors::TFrameSensor*) { SensorChanged(); };
    if (host) FrameSensor1->SetLink(host->Link());
    FrameSensor1->Update(); // the spinner's range before any project
    StartEmulation->setEnabled(LinkUp());
}

// The timer and callbacks are cleared first, so nothing triggered while the child frames are
// destroyed calls back into this frame.
TFrameEmulate::~TFrameEmulate()
{
    Timer1->stop();
    FrameSensor1->onChange = nullptr;
    Frame_steps1->onValue = nullptr;
    Frame_steps1->onCountdown = nullptr;
    Frame_ValueControl1->onValue = nullptr;
}

void TFrameEmulate::SetLinkUp(bool up)
{
    devlink::TDeviceFrame::SetLinkUp(up);
    StartEmulation->setEnabled(up);
    if (Host()) FrameSensor1->SetLink(Host()->Link());
}

void TFrameEmulate::StopWork()
{
    if (m_running) Stop();
}

void TFrameEmulate::NewProject()
{
    FrameSensor1->ClearInputs();
    Frame_steps1->Clear();
}

QString TFrameEmulate::ElUnit() const
{
    // The emulated signal's own unit: with the current input on, the setup's electrical unit is
    // that of the input (mA), not of the signal the calibrator reproduces.
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    if (const sensors::SensorType* row = sensors::TypeRow(s.kind, s.index))
        return QString::fromUtf8(row->elUnit);
    return s.elUnit;
}

void TFrameEmulate::ShowSetpoint()
{
    Label_RealEl_val->setText(SetpointLabel(FrameSensor1->Setup().lastSetpoint, ElUnit()));
}

// With no link the setpoint is NaN, so the isfinite test fails before link is dereferenced, and
// the run stops. m_coldJunction records the compensator temperature this setpoint was computed
// with; Timer1Timer compares against it.
bool TFrameEmulate::Emulate(float value)
{
    devlink::TInterface* link = Host() ? Host()->Link() : nullptr;
    const float setpoint = link ? FrameSensor1->PhysToEl(value) : NAN;
    if (!m_running) return false; // the conversion's own reads lost the link
    if (!std::isfinite(setpoint) || link->WriteRegisterReal(devlink::EmulValue, setpoint) != 0) {
        if (m_running) Stop();
        return false;
    }
    m_coldJunction = FrameSensor1->Setup().coldJunctionTemp;
    ECurrent->setText(sensors::FixedText(value, 3));
    ShowSetpoint();
    return true;
}

// m_running is tested again after SetValue, because that call writes to the device and a failed
// write stops the run.
void TFrameEmulate::StepValue(const QString& text, float value)
{
    if (!m_running) return;
    ECurrent->setText(text);
    // The spinner clamps to the sensor's range and its notification writes the clamped value: the
    // one value that is shown, logged and emulated.
    Frame_ValueControl1->SetValue(value);
    if (m_running) EStep->setText(QString::number(Frame_steps1->CurrentStep()));
}

// The spinner takes the new unit and range. A running emulation then rewrites the spinner's
// current value under the new setup.
void TFrameEmulate::SensorChanged()
{
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    Frame_ValueControl1->SetUnit(s.physUnit);
    Frame_ValueControl1->SetMinimum(s.rangeMin);
    Frame_ValueControl1->SetMaximum(s.rangeMax);
    // The setpoint label appears only for scaled, RTD or thermocouple setups.
    Label_RealEl_val->setVisible(s.scaling || s.isRtd || s.isThermocouple);
    EmulationGraph->SetAxisTitle(ChartAxis::Left, FrameSensor1->Iout()->OutputUnit());
    EmulationGraph->SetAxisTitle(ChartAxis::Right, s.physUnit);
    if (m_running) Emulate(Frame_ValueControl1->Value()); // a refused value stops
}

// All checks run before any device setup: the link, then the sensor inputs, then the steps against
// the sensor range. A failing check leaves the page stopped.
void TFrameEmulate::StartEmulationClick()
{
    if (m_running || m_starting || !Host()) return;
    devlink::IPageHost& host = *Host();
    host.Session().ClearRelays();
    for (QLineEdit* e : {ETime, ECurrent, EStep})
        e->clear();
    if (!host.IsConnected()) {
        host.NoLinkMessage();
        return;
    }
    if (FrameSensor1->CheckInputs() != 0) return;
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    if (QWidget* wrong = Frame_steps1->Validate(s.rangeMin, s.rangeMax)) {
        sensors::FlashAndFocus(wrong);
        return;
    }
    struct Starting {
        bool& flag;
        ~Starting() { flag = false; }
    } starting{m_starting = true};
    // Other pages may stop and use the link here, hence the connection test right after.
    host.StopOtherWork(this);
    if (!host.IsConnected()) return;
    FrameSensor1->SetLink(host.Link());
    // The kind and mode first, so the first value is written in the signal it belongs to.
    if (FrameSensor1->StartEmulate() != 0 || !host.IsConnected()) {
        FrameSensor1->StopSignal();
        return;
    }
    SetTimeOrigin();
    // A thermocouple run lets two timer ticks pass before its first reading.
    m_skipTicks = s.isThermocouple ? 2 : 0;
    // the compensator's temperature now, before the first conversion
    if (s.isThermocouple && s.autoColdJunction && FrameSensor1->UpdateColdJunction() != 0) {
        FrameSensor1->StopSignal();
        return;
    }
    m_model->Clear();
    EmulationGraph->ClearSeries();
    // Set only after the device accepted the signal kind and, for thermocouples, the compensator
    // reading. A failure above therefore leaves no half-started run.
    m_running = true;
    Panel_ValueCorr->setEnabled(true);
    Timer1->start();
    StartEmulation->hide();
    StopEmulation->show();
    FrameSensor1->setEnabled(false);
    Frame_steps1->Start(); // its first value is the first write; a refusal stops
}

void TFrameEmulate::StopEmulationClick()
{
    if (m_running) Stop();
}

// Resets the page whether or not the device is still reachable. The zero write and StopSignal are
// sent only while connected.
void TFrameEmulate::Stop()
{
    // state first: the writes below may lose the link, whose reaction calls back in
    m_running = false;
    Timer1->stop();
    Panel_ValueCorr->setEnabled(false);
    StopEmulation->hide();
    StartEmulation->show();
    FrameSensor1->setEnabled(true);
    Frame_steps1->Stop();
    for (QLineEdit* e : {ETime, ECurrent, EStep})
        e->clear();
    Label_RealEl_val->clear(); // the output goes to 0: no set signal to show
    if (Host()) {
        Host()->Session().ClearRelays();
        if (devlink::TInterface* link = Host()->Link(); link && Host()->IsConnected()) {
            link->WriteRegisterInt(devlink::EmulValue, 0);
            FrameSensor1->StopSignal();
        }
    }
}

// Each tick does, in order: a connection check, compensator tracking, skipped ticks, then one
// reading of the measured register.
void TFrameEmulate::Timer1Timer()
{
    if (!m_running || m_starting || !Host()) return;
    devlink::IPageHost& host = *Host();
    if (!host.IsConnected()) {
        Stop();
        return;
    }
    const sensors::SensorSetup& s = FrameSensor1->Setup();
    // Example: the setpoint was computed at 23.0 °C and the compensator now reads 23.12 °C. The
    // difference of 0.12 is at least kColdJunctionStep, so the value is emulated again; a refused
    // write has already stopped the run.
    if (s.isThermocouple && s.autoColdJunction) {
        FrameSensor1->UpdateColdJunction();
        if (!m_running) return;
        // the calibrator warms up: keep the temperature the instrument sees where it was set
        if (std::fabs(FrameSensor1->Setup().coldJunctionTemp - m_coldJunction) >= kColdJunctionStep &&
            !Emulate(Frame_ValueControl1->Value()))
            return;
    }
    // Skipped ticks are counted after the compensator handling, so a thermocouple start still
    // tracks the compensator during its first two ticks.
    if (m_skipTicks > 0) {
        --m_skipTicks;
        return;
    }
    devlink::TInterface* link = host.Link();
    float reading = 0;
    // The read may lose the link and stop the run, hence the m_running test before anything is
    // logged.
    const int rc = link->ReadRegisterReal(devlink::MeasuredValue, &reading);
    if (!m_running) return;
    const QString unit = s.physUnit;
    const float emulated = Frame_ValueControl1->Value();
    if (rc != 0) {
        // Out of range keeps the run going, with a placeholder row and no chart point. Any other
        // failure stops it. Relays are shown in both cases.
        if (devlink::IsExchange(link->LastResult(), devlink::Exchange::DeviceError) &&
            link->DeviceErrorCode() == kOutOfRange) {
            host.PublishValue(kMissing);
            m_model->AppendRow({EmulatedCell(emulated, unit, false), kMissing});
            ListView2->scrollToBottom();
        } else {
            Stop();
        }
        host.Session().ShowRelays();
        return;
    }
    Record(emulated, reading);
    host.Session().ShowRelays();
}

// The reading is converted to physical units only when the current-output frame is enabled, and
// the host is sent the raw reading. Only series 0's point carries the elapsed-time label, so each
// tick adds one label.
void TFrameEmulate::Record(float emulated, float reading)
{
    sensors::TFrame_std_Iout_tune* iout = FrameSensor1->Iout();
    const float scaled = iout->Enabled() ? iout->CurrentToPhys(reading) : reading;
    Host()->PublishValue(sensors::FixedText(reading, 5));
    EmulationGraph->AddPoint(0, scaled, ElapsedLabel());
    EmulationGraph->AddPoint(1, emulated, QString());
    m_model->AppendRow({EmulatedCell(emulated, FrameSensor1->Setup().physUnit, true),
                        MeasuredCell(scaled, iout->OutputUnit())});
    ListView2->scrollToBottom();
}

// Exports the three report columns. The callback opens the target folder through the host, when
// there is one.
void TFrameEmulate::BitToExcelClick()
{
    ExportList(ListView2, 3, m_sheetout, [this](const QString& folder) {
        if (Host()) Host()->OpenThroughDesktop(folder);
    });
}

} // namespace measure
