// The report parameters page: copy rules into the protocol record, the calibrator line from a
// virtual calibrator, the panels by verification type and the conditions meter.
#include "platform/cp1251.h"
#include "platform/messageservice.h"
#include "sensors/ui/labelededit.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_texts.h"
#include "tests/verification/scoped_english.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace verification;

namespace {

// Each test gets a fresh frame over an empty record in its own temporary folder, with message
// boxes recorded instead of shown. Members are built in declaration order, so dir, messages and
// data exist before the frame's constructor uses the ini path and binds the record.
class ReportParam : public ::testing::Test {
protected:
    ReportParam() : frame(dir.filePath(QStringLiteral("kt.ini")), nullptr, data) {}
    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    reports::ProtocolData data;
    TFrame_ReportParam frame;
};

// Reads a fixed-size Windows-1251 field only up to its first NUL or n bytes, whichever comes
// first, so a field filled to the brim without a terminator is still read within its bounds.
QString Text(const char* field, std::size_t n)
{
    return platform::FromCp1251(std::string_view(field, strnlen(field, n)));
}
// Uses sizeof on the argument, so it only works on char arrays; a pointer would give the pointer's
// size.
#define FIELD(f) Text(f, sizeof f)

} // namespace

TEST_F(ReportParam, ControlsInProtocolOrderAndDefaults)
{
    QStringList amp;
    // Walks every child in the order findChildren yields them and drops the four-letter "amp_"
    // prefix, so the expected string below also pins the order of the controls.
    for (QWidget* w : frame.findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("amp_"))) amp << w->objectName().mid(4);
    EXPECT_EQ(
        amp.join(QLatin1Char(' ')),
        QStringLiteral(
            "D1_OWNER D1_NAME D1_TYPE D1_SERIAL D1_INV D1_MANUF D1_MODEL D1_TAG VR_D1_DOC CD_TEMP CD_HUM CD_PRES CD_DATE "
            "CD_VERIF_POS CD_CHEF_POS CD_VERIF CD_CHEF CD_ORG CD_CRT_NUM CD_ADDRESS D1_SH_NUM CD_VRCOEFF"));
    EXPECT_EQ(frame.amp_D1_OWNER->metaObject(), &sensors::TLabeledEdit::staticMetaObject);
    EXPECT_EQ(frame.amp_D1_OWNER->EditLabel()->text(), QStringLiteral("Владелец (собственник)"));
    EXPECT_TRUE(frame.amp_D1_OWNER->EditLabel()->objectName().isEmpty()); // the edit's own, not a component
    // Built with the same dd.MM.yyyy format the field uses, for example 01.02.2026.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(frame.amp_CD_DATE->text(), today);
    // the copy rules ran once at creation
    EXPECT_EQ(FIELD(data.protocolDate), today);
    // These defaults reach the record at construction, before any control is touched.
    EXPECT_EQ(data.decimals, 3);
    EXPECT_EQ(data.errorCoefficient, 1.0f);
    EXPECT_EQ(data.pressureStandardClass, 0);
    // The first item is Cyrillic, not a Latin A.
    EXPECT_EQ(frame.cb_MANOR_Class->itemText(0), QStringLiteral("А0"));
    EXPECT_EQ(frame.cb_MANOR_Class->itemText(2), QStringLiteral("B"));
}

