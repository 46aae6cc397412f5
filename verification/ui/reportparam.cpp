/*
 * Builds the report parameters page and keeps a ProtocolData in step with it. The constructor lays
 * out the captioned fields in a two-column grid, then the auxiliary equipment list, the decimals
 * spinner, the calibrator panel (TFrame_KT) and the pressure class panel. It then connects each
 * field that feeds m_data to a Copy… method and calls each of those once. The three condition
 * fields also go through CheckCondition, which colours a field amber and gives it a limits hint
 * when it lies outside m_limits; SetConditionLimits and a language change run it again.
 * VTM_readClick writes the meter's readings into the condition fields, whose signals then copy and
 * check them.
 */
#include "verification/ui/reportparam.h"

#include "link/ui/framekit.h"
#include "link/interface.h"
#include "platform/cp1251.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "sensors/ui/fieldchecks.h"
#include "sensors/ui/labelededit.h"
#include "base/numbers.h"
#include "verification/ui/ktframe.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace verification {
namespace {

// The base colour of a condition field outside its limits, set by CheckCondition.
const QColor kAmber(255, 191, 0);

using devlink::Caption;

// The hint of a condition outside its limits; `text` a phrase with the limits as %1 and %2.
QString Limits(float min, float max, const char* phrase)
{
    // The phrase is translated before the limits are inserted, so the translated text must keep %1
    // and %2.
    return platform::Tr(QString::fromUtf8(phrase)).arg(sensors::CompactText(min), sensors::CompactText(max));
}

} // namespace

