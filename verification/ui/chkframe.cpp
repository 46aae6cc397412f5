/*
 * The verification page builds a tab of mode selectors, three sensor panels (pressure,
 * temperature, secondary instrument) and a point panel, and drives a TVerificationRun through the
 * PageIo adapter. PageIo routes the run's register reads and writes to the host's link and its
 * signal calls to the sensor frame of the current kind, and passes its callbacks (PointTaken,
 * RunningChanged) back into the page. While a run is on, Timer_Processing ticks it once a second,
 * and each point it takes is shown by ShowPoint. RefreshAddButton admits a point to the results
 * list only while the list holds fewer than kMaxRows and its first row matches the current kind,
 * decision rule and uncertainty method. The report and results sub-pages are attached later by
 * SetSubPages; until then m_report is null, and each use of it checks for that.
 */
#include "verification/ui/chkframe.h"

#include "link/ui/framekit.h"
#include "link/interface.h"
#include "link/ui/pagehost.h"
#include "measure/chartmath.h"
#include "measure/ui/chartview.h"
#include "measure/ui/graphchk.h"
#include "measure/ui/stepsframe.h"
#include "measure/ui/valuecontrolframe.h"
#include "platform/delay.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "sensors/ui/fieldchecks.h"
#include "sensors/ui/ioutframe.h"
#include "sensors/ui/labelededit.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"
#include "verification/results.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace verification {
namespace {

// Returned as the point's U when no report page is attached; ShowPoint shows it as a dash.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const QColor kPassColour(0, 128, 0); // 32768
const QColor kFailColour(255, 0, 0); // 255
using platform::Tr;

// The hints are kept as marked UTF-8 phrases and translated only when shown, through TrPhrase, so
// they follow the interface's language.
const char* const kUnratedHint = platform::Phrase("Погрешность эталона не нормирована при этой температуре");
const char* const kListFullHint = platform::Phrase("Список результатов заполнен (200)");
const char* const kOtherRuleHint =
    platform::Phrase("В списке результатов точки другого вида поверки, другого правила принятия решения или "
                     "другого метода оценки неопределённости: в один протокол они не войдут. Сформируйте "
                     "протокол или очистите список.");

// Converts from UTF-8 and translates on each call, so the text matches the language at that
// moment.
QString TrPhrase(const char* phrase)
{
    return Tr(QString::fromUtf8(phrase));
}

using devlink::Named;

// The text is taken as UTF-8, so Russian literals in the char strings survive.
QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
}

// Changes only the label's own palette, so other widgets keep their colours.
void SetColour(QLabel* l, const QColor& c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

} // namespace

// What the run needs, from this page's link, sensor descriptions and controls.
class TFrame_Chk::PageIo : public PointIo {
public:
    // Keeps a reference to the page, so each call reads the page's current kind, link and fields
    // rather than a copy.
    explicit PageIo(TFrame_Chk& page) : m(page) {}

    bool LinkUp() override { return m.Up(); }
    // Each register access checks Up() first and returns -1 when the link is down, so Link() is
    // reached only with a host and a link present.
    int ReadInt(int reg, int* value) override { return m.Up() ? Link()->ReadRegisterInt(reg, value) : -1; }
    int ReadReal(int reg, float* value) override
    {
        return m.Up() ? Link()->ReadRegisterReal(reg, value) : -1;
    }
    int WriteInt(int reg, int value) override { return m.Up() ? Link()->WriteRegisterInt(reg, value) : -1; }
    int WriteReal(int reg, float value) override
    {
        return m.Up() ? Link()->WriteRegisterReal(reg, value) : -1;
    }

    // These calls go to the frame of the current kind through CurrentSensor.
    const sensors::SensorSetup& Setup() override { return Sensor()->Setup(); }
    int StartMeasure() override { return Sensor()->Channel().StartMeasure(); }
    int StartEmulate() override { return Sensor()->Channel().StartEmulate(); }
    int StopSignal() override { return Sensor()->Channel().StopSignal(); }
    float ReadMeasured() override { return Sensor()->Channel().ReadMeasured(); }
    float PhysToEl(float x) override { return Sensor()->Channel().PhysToEl(x); }
    float GradToElCJ(int code, float t, float tcj) override { return Sensor()->Channel().GradToElCJ(code, t, tcj); }
    int UpdateColdJunction() override { return Sensor()->Channel().UpdateColdJunction(); }
    int ClassTolerance(float t, float* tolerance) override
    {
        // Always asks the temperature sensor frame, whatever the current kind.
        return m.FrameSensorDT1->Channel().GetTolerance(t, tolerance);
    }
    float TemperatureUncertainty(const measure::TStatistics& ref, const measure::TStatistics& meas) override
    {
        // The point's U comes from the report page's calibrator frame; without a report page it is
        // NaN.
        return m.m_report ? m.m_report->Frame_KT1->PointUncertainty(ref, meas) : kNaN;
    }
    TemperatureSources TemperatureInputs(float t) override
    {
        // Without a report page the run gets empty temperature sources.
        if (!m.m_report) return {};
        return {m.m_report->Frame_KT1->UsedCalibrator(), m.m_report->Frame_KT1->ReferenceError(t)};
    }
    // The current error and range always come from the secondary instrument frame's scaling.
    float CurrentError(float mA) override { return Scaling().Error(mA); }
    void CurrentRange(float* iMin, float* iMax) override
    {
        *iMin = Scaling().iMin;
        *iMax = Scaling().iMax;
    }
    bool ScaledRange(float* low, float* high) override
    {
        *low = Scaling().physMin;
        *high = Scaling().physMax;
        // Only finite and distinct limits count as a range. A scale of 0 to 0 shows the error box
        // and returns false.
        if (std::isfinite(*low) && std::isfinite(*high) && *low != *high) return true;
        platform::Messages().Show(platform::MessageService::Kind::Error, Tr(QStringLiteral("Ошибка")),
                                  Tr(QStringLiteral("Не указан диапазон вторичного прибора: задайте пределы "
                                                    "шкалы его выходного сигнала.")));
        return false;
    }