TEST_F(ReportParam, CopyRules)
{
    // Each row types a text into a field and reads back the char array it is copied into. A field
    // of size n keeps n-1 characters: 8 digits into an 8-byte humidity field come back as 7, and
    // 41 of "Ж" into the 40-byte serial come back as 39.
    struct Row {
        QLineEdit* field;
        QString text;
        const char* into;
        std::size_t size;
        QString expected;
    } rows[] = {
        {frame.amp_D1_SH_NUM, QString(79, u'7'), data.protocolNumber, sizeof data.protocolNumber,
         QString(79, u'7')},
        {frame.amp_D1_SH_NUM, QString(80, u'8'), data.protocolNumber, sizeof data.protocolNumber,
         QString(79, u'8')},
        {frame.amp_CD_TEMP, QStringLiteral("1234567"), data.airTemperature, 8, QStringLiteral("1234567")},
        {frame.amp_CD_HUM, QStringLiteral("12345678"), data.airHumidity, 8, QStringLiteral("1234567")},
        {frame.amp_CD_PRES, QStringLiteral("745"), data.airPressure, 8, QStringLiteral("745")},
        {frame.amp_D1_SERIAL, QStringLiteral("12/3"), data.device.serial, 40, QStringLiteral("12/3")},
        {frame.amp_D1_SERIAL, QString(41, u'Ж'), data.device.serial, 40, QString(39, u'Ж')},
        {frame.amp_CD_DATE, QStringLiteral("01.02.2026"), data.protocolDate, 20,
         QStringLiteral("01.02.2026")},
    };
    // The object name and the length typed identify which row failed.
    for (const Row& r : rows) {
        r.field->setText(r.text);
        EXPECT_EQ(Text(r.into, r.size), r.expected)
            << r.field->objectName().toStdString() << " " << r.text.size();
    }
    // a paste is a change like any other
    QApplication::clipboard()->setText(QStringLiteral("A-100/5"));
    // Selecting all first makes the paste replace the text, so the serial becomes exactly the
    // clipboard text.
    frame.amp_D1_SERIAL->selectAll();
    frame.amp_D1_SERIAL->paste();
    EXPECT_EQ(FIELD(data.device.serial), QStringLiteral("A-100/5"));

    // Empty, zero, negative and infinite texts all give 1. Because "" follows "2.7", the 1 is a
    // fallback and not the previous value kept.
    struct Coefficient {
        const char* text;
        float value;
    } coefficients[] = {{"2.7", 2.7f}, {"", 1}, {"0", 1}, {"-3", 1}, {"0.5", 0.5f}, {"inf", 1}};
    for (const Coefficient& c : coefficients) {
        frame.amp_CD_VRCOEFF->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(data.errorCoefficient, c.value) << c.text;
    }
    frame.cDigits->setValue(5);
    EXPECT_EQ(data.decimals, 5);
    frame.cb_MANOR_Class->setCurrentIndex(2);
    EXPECT_EQ(data.pressureStandardClass, 2);
    // No selection (index -1) is stored as class 0.
    frame.cb_MANOR_Class->setCurrentIndex(-1);
    EXPECT_EQ(data.pressureStandardClass, 0);
}

// The calibrator line and the free list are joined into one record field, and the join is cut to
// the record's limit.
TEST_F(ReportParam, AuxiliaryEquipmentJoinsAndIsCut)
{
    EXPECT_EQ(FIELD(data.auxEquipment), QString());
    frame.CD_ET_AUX_LST->setPlainText(QStringLiteral("Термостат ТЖ-1"));
    EXPECT_EQ(FIELD(data.auxEquipment),
              QStringLiteral("Термостат ТЖ-1")); // no calibrator line: the list alone
    frame.ed_se_lorik->setText(QStringLiteral("ЛОРИК зав.№5"));
    // The calibrator line always comes first, separated from the list by ", ".
    EXPECT_EQ(FIELD(data.auxEquipment), QStringLiteral("ЛОРИК зав.№5, Термостат ТЖ-1"));
    frame.CD_ET_AUX_LST->clear();
    EXPECT_EQ(FIELD(data.auxEquipment), QStringLiteral("ЛОРИК зав.№5"));
    // Visibility is tested relative to the frame, so this works without showing a window.
    EXPECT_FALSE(frame.lab_AuxCut->isVisibleTo(&frame));
    const QString list(2000, u'ы');
    frame.CD_ET_AUX_LST->setPlainText(list);
    const QString joined = QStringLiteral("ЛОРИК зав.№5, ") + list;
    // The cut applies to the joined text, so the calibrator line survives whole and only the
    // list's tail is lost.
    EXPECT_EQ(FIELD(data.auxEquipment), joined.left(kAuxEquipmentLimit));
    EXPECT_TRUE(frame.lab_AuxCut->isVisibleTo(&frame));
    EXPECT_EQ(frame.lab_AuxCut->text(), QStringLiteral("В протокол войдут первые 1035 знаков"));
    // A short list hides the warning again, so the label follows each change and does not latch.
    frame.CD_ET_AUX_LST->setPlainText(QStringLiteral("x"));
    EXPECT_FALSE(frame.lab_AuxCut->isVisibleTo(&frame));
}

TEST_F(ReportParam, PanelsByVerificationType)
{
    struct Row {
        int type;
        bool kt, manor;
    } rows[] = {{0, false, true}, {1, true, false}, {2, false, false}};
    for (const Row& r : rows) {
        frame.SetVerificationType(r.type);
        EXPECT_EQ(frame.Panel_FrameKT->isVisibleTo(&frame), r.kt) << r.type;
        EXPECT_EQ(frame.Panel_FrameMANOR->isVisibleTo(&frame), r.manor) << r.type;
    }
    EXPECT_NE(frame.Frame_KT1, nullptr);
    // The KT frame is created inside the KT panel, so hiding the panel hides it too.
    EXPECT_EQ(frame.Frame_KT1->parentWidget(), frame.Panel_FrameKT);
}

