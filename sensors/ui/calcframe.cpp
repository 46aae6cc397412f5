/*
 * Builds the TC/TP calculator panel and its window, and produces the text of the conversion table.
 * The sensor description frame (FrameSensor1) holds the chosen type, and its onChange callback
 * drives SensorChanged. SensorChanged refreshes the unit texts, the table range, the conversion
 * and the class list. Typing in Edit_T or Edit_El records that field as m_last and converts it
 * into the other field through FrameSensor1's channel; any change of Edit_T's text also rebuilds
 * the class list. The table button reads the three range fields and copies ConversionTable's lines
 * to the clipboard.
 */
#include "sensors/ui/calcframe.h"

#include "link/ui/framekit.h"
#include "sensors/ui/fieldchecks.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"
#include "sensors/ui/labelededit.h"
#include "platform/language.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace sensors {
namespace {

using devlink::Named;

} // namespace

// Each temperature is from + i·step computed in double, and the end is widened by a millionth of a
// step so that `to` is still reached despite rounding. For example, from 0 to 100 in steps of 10
// gives 11 rows, 0 through 100, and i = 11 gives 110, which is past the end. A from equal to `to`
// gives one row, and a range needing more rows is cut after kMaxTableRows of them.
QString ConversionTable(float from, float to, float step, const std::function<float(float)>& toEl)
{
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || step <= 0 || from > to)
        return {};
    QString out;
    // each temperature from its number, so that no step's rounding adds up
    const double last = double(to) + double(step) * 1e-6;
    for (int i = 0; i < kMaxTableRows; ++i) {
        const double t = double(from) + double(i) * double(step);
        if (t > last) break;
        const float tf = float(t);
        out += CommaText(CompactText(tf)) + QLatin1Char('\t') + CommaText(CompactText(toEl(tf))) +
               QLatin1Char('\n');
    }
    return out;
}

