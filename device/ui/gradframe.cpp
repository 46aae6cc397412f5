/*
 * Builds the calibration page, which has two modes. In emulation mode each output channel gets
 * minimum and maximum points, a shift and a test value. In measuring mode each input channel gets
 * averaged readings on a 500 ms timer, from which a new calibration factor is derived; on the
 * compensator tab a proposed shift is derived from the reference temperature instead. Register
 * writes go through m_writer, which is given the link check and a prompt for writing without a
 * backup, and whole calibrations move to and from files as CalibrationBackup. Handlers check Up()
 * again after any exchange, dialog or event processing, and m_refreshing and m_ticking stop
 * Refresh and the timer tick from being entered twice.
 */
#include "device/ui/gradframe.h"

#include "base/numbers.h"
#include "device/ui/framekit.h"
#include "link/ui/pagehost.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "sensors/ui/fieldchecks.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace devlink;

namespace device {
namespace {

// The tooltip is set only when a hint is given.
QLineEdit* NumericEdit(const char* name, QWidget* parent, const char* hint = nullptr)
{
    auto* e = Named(new QLineEdit(parent), name);
    sensors::InstallNumericKeyFilter(e);
    if (hint) e->setToolTip(QString::fromUtf8(hint));
    return e;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent, const char* hint = nullptr)
{
    auto* b = Named(new QPushButton(QString::fromUtf8(text), parent), name);
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
}

// Information box with no title.
void Inform(const QString& text)
{
    platform::Messages().Show(platform::MessageService::Kind::Information, QString(), text);
}

// Error box with the translated title "Ошибка".
void Fail(const QString& text)
{
    platform::Messages().Show(platform::MessageService::Kind::Error, platform::Tr(QStringLiteral("Ошибка")),
                              text);
}

} // namespace

TFrameGrad::TFrameGrad(IPageHost* host, QWidget* parent, const QString& polynomsPath)
    : TDeviceFrame(host, parent), m_meas(host ? host->Link() : nullptr), m_lib(polynomsPath)
{
    // The writer checks the link through the same test that the page's own handlers use.
    m_writer.SetLinkUp([this] { return Up(); });
    // When the backup cannot be saved, the user decides: Ask returning true lets the write go on
    // without a backup, and the failure reason appears as %1.
    m_writer.SetWithoutBackup([](const QString& why) {
        return platform::Messages().Ask(
            QString(), platform::Tr(QStringLiteral("Не удалось сохранить резервную копию "
                                                   "калибровки (%1). Записать в прибор без неё?"))
                           .arg(why));
    });

    GradModes = Named(new QTabWidget(this), "GradModes");

    // emulation (output) channels
    auto* emul = Named(new QWidget(GradModes), "TabSheet_Emulation");
    EmulationTabs = Named(new QTabBar(emul), "EmulationTabs");
    // Tab index i stands for kEmulChannels[i], which Emul() relies on.
    for (const EmulChannel& c : kEmulChannels)
        EmulationTabs->addTab(QString::fromUtf8(c.caption));
    const char* actual = "Введите фактическое значение эмулируемого сигнала";
    const char* write = "Записать в прибор калибровочное значение";
    CEMinValue = NumericEdit("CEMinValue", emul, actual);
    CEMaxValue = NumericEdit("CEMaxValue", emul, actual);
    SetMin = Button("SetMin", "   Установить минимальное значение", emul);
    SetMax = Button("SetMax", "   Установить максимальное значение", emul);
    WriteMin = Button("WriteMin", "   Записать", emul, write);
    WriteMax = Button("WriteMax", "   Записать", emul, write);
    CEShift = NumericEdit("CEShift", emul, "Введите смещение эмулируемого сигнала (смещение нуля)");
    WriteShiftEmul = Button("WriteShiftEmul", "   Записать", emul, write);
    Edit1_EmulValue = NumericEdit("Edit1_EmulValue", emul);
    BtnEmulValue = Button("BtnEmulValue", "Эмуляция", emul, "Начать эмуляцию сигнала с указанным значением");
    auto* eg = new QGridLayout;
    eg->addWidget(SetMin, 0, 0);
    eg->addWidget(Caption(emul, "Label_CEMin", "Фактическое значение :"), 0, 1);
    eg->addWidget(CEMinValue, 0, 2);
    eg->addWidget(WriteMin, 0, 3);
    eg->addWidget(SetMax, 1, 0);
    eg->addWidget(Caption(emul, "Label_CEMax", "Фактическое значение :"), 1, 1);
    eg->addWidget(CEMaxValue, 1, 2);
    eg->addWidget(WriteMax, 1, 3);
    eg->addWidget(Caption(emul, "Label_CEShift", "Смещение :"), 2, 1);
    eg->addWidget(CEShift, 2, 2);
    eg->addWidget(WriteShiftEmul, 2, 3);
    eg->addWidget(Caption(emul, "Label_EmulValue", "Проверка эмуляции :"), 3, 1);
    eg->addWidget(Edit1_EmulValue, 3, 2);
    eg->addWidget(BtnEmulValue, 3, 3);
    auto* el = new QVBoxLayout(emul);
    el->addWidget(EmulationTabs);
    el->addLayout(eg);
    el->addStretch();
    GradModes->addTab(emul, QStringLiteral("   Эмуляция   "));

    // measuring (input) channels
    auto* meas = Named(new QWidget(GradModes), "TabSheet_Measurement");
    MeasurementTabs = Named(new QTabBar(meas), "MeasurementTabs");
    for (const MeasChannel& c : kMeasChannels)
        MeasurementTabs->addTab(QString::fromUtf8(c.caption));
    Label2 = Caption(meas, "Label2", "Образцовое значение:");
    CMSampleValue = NumericEdit("CMSampleValue", meas);
    Label_CMSampleTemp = Caption(meas, "Label_CMSampleTemp", "Образцовая температура (°C):");
    CMSampleTemp = NumericEdit("CMSampleTemp", meas,
                               "Введите действительную температуру холодного спая (по образцовому термометру)");
    CMMeasuredValue = Named(new QLineEdit(meas), "CMMeasuredValue");
    CMMeasuredValue->setReadOnly(true);
    Label10 = Caption(meas, "Label10", "Калибровочный коэффициент :");
    EditDavCalib = Named(new QLineEdit(meas), "EditDavCalib");
    EditDavCalib->setReadOnly(true);
    Label58 = Caption(meas, "Label58", "Рассчитанный калибровочный коэффициент:");
    CMCalibFactor = NumericEdit("CMCalibFactor", meas);
    EditMeasShift = NumericEdit("EditMeasShift", meas);
    CSpinEdit_cAvarges = Named(new QSpinBox(meas), "CSpinEdit_cAvarges");
    // The averaging count is limited to 1–99 with a default of 10, and ReadMeasClick passes it to
    // m_meas.Start.
    CSpinEdit_cAvarges->setRange(1, 99);
    CSpinEdit_cAvarges->setValue(10);
    ReadMeas = Button("ReadMeas", " Начать измерение", meas);
    btnStop = Button("btnStop", "   Стоп", meas);
    // btnStop and ReadMeas swap visibility: only one of them is shown at a time, depending on
    // whether measuring runs.
    btnStop->hide();
    WriteRef = Button("WriteRef", "   Записать", meas, write);
    WriteShiftMeas = Button("WriteShiftMeas", "   Записать", meas, write);
    BitBtn_ReadDavCalib = Button("BitBtn_ReadDavCalib", "   Считать", meas);
    BitBtn1 = Button("BitBtn1", "   Считать", meas);
    auto* mg = new QGridLayout;
    mg->addWidget(Label2, 0, 0);
    mg->addWidget(CMSampleValue, 0, 1);
    // the compensator tab shows its reference temperature in the place of the sample value
    mg->addWidget(Label_CMSampleTemp, 0, 0);
    mg->addWidget(CMSampleTemp, 0, 1);
    // Hidden until the compensator tab is chosen; MeasurementTabsChange switches which pair is
    // visible.
    Label_CMSampleTemp->hide();
    CMSampleTemp->hide();
    mg->addWidget(Caption(meas, "Label_Measured", "Измеренное значение:"), 1, 0);
    mg->addWidget(CMMeasuredValue, 1, 1);
    mg->addWidget(Label10, 2, 0);
    mg->addWidget(EditDavCalib, 2, 1);
    mg->addWidget(BitBtn_ReadDavCalib, 2, 2);
    mg->addWidget(Label58, 3, 0);
    mg->addWidget(CMCalibFactor, 3, 1);
    mg->addWidget(WriteRef, 3, 2);
    mg->addWidget(Caption(meas, "Label_Shift", "Смещение :"), 4, 0);
    mg->addWidget(EditMeasShift, 4, 1);
    mg->addWidget(BitBtn1, 4, 2);
    mg->addWidget(WriteShiftMeas, 4, 3);
    mg->addWidget(Caption(meas, "Label_Averages", "Число усреднений :"), 5, 0);
    mg->addWidget(CSpinEdit_cAvarges, 5, 1);
    auto* run = new QHBoxLayout;
    run->addWidget(ReadMeas);
    run->addWidget(btnStop);
    run->addStretch();
    auto* ml = new QVBoxLayout(meas);
    ml->addWidget(MeasurementTabs);
    ml->addLayout(mg);
    ml->addLayout(run);
    ml->addStretch();
    GradModes->addTab(meas, QStringLiteral("   Измерение   "));

    TimerMeas = Named(new QTimer(this), "TimerMeas");
    // Each timeout runs one TimerMeasTimer tick, that is, one m_meas.Tick.
    TimerMeas->setInterval(500);

    BitBtn_Save = Button("BitBtn_Save", "Сохранить в файл", this,
                         "Сохранить все калибровочные значения прибора в файл");
    BitBtn_Load = Button("BitBtn_Load", "Загрузить из файла", this,
                         "Записать в прибор калибровочные значения из файла");
    auto* files = new QHBoxLayout;
    files->addWidget(BitBtn_Save);
    files->addWidget(BitBtn_Load);
    files->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addWidget(GradModes);
    top->addLayout(files);

    connect(GradModes, &QTabWidget::currentChanged, this, [this] { GradModesChange(); });
    connect(EmulationTabs, &QTabBar::currentChanged, this, [this] { Refresh(); });
    connect(MeasurementTabs, &QTabBar::currentChanged, this, [this] { MeasurementTabsChange(); });
    connect(SetMin, &QPushButton::clicked, this, [this] { SetMinClick(); });
    connect(SetMax, &QPushButton::clicked, this, [this] { SetMaxClick(); });
    connect(WriteMin, &QPushButton::clicked, this, [this] { WriteMinClick(); });
    connect(WriteMax, &QPushButton::clicked, this, [this] { WriteMaxClick(); });
    connect(WriteShiftEmul, &QPushButton::clicked, this, [this] { WriteShiftEmulClick(); });
    connect(BtnEmulValue, &QPushButton::clicked, this, [this] { BtnEmulValueClick(); });
    connect(ReadMeas, &QPushButton::clicked, this, [this] { ReadMeasClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(TimerMeas, &QTimer::timeout, this, [this] { TimerMeasTimer(); });
    connect(WriteRef, &QPushButton::clicked, this, [this] { WriteRefClick(); });
    connect(WriteShiftMeas, &QPushButton::clicked, this, [this] { WriteShiftMeasClick(); });
    connect(BitBtn_ReadDavCalib, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Refresh(); });
    // Editing the sample value recomputes the factor live, but only while the link is up.
    connect(CMSampleValue, &QLineEdit::textChanged, this, [this] {
        if (Up()) RecomputeFactor();
    });
    connect(CMSampleTemp, &QLineEdit::textChanged, this, [this] {
        if (Up()) RecomputeCompensatorShift();
    });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    connect(BitBtn_Load, &QPushButton::clicked, this, [this] { BitBtn_LoadClick(); });

    // Controls start enabled or disabled according to the link state at construction.
    SetLinkUp(LinkUp());
}

bool TFrameGrad::Up() const
{
    // All three conditions must hold; this is the gate before every exchange on the page.
    return Host() && Host()->Link() && Host()->IsConnected();
}

const EmulChannel& TFrameGrad::Emul() const
{
    // The tab index is clamped to 0..4, so the -1 of an empty tab bar reads channel 0.
    return kEmulChannels[std::clamp(EmulationTabs->currentIndex(), 0, 4)];
}

int TFrameGrad::MeasTab() const
{
    return std::clamp(MeasurementTabs->currentIndex(), 0, 4);
}

void TFrameGrad::SetLinkUp(bool up)
{
    TDeviceFrame::SetLinkUp(up);
    // Only these controls follow the link; the edit fields stay enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             SetMin, SetMax, WriteMin, WriteMax, WriteShiftEmul, BtnEmulValue, BitBtn_ReadDavCalib, BitBtn1,
             WriteShiftMeas, ReadMeas, WriteRef, EmulationTabs, MeasurementTabs, BitBtn_Save, BitBtn_Load})
        w->setEnabled(up);
    // a lost link ends measuring at once, without an exchange
    if (!up) StopMeasuring(false);
}