TEST_F(ReportParam, ConditionsMeter)
{
    frame.amp_CD_TEMP->setText(QStringLiteral("21"));
    frame.VTM_sn->setText(QStringLiteral("1001"));
    // This path is inside the empty temporary folder, so the library file is absent.
    frame.SetMeterLibrary(dir.filePath(QStringLiteral("libEksisExchange.so")));
    frame.VTM_readClick();
    // A missing library gives exactly one box and leaves the typed conditions alone.
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(
        messages.Entries()[0].text.startsWith(QStringLiteral("Библиотека libEksisExchange.so не найдена")));
    EXPECT_EQ(frame.amp_CD_TEMP->text(), QStringLiteral("21")); // typed conditions kept

    // This library loads but lacks the function the reader needs, which gives a different message.
    frame.SetMeterLibrary(QStringLiteral(METER_LIBRARY_NOFUNC));
    frame.VTM_readClick();
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("Функция библиотеки libEksisExchange.so не найдена!"));
    EXPECT_EQ(frame.amp_CD_TEMP->text(), QStringLiteral("21"));

    frame.SetMeterLibrary(QStringLiteral(METER_LIBRARY));
    frame.VTM_readClick();
    // The working library answers serial 1001 with these readings; the pressure also reaches the
    // record.
    EXPECT_EQ(frame.amp_CD_TEMP->text(), QStringLiteral("22"));
    EXPECT_EQ(frame.amp_CD_HUM->text(), QStringLiteral("45"));
    EXPECT_EQ(frame.amp_CD_PRES->text(), QStringLiteral("745"));
    EXPECT_EQ(FIELD(data.airPressure), QStringLiteral("745"));
    frame.VTM_sn->setText(QStringLiteral("1003")); // the meter answers no
    frame.VTM_readClick();
    // A meter that gives no answer puts "-" into all three fields and, through the copy rules,
    // into the record.
    for (QLineEdit* e : {frame.amp_CD_TEMP, frame.amp_CD_HUM, frame.amp_CD_PRES})
        EXPECT_EQ(e->text(), QStringLiteral("-"));
    EXPECT_EQ(FIELD(data.airTemperature), QStringLiteral("-"));
    // The failed reading of 1003 adds no box of its own: the total is still the two from the bad
    // libraries.
    EXPECT_EQ(messages.Entries().size(), 2u);
}

TEST_F(ReportParam, OutsideNormalConditionsTurnsAmber)
{
    const QColor normal = frame.amp_CD_HUM->palette().color(QPalette::Base);
    frame.amp_CD_TEMP->setText(QStringLiteral("14"));
    // 14 °C is below the normal 15...25, so the base colour turns amber and the tooltip gives the
    // range.
    EXPECT_EQ(frame.amp_CD_TEMP->palette().color(QPalette::Base), QColor(255, 191, 0));
    EXPECT_TRUE(frame.amp_CD_TEMP->toolTip().contains(QStringLiteral("15...25")));
    frame.amp_CD_TEMP->setText(QStringLiteral("20"));
    EXPECT_EQ(frame.amp_CD_TEMP->palette().color(QPalette::Base), normal);
    EXPECT_TRUE(frame.amp_CD_TEMP->toolTip().isEmpty());
    // Raising the minimum to 21 re-judges the 20 already typed at once, with no new text.
    ConditionLimits l;
    l.tempMin = 21;
    frame.SetConditionLimits(l);
    EXPECT_EQ(frame.amp_CD_TEMP->palette().color(QPalette::Base), QColor(255, 191, 0));
    // A non-number clears the amber instead of being judged.
    frame.amp_CD_PRES->setText(QStringLiteral("-")); // no number: nothing to judge
    EXPECT_EQ(frame.amp_CD_PRES->palette().color(QPalette::Base), normal);
}