TFrameCalc_TCTP::TFrameCalc_TCTP(QWidget* parent, const QString& polynomsPath) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameCalc_TCTP1"));
    auto* layout = new QVBoxLayout(this);
    FrameSensor1 = new TFrameSensor(this, polynomsPath);
    layout->addWidget(FrameSensor1);

    Panel1 = Named(new QFrame(this), "Panel1");
    auto* pl = new QGridLayout(Panel1);
    pl->addWidget(Named(new QLabel(QStringLiteral("T, °C"), Panel1), "Label1"), 0, 0);
    Edit_T = Named(new QLineEdit(QStringLiteral("0"), Panel1), "Edit_T");
    pl->addWidget(Edit_T, 0, 1);
    Edit_El = Named(new QLineEdit(QStringLiteral("0"), Panel1), "Edit_El");
    pl->addWidget(Edit_El, 0, 2);
    Label3 = Named(new QLabel(QStringLiteral("Ом"), Panel1), "Label3");
    pl->addWidget(Label3, 0, 3);
    ed_OhmC = Named(new QLineEdit(Panel1), "ed_OhmC");
    ed_OhmC->setReadOnly(true);
    pl->addWidget(ed_OhmC, 1, 2);
    lb_OhmC = Named(new QLabel(QStringLiteral("Ом/°C"), Panel1), "lb_OhmC");
    pl->addWidget(lb_OhmC, 1, 3);
    layout->addWidget(Panel1);

    layout->addWidget(Named(new QLabel(QStringLiteral("Классы допуска"), this), "Label_Classes"));
    lb_Classes = Named(new QListWidget(this), "lb_Classes");
    KeepUntranslated(lb_Classes); // lines of figures, made in the language shown
    lb_Classes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // the columns line up
    layout->addWidget(lb_Classes);

    auto* table = Named(new QGroupBox(QStringLiteral("Таблица, °C"), this), "GroupBox_Table");
    auto* tl = new QHBoxLayout(table);
    tl->addWidget(Named(new QLabel(QStringLiteral("от"), table), "Label_TableFrom"));
    ed_TableFrom = Named(new QLineEdit(table), "ed_TableFrom");
    tl->addWidget(ed_TableFrom);
    tl->addWidget(Named(new QLabel(QStringLiteral("до"), table), "Label_TableTo"));
    ed_TableTo = Named(new QLineEdit(table), "ed_TableTo");
    tl->addWidget(ed_TableTo);
    tl->addWidget(Named(new QLabel(QStringLiteral("шаг"), table), "Label_TableStep"));
    ed_TableStep = Named(new QLineEdit(QStringLiteral("10"), table), "ed_TableStep");
    tl->addWidget(ed_TableStep);
    btn_Table = Named(new QPushButton(QStringLiteral("Таблица в буфер"), table), "btn_Table");
    tl->addWidget(btn_Table);
    layout->addWidget(table);

    for (QLineEdit* e : {Edit_T, Edit_El, ed_TableFrom, ed_TableTo, ed_TableStep})
        InstallNumericKeyFilter(e);

    // Set-up of the description: no scaling, the cold-junction temperature always typed, only the
    // thermometer and thermocouple kinds. SetRole is not called again: it would bring HART back.
    {
        SensorConfig c;
        c.kinds = {SensorKind::Rtd, SensorKind::Thermocouple};
        c.noScaling = true;
        c.typedColdJunction = true;
        FrameSensor1->Configure(c);
    }
    // Every later change of the description reaches SensorChanged through this callback, which is
    // installed only after Configure has set the description up.
    FrameSensor1->onChange = [this](TFrameSensor*) { SensorChanged(); };

    // typing, deleting and pasting make a field the last typed one; moving through the fields does not
    connect(Edit_T, &QLineEdit::textEdited, this, [this] { Typed(LastTyped::Temperature); });
    connect(Edit_El, &QLineEdit::textEdited, this, [this] { Typed(LastTyped::Electrical); });
    // the class list always shows the temperature in its field, whoever wrote it (a project)
    connect(Edit_T, &QLineEdit::textChanged, this, [this] { Classes(); });
    connect(btn_Table, &QPushButton::clicked, this, [this] { btn_TableClick(); });

    // the window opens with the units, the signal of 0 °C, the sensitivity and the classes of the
    // first type
    FrameSensor1->Update();
}

void TFrameCalc_TCTP::Typed(LastTyped which)
{
    // m_last is stored before Convert because Convert picks its direction from it.
    m_last = which;
    Convert();
    Classes();
}

void TFrameCalc_TCTP::ShowUnits()
{
    const SensorSetup& s = FrameSensor1->Setup();
    Label3->setText(platform::Tr(s.isThermocouple ? QStringLiteral("мВ") : QStringLiteral("Ом")));
    lb_OhmC->setText(s.isThermocouple ? platform::Tr(QStringLiteral("мВ/°C")) : platform::Tr(QStringLiteral("Ом/°C")));
}

void TFrameCalc_TCTP::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    ShowUnits();
    Classes();
}

void TFrameCalc_TCTP::SensorChanged()
{
    const SensorSetup& s = FrameSensor1->Setup();
    ShowUnits();
    // m_tableCode starts at -1, so the first call fills the table range with the type's range.
    // Afterwards only a change of type code refills it, and any other change of the description
    // keeps the range the user typed.
    if (s.code != m_tableCode) {
        m_tableCode = s.code;
        ed_TableFrom->setText(CompactText(s.rangeMin));
        ed_TableTo->setText(CompactText(s.rangeMax));
    }
    Convert();
    Classes();
}

void TFrameCalc_TCTP::Convert()
{
    // After a type change, the value the user typed stays and the other field is recalculated; at
    // opening m_last is Temperature, so the initial "0" is converted.
    if (m_last == LastTyped::Temperature)
        Edit_El->setText(CompactText(FrameSensor1->Channel().PhysToEl(ReadNumberOr0(Edit_T->text()))));
    else
        Edit_T->setText(CompactText(FrameSensor1->Channel().ElToPhys(ReadNumberOr0(Edit_El->text()))));
}

