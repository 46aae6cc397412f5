/*
 * Formats the terms of one result row's uncertainty budget as table texts and shows them in a
 * dialog. Under the table it shows u_c, ν_eff, k and U, plus a note on how the row's U was
 * obtained. ShowRow stores the row, its number and its unit before drawing, so ShowTexts, which
 * runs from the constructor and on every language change, can redraw the same row in the new
 * language. The budget is looked up in BudgetKeeper by the row. When none is found, the table is
 * hidden and the row's own U and coverage are shown with the reason.
 */
#include "verification/ui/budgetwindow.h"

#include "platform/language.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace verification {
namespace {

using platform::Tr;

// A value with four significant digits, in fixed notation ("—" when it is not a number).
QString Number(double v)
{
    // Four significant digits come from the decimal exponent. 12.5 gives magnitude 1, so 2
    // decimals, "12.50", and trailing zeros are stripped to "12.5". 12345.6 has magnitude 4 and
    // prints as "12346". The clamp at 12 decimals makes a value as small as 1e-13 come out as "0".
    if (!std::isfinite(v)) return QStringLiteral("—");
    // Zero is handled here because log10(0) is minus infinity, which must not reach the floor and
    // int conversion below.
    if (v == 0) return QStringLiteral("0");
    const int magnitude = int(std::floor(std::log10(std::fabs(v))));
    if (magnitude >= 4) return QString::number(v, 'f', 0);
    const int decimals = std::clamp(3 - magnitude, 0, 12);
    QString text = QString::number(v, 'f', decimals); // QString::number never follows the locale
    // Zeros are only stripped when there is a decimal point, so "12346" keeps its zeros. "1.000"
    // loses both its zeros and its point and becomes "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

QString Dof(double dof)
{
    // Infinity is tested before isfinite, which is false for infinity as well, so this order keeps
    // ∞ from showing as the dash.
    if (std::isinf(dof)) return QStringLiteral("∞");
    if (!std::isfinite(dof)) return QStringLiteral("—");
    // Whole counts print as integers and others with one decimal, so 9.0 gives "9" and 9.37 gives
    // "9.4".
    return dof == std::floor(dof) ? QString::number(qint64(dof)) : QString::number(dof, 'f', 1);
}

QString TypeText(const BudgetTerm& t)
{
    // A type A term is always "A", whatever its distribution field holds.
    if (t.type == TermType::A) return QStringLiteral("A");
    switch (t.distribution) {
    case Distribution::Rectangular:
        return Tr(QStringLiteral("B, равномерное"));
    case Distribution::Resolution:
        return Tr(QStringLiteral("B, разрешение"));
    case Distribution::Normal:
        break;
    }
    // Reached for Normal and for any distribution value the switch does not list.
    return Tr(QStringLiteral("B, нормальное"));
}

QString DivisorText(const BudgetTerm& t)
{
    if (t.type == TermType::A) {
        // For a type A term the divisor is √n, so squaring and rounding recovers n. A divisor of
        // 3.1623 gives 10.0001, which shows as "√10".
        const double n = t.divisor * t.divisor;
        return QStringLiteral("√%1").arg(qint64(std::llround(n)));
    }
    switch (t.distribution) {
    case Distribution::Rectangular:
        return QStringLiteral("√3");
    case Distribution::Resolution:
        return QStringLiteral("2√3");
    case Distribution::Normal:
        break;
    }
    // A normal distribution shows its numeric divisor, so 2 shows as "2".
    return Number(t.divisor);
}

QString UText(float u, const QString& unit)
{
    // The unit is appended only to a known U. NaN or infinity gives the phrase instead.
    return std::isfinite(u) ? Number(u) + QLatin1Char(' ') + unit : Tr(QStringLiteral("не известна"));
}

} // namespace

QStringList BudgetTermTexts(const BudgetTerm& t)
{
    // Seven texts, one for each of the seven columns the constructor creates. The term's name is
    // translated; the other texts are numbers or fixed symbols.
    return {Tr(t.name),  Number(t.value), TypeText(t), DivisorText(t), Number(t.sensitivity),
            Number(t.u), Dof(t.dof)};
}

TFormBudget::TFormBudget(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormBudget"));
    auto* layout = new QVBoxLayout(this);
    lab_Title = new QLabel(this);
    lab_Title->setObjectName(QStringLiteral("lab_Title"));
    layout->addWidget(lab_Title);
    // Seven columns, matching the count of texts BudgetTermTexts returns.
    tbl_Terms = new QTableWidget(0, 7, this);
    tbl_Terms->setObjectName(QStringLiteral("tbl_Terms"));
    tbl_Terms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_Terms->verticalHeader()->hide();
    // Only the name column stretches; ShowRow sizes the others to their contents.
    tbl_Terms->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(tbl_Terms, 1);
    lab_Summary = new QLabel(this);
    lab_Summary->setObjectName(QStringLiteral("lab_Summary"));
    lab_Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lab_Summary);
    lab_Note = new QLabel(this);
    lab_Note->setObjectName(QStringLiteral("lab_Note"));
    lab_Note->setWordWrap(true);
    layout->addWidget(lab_Note);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("btn_Close"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    resize(820, 380);
    // Sets the window's texts; m_shown is still false, so no row is drawn yet.
    ShowTexts();
}

void TFormBudget::changeEvent(QEvent* e)
{
    // The window redraws itself before the base class handles the event.
    if (e->type() == QEvent::LanguageChange) ShowTexts();
    QDialog::changeEvent(e);
}

void TFormBudget::ShowTexts()
{
    setWindowTitle(Tr(QStringLiteral("Бюджет неопределённости точки")));
    tbl_Terms->setHorizontalHeaderLabels({Tr(QStringLiteral("Составляющая")), Tr(QStringLiteral("Значение")),
                                          Tr(QStringLiteral("Тип")), Tr(QStringLiteral("Делитель")),
                                          Tr(QStringLiteral("Коэф. чувствительности")), QStringLiteral("u"),
                                          QStringLiteral("ν")});
    m_close->setText(Tr(QStringLiteral("Закрыть")));
    if (m_shown) ShowRow(m_row, m_number, m_unit);
}

void TFormBudget::ShowRow(const ResultRow& row, int number, const QString& russianUnit)
{
    // The row is kept before drawing so that a later language change can call ShowRow again with
    // the same values.
    m_shown = true;
    m_row = row;
    m_number = number;
    m_unit = russianUnit;
    // Only the displayed copy is translated. m_unit keeps the Russian form, so each redraw
    // translates it anew.
    const QString unit = Tr(russianUnit); // the units are phrases of the program
    lab_Title->setText(Tr(QStringLiteral("Точка %1: эталон %2, измеренное %3 %4"))
                           .arg(number)
                           .arg(Number(row.reference), Number(row.measured), unit));
    const Budget* b = BudgetKeeper::Instance().Find(row);
    // The table is emptied before either branch, so a row without a budget leaves no terms from
    // the previous row.
    tbl_Terms->setRowCount(0);
    if (!b) {
        tbl_Terms->hide();
        lab_Summary->setText(
            QStringLiteral("U = %1, %2").arg(UText(row.uncertainty, unit), CoverageText(row.coverage)));
        lab_Note->setText(
            IsArchiveRow(row)
                ? Tr(QStringLiteral(
                      "Бюджет неопределённости не сохранён: точка перенесена из архива калибратора."))
                : Tr(QStringLiteral(
                      "Бюджет неопределённости не сохранён: список восстановлен после перезапуска "
                      "программы или точка добавлена не процедурой поверки.")));
        return;
    }
    tbl_Terms->show();
    tbl_Terms->setRowCount(int(b->terms.size()));
    for (int i = 0; i < int(b->terms.size()); ++i) {
        const QStringList cells = BudgetTermTexts(b->terms[size_t(i)]);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every column but the name is right-aligned.
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tbl_Terms->setItem(i, c, item);
        }
    }
    tbl_Terms->resizeColumnsToContents();
    // The five-argument arg fills %1 to %5 in order, and %5 appears twice, so both places get the
    // unit.
    lab_Summary->setText(QStringLiteral("u_c = %1 %5;   ν_eff = %2;   %3 (P = 95.45 %);   U = k·u_c = %4 %5")
                             .arg(Number(b->combined), Dof(b->effectiveDof), CoverageText(float(b->coverage)),
                                  Number(b->expanded), unit));
    // The note says which U the row carries. For a documented row it quotes the row's own U and k,
    // since the GUM figures above are then only for comparison.
    if (row.method == int(UncertaintyMethod::Gum))
        lab_Note->setText(Tr(QStringLiteral("U этой точки получена по бюджету GUM (JCGM 100:2008).")));
    else
        lab_Note->setText(
            Tr(QStringLiteral("U этой точки получена по документированному бюджету калибратора: U = "
                              "%1, %2. Бюджет по GUM из тех же данных приведён для сравнения."))
                .arg(UText(row.uncertainty, unit), CoverageText(row.coverage)));
}

} // namespace verification
