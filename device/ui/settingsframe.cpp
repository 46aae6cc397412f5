/*
 * Builds and runs the calibrator's configuration page: user settings, battery voltage, the
 * calibrator's clock beside the PC's, the serial number, processor load and debug output, laid out
 * in two columns. Reading walks kConfigReadOrder, filling controls directly or keeping raw values
 * that are mapped onto the slider and combos only after the whole read succeeded. Writing walks
 * kConfigWriteOrder and then sends SaveConfig. m_busy blocks a second exchange while one is
 * running, and Up() is checked again between exchanges so that a lost link stops all further
 * sending. The PC clock is a replaceable functor that is shown every second, and the last clock
 * read is kept so it can be shown again in a new language.
 */
#include "device/ui/settingsframe.h"

#include "device/configuration.h"
#include "device/ui/framekit.h"
#include "link/ui/controls.h"
#include "link/ui/pagehost.h"
#include "platform/cp1251.h"
#include "platform/language.h"
#include "sensors/ui/fieldchecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace devlink;

namespace device {
namespace {

// Enables or disables every control inside `container`, recursively through plain containers;
// labels are left as they are, and nothing inside a control is touched.
void EnableWindowed(QWidget* container, bool on)
{
    // Only direct children are visited here; the recursion below goes down one container level at
    // a time.
    for (QWidget* w : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(w)) continue;
        w->setEnabled(on);
        // The exact metaObject comparison means only plain QGroupBox, QFrame and QWidget instances
        // are descended into. A subclass such as a QComboBox is enabled or disabled as a whole,
        // and its inner widgets are left alone.
        const QMetaObject* mo = w->metaObject();
        if (mo == &QGroupBox::staticMetaObject || mo == &QFrame::staticMetaObject ||
            mo == &QWidget::staticMetaObject)
            EnableWindowed(w, on);
    }
}

} // namespace

