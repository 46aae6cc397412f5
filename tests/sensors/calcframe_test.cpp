// The TC/TP calculator with the real characteristic library, offscreen.
#include "tests/support/widgets.h"
#include "polynoms/characteristics.h"
#include "sensors/ui/calcframe.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace sensors;

namespace {

// Fixture giving each test a fresh calculator with no parent widget, loading the characteristic
// library from the path compiled in as POLYNOMS_LIBRARY; the helpers drive its child widgets the
// way a user would.
class Calculator : public ::testing::Test {
protected:
    Calculator() : calc(nullptr, QStringLiteral(POLYNOMS_LIBRARY)) {}
    // Keys as a keyboard sends them (through the fields' numeric key filter).
    static void Type(QLineEdit* field, const QString& keys)
    {
        // Each character goes out as a KeyPress with Qt::Key_unknown and the character only as
        // event text, so the field's filter has to act on the text; QChar(8) this way arrives as a
        // backspace character.
        for (QChar k : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(k));
            QApplication::sendEvent(field, &press);
        }
    }
    // Unlike Type, this sends a bare key code with no text, which suits navigation keys and key
    // releases.
    static void Key(QWidget* w, Qt::Key key, QEvent::Type type = QEvent::KeyPress)
    {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Rows of the class list from top to bottom, compared as whole strings or by prefix.
    QStringList Lines() const
    {
        QStringList out;
        for (int i = 0; i < calc.lb_Classes->count(); ++i)
            out << calc.lb_Classes->item(i)->text();
        return out;
    }
    // Index 0 of cbType picks the cb_TC list, any other index picks cb_TP; the type index is then
    // set within that list, so Kind(1, 1) is the thermocouple used as type K below.
    void Kind(int kind, int type)
    {
        testsupport::Child<QComboBox>(calc.FrameSensor1, "cbType")->setCurrentIndex(kind);
        (kind == 0 ? testsupport::Child<QComboBox>(calc.FrameSensor1, "cb_TC") : testsupport::Child<QComboBox>(calc.FrameSensor1, "cb_TP"))->setCurrentIndex(type);
    }
    // Expected field text: the library value is cut to float and formatted with CompactText, so it
    // matches the frame's output exactly rather than approximately.
    static QString El(int code, double t)
    {
        double e = 0;
        polynoms::TempToEl(code, t, &e);
        return CompactText(float(e));
    }
    TFrameCalc_TCTP calc;
};

} // namespace

TEST_F(Calculator, Pt100At100)
{
    EXPECT_EQ(testsupport::Child<QComboBox>(calc.FrameSensor1, "cbType")->count(), 2); // ТС and ТП only, no HART back
    Type(calc.Edit_T, QStringLiteral("100"));
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("100"));
    EXPECT_EQ(calc.Edit_El->text(), QStringLiteral("138.50549"));
    EXPECT_EQ(calc.ed_OhmC->text(), QStringLiteral("0.379"));
    EXPECT_EQ(calc.Label3->text(), QStringLiteral("Ом"));
    EXPECT_EQ(calc.lb_OhmC->text(), QStringLiteral("Ом/°C"));
    // Each row holds class, range, tolerance in °C and the same tolerance in the signal's unit,
    // about tolerance times sensitivity: 0.27 × 0.379 ≈ 0.102 Ом.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral(" AA  -50...250      0.27 °C (±0.102 Ом)"),
                                    QStringLiteral(" A   -100...450      0.35 °C (±0.133 Ом)"),
                                    QStringLiteral(" B   -196...660      0.8 °C (±0.303 Ом)"),
                                    QStringLiteral(" C   -196...660      1.6 °C (±0.607 Ом)")}));
    // A fixed-width font keeps the padded columns of the rows aligned.
    EXPECT_EQ(calc.lb_Classes->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TEST_F(Calculator, OpensOnAValidConversionWithTheColdJunctionCaptioned)
{
    // as the window opens (Pt100), then as a project chooses another type
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("0"));
    // At 0 °C a Pt100 reads exactly 100 Ом, so the window starts on a valid pair.
    EXPECT_EQ(calc.Edit_El->text(), QStringLiteral("100"));
    Kind(1, 1); // type K, the cold junction at 0 °C
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("0"));
    EXPECT_EQ(calc.Edit_El->text(), QStringLiteral("0"));
    // the typed cold junction has its caption; "Авто" stays hidden
    EXPECT_TRUE(testsupport::Child<QLabel>(calc.FrameSensor1, "lbCompensVal")->isVisibleTo(&calc));
    EXPECT_TRUE(testsupport::Child<QLineEdit>(calc.FrameSensor1, "ebCompensVal")->isVisibleTo(&calc));
    EXPECT_FALSE(testsupport::Child<QCheckBox>(calc.FrameSensor1, "cbIsAutoCompens")->isVisibleTo(&calc));
    EXPECT_EQ(testsupport::Child<QLabel>(calc.FrameSensor1, "lbCompensVal")->text(), QStringLiteral("Температура холодного спая, °C"));
}