// Controls are created first, signals connected next, and the copy methods run last, so every
// handler finds all the widgets it touches.
TFrame_ReportParam::TFrame_ReportParam(const QString& calibratorList, QWidget* parent,
                                       reports::ProtocolData& data)
    : QFrame(parent), m_data(data)
{
    setObjectName(QStringLiteral("Frame_ReportParam1"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Shared by place and by the VTM_read placement: column alternates 0 and 1, and each grid slot
    // spans two grid columns (caption, field).
    int row = 0, column = 0;
    // The controls are created in the order the protocol takes its placeholders; the grid fills two
    // columns of caption and field.
    auto place = [&](QWidget* caption, QWidget* field) {
        // Example: the first field goes to row 0, grid columns 0–1; the second to row 0, columns
        // 2–3; the third to row 1, columns 0–1.
        grid->addWidget(caption, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    };
    auto labelled = [&](const char* name, const char* caption) {
        auto* e = new sensors::TLabeledEdit(QString::fromLatin1(name), QString::fromUtf8(caption), this);
        place(e->EditLabel(), e);
        return e;
    };
    amp_D1_OWNER = labelled("amp_D1_OWNER", "Владелец (собственник)");
    amp_D1_NAME = labelled("amp_D1_NAME", "Наименование");
    amp_D1_TYPE = labelled("amp_D1_TYPE", "Тип");
    amp_D1_SERIAL = labelled("amp_D1_SERIAL", "Заводской номер");
    amp_D1_INV = labelled("amp_D1_INV", "Инвентарный номер");
    amp_D1_MANUF = labelled("amp_D1_MANUF", "Изготовитель");
    amp_D1_MODEL = labelled("amp_D1_MODEL", "Модель");
    amp_D1_TAG = labelled("amp_D1_TAG", "Позиция (тег)");
    amp_VR_D1_DOC = labelled("amp_VR_D1_DOC", "Обозначение документа");
    amp_CD_TEMP = labelled("amp_CD_TEMP", "Темп. окр. воздуха, °С");
    amp_CD_HUM = labelled("amp_CD_HUM", "Отн. влажность, %");
    amp_CD_PRES = labelled("amp_CD_PRES", "Атм. давление, мм рт.ст.");
    VTM_sn = labelled("VTM_sn", "ИВТМ-7M сер. номер");
    VTM_sn->setToolTip(QStringLiteral(
        "Укажите серийный номер подключеного ИВТМ для считывания параметров окружающей среды"));
    // VTM_sn is the thirteenth labelled field, so it takes row 6, slot 0. The button fills only
    // the field cell of slot 1 (grid column 3, beside the serial number), and amp_CD_DATE moves on
    // to row 7.
    VTM_read = new QPushButton(QStringLiteral("Считать °С, %, p"), this);
    VTM_read->setObjectName(QStringLiteral("VTM_read"));
    grid->addWidget(VTM_read, row, column * 2 + 1);
    if (++column == 2) {
        column = 0;
        ++row;
    }
    amp_CD_DATE = labelled("amp_CD_DATE", "Дата");
    // This default is set before the signals are connected, so it reaches m_data.protocolDate only
    // through the explicit copy at the end of the constructor.
    amp_CD_DATE->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    amp_CD_VERIF_POS = labelled("amp_CD_VERIF_POS", "Должность поверителя");
    amp_CD_CHEF_POS = labelled("amp_CD_CHEF_POS", "Должность руководителя");
    amp_CD_VERIF = labelled("amp_CD_VERIF", "Ф.И.О. поверителя");
    amp_CD_CHEF = labelled("amp_CD_CHEF", "Ф.И.О. руководителя");
    amp_CD_ORG = labelled("amp_CD_ORG", "Организация");
    amp_CD_CRT_NUM = labelled("amp_CD_CRT_NUM", "№ сертификата аккредитации");
    amp_CD_ADDRESS = new QPlainTextEdit(this);
    amp_CD_ADDRESS->setObjectName(QStringLiteral("amp_CD_ADDRESS"));
    amp_CD_ADDRESS->setMaximumHeight(60);
    place(Caption(this, "Label_ADDRESS", "Адрес организации"), amp_CD_ADDRESS);
    amp_D1_SH_NUM = labelled("amp_D1_SH_NUM", " № протокола");
    // The three conditions and the meter's serial number accept only numeric keys.
    for (QLineEdit* e : {amp_CD_TEMP, amp_CD_HUM, amp_CD_PRES, VTM_sn})
        sensors::InstallNumericKeyFilter(e);

    layout->addWidget(Caption(this, "Label_AUX_LST",
                              "Наименование, тип, заводской (регистрационный) номер эталона, рабочих СИ  и "
                              "вспомогательного оборудования:"));
    CD_ET_AUX_LST = new QPlainTextEdit(this);
    CD_ET_AUX_LST->setObjectName(QStringLiteral("CD_ET_AUX_LST"));
    layout->addWidget(CD_ET_AUX_LST);
    ed_se_lorik = new QLineEdit(this);
    ed_se_lorik->setObjectName(QStringLiteral("ed_se_lorik"));
    ed_se_lorik->setFrame(false);
    layout->addWidget(ed_se_lorik);
    // Stays hidden until CopyAuxEquipment finds the joined text longer than kAuxEquipmentLimit
    // bytes.
    lab_AuxCut = Caption(this, "lab_AuxCut", "В протокол войдут первые 1035 знаков");
    QPalette red = lab_AuxCut->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lab_AuxCut->setPalette(red);
    lab_AuxCut->hide();
    layout->addWidget(lab_AuxCut);

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    bottom->addWidget(Caption(this, "Label_cDigits", "Знаков после запятой"));
    cDigits = new QSpinBox(this);
    cDigits->setObjectName(QStringLiteral("cDigits"));
    // m_data.decimals therefore stays between 0 and 6.
    cDigits->setRange(0, 6);
    cDigits->setValue(3);
    bottom->addWidget(cDigits);
    bottom->addStretch();

    Panel_FrameKT = new QFrame(this);
    Panel_FrameKT->setObjectName(QStringLiteral("Panel_FrameKT"));
    auto* kl = new QVBoxLayout(Panel_FrameKT);
    // The calibrator frame reads its list from the file passed to this constructor.
    Frame_KT1 = new TFrame_KT(calibratorList, Panel_FrameKT);
    kl->addWidget(Frame_KT1);
    layout->addWidget(Panel_FrameKT);

    Panel_FrameMANOR = new QFrame(this);
    Panel_FrameMANOR->setObjectName(QStringLiteral("Panel_FrameMANOR"));
    auto* ml = new QHBoxLayout(Panel_FrameMANOR);
    auto* classGroup = new QGroupBox(QStringLiteral(" Класс точности МАНОР  "), Panel_FrameMANOR);
    classGroup->setObjectName(QStringLiteral("GroupBox_MANOR"));
    auto* cgl = new QHBoxLayout(classGroup);
    cb_MANOR_Class = new QComboBox(classGroup);
    cb_MANOR_Class->setObjectName(QStringLiteral("cb_MANOR_Class"));
    // the first two with the Cyrillic letter А, the last two Latin
    cb_MANOR_Class->addItems(
        {QStringLiteral("А0"), QStringLiteral("А"), QStringLiteral("B"), QStringLiteral("C")});
    cb_MANOR_Class->setCurrentIndex(0);
    cgl->addWidget(cb_MANOR_Class);
    ml->addWidget(classGroup);
    ml->addWidget(
        Caption(Panel_FrameMANOR, "Label_VRCOEFF", "Коэффициент запаса допустимой погрешности прибра"));
    // The coefficient starts at 1, the same value CopyCoefficient stores for an empty field.
    amp_CD_VRCOEFF = new QLineEdit(QStringLiteral("1"), Panel_FrameMANOR);
    amp_CD_VRCOEFF->setObjectName(QStringLiteral("amp_CD_VRCOEFF"));
    amp_CD_VRCOEFF->setToolTip(QStringLiteral(
        "Датчик давления: допустимая погрешность умножается на коэффициент не больше 1, а коэффициент "
        "больше 1 делит её на свою целую часть; пустое поле — 1"));
    sensors::InstallNumericKeyFilter(amp_CD_VRCOEFF);
    ml->addWidget(amp_CD_VRCOEFF);
    layout->addWidget(Panel_FrameMANOR);
    layout->addStretch();

    // the copy rules: every change, whatever causes it
    connect(cDigits, &QSpinBox::valueChanged, this, [this] { CopyDecimals(); });
    connect(amp_CD_VRCOEFF, &QLineEdit::textChanged, this, [this] { CopyCoefficient(); });
    connect(cb_MANOR_Class, &QComboBox::currentIndexChanged, this, [this] { CopyStandardClass(); });
    // Each lambda captures its own field, so one CopyText serves all six fields by pointer
    // comparison.
    for (QLineEdit* e : CopiedFields())
        connect(e, &QLineEdit::textChanged, this, [this, e] { CopyText(e); });
    for (QLineEdit* e : ConditionFields())
        connect(e, &QLineEdit::textChanged, this, [this, e] { CheckCondition(e); });
    connect(ed_se_lorik, &QLineEdit::textChanged, this, [this] { CopyAuxEquipment(); });
    connect(CD_ET_AUX_LST, &QPlainTextEdit::textChanged, this, [this] { CopyAuxEquipment(); });
    connect(VTM_read, &QPushButton::clicked, this, [this] { VTM_readClick(); });

    // The texts set above produced no copy because no signal was connected yet; these calls bring
    // m_data up to date. CheckCondition is not called here, so the condition fields stay
    // uncoloured until they change or SetConditionLimits runs.
    CopyDecimals();
    CopyCoefficient();
    CopyStandardClass();
    for (QLineEdit* e : CopiedFields())
        CopyText(e);
    CopyAuxEquipment();
    // Shows the panel that matches the verification type already in m_data.
    SetVerificationType(m_data.verificationType);
}

std::array<QLineEdit*, 6> TFrame_ReportParam::CopiedFields() const
{
    // amp_CD_TEMP, amp_CD_HUM and amp_CD_PRES are also condition fields, so a change to one of
    // them both copies it and checks it.
    return {amp_D1_SH_NUM, amp_CD_DATE, amp_D1_SERIAL, amp_CD_TEMP, amp_CD_HUM, amp_CD_PRES};
}

std::array<QLineEdit*, 3> TFrame_ReportParam::ConditionFields() const
{
    return {amp_CD_TEMP, amp_CD_HUM, amp_CD_PRES};
}

void TFrame_ReportParam::CopyDecimals()
{
    m_data.decimals = cDigits->value();
}

void TFrame_ReportParam::CopyCoefficient()
{
    // no positive number means "no margin": the verdict compares with the permissible error itself
    const float v = sensors::FieldValue(amp_CD_VRCOEFF);
    // Example: an empty field or a non-finite value, "0" or "-2" stores 1; "1.5" stores 1.5.
    m_data.errorCoefficient = std::isfinite(v) && v > 0 ? v : 1.0f;
}

void TFrame_ReportParam::CopyStandardClass()
{
    // currentIndex is -1 while nothing is selected, and that case is stored as 0, the first class
    // (А0).
    m_data.pressureStandardClass = std::max(0, cb_MANOR_Class->currentIndex());
}

void TFrame_ReportParam::CopyText(QLineEdit* field)
{
    // a text longer than the field is cut to what the field holds (as typing it would leave it)
    const QString t = field->text();
    // A field that is not among the six matches no branch and copies nothing.
    if (field == amp_D1_SH_NUM)
        platform::SetText(m_data.protocolNumber, t);
    else if (field == amp_CD_DATE)
        platform::SetText(m_data.protocolDate, t);
    else if (field == amp_D1_SERIAL)
        platform::SetText(m_data.device.serial, t);
    else if (field == amp_CD_TEMP)
        platform::SetText(m_data.airTemperature, t);
    else if (field == amp_CD_HUM)
        platform::SetText(m_data.airHumidity, t);
    else if (field == amp_CD_PRES)
        platform::SetText(m_data.airPressure, t);
}

void TFrame_ReportParam::CopyAuxEquipment()
{
    const QString line = ed_se_lorik->text();
    const QString list = CD_ET_AUX_LST->toPlainText();
    // Example: line "ЛОРИК зав.№5" and list "X" give "ЛОРИК зав.№5, X". When either part is empty
    // the other is used alone; when both are empty the result is empty.
    QString joined = list.isEmpty() ? line : line.isEmpty() ? list : line + QStringLiteral(", ") + list;
    const QByteArray bytes = platform::ToCp1251(joined);
    // The limit is counted in CP1251 bytes, a single-byte code page, so it equals the number of
    // characters that encode.
    const bool cut = bytes.size() > kAuxEquipmentLimit;
    // The copy is bounded by the size of the auxEquipment field; the label below only reports
    // whether the text went over kAuxEquipmentLimit.
    platform::CopyBounded(m_data.auxEquipment, int(sizeof m_data.auxEquipment), bytes.constData());
    lab_AuxCut->setVisible(cut);
}

void TFrame_ReportParam::CheckCondition(QLineEdit* field)
{
    const ConditionLimits& l = m_limits;
    QString hint;
    // Only the field passed in is checked. A value OutsideNormal does not reject leaves the hint
    // empty.
    if (field == amp_CD_TEMP && OutsideNormal(field->text(), l.tempMin, l.tempMax))
        hint = Limits(l.tempMin, l.tempMax, platform::Phrase("Вне нормальных условий поверки: %1...%2 °С"));
    else if (field == amp_CD_HUM && OutsideNormal(field->text(), l.humMin, l.humMax))
        hint = Limits(l.humMin, l.humMax, platform::Phrase("Вне нормальных условий поверки: %1...%2 %"));
    else if (field == amp_CD_PRES && OutsideNormal(field->text(), l.presMin, l.presMax))
        hint = Limits(l.presMin, l.presMax,
                      platform::Phrase("Вне нормальных условий поверки: %1...%2 мм рт.ст."));
    QPalette p = field->palette();
    // An empty hint takes the frame's own Base colour, so a field returns to normal once its value
    // is back inside the limits; its tooltip is cleared too.
    p.setColor(QPalette::Base, hint.isEmpty() ? palette().color(QPalette::Base) : kAmber);
    field->setPalette(p);
    field->setToolTip(hint);
}

void TFrame_ReportParam::changeEvent(QEvent* e)
{
    // the hints of conditions outside their limits, in the new language
    if (e->type() == QEvent::LanguageChange)
        for (QLineEdit* field : ConditionFields())
            CheckCondition(field);
    QFrame::changeEvent(e);
}

void TFrame_ReportParam::SetConditionLimits(const ConditionLimits& limits)
{
    m_limits = limits;
    // All three fields are checked again at once, so their colours match the new limits without
    // waiting for an edit.
    for (QLineEdit* e : ConditionFields())
        CheckCondition(e);
}

void TFrame_ReportParam::ShowCalibratorLine(bool connected)
{
    // With no link set, or on disconnection, the line keeps its text.
    if (!connected || !m_link) return;
    // The serial number is decoded from CP1251. This setText fires textChanged, so the new line
    // reaches auxEquipment through CopyAuxEquipment.
    ed_se_lorik->setText(QStringLiteral("ЛОРИК зав.№") +
                         platform::FromCp1251(std::string_view(m_link->DeviceSerialNumber())));
}

void TFrame_ReportParam::SetVerificationType(int type)
{
    // Any type other than 0 or 1 hides both panels.
    Panel_FrameKT->setVisible(type == 1);
    Panel_FrameMANOR->setVisible(type == 0);
}

void TFrame_ReportParam::VTM_readClick()
{
    // Reads from the configured library path, using the serial number as typed.
    const ConditionsReading r = ReadConditionsMeter(m_meterLibrary, VTM_sn->text());
    switch (r.status) {
    case ConditionsReading::Status::LibraryMissing:
    case ConditionsReading::Status::CannotLoad: {
        QString text =
            platform::Tr(QStringLiteral("Библиотека %1 не найдена")).arg(QString::fromLatin1(kMeterLibrary));
        // The loader's own error text, when there is one, goes on a second line.
        if (!r.loaderError.isEmpty()) text += QStringLiteral("\n") + r.loaderError;
        platform::Messages().Show(platform::MessageService::Kind::Error, QStringLiteral("Error"), text);
        return;
    }
    case ConditionsReading::Status::FunctionMissing:
        // The function is missing from the library: the error is reported with the library name,
        // and the fields are left as they are.
        platform::ErrorMessageFmt(19, QString::fromLatin1(kMeterLibrary));
        return;
    case ConditionsReading::Status::ReadFailed:
    // A failed read and a successful one both write the reading's three texts. Each setText then
    // copies and checks its field through the signals connected in the constructor.
    case ConditionsReading::Status::Read:
        amp_CD_TEMP->setText(r.texts[0]);
        amp_CD_HUM->setText(r.texts[1]);
        amp_CD_PRES->setText(r.texts[2]);
        return;
    }
}

} // namespace verification