// The PC clock starts as the system time; SetPcClock can replace it later.
TFrameSettingsLorik::TFrameSettingsLorik(IPageHost* host, QWidget* parent)
    : TDeviceFrame(host, parent), m_pcClock(SystemPcTime)
{
    GroupBox11 = Named(new QGroupBox(QStringLiteral(" Настройки ЛОРИК "), this), "GroupBox11");
    CSpinEdit2 = Named(new QSpinBox(GroupBox11), "CSpinEdit2");
    CSpinEdit2->setRange(1, 99);
    CSpinEdit3 = Named(new QSpinBox(GroupBox11), "CSpinEdit3");
    CSpinEdit3->setRange(0, 4);
    Bright = Named(new QSlider(Qt::Vertical, GroupBox11), "Bright");
    Bright->setRange(1, 100);
    Bright->setTickInterval(20);
    Bright->setTickPosition(QSlider::TicksBothSides);
    cbLCDoffTime = Named(new QComboBox(GroupBox11), "cbLCDoffTime");
    for (const char* item : {"5 сек.", "30 сек.", "1 мин.", "5 мин.", "никогда"})
        cbLCDoffTime->addItem(QString::fromUtf8(item));
    // An index of -1 leaves the combo blank until a read selects an item. While it stays blank,
    // the write skips this register.
    cbLCDoffTime->setCurrentIndex(-1);
    AutoOff = Named(new QComboBox(GroupBox11), "AutoOff");
    for (const char* item : {"5 мин.", "30 мин.", "1 час", "никогда"})
        AutoOff->addItem(QString::fromUtf8(item));
    AutoOff->setCurrentIndex(-1);
    Buzzer = Named(new QCheckBox(QStringLiteral("Звуковой сигнал"), GroupBox11), "Buzzer");
    Cursor = Named(new QCheckBox(QStringLiteral("Указатель курсора"), GroupBox11), "Cursor");
    Label_Ubatt = Named(new QLabel(QStringLiteral("-.--"), GroupBox11), "Label_Ubatt");
    auto* g = new QGridLayout(GroupBox11);
    g->addWidget(Caption(GroupBox11, "Label_Averaging", "Количество усреднений:"), 0, 0);
    g->addWidget(CSpinEdit2, 0, 1);
    g->addWidget(Caption(GroupBox11, "Label_Decimals", "Количество знаков после запятой:"), 1, 0);
    g->addWidget(CSpinEdit3, 1, 1);
    g->addWidget(Caption(GroupBox11, "Label_LCDoffTime", "Затемнение подсветки экрана :"), 2, 0);
    g->addWidget(cbLCDoffTime, 2, 1);
    g->addWidget(Caption(GroupBox11, "Label_AutoOff", "Автовыключение прибора :"), 3, 0);
    g->addWidget(AutoOff, 3, 1);
    g->addWidget(Buzzer, 4, 0, 1, 2);
    g->addWidget(Cursor, 5, 0, 1, 2);
    auto* battery = new QHBoxLayout;
    battery->addWidget(Caption(GroupBox11, "Label_Battery", "Напряжение батареи :"));
    battery->addWidget(Label_Ubatt);
    battery->addWidget(Caption(GroupBox11, "Label_Volt", "вольт"));
    battery->addStretch();
    g->addLayout(battery, 6, 0, 1, 2);
    g->addWidget(Caption(GroupBox11, "Label_Bright", "Яркость, %"), 0, 2);
    g->addWidget(Bright, 1, 2, 6, 1);

    GroupBox_CPU = Named(new QGroupBox(QStringLiteral("Загрузка CPU"), this), "GroupBox_CPU");
    ProgressBar_CPUload = Named(new QProgressBar(GroupBox_CPU), "ProgressBar_CPUload");
    ProgressBar_CPUload->setRange(0, 100);
    ProgressBar_CPUload->setValue(0);
    Label_CPU_Load = Named(new QLabel(QStringLiteral("---"), GroupBox_CPU), "Label_CPU_Load");
    auto* cpu = new QHBoxLayout(GroupBox_CPU);
    cpu->addWidget(ProgressBar_CPUload);
    cpu->addWidget(Label_CPU_Load);
    // The CPU load group is shown only when there is a host and that host is in debug mode.
    GroupBox_CPU->setVisible(host && host->DebugMode());

    GroupBox_Serial = Named(new QGroupBox(QStringLiteral(" Серийный номер "), this), "GroupBox_Serial");
    Edit_Serial = Named(new QLineEdit(GroupBox_Serial), "Edit_Serial");
    WriteSerialNo = Named(new QPushButton(QStringLiteral("Записать"), GroupBox_Serial), "WriteSerialNo");
    auto* serial = new QHBoxLayout(GroupBox_Serial);
    serial->addWidget(Edit_Serial);
    serial->addWidget(WriteSerialNo);

    gbDateTime = Named(new QGroupBox(QStringLiteral("Дата и время"), this), "gbDateTime");
    lab_DeltaTime = Named(new QLabel(gbDateTime), "lab_DeltaTime");
    Label_DT_now = Named(new QLabel(gbDateTime), "Label_DT_now");
    btnReadDT = Named(new QPushButton(QStringLiteral("считать"), gbDateTime), "btnReadDT");
    WriteSystemDT =
        Named(new QPushButton(QStringLiteral("Синхронизировать c ПК"), gbDateTime), "WriteSystemDT");
    WriteSystemDT->setToolTip(
        QStringLiteral("Установить текущие значения даты и времени, установленных в Вашей системе"));
    auto* dt = new QGridLayout(gbDateTime);
    dt->addWidget(Caption(gbDateTime, "Label_DT_lorik", "в ЛОРИК :"), 0, 0);
    dt->addWidget(lab_DeltaTime, 0, 1);
    dt->addWidget(btnReadDT, 0, 2);
    dt->addWidget(Caption(gbDateTime, "Label_DT_pc", "Cистемное ПК :"), 1, 0);
    dt->addWidget(Label_DT_now, 1, 1);
    dt->addWidget(WriteSystemDT, 1, 2);

    ReadConf = Named(new QPushButton(QStringLiteral("   Считать"), this), "ReadConf");
    WriteConf = Named(new QPushButton(QStringLiteral("   Записать"), this), "WriteConf");

    GroupBox_SendDebug = Named(new QGroupBox(QStringLiteral("Отладка"), this), "GroupBox_SendDebug");
    CheckBox1_sendDebug =
        Named(new QCheckBox(QStringLiteral("в порт"), GroupBox_SendDebug), "CheckBox1_sendDebug");
    (new QHBoxLayout(GroupBox_SendDebug))->addWidget(CheckBox1_sendDebug);
    // The debug group starts hidden, but its checkbox is still connected to its handler below.
    GroupBox_SendDebug->hide();

    TimerDataTimesys = Named(new QTimer(this), "TimerDataTimesys");
    TimerDataTimesys->setInterval(1000);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ReadConf);
    buttons->addWidget(WriteConf);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(gbDateTime);
    right->addWidget(GroupBox_Serial);
    right->addWidget(GroupBox_CPU);
    right->addWidget(GroupBox_SendDebug);
    right->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(GroupBox11);
    left->addLayout(buttons);
    left->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right);

    connect(ReadConf, &QPushButton::clicked, this, [this] { ReadConfClick(); });
    connect(WriteConf, &QPushButton::clicked, this, [this] { WriteConfClick(); });
    connect(btnReadDT, &QPushButton::clicked, this, [this] { btnReadDTClick(); });
    connect(WriteSystemDT, &QPushButton::clicked, this, [this] { WriteSystemDTClick(); });
    connect(WriteSerialNo, &QPushButton::clicked, this, [this] { WriteSerialNoClick(); });
    connect(CheckBox1_sendDebug, &QCheckBox::clicked, this, [this] { CheckBox1_sendDebugClick(); });
    connect(TimerDataTimesys, &QTimer::timeout, this, [this] { TimerDataTimesysTimer(); });

    // This applies the current link state: WriteConf starts disabled, and the settings stay
    // disabled until a read succeeds.
    SetLinkUp(LinkUp());
    // This fills the PC time at once instead of waiting for the first one-second tick.
    TimerDataTimesysTimer();
    TimerDataTimesys->start();
}