TEST_F(Calculator, TypingPastingAndMovingThroughTheFields)
{
    calc.Edit_El->selectAll(); // the signal of 0 °C is typed over
    Type(calc.Edit_El, QStringLiteral("119.4"));
    // Typing in the signal field marks it as the source that later recalculations start from.
    EXPECT_EQ(calc.Last(), TFrameCalc_TCTP::LastTyped::Electrical);
    double t = 0;
    // Code 0 is the default type the window opens on, the same one the Pt100 test uses.
    polynoms::ElToTemp(0, 119.4, &t);
    EXPECT_EQ(calc.Edit_T->text(), CompactText(float(t)));
    Type(calc.Edit_T, QString(QChar(8)));
    // setText stands for a programmatic change; only the following typed "-" counts as the user's
    // edit.
    calc.Edit_T->setText(QStringLiteral("100"));
    calc.Edit_T->setCursorPosition(3);
    Type(calc.Edit_T, QStringLiteral("-")); // the sign toggles: an edit of the user's
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("-100"));
    EXPECT_EQ(calc.Edit_El->text(), El(0, -100));
    // moving on with Tab or the arrows, and key releases, convert nothing back
    for (QLineEdit* f : {calc.Edit_El, calc.Edit_T}) {
        Key(f, Qt::Key_Tab);
        Key(f, Qt::Key_Left);
        Key(f, Qt::Key_Tab, QEvent::KeyRelease);
    }
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("-100"));
    // The sign toggle left Temperature as the last typed field, and the navigation keys did not
    // change that.
    EXPECT_EQ(calc.Last(), TFrameCalc_TCTP::LastTyped::Temperature);
    // a mouse paste converts
    QApplication::clipboard()->setText(QStringLiteral("250"));
    calc.Edit_T->selectAll();
    calc.Edit_T->paste();
    EXPECT_EQ(calc.Edit_El->text(), El(0, 250));
    // a temperature that is not a number: no tolerances, the sensitivity at 0 °C
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    calc.Edit_T->selectAll();
    calc.Edit_T->paste();
    // With no usable temperature the sensitivity is taken at 0 °C: 0.391 here, against 0.379 at
    // 100 °C.
    EXPECT_EQ(calc.ed_OhmC->text(), QStringLiteral("0.391"));
    for (const QString& l : Lines())
        EXPECT_FALSE(l.contains(QStringLiteral("°C"))) << l.toStdString();
}

TEST_F(Calculator, TypesAndClasses)
{
    Kind(0, 3); // 50M (1,428): no class AA
    EXPECT_EQ(calc.Edit_T->text(), QStringLiteral("0"));
    EXPECT_EQ(calc.Edit_El->text(), El(calc.FrameSensor1->Setup().code, 0)); // converted from the temperature
    calc.Edit_T->selectAll();
    Type(calc.Edit_T, QStringLiteral("50"));
    // Three rows, because this type has no class AA.
    ASSERT_EQ(Lines().size(), 3);
    EXPECT_TRUE(Lines()[0].startsWith(QStringLiteral(" A   -50...120      "))) << Lines()[0].toStdString();

    Kind(1, 1); // type K at 1100 °C: only class 2 reaches that far
    calc.Edit_T->selectAll();
    Type(calc.Edit_T, QStringLiteral("1100"));
    EXPECT_EQ(calc.Label3->text(), QStringLiteral("мВ"));
    EXPECT_EQ(calc.lb_OhmC->text(), QStringLiteral("мВ/°C"));
    const QStringList k = Lines();
    ASSERT_EQ(k.size(), 3);
    // Classes whose range stops short of 1100 °C keep only their range and get no tolerance.
    EXPECT_EQ(k[0], QStringLiteral(" 1   -40...1000"));
    EXPECT_TRUE(k[1].startsWith(QStringLiteral(" 2   -40...1200      8.25 °C (±"))) << k[1].toStdString();
    EXPECT_TRUE(k[1].endsWith(QStringLiteral(" мВ)")));
    EXPECT_EQ(k[2], QStringLiteral(" 3   -200...40"));
}