    bool ToleranceFilled(int kind) override
    {
        // For pressure the tolerance field goes through RequireFilled. Other kinds only test
        // whether it holds a number.
        if (kind == KindPressure) return sensors::RequireFilled(true, {m.ed_Err_ok});
        return sensors::HasNumber(m.ed_Err_ok);
    }
    int StartSteps() override
    {
        const sensors::SensorSetup& s = m.FrameSensor_SC->Setup();
        // The step list is checked against the emulated sensor's range. An invalid field is
        // flashed and focused, and the start is refused.
        if (QWidget* bad = m.Frame_steps_SC->Validate(s.rangeMin, s.rangeMax)) {
            sensors::FlashAndFocus(bad);
            return -1;
        }
        m.Frame_steps_SC->Start(); // its first value goes into the spinner
        // Returns 0 only when the stepping actually started.
        return m.Frame_steps_SC->Running() ? 0 : -1;
    }
    void StopSteps() override { m.Frame_steps_SC->Stop(); }
    float SpinnerValue() override { return m.Frame_ValueControl1->Value(); }
    void RunningChanged(bool running) override { m.RunningChanged(running); }
    void StartChart() override
    {
        if (!m.Host()) return;
        // A temperature run plots °C on both axes. Other kinds plot the physical unit on the left
        // and % on the right.
        const QString left =
            m.m_run->CurrentKind() == KindTemperature ? QStringLiteral("°C") : Setup().physUnit;
        const QString right =
            m.m_run->CurrentKind() == KindTemperature ? QStringLiteral("°C") : QStringLiteral("%");
        measure::TFormGraphChk* w = m.Host()->VerificationChart();
        if (!w) return;
        w->Chart()->SetAxisTitle(measure::ChartAxis::Left, left);
        w->Chart()->SetAxisTitle(measure::ChartAxis::Right, right);
        w->Chart()->ClearSeries();
        // Series are cleared and the time origin reset, so the elapsed labels of the new run start
        // from zero.
        measure::SetTimeOrigin();
    }
    void PointTaken() override
    {
        m.ShowPoint();
        const ResultRow& p = m.m_run->Point();
        measure::TFormGraphChk* w = m.Host() ? m.Host()->VerificationChart() : nullptr;
        if (!w) return;
        const QString label = measure::ElapsedLabel();
        // Series 0, 1 and 2 receive the measured value, the reference and the error under one
        // elapsed label.
        w->Chart()->AddPoint(0, p.measured, label);
        w->Chart()->AddPoint(1, p.reference, label);
        w->Chart()->AddPoint(2, p.error, label);
    }
    void ShowRelays() override
    {
        if (m.Host()) m.Host()->Session().ShowRelays();
    }
    void ClearRelays() override
    {
        if (m.Host()) m.Host()->Session().ClearRelays();
    }
    void ProcessPendingUpdates() override
    {
        // Lets the page repaint during a blocking step of the run while user input stays queued,
        // so no click handler runs in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void Message(int n) override { platform::ErrorMessage(n); }
    void Wait(int ms) override { platform::BlockingDelay(ms); }

private:
    // Dereferences Host() without a check; the register calls reach it only after Up() has
    // confirmed a host and a link.
    devlink::TInterface* Link() const { return m.Host()->Link(); }
    sensors::TFrameSensor* Sensor() const { return m.CurrentSensor(); }
    const sensors::CurrentScaling& Scaling() const { return m.FrameSensor_SC->Channel().Scaling(); }

    TFrame_Chk& m;
};

TFrame_Chk::TFrame_Chk(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath)
    : TDeviceFrame(host, parent), m_io(std::make_unique<PageIo>(*this)),
      m_run(std::make_unique<TVerificationRun>(*m_io))
{
    setObjectName(QStringLiteral("Frame_Chk1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl_Chk = Named(new QTabWidget(this), "PageControl_Chk");
    layout->addWidget(PageControl_Chk);
    auto* param = Named(new QWidget(PageControl_Chk), "TabSheet_Param");
    auto* chk = Named(new QWidget(PageControl_Chk), "TabSheet_Chk");
    auto* result = Named(new QWidget(PageControl_Chk), "TabSheet_Result");
    // The titles carry padding spaces. RefreshAddButton later rewrites the third tab's title with
    // the list's count.
    PageControl_Chk->addTab(param, QStringLiteral(" Параметры  "));
    PageControl_Chk->addTab(chk, QStringLiteral("     Поверка     "));
    PageControl_Chk->addTab(result, QStringLiteral("   Результаты   "));
    // The page opens on the procedure tab, not on the parameters.
    PageControl_Chk->setCurrentIndex(1);
    // Must run before the connects below, which use the widgets it creates.
    BuildProcedure(chk, polynomsPath);

    Timer_Processing = Named(new QTimer(this), "Timer_Processing");
    Timer_Processing->setInterval(1000);

    // Switching tabs refreshes the add button and the results count.
    connect(PageControl_Chk, &QTabWidget::currentChanged, this, [this] { ResultsChanged(); });
    connect(cb_TypePov, &QComboBox::currentIndexChanged, this, [this] { cb_TypePovChange(); });
    for (QRadioButton* r : {rb_IsPov, rb_IsCalibr})
        connect(r, &QRadioButton::clicked, this, [this] { rb_IsPovClick(); });
    for (QRadioButton* r : {rb_Is_NOT_Periodic, rb_IsPeriodic})
        connect(r, &QRadioButton::clicked, this, [this] { rb_Is_NOT_PeriodicClick(); });
    connect(btn_Start, &QPushButton::clicked, this, [this] { btn_StartClick(); });
    connect(btn_Stop, &QPushButton::clicked, this, [this] { btn_StopClick(); });
    connect(BtnGraph, &QPushButton::clicked, this, [this] { BtnGraphClick(); });
    connect(Btn_ToReport, &QPushButton::clicked, this, [this] { Btn_ToReportClick(); });
    connect(Timer_Processing, &QTimer::timeout, this, [this] { Timer_ProcessingTimer(); });
    connect(cb_DecisionRule, &QComboBox::currentIndexChanged, this, [this] { cb_DecisionRuleChange(); });
    connect(cb_UncMethod, &QComboBox::currentIndexChanged, this, [this] { cb_UncMethodChange(); });
    // Turning on manual entry hands the typed value to the run at once, so the next point uses it
    // without another edit.
    connect(cb_Hand_Etl_fiz, &QCheckBox::clicked, this, [this](bool on) {
        ed_Etl_fiz->setReadOnly(!on);
        m_run->SetManualReference(on);
        if (on) m_run->SetTypedReference(sensors::FieldValue(ed_Etl_fiz));
    });
    connect(cb_Hand_Meas_fiz, &QCheckBox::clicked, this, [this](bool on) {
        ed_Meas_fiz->setReadOnly(!on);
        m_run->SetManualMeasured(on);
        if (on) m_run->SetTypedMeasured(sensors::FieldValue(ed_Meas_fiz));
    });
    connect(ed_Etl_fiz, &QLineEdit::textChanged, this, [this] {
        if (cb_Hand_Etl_fiz->isChecked()) m_run->SetTypedReference(sensors::FieldValue(ed_Etl_fiz));
    });
    connect(ed_Meas_fiz, &QLineEdit::textChanged, this, [this] {
        if (cb_Hand_Meas_fiz->isChecked()) m_run->SetTypedMeasured(sensors::FieldValue(ed_Meas_fiz));
    });
    // m_writingTolerance is set while the page writes a class tolerance itself, so that text is
    // not taken as a typed tolerance.
    connect(ed_Err_ok, &QLineEdit::textChanged, this, [this] {
        if (!m_writingTolerance) m_run->SetTypedTolerance(sensors::FieldValue(ed_Err_ok));
    });
    for (QLineEdit* e : {ed_DT_min, ed_DT_max})
        connect(e, &QLineEdit::textChanged, this, [this] {
            m_run->SetWorkingRange(sensors::FieldValue(ed_DT_min), sensors::FieldValue(ed_DT_max));
        });
    for (sensors::TFrameSensor* f : {FrameSensorDD, FrameSensorDT1, FrameSensor_SC})
        f->onChange = [this](sensors::TFrameSensor* changed) { SensorChanged(changed); };
    Frame_ValueControl1->onValue = [this](float value) { return SpinnerChanged(value); };
    Frame_steps_SC->onValue = [this](const QString&, float value) { return StepValue(value); };
    // The step frame's countdown is ignored.
    Frame_steps_SC->onCountdown = [](int) { return 0; };

    // Seeds the run with the fields' starting values and rule 0. The handlers then run once, so
    // visibility, units and buttons match the initial selections before any signal fires.
    m_run->SetTypedTolerance(sensors::FieldValue(ed_Err_ok));
    m_run->SetWorkingRange(sensors::FieldValue(ed_DT_min), sensors::FieldValue(ed_DT_max));
    m_run->Data().decisionRule = 0;
    cb_TypePovChange();
    SecondarySensorChanged();
    RunningChanged(false);
    SetLinkUp(LinkUp());
}

// Clears every callback the page gave its child frames, so none can call back into a page being
// destroyed.
TFrame_Chk::~TFrame_Chk()
{
    // the sensor frames go with the page: no notification may reach it while it is destroyed
    for (sensors::TFrameSensor* f : {FrameSensorDD, FrameSensorDT1, FrameSensor_SC})
        f->onChange = nullptr;
    Frame_ValueControl1->onValue = nullptr;
    Frame_steps_SC->onValue = nullptr;
    Frame_steps_SC->onCountdown = nullptr;
}

void TFrame_Chk::BuildProcedure(QWidget* tab, const QString& polynomsPath)
{
    auto* top = new QVBoxLayout(tab);

    // the mode: kind, verification or calibration, primary or periodic
    auto* mode = new QHBoxLayout;
    cb_TypePov = Named(new QComboBox(tab), "cb_TypePov");
    cb_TypePov->addItems({QStringLiteral(" Датчик давления"), QStringLiteral(" Датчик температуры"),
                          QStringLiteral(" Вторичный прибор")});
    // Pressure is the starting kind.
    cb_TypePov->setCurrentIndex(0);
    auto* procedure = Named(new QFrame(tab), "pn_IsPov");
    auto* pl = new QHBoxLayout(procedure);
    rb_IsPov = Named(new QRadioButton(QStringLiteral("Поверка"), procedure), "rb_IsPov");
    rb_IsCalibr = Named(new QRadioButton(QStringLiteral("Калибровка"), procedure), "rb_IsCalibr");
    pl->addWidget(rb_IsPov);
    pl->addWidget(rb_IsCalibr);
    pn_PovType = Named(new QFrame(tab), "pn_PovType");
    auto* tl = new QHBoxLayout(pn_PovType);
    rb_Is_NOT_Periodic =
        Named(new QRadioButton(QStringLiteral("первичная"), pn_PovType), "rb_Is_NOT_Periodic");
    rb_IsPeriodic = Named(new QRadioButton(QStringLiteral("периодическая"), pn_PovType), "rb_IsPeriodic");
    tl->addWidget(rb_Is_NOT_Periodic);
    tl->addWidget(rb_IsPeriodic);
    // Shown only for verification, by rb_IsPovClick.
    pn_PovType->hide();
    mode->addWidget(cb_TypePov);
    mode->addWidget(procedure);
    mode->addWidget(pn_PovType);
    mode->addStretch();
    top->addLayout(mode);

    auto* middle = new QHBoxLayout;
    top->addLayout(middle, 1);

    // the point (created before the sensor panels: a project restores a typed permissible error
    // first, and a temperature sensor's class then gives its own)
    pn_Measured = Named(new QFrame(tab), "pn_Measured");
    pn_Measured->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(pn_Measured);
    int row = 0;
    // The lambda reads row by reference, so each caption goes on the row current at its call.
    auto caption = [&](const char* name, const char* text) {
        g->addWidget(Label(pn_Measured, name, text), row, 0);
    };
    caption("lab_Etl", "Эталон");
    ed_Etl_fiz = Named(new QLineEdit(pn_Measured), "ed_Etl_fiz");
    lab_Etl_fiz_unit = Label(pn_Measured, "lab_Etl_fiz_unit");
    cb_Hand_Etl_fiz = Named(new QCheckBox(QStringLiteral("по индикации"), pn_Measured), "cb_Hand_Etl_fiz");
    lab_Etl_el = Label(pn_Measured, "lab_Etl_el");
    lab_Etl_el_unit = Label(pn_Measured, "lab_Etl_el_unit");
    g->addWidget(ed_Etl_fiz, row, 1);
    g->addWidget(lab_Etl_fiz_unit, row, 2);
    g->addWidget(cb_Hand_Etl_fiz, row, 3);
    g->addWidget(lab_Etl_el, row, 4);
    g->addWidget(lab_Etl_el_unit, row, 5);
    ++row;
    caption("lab_Meas", "Измеренное");
    ed_Meas_fiz = Named(new QLineEdit(pn_Measured), "ed_Meas_fiz");
    lab_Meas_fiz_unit = Label(pn_Measured, "lab_Meas_fiz_unit");
    cb_Hand_Meas_fiz = Named(new QCheckBox(QStringLiteral("по индикации"), pn_Measured), "cb_Hand_Meas_fiz");
    lab_MeasEl = Label(pn_Measured, "lab_MeasEl");
    lab_MeasEl_unit = Label(pn_Measured, "lab_MeasEl_unit");
    g->addWidget(ed_Meas_fiz, row, 1);
    g->addWidget(lab_Meas_fiz_unit, row, 2);
    g->addWidget(cb_Hand_Meas_fiz, row, 3);
    g->addWidget(lab_MeasEl, row, 4);
    g->addWidget(lab_MeasEl_unit, row, 5);
    ++row;
    for (QCheckBox* c : {cb_Hand_Etl_fiz, cb_Hand_Meas_fiz})
        c->setToolTip(QStringLiteral("Ручной ввод значений"));
    for (QLineEdit* e : {ed_Etl_fiz, ed_Meas_fiz})
        e->setReadOnly(true);
    caption("lab_Err", "Измеренная погрешность");
    lb_Err_meas = Label(pn_Measured, "lb_Err_meas");
    QFont bold = lb_Err_meas->font();
    bold.setBold(true);
    lb_Err_meas->setFont(bold);
    lab_Err_unit = Label(pn_Measured, "lab_Err_unit");
    g->addWidget(lb_Err_meas, row, 1);
    g->addWidget(lab_Err_unit, row, 2);
    ++row;
    Panel_Error_Ok = Named(new QFrame(pn_Measured), "Panel_Error_Ok");
    auto* el = new QHBoxLayout(Panel_Error_Ok);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(Label(Panel_Error_Ok, "lab_Err_ok", "Допускаемая погрешность"));
    ed_Err_ok = Named(new QLineEdit(Panel_Error_Ok), "ed_Err_ok");
    ed_Err_ok->setMaxLength(8);
    lab_Err_ok_unit = Label(Panel_Error_Ok, "lab_Err_ok_unit");
    cb_DecisionRule = Named(new QComboBox(Panel_Error_Ok), "cb_DecisionRule");
    cb_DecisionRule->addItems({QStringLiteral("простая приёмка"), QStringLiteral("защитная полоса w = U")});
    // Index 0 is simple acceptance and index 1 the guard band; cb_DecisionRuleChange stores the
    // index, clamped to 0..1, as the rule.
    cb_DecisionRule->setCurrentIndex(0);
    cb_DecisionRule->setToolTip(QStringLiteral("Правило принятия решения о соответствии"));
    el->addWidget(ed_Err_ok);
    el->addWidget(lab_Err_ok_unit);
    el->addWidget(cb_DecisionRule);
    el->addStretch();
    g->addWidget(Panel_Error_Ok, row, 0, 1, 6);
    ++row;
    caption("lab_SKO_caption", "СКО:");
    lab_SKO = Label(pn_Measured, "lab_SKO");
    lab_SKO_unit = Label(pn_Measured, "lab_SKO_unit");
    lab_Settling = Label(pn_Measured, "lab_Settling");
    lab_Settling->setWordWrap(true);
    g->addWidget(lab_SKO, row, 1);
    g->addWidget(lab_SKO_unit, row, 2);
    g->addWidget(lab_Settling, row, 3, 1, 3);
    ++row;
    lab_U_caption = Label(pn_Measured, "lab_U_caption", "Расш. неопр. U (k = 2):");
    g->addWidget(lab_U_caption, row, 0);
    lab_U = Label(pn_Measured, "lab_U");
    lab_U_unit = Label(pn_Measured, "lab_U_unit");
    lab_U_note = Label(pn_Measured, "lab_U_note");
    lab_U_note->setWordWrap(true);
    g->addWidget(lab_U, row, 1);
    g->addWidget(lab_U_unit, row, 2);
    g->addWidget(lab_U_note, row, 3, 1, 3);
    ++row;
    caption("lab_TUR_caption", "TUR:");
    lab_TUR = Label(pn_Measured, "lab_TUR");
    lab_TUR->setToolTip(QStringLiteral("Отношение допуска к расширенной неопределённости (не менее 4)"));
    g->addWidget(lab_TUR, row, 1);
    // how U is worked out, beside TUR, which it feeds
    cb_UncMethod = Named(new QComboBox(pn_Measured), "cb_UncMethod");
    cb_UncMethod->addItems(
        {QStringLiteral("U по документам (k = 2)"), QStringLiteral("U по GUM (k по Стьюденту)")});
    // Index 0 maps to the documented method and index 1 to GUM in cb_UncMethodChange.
    cb_UncMethod->setCurrentIndex(0);
    cb_UncMethod->setToolTip(QStringLiteral("Метод оценки неопределённости точки: документированные бюджеты "
                                            "калибратора (k = 2) или бюджет точки по GUM (JCGM 100), k по "
                                            "распределению Стьюдента для P = 95.45 %"));
    // a setting of the program (its settings file), not of a project
    cb_UncMethod->setProperty("notInProject", true);
    g->addWidget(cb_UncMethod, row, 3, 1, 3);
    ++row;
    g->setRowStretch(row, 1);
    for (QLineEdit* e : {ed_Etl_fiz, ed_Meas_fiz, ed_Err_ok})
        sensors::InstallNumericKeyFilter(e);

    // the three kinds, each with its sensor description
    auto sensorBox = [&](QFrame* panel, const char* name, const char* title) {
        // Returns the group box together with the sensor frame inside it, so the caller can both
        // name the frame and place the box.
        auto* box = Named(new QGroupBox(QString::fromUtf8(title), panel), name);
        auto* bl = new QVBoxLayout(box);
        auto* f = new sensors::TFrameSensor(box, polynomsPath);
        bl->addWidget(f);
        return std::pair(box, f);
    };
    auto* kinds = new QVBoxLayout;
    pn_Main_DD = Named(new QFrame(tab), "pn_Main_DD");
    {
        auto* l = new QVBoxLayout(pn_Main_DD);
        auto [box, f] = sensorBox(pn_Main_DD, "GroupBoxDD", " Тип сигнала поверяемого датчика ");
        FrameSensorDD = Named(f, "FrameSensorDD");
        l->addWidget(box);
        l->addStretch();
    }
    pn_Main_DT = Named(new QFrame(tab), "pn_Main_DT");
    {
        auto* l = new QVBoxLayout(pn_Main_DT);
        auto [box, f] = sensorBox(pn_Main_DT, "GroupBoxDT", " Поверяемый датчик температуры ");
        FrameSensorDT1 = Named(f, "FrameSensorDT1");
        l->addWidget(box);
        GroupBoxWorkDiap =
            Named(new QGroupBox(QStringLiteral(" Рабочий диапазон "), pn_Main_DT), "GroupBoxWorkDiap");
        auto* wl = new QHBoxLayout(GroupBoxWorkDiap);
        ed_DT_min = Named(new QLineEdit(QStringLiteral("0"), GroupBoxWorkDiap), "ed_DT_min");
        ed_DT_max = Named(new QLineEdit(QStringLiteral("0"), GroupBoxWorkDiap), "ed_DT_max");
        for (QLineEdit* e : {ed_DT_min, ed_DT_max})
            sensors::InstallNumericKeyFilter(e);
        wl->addWidget(ed_DT_min);
        wl->addWidget(Label(GroupBoxWorkDiap, "lab_DT_dots", "..."));
        wl->addWidget(ed_DT_max);
        l->addWidget(GroupBoxWorkDiap);
        l->addStretch();
    }
    pn_Main_SC = Named(new QFrame(tab), "pn_Main_SC");
    {
        auto* l = new QVBoxLayout(pn_Main_SC);
        auto [box, f] = sensorBox(pn_Main_SC, "GroupBoxSC", "Эмулируемый сигнал");
        FrameSensor_SC = Named(f, "FrameSensor_SC");
        l->addWidget(box);
        Frame_ValueControl1 = Named(new measure::TFrame_ValueControl(pn_Main_SC), "Frame_ValueControl1");
        l->addWidget(Frame_ValueControl1);
        Frame_steps_SC = Named(new measure::TFrame_steps(pn_Main_SC), "Frame_steps_SC");
        l->addWidget(Frame_steps_SC);
        Panel_Etl_el = Label(pn_Main_SC, "Panel_Etl_el");
        Panel_Etl_el->setFrameShape(QFrame::StyledPanel);
        Panel_Etl_el->setFont(bold);
        Panel_Etl_el->hide();
        sensors::KeepUntranslated(Panel_Etl_el); // a value with its unit, no caption
        l->addWidget(Panel_Etl_el);
        l->addStretch();
    }
    kinds->addWidget(pn_Main_DD);
    kinds->addWidget(pn_Main_DT);
    kinds->addWidget(pn_Main_SC);
    middle->addLayout(kinds, 1);
    middle->addWidget(pn_Measured, 1);

    // pressure: a unified signal, always scaled, in a pressure unit
    {
        sensors::SensorConfig c;
        c.kinds = {sensors::SensorKind::Unified};
        c.removedUnits = {QStringLiteral("°C")};
        c.scalingLocked = true;
        c.unifiedIndex = 1;
        c.scaling = {{4, 20, 0, 1}};
        c.unitIndex = 0; // "МПа"
        FrameSensorDD->Configure(c);
    }
    // temperature: thermometers, thermocouples and transmitters in °C, with their classes
    {
        // Only the temperature frame shows a class; ClassTolerance and TemperatureSensorChanged
        // read it.
        FrameSensorDT1->SetShowClass(true);
        sensors::SensorConfig c;
        c.kinds = {sensors::SensorKind::Rtd, sensors::SensorKind::Thermocouple, sensors::SensorKind::Unified};
        c.scalingLocked = true;
        c.scaling = {{4, 20, 0, 100}};
        c.unitIndex = 0; // "°C"
        c.unitLocked = true;
        FrameSensorDT1->Configure(c);
    }
    // secondary instrument: the emulated signal, its answer read back through the current input
    {
        FrameSensor_SC->SetRole(sensors::Role::Source);
        sensors::SensorConfig c;
        c.scalingOn = true;
        c.currentInputLocked = true;
        FrameSensor_SC->Configure(c);
    }

    auto* buttons = new QHBoxLayout;
    auto* startStop = new QGridLayout;
    btn_Start = Named(new QPushButton(QStringLiteral("Старт"), tab), "btn_Start");
    btn_Stop = Named(new QPushButton(QStringLiteral("Стоп"), tab), "btn_Stop");
    startStop->addWidget(btn_Start, 0, 0);
    // Start and Stop share one grid cell; RunningChanged shows one at a time.
    startStop->addWidget(btn_Stop, 0, 0);
    BtnGraph = Named(new QPushButton(QStringLiteral("График"), tab), "BtnGraph");
    Btn_ToReport = Named(new QPushButton(QStringLiteral("Добавить в протокол"), tab), "Btn_ToReport");
    buttons->addLayout(startStop);
    buttons->addWidget(BtnGraph);
    buttons->addStretch();
    buttons->addWidget(Btn_ToReport);
    top->addLayout(buttons);
}

void TFrame_Chk::SetSubPages(TFrame_ReportParam* reportParam, QWidget* results, ResultsHooks hooks)
{
    m_report = reportParam;
    m_results = results;
    m_hooks = std::move(hooks);
    if (reportParam) {
        QWidget* tab = PageControl_Chk->widget(0);
        // An existing layout of the tab is reused; otherwise a vertical one is created.
        auto* l = tab->layout() ? static_cast<QVBoxLayout*>(tab->layout()) : new QVBoxLayout(tab);
        reportParam->setParent(tab);
        l->addWidget(reportParam);
        // The report page is told the current kind and link at once, so it matches the page
        // without waiting for a change.
        reportParam->SetVerificationType(m_run->CurrentKind());
        reportParam->SetLink(Host() ? Host()->Link() : nullptr);
        if (Up()) reportParam->ShowCalibratorLine(true);
    }
    if (results) {
        QWidget* tab = PageControl_Chk->widget(2);
        auto* l = tab->layout() ? static_cast<QVBoxLayout*>(tab->layout()) : new QVBoxLayout(tab);
        results->setParent(tab);
        l->addWidget(results);
    }
    // Refreshes the add button and the count, since a results page has just been attached.
    ResultsChanged();
}

bool TFrame_Chk::Up() const
{
    // True only with a host, a link and a live connection; PageIo gates every register access on
    // this.
    return Host() && Host()->Link() && Host()->IsConnected();
}

sensors::TFrameSensor* TFrame_Chk::CurrentSensor() const
{
    switch (m_run->CurrentKind()) {
    case KindTemperature:
        return FrameSensorDT1;
    case KindSecondary:
        return FrameSensor_SC;
    default:
        // Any kind other than temperature and secondary uses the pressure frame.
        return FrameSensorDD;
    }
}

void TFrame_Chk::SetLinkUp(bool up)
{
    TDeviceFrame::SetLinkUp(up);
    devlink::TInterface* link = Host() ? Host()->Link() : nullptr;
    // Each sensor frame gets the link, or null, together with the report page.
    for (sensors::TFrameSensor* f : {FrameSensorDD, FrameSensorDT1, FrameSensor_SC})
        f->SetLink(link);
    if (m_report) {
        m_report->SetLink(link);
        m_report->ShowCalibratorLine(up);
    }
    // a lost link stops a run; the run writes nothing while the link is down
    if (!up) m_run->Stop();
    // Start is enabled only with the link up and no run on.
    btn_Start->setEnabled(up && !m_run->Running());
}

void TFrame_Chk::StopWork()
{
    m_run->Stop();
}

void TFrame_Chk::cb_TypePovChange()
{
    // The index is clamped, so an empty selection (-1) counts as pressure.
    const int kind = std::clamp(cb_TypePov->currentIndex(), 0, 2);
    m_run->SetKind(kind);
    if (m_report) m_report->SetVerificationType(kind);
    pn_Main_DD->setVisible(kind == KindPressure);
    pn_Main_DT->setVisible(kind == KindTemperature);
    pn_Main_SC->setVisible(kind == KindSecondary);
    // the reference of a secondary instrument is always the emulated value
    cb_Hand_Etl_fiz->setEnabled(kind != KindSecondary);
    // setChecked(false) does not emit clicked, so the checkbox handler's steps are repeated here
    // by hand.
    if (kind == KindSecondary && cb_Hand_Etl_fiz->isChecked()) {
        cb_Hand_Etl_fiz->setChecked(false);
        ed_Etl_fiz->setReadOnly(true);
        m_run->SetManualReference(false);
    }
    RefreshUnitLabels();
    // A switch to temperature takes the class's range and tolerance at once.
    if (kind == KindTemperature) TemperatureSensorChanged();
    if (m_hooks.refresh) m_hooks.refresh(); // the results page shows the kind's inspections
}

void TFrame_Chk::rb_IsPovClick()
{
    pn_PovType->setVisible(rb_IsPov->isChecked());
    // The run stores 1 for calibration and 0 for verification.
    m_run->Data().isCalibration = rb_IsCalibr->isChecked() ? 1 : 0;
    if (m_hooks.setVerification) m_hooks.setVerification(rb_IsPov->isChecked());
    if (m_hooks.refresh) m_hooks.refresh();
}

void TFrame_Chk::rb_Is_NOT_PeriodicClick()
{
    const bool periodic = rb_IsPeriodic->isChecked();
    // The inspections are reset through the hook before the run stores the new flag.
    if (m_hooks.resetInspection) m_hooks.resetInspection(periodic);
    m_run->Data().isPeriodic = periodic ? 1 : 0;
}

void TFrame_Chk::cb_DecisionRuleChange()
{
    m_run->Data().decisionRule = std::clamp(cb_DecisionRule->currentIndex(), 0, 1);
    // Pressing the button is refused once the rule differs from the list's first row.
    RefreshAddButton(); // a list judged by the other rule takes no more points
}

void TFrame_Chk::cb_UncMethodChange()
{
    m_run->SetUncertaintyMethod(cb_UncMethod->currentIndex() == 1 ? UncertaintyMethod::Gum
                                                                  : UncertaintyMethod::Documented);
    ShowCoverage();
    RefreshAddButton(); // a list of the other method takes no more points
}

void TFrame_Chk::SetUncertaintyMethod(UncertaintyMethod method)
{
    const int index = method == UncertaintyMethod::Gum ? 1 : 0;
    // setCurrentIndex emits a change only when the index differs, so the else branch calls the
    // handler directly; either way it runs exactly once.
    if (cb_UncMethod->currentIndex() != index)
        cb_UncMethod->setCurrentIndex(index); // its handler follows
    else
        cb_UncMethodChange();
}

void TFrame_Chk::ShowCoverage()
{
    // the k of the U shown: the documented budgets' 2, or the GUM budget's of the point shown
    QString k = CoverageText(kCoverage);
    // With GUM the caption shows the k of the shown point only when that point is ready, was
    // worked out by GUM and has a positive coverage; otherwise it shows just "GUM".
    if (m_run->Method() == UncertaintyMethod::Gum) {
        const ResultRow& p = m_run->Point();
        const bool shown = m_run->PointReady() && p.method == int(UncertaintyMethod::Gum) && p.coverage > 0;
        k = shown ? QStringLiteral("GUM, ") + CoverageText(p.coverage) : QStringLiteral("GUM");
    }
    lab_U_caption->setText(Tr(QStringLiteral("Расш. неопр. U (%1):")).arg(k));
}

void TFrame_Chk::SensorChanged(sensors::TFrameSensor* frame)
{
    // A notification raised while one is being handled, for instance by LockCurrentInputUnit on
    // the secondary frame, is dropped.
    if (m_sensorChanging) return;
    m_sensorChanging = true;
    RefreshUnitLabels();
    if (frame == FrameSensorDT1 && m_run->CurrentKind() == KindTemperature) TemperatureSensorChanged();
    if (frame == FrameSensor_SC) SecondarySensorChanged();
    m_sensorChanging = false;
}

std::pair<QString, QString> TFrame_Chk::WorkingRangeTexts() const
{
    return {ed_DT_min->text(), ed_DT_max->text()};
}

void TFrame_Chk::TemperatureSensorChanged()
{
    const sensors::SensorSetup& s = FrameSensorDT1->Setup();
    // Transmitters keep their typed range and tolerance; only RTDs and thermocouples have a class
    // range.
    if (!s.isRtd && !s.isThermocouple) return;
    float lo = 0, hi = 0;
    // A return of 0 means the class gave a range, which goes both into the run's device and into
    // the two fields.
    if (FrameSensorDT1->Channel().GetClassRange(&lo, &hi, s.toleranceClass) == 0) {
        m_run->Data().device.rangeLow = lo;
        m_run->Data().device.rangeHigh = hi;
        ed_DT_min->setText(sensors::CompactText(lo));
        ed_DT_max->setText(sensors::CompactText(hi));
    }
    // When the class gives the tolerance, it is written with 2 decimals under the
    // m_writingTolerance guard.
    if (m_run->TakeClassTolerance() == 0) SetToleranceText(sensors::FixedText(m_run->Tolerance(), 2));
}

void TFrame_Chk::SecondarySensorChanged()
{
    const sensors::SensorSetup& s = FrameSensor_SC->Setup();
    // the current input reads in the emulated sensor's unit, so the two values compare directly
    FrameSensor_SC->LockCurrentInputUnit(s.physUnit);
    // the spinner works in the sensor's unit and range
    Frame_ValueControl1->SetUnit(s.physUnit);
    Frame_ValueControl1->SetMinimum(s.rangeMin);
    Frame_ValueControl1->SetMaximum(s.rangeMax);
    ShowEmulatedSignal();
}

void TFrame_Chk::ShowEmulatedSignal()
{
    // the signal the calibrator puts out, in its own unit (мВ for a thermocouple; the instrument's
    // output is the current), with the cold junction as it was read last
    const sensors::SensorSetup& s = FrameSensor_SC->Setup();
    // During a secondary run the point's reference signal is shown. Otherwise the signal is
    // computed from the spinner's value.
    const float signal = m_run->Running() && m_run->CurrentKind() == KindSecondary
                             ? m_run->Point().referenceSignal
                             : FrameSensor_SC->Channel().PhysToEl(Frame_ValueControl1->Value());
    Panel_Etl_el->setText(sensors::FixedText(signal, 3) + QStringLiteral(" ") +
                          platform::Tr(s.signalUnit.isEmpty() ? s.elUnit : s.signalUnit));
}

int TFrame_Chk::SpinnerChanged(float value)
{
    // the reference is the spinner's value as it stands (the current input reads in its unit); a
    // new value empties the windows and holds the point back until the next tick
    const int r = m_run->EmulatedValueChanged(value);
    ShowEmulatedSignal();
    // Only a secondary point that is not yet ready clears the error and refreshes the settling and
    // the button.
    if (m_run->CurrentKind() == KindSecondary && !m_run->PointReady()) {
        lb_Err_meas->clear();
        ShowSettling();
        RefreshAddButton();
    }
    return r;
}

int TFrame_Chk::StepValue(float value)
{
    const sensors::SensorSetup& s = FrameSensor_SC->Setup();
    // Every step value is checked against the range again; -1 stops the stepping.
    if (QWidget* bad = Frame_steps_SC->Validate(s.rangeMin, s.rangeMax)) {
        sensors::FlashAndFocus(bad);
        return -1;
    }
    Frame_ValueControl1->SetValue(value);
    return 0;
}

void TFrame_Chk::changeEvent(QEvent* e)
{
    // The texts that the page sets from code are rebuilt in the new language.
    if (e->type() == QEvent::LanguageChange && m_run) {
        RefreshUnitLabels();
        ShowEmulatedSignal();
        // the state texts the page has set since (hints, the point's settling, the captions that
        // carry a count or a note)
        if (!lab_U_note->text().isEmpty()) ShowUncertaintyNote(true);
        ShowSettling();
        ShowCoverage();
        RefreshAddButton();
    }
    devlink::TDeviceFrame::changeEvent(e);
}

void TFrame_Chk::RefreshUnitLabels()
{
    const sensors::SensorSetup& s = CurrentSensor()->Setup();
    // units as the interface's language writes them
    for (QLabel* l : {lab_Meas_fiz_unit, lab_Etl_fiz_unit, lab_SKO_unit, lab_U_unit})
        l->setText(platform::Tr(s.physUnit));
    lab_MeasEl_unit->setText(platform::Tr(s.elUnit));
    // the emulated signal in its own unit (мВ for a thermocouple), not the instrument's output's
    lab_Etl_el_unit->setText(platform::Tr(
        m_run->CurrentKind() == KindSecondary && !s.signalUnit.isEmpty() ? s.signalUnit : s.elUnit));
    // The error and the tolerance are in °C for temperature and in % for the other kinds.
    const QString e = m_run->CurrentKind() == KindTemperature ? QStringLiteral("°C") : QStringLiteral("%");
    lab_Err_unit->setText(e);
    lab_Err_ok_unit->setText(e);
    if (measure::TFormGraphChk* w = Host() ? Host()->VerificationChart() : nullptr) {
        w->Chart()->SetAxisTitle(measure::ChartAxis::Left, platform::Tr(s.physUnit));
        w->Chart()->SetAxisTitle(measure::ChartAxis::Right, QStringLiteral("%"));
    }
}

void TFrame_Chk::SetToleranceText(const QString& text)
{
    // The flag spans the whole setText, so the textChanged handler does not pass the value to the
    // run as typed.
    m_writingTolerance = true;
    ed_Err_ok->setText(text);
    m_writingTolerance = false;
}

void TFrame_Chk::btn_StartClick()
{
    if (m_run->Running()) return;
    // the run takes the calibrator: a measurement or an emulation of another page ends first
    if (Host()) Host()->StopOtherWork(this);
    for (sensors::TFrameSensor* f : {FrameSensorDD, FrameSensorDT1, FrameSensor_SC})
        f->SetLink(Host() ? Host()->Link() : nullptr);
    m_run->Start();
    // the run is on before anything is said about it (a warning box runs the event loop)
    if (m_run->Running() && runStarted) runStarted();
}

void TFrame_Chk::btn_StopClick()
{
    m_run->Stop();
}

void TFrame_Chk::BtnGraphClick()
{
    if (measure::TFormGraphChk* w = Host() ? Host()->VerificationChart() : nullptr) {
        w->show();
        w->raise();
    }
}

void TFrame_Chk::Btn_ToReportClick()
{
    // The results hook refreshes only when AddPoint returns a positive value; the button and count
    // refresh either way.
    if (m_run->AddPoint(Results()) > 0 && m_hooks.refresh) m_hooks.refresh();
    ResultsChanged();
}

void TFrame_Chk::Timer_ProcessingTimer()
{
    m_run->Tick();
}

void TFrame_Chk::RunningChanged(bool running)
{
    btn_Start->setVisible(!running);
    btn_Start->setEnabled(!running && Up());
    btn_Stop->setVisible(running);
    btn_Stop->setEnabled(running);
    // The run is ticked only while it is running.
    if (running)
        Timer_Processing->start();
    else
        Timer_Processing->stop();
    // The current kind's sensor and the working range are locked during a run, so the run's
    // settings cannot change under it.
    CurrentSensor()->setEnabled(!running);
    GroupBoxWorkDiap->setEnabled(!running);
    // A manually typed reference is kept; an automatic one is cleared at each start and stop.
    if (!m_run->ManualReference()) ed_Etl_fiz->clear();
    lb_Err_meas->clear();
    // Starting a temperature run clears the previous point's U and its note.
    if (running && m_run->CurrentKind() == KindTemperature) {
        lab_U->clear();
        lab_U_note->clear();
    }
    BtnGraph->setEnabled(true);
    lab_Meas_fiz_unit->setVisible(!m_run->ManualMeasured());
    Panel_Etl_el->setVisible(running && m_run->CurrentKind() == KindSecondary);
    cb_TypePov->setEnabled(!running);
    Panel_Error_Ok->setEnabled(!running);
    cb_UncMethod->setEnabled(!running);
    ShowSettling();
    ShowCoverage();
    RefreshAddButton();
}

void TFrame_Chk::ShowPoint()
{
    // Decimals come from the protocol data, clamped to 0..6.
    const int n = std::clamp(int(m_run->Data().decimals), 0, 6);
    const ResultRow& p = m_run->Point();
    if (!m_run->ManualReference()) ed_Etl_fiz->setText(sensors::FixedText(p.reference, n));
    lab_Etl_el->setText(sensors::FixedText(p.referenceSignal, n));
    if (!m_run->ManualMeasured()) ed_Meas_fiz->setText(sensors::FixedText(p.measured, n));
    lab_MeasEl->setText(sensors::FixedText(p.measuredSignal, n));
    lab_SKO->setText(sensors::FixedText(m_run->MeasuredWindow().sampleDeviation, n));
    // an unknown U is a dash; where the reference thermometer's type is not rated the page says so
    const bool unknownU = !std::isfinite(p.uncertainty);
    lab_U->setText(unknownU ? QStringLiteral("—") : sensors::FixedText(p.uncertainty, n));
    const bool unrated = m_run->CurrentKind() == KindTemperature && unknownU;
    ShowUncertaintyNote(unrated);
    ShowCoverage();
    const float ratio = m_run->Ratio();
    // An unknown ratio leaves the field empty and the default colour; a known ratio below
    // kMinTestUncertaintyRatio turns red.
    lab_TUR->setText(std::isfinite(ratio) ? sensors::FixedText(ratio, 1) : QString());
    SetColour(lab_TUR, std::isfinite(ratio) && ratio < kMinTestUncertaintyRatio
                           ? kFailColour
                           : palette().color(QPalette::WindowText));
    // a tolerance the class gives follows the reference; a typed one stays as typed
    if (m_run->ToleranceFromClass()) SetToleranceText(sensors::FixedText(p.tolerance, std::max(n, 2)));
    lb_Err_meas->setText(sensors::FixedText(p.error, n));
    // The error is green for a passing point and red for a failing one.
    SetColour(lb_Err_meas, p.pass ? kPassColour : kFailColour);
    if (m_run->CurrentKind() == KindSecondary) ShowEmulatedSignal();
    ShowSettling();
    RefreshAddButton();
}

void TFrame_Chk::ShowUncertaintyNote(bool unrated)
{
    lab_U->setToolTip(unrated ? TrPhrase(kUnratedHint) : QString());
    lab_U_note->setText(unrated ? TrPhrase(kUnratedHint) : QString());
}

void TFrame_Chk::ShowSettling()
{
    QString text;
    // When no run is on, the state counts as Unknown and the text is empty.
    switch (m_run->Running() ? m_run->PointSettling() : Settling::Unknown) {
    case Settling::TooFew:
        text = Tr(QStringLiteral("не установилось: мало показаний"));
        break;
    case Settling::Drifting:
        text = Tr(QStringLiteral("не установилось: показания дрейфуют"));
        break;
    case Settling::Unsteady:
        text = Tr(QStringLiteral("не установилось: разброс показаний меняется"));
        break;
    case Settling::Settled:
        text = Tr(QStringLiteral("установилось"));
        break;
    case Settling::Unknown:
        break;
    }
    lab_Settling->setText(text);
    // The colour follows the point's settling even when the text is empty.
    SetColour(lab_Settling, NotSettled(m_run->PointSettling()) ? kFailColour : kPassColour);
}

void TFrame_Chk::RecordRestored()
{
    const reports::ProtocolData& d = m_run->Data();
    // The stored values are clamped before they become combo indexes.
    const int kind = std::clamp(int(d.verificationType), 0, 2);
    const int rule = std::clamp(int(d.decisionRule), 0, 1);
    const bool calibration = d.isCalibration != 0, periodic = d.isPeriodic != 0;
    if (cb_TypePov->currentIndex() != kind) cb_TypePov->setCurrentIndex(kind); // its handler follows
    if (cb_DecisionRule->currentIndex() != rule) cb_DecisionRule->setCurrentIndex(rule);
    // and the uncertainty method of its points (the setting follows)
    const ResultRow& first = Results().rows[0];
    // The method is taken from the first row only when the list has rows and the first is not from
    // the calibrator's archive.
    if (Results().count > 0 && !IsArchiveRow(first))
        SetUncertaintyMethod(first.method == int(UncertaintyMethod::Gum) ? UncertaintyMethod::Gum
                                                                         : UncertaintyMethod::Documented);
    // setChecked does not emit clicked, so rb_IsPovClick is called to update the run and the
    // hooks.
    if (rb_IsCalibr->isChecked() != calibration) {
        (calibration ? rb_IsCalibr : rb_IsPov)->setChecked(true);
        rb_IsPovClick();
    }
    // the record says primary or periodic already; the inspections recorded stay as they are
    (periodic ? rb_IsPeriodic : rb_Is_NOT_Periodic)->setChecked(true);
    pn_PovType->setVisible(!calibration);
    RefreshAddButton();
}

void TFrame_Chk::ResultsChanged()
{
    RefreshAddButton();
}

void TFrame_Chk::RefreshAddButton()
{
    const int count = Results().count;
    const bool full = count >= kMaxRows;
    // one protocol states one kind and one rule: a point judged otherwise waits for a new list
    const ResultRow& first = Results().rows[0];
    // A first row with a negative kind is not compared. A list of pressure points with the kind
    // switched to temperature disables the button and shows the hint.
    const bool otherRule = count > 0 && first.kind >= 0 &&
                           (first.kind != m_run->CurrentKind() || first.rule != m_run->Data().decisionRule ||
                            first.method != int(m_run->Method()));
    // Needs a ready point, room in the list and a matching list.
    Btn_ToReport->setEnabled(m_run->PointReady() && !full && !otherRule);
    Btn_ToReport->setToolTip(full        ? TrPhrase(kListFullHint)
                             : otherRule ? TrPhrase(kOtherRuleHint)
                                         : QString());
    // readings still moving give the point a larger spread and U: the caption says to wait (the
    // point may still be added). The captions are made whole here, so that they follow the
    // language whatever count or note they carry.
    const bool wait = m_run->Running() && NotSettled(m_run->PointSettling());
    // An unsettled point does not disable the button; only the caption changes.
    Btn_ToReport->setText(wait ? Tr(QStringLiteral("Добавить в протокол (не установилось)"))
                               : Tr(QStringLiteral("Добавить в протокол")));
    // The tab shows the list's count against kMaxRows, for example "Результаты (3/…)" in the
    // current language.
    PageControl_Chk->setTabText(2, Tr(QStringLiteral("   Результаты (%1/%2)   ")).arg(count).arg(kMaxRows));
}

} // namespace verification