bool TFrameSettingsLorik::Up() const
{
    return Host() && Host()->Link() && Host()->IsConnected();
}

void TFrameSettingsLorik::SetPcClock(PcClock clock)
{
    // A null clock falls back to system time, so m_pcClock() can always be called. The label is
    // refreshed at once so it shows the new clock's time.
    m_pcClock = clock ? std::move(clock) : PcClock(SystemPcTime);
    TimerDataTimesysTimer();
}

void TFrameSettingsLorik::SetLinkUp(bool up)
{
    TDeviceFrame::SetLinkUp(up);
    EnableWindowed(gbDateTime, up);
    // Only a successful path through ReadConfClick enables the settings again.
    if (!up) EnableWindowed(GroupBox11, false); // until the configuration is read again
    ReadConf->setEnabled(up);
    // WriteConf is disabled even when the link comes up, so nothing can be written before the
    // configuration has been read.
    WriteConf->setEnabled(false);
    if (up && Host() && Host()->Link())
        Edit_Serial->setText(platform::FromCp1251(std::string_view(Host()->Link()->DeviceSerialNumber())));
    const bool serial = up && Host() && Host()->AdminMode();
    Edit_Serial->setEnabled(serial);
    WriteSerialNo->setEnabled(serial);
}

void TFrameSettingsLorik::ReadConfClick()
{
    // m_busy stops a second read or write from starting while this one is running. The
    // processEvents call below lets the disabled button repaint but excludes user input.
    if (!Up() || m_busy) return;
    m_busy = true;
    ReadConf->setEnabled(false);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TInterface* link = Host()->Link();
    int autoOff = 0, bright = 0, backlight = 0;
    // all begins as the link state, and each register's result replaces it. The loop ends at the
    // first register that does not return 0.
    bool all = Up();
    for (const ConfigRegister& c : kConfigReadOrder) {
        if (!all) break;
        int r = 0;
        switch (c.reg) {
        case AveragingCount:
            r = ReadRegisterToControl(*link, c.reg, CSpinEdit2);
            break;
        case DecimalPlaces:
            r = ReadRegisterToControl(*link, c.reg, CSpinEdit3);
            break;
        case BuzzerOn:
            r = ReadRegisterToControl(*link, c.reg, Buzzer);
            break;
        case AutoOffTime:
            // Auto-off, brightness and backlight are read into locals. They reach the controls
            // only if every register in the order was read, so a partial read moves none of them.
            r = link->ReadRegisterInt(c.reg, &autoOff);
            break;
        case Brightness:
            r = link->ReadRegisterInt(c.reg, &bright);
            break;
        case CursorShown:
            r = ReadRegisterToControl(*link, c.reg, Cursor);
            break;
        case SerialNumber:
            r = ReadRegisterToControl(*link, c.reg, Edit_Serial);
            break;
        case BacklightOffTime:
            r = link->ReadRegisterInt(c.reg, &backlight);
            break;
        case BatteryVoltage:
            r = ReadRegisterToControl(*link, c.reg, Label_Ubatt);
            break;
        // A register in the read order that is not listed here keeps r at 0 and counts as read.
        default:
            break;
        }
        all = r == 0;
    }
    if (all) {
        Bright->setValue(BrightnessPosition(bright));
        AutoOff->setCurrentIndex(AutoOffItem(autoOff));
        // The backlight combo changes only when BacklightItem returns a non-negative item;
        // otherwise it keeps its previous selection.
        if (const int item = BacklightItem(backlight); item >= 0) cbLCDoffTime->setCurrentIndex(item);
        ReadClockShow();
        // The CPU load is read only in debug mode, and only while the link is still up after the
        // configuration read.
        if (Host()->DebugMode() && Up()) ReadCpuLoad();
    }
    m_busy = false;
    // after a link loss the page stays as the loss left it: nothing more is sent or enabled
    if (!Up()) return;
    // This point is also reached after a failed read while the link is up, so the buttons and
    // settings are enabled again in that case too.
    ReadConf->setEnabled(true);
    WriteConf->setEnabled(true);
    EnableWindowed(GroupBox11, true);
    ReadClockShow();
}