TEST_F(Calculator, ThermocoupleWithTypedColdJunctionAndAutoKeptOff)
{
    Kind(1, 1);
    QCheckBox* autoBox = testsupport::Child<QCheckBox>(calc.FrameSensor1, "cbIsAutoCompens");
    EXPECT_TRUE(autoBox->isHidden());
    {
        const QSignalBlocker block(autoBox); // as a project file sets it
        autoBox->setChecked(true);
    }
    // Emitting clicked imitates a user click; the frame must clear the box and keep automatic
    // compensation off in its setup.
    Q_EMIT autoBox->clicked(true);
    EXPECT_FALSE(autoBox->isChecked());
    EXPECT_FALSE(calc.FrameSensor1->Setup().autoColdJunction);
    testsupport::Child<QLineEdit>(calc.FrameSensor1, "ebCompensVal")->setText(QStringLiteral("20"));
    calc.Edit_T->selectAll();
    Type(calc.Edit_T, QStringLiteral("100"));
    double e100 = 0, e20 = 0;
    polynoms::TempToEl(8, 100, &e100);
    polynoms::TempToEl(8, 20, &e20);
    // The expected signal is E(100) − E(20), with each term cut to float before the subtraction,
    // as the frame does it.
    EXPECT_EQ(calc.Edit_El->text(), CompactText(float(double(float(e100)) - double(float(e20)))));
    // changing the cold junction converts again from the field typed last
    testsupport::Child<QLineEdit>(calc.FrameSensor1, "ebCompensVal")->setText(QStringLiteral("0"));
    // Changing only the cold junction recalculates from the temperature, which was the field typed
    // last.
    EXPECT_EQ(calc.Edit_El->text(), El(8, 100));
}

TEST_F(Calculator, TableToTheClipboard)
{
    EXPECT_EQ(calc.ed_TableFrom->text(), QStringLiteral("-200")); // the type's range
    EXPECT_EQ(calc.ed_TableTo->text(), QStringLiteral("600"));
    calc.ed_TableFrom->setText(QStringLiteral("0"));
    calc.ed_TableTo->setText(QStringLiteral("20"));
    // The call returns the table text and also puts it on the clipboard, as the check below shows.
    const QString table = calc.btn_TableClick();
    // Each row is temperature, a tab, then the signal with a comma decimal separator; at 0 °C the
    // Pt100 row reads 100.
    EXPECT_EQ(table, QStringLiteral("0\t100\n10\t") + CommaText(El(0, 10)) + QStringLiteral("\n20\t") +
                         CommaText(El(0, 20)) + QStringLiteral("\n"));
    EXPECT_TRUE(table.contains(QStringLiteral("103,9")));
    EXPECT_EQ(QApplication::clipboard()->text(), table);

    auto id = [](float t) { return t; };
    // The steps 0, 0.1, 0.2 and 0.3 give four rows even though float steps of 0.1 drift.
    EXPECT_EQ(ConversionTable(0, 0.3f, 0.1f, id).count(QLatin1Char('\n')),
              4); // 0.3 is reached despite rounding
    // A start above the end, a zero step or a negative step all yield an empty table.
    EXPECT_TRUE(ConversionTable(1, 0, 1, id).isEmpty());
    EXPECT_TRUE(ConversionTable(0, 1, 0, id).isEmpty());
    EXPECT_TRUE(ConversionTable(0, 1, -1, id).isEmpty());
    // A huge range is capped at kMaxTableRows rows.
    EXPECT_EQ(ConversionTable(0, 1e9f, 1, id).count(QLatin1Char('\n')), kMaxTableRows);
    Kind(1, 1);
    // The table limits follow the chosen type, so switching to type K moves the end to 1300.
    EXPECT_EQ(calc.ed_TableTo->text(), QStringLiteral("1300"));
}