void TFrameGrad::StopWork()
{
    // The device is told to stop only when the link is up and a measurement is actually running.
    StopMeasuring(Up() && m_meas.Measuring());
}

void TFrameGrad::showEvent(QShowEvent* e)
{
    TDeviceFrame::showEvent(e);
    // the page turned current; its refresh may show a box, so it runs after the tab change
    if (!e->spontaneous()) QTimer::singleShot(0, this, [this] { PageEntered(); });
}

void TFrameGrad::PageEntered()
{
    // A refresh while measuring would clear the reading and factor fields, so it is skipped.
    if (Up() && !m_meas.Measuring()) Refresh();
}

void TFrameGrad::Refresh()
{
    // The guard is needed because Refresh processes events, and a tab change delivered meanwhile
    // would call Refresh again.
    if (!Up() || m_refreshing) return;
    m_refreshing = true;
    TInterface& link = *Host()->Link();
    // Emulation mode: the low, high and shift registers fill their fields in that order, so a
    // short read leaves the later fields empty.
    if (GradModes->currentIndex() == 0) {
        const EmulChannel& c = Emul();
        QLineEdit* const fields[] = {CEMinValue, CEMaxValue, CEShift};
        for (QLineEdit* f : fields)
            f->clear();
        const CalibrationValues v = ReadCalibrationValues(link, {c.low, c.high, c.shift});
        for (size_t i = 0; i < v.values.size(); ++i)
            fields[i]->setText(v.values[i]);
        // The flag is cleared before the message box, because the box may run its own event loop.
        m_refreshing = false;
        if (v.result != 0) Host()->NoLinkMessage();
        return;
    }
    const MeasChannel& c = kMeasChannels[MeasTab()];
    // a reading or a factor of another channel (or of a project) must never be written here
    CMMeasuredValue->clear();
    CMCalibFactor->clear();
    EditDavCalib->clear();
    EditMeasShift->clear();
    // Dropping the stored shift keeps RecomputeCompensatorShift from proposing a value based on
    // another channel's shift.
    m_storedShift.reset();
    // Repaints the cleared fields before the blocking reads without accepting clicks, then checks
    // the link again because it may have dropped.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Up()) {
        // the factor first (none on the compensator's tab), then the shift
        const bool factor = c.factor >= 0;
        // A negative factor marks a channel with no factor register. Such a channel reads only
        // {shift}; the others read {factor, shift}.
        const CalibrationValues v = ReadCalibrationValues(link, factor ? std::vector<int>{c.factor, c.shift}
                                                                       : std::vector<int>{c.shift});
        size_t i = 0;
        // i walks through the returned values, so a read that returns only the factor leaves the
        // shift field empty.
        if (factor && i < v.values.size()) EditDavCalib->setText(v.values[i++]);
        if (i < v.values.size()) ShowStoredShift(v.values[i]);
    }
    m_refreshing = false;
}

