// The results table: one line per row of the results list, numbered from 1, with the reference and
// the measured value, then for a verification the error, the tolerance and the verdict, for a
// calibration the uncertainty (headed with the rows' k, or each U with its own where they differ);
// and the test uncertainty ratio of each point. A list holding records
// from the calibrator's archive is shown as a verification whatever the page is set to: they come
// judged. Errors and tolerances keep the unit of their row (RowErrorUnit): the headers state the
// unit the rows share; where they differ, the headers state none and each cell states its own. The
// table reads the list and the protocol record as they are; Refresh() follows a change of the list.
#pragma once

#include "verification/protocoldata.h"
#include "verification/results.h"

#include <QAbstractTableModel>

namespace verification {

class TResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColNumber,
        ColReference,
        ColMeasured,
        ColErrorOrU,
        ColTolerance,
        ColVerdict,
        ColTur,
        ColumnCount
    };

    /// `data`: the record whose decimals and verification kind the texts follow.
    TResultsModel(const ResultList& list, const reports::ProtocolData& data, QObject* parent = nullptr);

    /// Verification (true: error, tolerance, verdict, red lines for failing points) or calibration.
    void SetVerification(bool verification);
    bool Verification() const { return m_verification; }
    /// Whether the error, tolerance and verdict columns show: a verification, or a list holding
    /// archive records.
    bool ShowsVerdicts() const;
    /// The unit every row's error is in (the page's kind's for an empty list); false when the rows
    /// differ.
    bool ListUnit(ErrorUnit* unit) const;
    /// Rebuilds the table from the list.
    void Refresh();
    /// The captions and texts in the interface's new language: the views redraw them, keeping
    /// their selection.
    void TextsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The text of a cell (what the table shows).
    QString Text(int row, int column) const;
    /// Whether the cell is drawn red: a failing point in a verification, a ratio below 4.
    bool Red(int row, int column) const;
    /// The test uncertainty ratio of a row (NaN when it cannot be told).
    float Tur(int row) const;

    /// Whether every row with a U has the same k; that k's text ("k = 2" for an empty list) and
    /// whether a row's U is a GUM budget's.
    bool SharedCoverage(QString* text = nullptr, bool* gum = nullptr) const;
    /// "k = 2.05": a row's k (a row without one: the documented budgets' 2).
    static QString RowCoverage(const ResultRow& row);

private:
    QString ErrorText(const ResultRow& row, float value, int decimals) const;

    const ResultList& m_list;
    const reports::ProtocolData& m_data;
    bool m_verification = false;
    int m_count = 0;
};

} // namespace verification