void TFrameSettingsLorik::WriteConfClick()
{
    if (!Up() || m_busy) return;
    m_busy = true;
    WriteConf->setEnabled(false);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Done clears m_busy on every return path, including each early return from the loop.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_busy};
    TInterface* link = Host()->Link();
    for (const ConfigRegister& c : kConfigWriteOrder) {
        // The link is checked before every register. Returning here leaves WriteConf disabled.
        if (!Up()) return;
        int r = 0;
        switch (c.reg) {
        case AveragingCount:
            r = WriteRegisterFromControl(*link, c.reg, CSpinEdit2);
            break;
        case DecimalPlaces:
            r = WriteRegisterFromControl(*link, c.reg, CSpinEdit3);
            break;
        case CursorShown:
            r = WriteRegisterFromControl(*link, c.reg, Cursor);
            break;
        case BuzzerOn:
            r = WriteRegisterFromControl(*link, c.reg, Buzzer);
            break;
        case BacklightOffTime:
            // the instrument may refuse a value: that alone does not stop the write
            if (const int i = cbLCDoffTime->currentIndex(); i >= 0 && i < 5)
                link->WriteRegisterInt(c.reg, kBacklightSeconds[i]);
            break;
        case Brightness:
            r = link->WriteRegisterInt(c.reg, BrightnessRegister(Bright->value()));
            break;
        case AutoOffTime:
            // Indices 0 to 3 match the four auto-off items. When nothing is chosen the register is
            // skipped and r stays 0.
            if (const int i = AutoOff->currentIndex(); i >= 0 && i < 4)
                r = link->WriteRegisterInt(c.reg, kAutoOffMinutes[i]);
            break;
        default:
            break;
        }
        if (r != 0) return; // WriteConf stays disabled until the next read
    }
    if (!Up()) return;
    // SaveConfig with its key makes the written values persistent. WriteConf is enabled again only
    // when this write returns 0.
    if (link->WriteRegisterInt(SaveConfig, kSaveConfigKey) == 0) WriteConf->setEnabled(true);
}

void TFrameSettingsLorik::btnReadDTClick()
{
    ReadClockShow();
}