void TFrameGrad::GradModesChange()
{
    // Stops locally first, then tells the device to stop only once the link is confirmed, after
    // binding m_meas to the current link.
    StopMeasuring(false);
    CMMeasuredValue->clear();
    CMCalibFactor->clear();
    if (!Up()) return;
    m_meas.SetLink(Host()->Link());
    m_meas.Stop(true);
    Refresh();
}

void TFrameGrad::MeasurementTabsChange()
{
    // the new channel's factor must come from its own reading: measuring stops
    StopMeasuring(Up() && m_meas.Measuring());
    // The compensator tab has no factor, so its factor controls are hidden and the reference
    // temperature is shown instead.
    const bool factor = MeasTab() != kCompensatorTab;
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, Label10, Label58, CMSampleValue, EditDavCalib,
                                                      CMCalibFactor, BitBtn_ReadDavCalib, WriteRef})
        w->setVisible(factor);
    Label_CMSampleTemp->setVisible(!factor);
    CMSampleTemp->setVisible(!factor);
    CMMeasuredValue->clear();
    CMCalibFactor->clear();
    Refresh();
}

void TFrameGrad::StopMeasuring(bool tellDevice)
{
    TimerMeas->stop();
    btnStop->hide();
    ReadMeas->show();
    m_meas.Stop(tellDevice);
}