// The hints of conditions outside their limits stay on the fields: a switch of the language
// rewrites them, both ways; the values typed stay as typed.
TEST_F(ReportParam, TheConditionHintsFollowTheLanguage)
{
    // All three values lie outside their limits, so each field carries a Russian hint.
    frame.amp_CD_TEMP->setText(QStringLiteral("14"));
    frame.amp_CD_HUM->setText(QStringLiteral("99"));
    frame.amp_CD_PRES->setText(QStringLiteral("500"));
    QStringList russian;
    for (QLineEdit* e : {frame.amp_CD_TEMP, frame.amp_CD_HUM, frame.amp_CD_PRES}) {
        ASSERT_TRUE(e->toolTip().startsWith(QStringLiteral("Вне нормальных условий поверки: ")))
            << e->objectName().toStdString() << " " << e->toolTip().toStdString();
        russian << e->toolTip();
    }
    EXPECT_TRUE(russian[0].endsWith(QStringLiteral(" °С")));
    EXPECT_TRUE(russian[2].endsWith(QStringLiteral(" мм рт.ст.")));
    {
        // English is active only inside this scope; leaving it switches back to Russian.
        testsupport::ScopedEnglish english;
        const struct {
            QLineEdit* field;
            QString unit;
        } rows[] = {{frame.amp_CD_TEMP, QStringLiteral(" °C")},
                    {frame.amp_CD_HUM, QStringLiteral(" %")},
                    {frame.amp_CD_PRES, QStringLiteral(" mmHg")}};
        for (int i = 0; i < 3; ++i) {
            const QString hint = rows[i].field->toolTip();
            EXPECT_TRUE(hint.startsWith(QStringLiteral("Outside the normal verification conditions: ")) &&
                        hint.endsWith(rows[i].unit))
                << hint.toStdString();
            // the limits themselves are the same numbers
            static const QRegularExpression limits(QStringLiteral("-?[0-9.]+\\.\\.\\.-?[0-9.]+"));
            EXPECT_EQ(limits.match(hint).captured(), limits.match(russian[i]).captured())
                << hint.toStdString();
        }
        EXPECT_EQ(frame.amp_CD_TEMP->text(), QStringLiteral("14"));
        // a field that turns amber now says it in English
        frame.amp_CD_TEMP->setText(QStringLiteral("30"));
        EXPECT_TRUE(frame.amp_CD_TEMP->toolTip().startsWith(QStringLiteral("Outside the normal")));
        frame.amp_CD_TEMP->setText(QStringLiteral("14"));
        // the conditions meter's box
        frame.SetMeterLibrary(dir.filePath(QStringLiteral("libEksisExchange.so")));
        frame.VTM_readClick();
        // Earlier out-of-range values raised no boxes, so the missing-library box is the first one
        // recorded.
        ASSERT_EQ(messages.Entries().size(), 1u);
        EXPECT_TRUE(
            messages.Entries()[0].text.startsWith(QStringLiteral("Library libEksisExchange.so not found")))
            << messages.Entries()[0].text.toStdString();
        EXPECT_FALSE(testsupport::HasCyrillic(messages.Entries()[0].text));
    }
    // Switching back restores each hint exactly as it was in Russian.
    EXPECT_EQ(frame.amp_CD_TEMP->toolTip(), russian[0]);
    EXPECT_EQ(frame.amp_CD_HUM->toolTip(), russian[1]);
    EXPECT_EQ(frame.amp_CD_PRES->toolTip(), russian[2]);
}

namespace {
// The same page, but on top of SimFixture, which supplies the link used below.
class ReportParamOnline : public testsupport::SimFixture {
protected:
    ReportParamOnline() : frame(dir.filePath(QStringLiteral("kt.ini")), nullptr, data) {}
    QTemporaryDir dir;
    reports::ProtocolData data;
    TFrame_ReportParam frame;
};
} // namespace

TEST_F(ReportParamOnline, CalibratorLineFromTheConnectedCalibrator)
{
    // Before SetLink there is no link to ask, so the calibrator line stays empty.
    frame.ShowCalibratorLine(true); // no link yet: nothing
    EXPECT_TRUE(frame.ed_se_lorik->text().isEmpty());
    // The zero return is required before the serial read through the link can be trusted.
    ASSERT_EQ(link.ReadDeviceSerialNumber(), 0);
    frame.SetLink(&link);
    frame.ShowCalibratorLine(true);
    // The serial comes from the connected calibrator and is copied into the auxiliary equipment at
    // once.
    EXPECT_EQ(frame.ed_se_lorik->text(), QStringLiteral("ЛОРИК зав.№100001"));
    EXPECT_EQ(FIELD(data.auxEquipment), QStringLiteral("ЛОРИК зав.№100001"));
    frame.CD_ET_AUX_LST->setPlainText(QStringLiteral("Калибратор КТ-1"));
    EXPECT_EQ(FIELD(data.auxEquipment), QStringLiteral("ЛОРИК зав.№100001, Калибратор КТ-1"));
    frame.ShowCalibratorLine(false); // the link went down: the line stays
    EXPECT_EQ(frame.ed_se_lorik->text(), QStringLiteral("ЛОРИК зав.№100001"));
}