void TFrameSettingsLorik::ReadClockShow()
{
    if (!Up()) return;
    DeviceClock c;
    // When the read fails, the previous clock text and colour remain on screen.
    if (ReadClock(*Host()->Link(), &c) != 0) return;
    m_shownClock = c;
    // The difference is taken against the PC clock at the moment of the read and stored, so
    // ShowClock can render it again without a new exchange.
    m_shownDifference = ClockDifference(c, m_pcClock().clock);
    ShowClock();
    // fields that form no date are shown as read, in red
    QPalette p = lab_DeltaTime->palette();
    // An invalid clock is shown in red; a valid one uses the page's own text colour.
    p.setColor(QPalette::WindowText, c.IsValid() ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    lab_DeltaTime->setPalette(p);
}

void TFrameSettingsLorik::ShowClock()
{
    // Nothing is shown until a first clock read has succeeded.
    if (!m_shownClock) return;
    QString text = ClockText(*m_shownClock);
    if (m_shownDifference) text += QLatin1Char(' ') + DifferenceText(*m_shownDifference);
    lab_DeltaTime->setText(text);
}

void TFrameSettingsLorik::changeEvent(QEvent* event)
{
    TDeviceFrame::changeEvent(event);
    // ClockText and DifferenceText are rebuilt from the stored clock, so the difference appears in
    // the new language.
    if (event->type() == QEvent::LanguageChange) ShowClock();
}

void TFrameSettingsLorik::WriteSystemDTClick()
{
    if (!Up()) return;
    // The fields are derived from the PC clock. Reading the clock back afterwards shows the
    // difference that actually remains.
    WriteClock(*Host()->Link(), SyncFields(m_pcClock().clock));
    ReadClockShow();
}

void TFrameSettingsLorik::WriteSerialNoClick()
{
    // Writing the serial number requires administrator mode as well as a live link.
    if (!Up() || !Host()->AdminMode()) return;
    TInterface* link = Host()->Link();
    int r = WriteRegisterFromControl(*link, SerialNumber, Edit_Serial);
    // When the text cannot be converted, nothing is sent; the field flashes and takes the focus.
    if (r == kConversionError) {
        sensors::FlashAndFocus(Edit_Serial);
        return;
    }
    // The two commit writes run in order, and each one runs only if every earlier step returned 0.
    if (r == 0) r = link->WriteRegisterInt(CommitData, kCommitSerialStart);
    if (r == 0) r = link->WriteRegisterInt(CommitFactory, kCommitSerialFinish);
    if (!Up()) return;
    // The field is cleared and read back even when a commit failed, so it shows what the read
    // returns rather than the typed text.
    Edit_Serial->clear();
    ReadRegisterToControl(*link, SerialNumber, Edit_Serial);
    // the serial number printed on protocols follows the committed one
    if (r == 0 && Up()) link->ReadDeviceSerialNumber();
}

void TFrameSettingsLorik::CheckBox1_sendDebugClick()
{
    // a project load "clicks" it too: only a connected calibrator is told
    if (!Up()) return;
    TInterface* link = Host()->Link();
    WriteRegisterFromControl(*link, DebugToPort, CheckBox1_sendDebug);
    // Reading the register back makes the checkbox show what the calibrator now holds.
    if (Up()) ReadRegisterToControl(*link, DebugToPort, CheckBox1_sendDebug);
}

void TFrameSettingsLorik::ReadCpuLoad()
{
    int load = 0;
    if (Host()->Link()->ReadRegisterInt(CpuLoad, &load) == 0) {
        // Only the bar is clamped; the label shows the raw value. A reading of 130 fills the bar
        // to 100 but is labelled "130%".
        ProgressBar_CPUload->setValue(std::clamp(load, 0, 100));
        Label_CPU_Load->setText(QString::number(load) + QLatin1Char('%'));
    } else {
        ProgressBar_CPUload->setValue(0);
        Label_CPU_Load->setText(QStringLiteral("---"));
    }
}

void TFrameSettingsLorik::TimerDataTimesysTimer()
{
    // The clock is called once, so the time and the zone come from the same sample.
    const PcTime pc = m_pcClock();
    Label_DT_now->setText(ClockText(pc.clock) + QLatin1Char(' ') + ZoneText(pc));
}

} // namespace device