void TFrameGrad::SetMinClick()
{
    if (Up()) EmulateCalibrationPoint(*Host()->Link(), Emul(), false);
}

void TFrameGrad::SetMaxClick()
{
    if (Up()) EmulateCalibrationPoint(*Host()->Link(), Emul(), true);
}

bool TFrameGrad::Writable(QLineEdit* edit)
{
    // Text that does not parse as a real number flashes and focuses the field, and nothing is
    // written.
    if (TInterface::TextToReal(edit->text(), nullptr)) return true;
    sensors::FlashAndFocus(edit);
    return false;
}

void TFrameGrad::WriteMinClick()
{
    WriteEmulPoint(Emul().low, CEMinValue);
}

void TFrameGrad::WriteMaxClick()
{
    WriteEmulPoint(Emul().high, CEMaxValue);
}

void TFrameGrad::WriteEmulPoint(int reg, QLineEdit* edit)
{
    if (!Up() || !Writable(edit)) return;
    CalibrationSequence how;
    how.goOnWhenRefused = true; // the field then shows the value the calibrator kept
    // The field is emptied and repainted before the read-back step, so the value the calibrator
    // returns visibly replaces what was typed.
    how.before = [edit](CalibrationStep step) {
        if (step != CalibrationStep::ReadBack) return;
        edit->clear();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const CalibrationWrite w = m_writer.Write(*Host()->Link(), reg, edit->text(), how);
    if (w.readBack) edit->setText(w.value);
}

void TFrameGrad::WriteShiftEmulClick()
{
    if (!Up() || !Writable(CEShift)) return;
    CalibrationSequence how;
    // For the shift, the field is cleared at the commit step instead.
    how.before = [this](CalibrationStep step) {
        if (step != CalibrationStep::Commit) return;
        CEShift->clear();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const CalibrationWrite w = m_writer.Write(*Host()->Link(), Emul().shift, CEShift->text(), how);
    if (w.readBack) CEShift->setText(w.value);
}

void TFrameGrad::BtnEmulValueClick()
{
    if (!Up() || !Writable(Edit1_EmulValue)) return;
    EmulateTestValue(*Host()->Link(), Emul(), Edit1_EmulValue->text());
}

void TFrameGrad::ReadMeasClick()
{
    // Refresh runs first so that EditDavCalib holds this channel's stored factor, which
    // RecomputeFactor reads on every tick.
    if (!Up() || m_meas.Measuring()) return;
    Refresh();
    if (!Up()) return;
    m_meas.SetLink(Host()->Link());
    // If start fails, the timer is not started and the buttons stay as they are.
    if (m_meas.Start(MeasTab(), CSpinEdit_cAvarges->value()) != 0) return;
    TimerMeas->start();
    btnStop->show();
    ReadMeas->hide();
}

void TFrameGrad::btnStopClick()
{
    StopMeasuring(Up());
}

void TFrameGrad::TimerMeasTimer()
{
    // The timer stops itself without a device exchange once measuring has ended or the link has
    // dropped.
    if (!m_meas.Measuring() || !Up()) {
        StopMeasuring(false);
        return;
    }
    // A tick still in progress is not entered again.
    if (m_ticking) return;
    m_ticking = true;
    const CalibrationMeasurement::Reading r = m_meas.Tick();
    // A device error shows the missing-value marker. Other nonzero results leave the last reading
    // in place.
    if (devlink::IsExchange(r.result, devlink::Exchange::DeviceError)) {
        CMMeasuredValue->setText(QString::fromUtf16(sensors::kMissingText));
    } else if (r.result == 0) {
        CMMeasuredValue->setText(r.text);
        // The channel used is the one measuring was started on, not the current tab.
        if (m_meas.Channel() == kCompensatorTab)
            RecomputeCompensatorShift();
        else
            RecomputeFactor();
    }
    m_ticking = false;
}

void TFrameGrad::RecomputeFactor()
{
    // When CalibFactor gives no value, the field keeps its previous text.
    if (const auto f = CalibFactor(CMSampleValue->text(), EditDavCalib->text(), CMMeasuredValue->text()))
        CMCalibFactor->setText(CalibFactorText(*f));
}

void TFrameGrad::RecomputeCompensatorShift()
{
    // Nothing is proposed until a stored shift has been read on this tab, and an empty proposal
    // leaves the field unchanged.
    if (MeasTab() != kCompensatorTab || !m_storedShift) return;
    const QString shift =
        ProposedCompensatorShift(m_lib, CMSampleTemp->text(), CMMeasuredValue->text(), *m_storedShift);
    if (!shift.isEmpty()) EditMeasShift->setText(shift);
}

void TFrameGrad::WriteRefClick()
{
    const int tab = MeasTab();
    // The compensator channel has no factor register, so writing a factor is refused there.
    if (!Up() || tab == kCompensatorTab || !Writable(CMCalibFactor)) return;
    CalibrationSequence how;
    how.readBackFirst = true; // the factor the calibrator took is shown, then committed
    const CalibrationWrite w =
        m_writer.Write(*Host()->Link(), kMeasChannels[tab].factor, CMCalibFactor->text(), how);
    // The factor read back replaces the stored factor shown, which later factor computations use.
    if (w.readBack) EditDavCalib->setText(w.value);
}

void TFrameGrad::WriteShiftMeasClick()
{
    const int tab = MeasTab();
    if (!Up() || !Writable(EditMeasShift)) return;
    // the text asked about is the text written, whatever a tick puts into the field meanwhile
    const QString shift = EditMeasShift->text().trimmed();
    float v = 0;
    // The parsed value is used only for the plausibility check; the trimmed text is what gets
    // written.
    TInterface::TextToReal(shift, &v);
    // Only the compensator tab asks, and only when the magnitude exceeds
    // kPlausibleCompensatorShift. The text is inserted at %s.
    if (tab == kCompensatorTab && std::fabs(v) > kPlausibleCompensatorShift &&
        !platform::Messages().Ask(
            QString(),
            platform::FormatMessage(
                platform::Tr(QStringLiteral("Смещение %s выглядит неправдоподобно. Записать в прибор?")),
                shift)))
        return;
    // The link may have dropped while the question was open.
    if (!Up()) return;
    CalibrationSequence how;
    // the compensator's shift is read back: the reading taken before the write does not hold the
    // new shift, so the next proposal comes from a new reading and the shift the calibrator now keeps
    how.readBack = tab == kCompensatorTab;
    // The reading and the stored shift are both dropped before the read-back, so no proposal mixes
    // old and new values.
    how.before = [this](CalibrationStep step) {
        if (step != CalibrationStep::ReadBack) return;
        CMMeasuredValue->clear();
        EditMeasShift->clear();
        m_storedShift.reset();
    };
    const CalibrationWrite w = m_writer.Write(*Host()->Link(), kMeasChannels[tab].shift, shift, how);
    if (w.readBack) ShowStoredShift(w.value);
}

void TFrameGrad::ShowStoredShift(const QString& text)
{
    EditMeasShift->setText(text);
    // The stored shift is parsed from the field's text as shown, so it matches what the user sees.
    m_storedShift = ShiftValue(EditMeasShift->text());
}

void TFrameGrad::BitBtn_SaveClick()
{
    if (!Up()) return;
    CalibrationBackup backup;
    // The no-link message appears only when the link is still up after the failed read.
    if (ReadCalibration(*Host()->Link(), &backup) != 0) {
        if (Up()) Host()->NoLinkMessage();
        return;
    }
    QString error;
    // An empty path means the save failed, and error holds the reason.
    const QString path = SaveCalibrationBackup(backup, m_writer.BackupDir(), &error);
    if (path.isEmpty()) {
        platform::Messages().Show(platform::MessageService::Kind::Error,
                                  platform::Tr(QStringLiteral("Ошибка")),
                                  platform::FormatMessage(platform::MessageText(1), m_writer.BackupDir()) +
                                      platform::Tr(QStringLiteral("\nПричина: ")) + error + QLatin1Char('.'));
        return;
    }
    // The writer is told that a backup was saved for this device serial.
    m_writer.BackupSaved(backup.serial);
    Inform(platform::Tr(QStringLiteral("Калибровка сохранена в файл\n%1")).arg(path));
}

void TFrameGrad::BitBtn_LoadClick()
{
    if (!Up()) return;
    const QString path = QFileDialog::getOpenFileName(
        this, platform::Tr(QStringLiteral("Загрузить калибровку")), m_writer.BackupDir(),
        platform::Tr(QStringLiteral("Калибровка ЛОРИК (*.ini)")));
    if (!path.isEmpty()) LoadCalibrationFile(path);
}

void TFrameGrad::LoadCalibrationFile(const QString& path)
{
    if (!Up()) return;
    CalibrationBackup backup;
    QString error;
    if (!LoadCalibrationBackup(path, &backup, &error)) {
        Fail(platform::Tr(QStringLiteral("Файл калибровки повреждён: %1")).arg(error));
        return;
    }
    TInterface* link = Host()->Link();
    // The question differs when the serial in the file does not match the connected device. The
    // file's date is shown as dd.MM.yyyy HH:mm.
    const QString serial = DeviceSerial(*link);
    const QString question =
        backup.serial == serial
            ? platform::Tr(QStringLiteral("Записать в прибор калибровку из файла от %1?"))
                  .arg(backup.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
            : platform::Tr(QStringLiteral("Калибровка в файле снята с ЛОРИК зав.№ %1, "
                                          "подключён ЛОРИК зав.№ %2.\nЗаписать её в этот прибор?"))
                  .arg(backup.serial, serial);
    if (!platform::Messages().Ask(QString(), question)) return;
    // The write goes ahead only once EnsureBackup reports Ready; otherwise nothing is written.
    if (!Up() || m_writer.EnsureBackup(*link) != CalibrationWriter::Backup::Ready) return;
    const int r = WriteCalibration(*link, backup);
    if (!Up()) return;
    std::vector<int> differing;
    // Verification runs only after a complete write; otherwise v takes the write's result.
    const int v = r == 0 ? VerifyCalibration(*link, backup, &differing) : r;
    if (!Up()) return;
    // The page shows the device's current values before the outcome message appears.
    Refresh();
    // A failed write reports the device error code. A verification mismatch lists the differing
    // register numbers, for example "12, 15".
    if (r != 0) {
        Fail(platform::Tr(QStringLiteral("Калибровка записана не полностью: прибор отказал (ошибка %1)."))
                 .arg(link->DeviceErrorCode()));
    } else if (v != 0 || !differing.empty()) {
        QStringList regs;
        for (int reg : differing)
            regs << QString::number(reg);
        Fail(platform::Tr(QStringLiteral("Калибровка записана, но не совпадают регистры: %1"))
                 .arg(regs.join(QStringLiteral(", "))));
    } else {
        Inform(platform::Tr(QStringLiteral("Калибровка из файла записана в прибор и проверена.")));
    }
}

} // namespace device