void TFrameCalc_TCTP::Classes()
{
    float t = 0;
    // ReadNumber returns 0 on success. When Edit_T holds no number, the sensitivity is still shown
    // for 0 °C, but the class lines carry no tolerance.
    const bool valid = ReadNumber(Edit_T->text(), &t) == 0;
    if (!valid) t = 0;
    lb_Classes->clear();
    ed_OhmC->setVisible(true);
    lb_OhmC->setVisible(true);
    const SensorSetup& s = FrameSensor1->Setup();
    // Any other kind leaves the list empty.
    if (!s.isRtd && !s.isThermocouple) return;
    const float sensitivity =
        s.isRtd ? FrameSensor1->Channel().OhmPerDegree(s.code, t) : FrameSensor1->Channel().MvPerDegree(s.code, t);
    ed_OhmC->setText(FixedText(sensitivity, 3));
    const QString unit = QLatin1Char(' ') + platform::Tr(s.isRtd ? QStringLiteral("Ом") : QStringLiteral("мВ")) +
                         QLatin1Char(')');
    // classes as the library numbers them: RTD 0..3 (AA, A, B, C), thermocouples 1..3
    static const char* const kRtd[4] = {" AA  ", " A   ", " B   ", " C   "};
    static const char* const kTc[3] = {" 1   ", " 2   ", " 3   "};
    // The label index i starts at 0 while the class number starts at first, so for a thermocouple
    // i = 0 prints " 1   " for class 1.
    const int first = s.isRtd ? 0 : 1, count = s.isRtd ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        const int cls = first + i;
        float lo = 0, hi = 0;
        // A class for which the library returns no range (a non-zero result) is left out, so a
        // type can show fewer lines than count.
        if (FrameSensor1->Channel().GetClassRange(&lo, &hi, cls) != 0) continue;
        QString line = QString::fromLatin1(s.isRtd ? kRtd[i] : kTc[i]) + CompactText(lo) +
                       QStringLiteral("...") + CompactText(hi);
        float tol = 0;
        // Example: a tolerance of 0.35 °C and a sensitivity of 0.385 Ом/°C add " (±0.135 Ом)",
        // since 0.35·0.385 = 0.13475 is written with three decimals. fabs makes a negative
        // sensitivity give a positive width.
        if (valid && FrameSensor1->Channel().GetToleranceForClass(&tol, cls, t) == 0) {
            line += QStringLiteral("      ") + CompactText(tol) + QStringLiteral(" °C");
            // the tolerance in the signal: what a nominal-signal check compares with
            if (IsFinite(sensitivity))
                line +=
                    QStringLiteral(" (±") + FixedText(double(tol) * std::fabs(double(sensitivity)), 3) + unit;
        }
        lb_Classes->addItem(line);
    }
}

QString TFrameCalc_TCTP::btn_TableClick()
{
    float from = 0, to = 0, step = 0;
    // A field that reads no number gives an empty result and leaves the clipboard as it was. An
    // empty ConversionTable result (a step that is not positive, or from above to) also skips the
    // clipboard.
    if (ReadNumber(ed_TableFrom->text(), &from) != 0 || ReadNumber(ed_TableTo->text(), &to) != 0 ||
        ReadNumber(ed_TableStep->text(), &step) != 0)
        return {};
    const QString table =
        ConversionTable(from, to, step, [this](float t) { return FrameSensor1->Channel().PhysToEl(t); });
    if (!table.isEmpty()) QApplication::clipboard()->setText(table);
    return table;
}

// The dialog only hosts one calculator frame and passes polynomsPath through to its sensor
// description.
TFormHelpCalcTCTP::TFormHelpCalcTCTP(QWidget* parent, const QString& polynomsPath) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHelpCalcTCTP"));
    setWindowTitle(QStringLiteral("Калькулятор ТС/ТП"));
    auto* layout = new QVBoxLayout(this);
    FrameCalc_TCTP1 = new TFrameCalc_TCTP(this, polynomsPath);
    layout->addWidget(FrameCalc_TCTP1);
}

} // namespace sensors
