// The uncertainty budget of one result row, as a table of its terms (term, value, type, divisor,
// sensitivity, u, ν) under u_c, ν_eff, k and U. A row whose budget was not kept (a record from the
// calibrator's archive, a list restored after a restart) says so, with the U and k it carries.
#pragma once

#include "verification/budget.h"
#include "verification/results.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace verification {

/// The texts of a budget table's cells, in column order (term, value, type, divisor, sensitivity,
/// u, ν); numbers with four significant digits and '.' whatever the locale.
QStringList BudgetTermTexts(const BudgetTerm& term);

class TFormBudget : public QDialog {
    Q_OBJECT
public:
    explicit TFormBudget(QWidget* parent = nullptr);

    /// Shows the budget of `row`, number `number` (from 1) of the list, its values in `unit`.
    /// `unit` is the unit as the program keeps it (Russian); the window shows it in the interface's
    /// language and follows a switch of the language while it is open.
    void ShowRow(const ResultRow& row, int number, const QString& unit);

    QLabel* lab_Title;
    QTableWidget* tbl_Terms;
    QLabel* lab_Summary; ///< u_c, ν_eff, k and U
    QLabel* lab_Note;    ///< how the row's U was worked out, or why there is no budget

protected:
    void changeEvent(QEvent* e) override;

private:
    /// The window's own texts and the row shown, in the interface's language.
    void ShowTexts();

    QPushButton* m_close;
    bool m_shown = false; ///< a row was shown: m_row, m_number and m_unit hold it
    ResultRow m_row{};
    int m_number = 0;
    QString m_unit;
};

} // namespace verification
