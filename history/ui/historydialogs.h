// The small dialogs of the history: the choice made at recording (which instrument of the register,
// which stage), the database settings, and a correction of a recorded event.
#pragma once

#include "history/target.h"
#include "history/types.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace history {

struct RecordChoice;
struct RecordQuestion;

/// "Запись в историю поверок": the instrument (the register's one with the same serial number and
/// type, a new one, or one of the similar ones, which the user has to pick himself), the stage
/// (single, as found, as left of one of the instrument's open as-found records) and the name.
class TRecordDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRecordDialog(const RecordQuestion& question, QWidget* parent = nullptr);
    /// The choice as the controls stand.
    RecordChoice Choice() const;
    /// Shows the dialog modally; a cancelled one gives accepted = false.
    static RecordChoice Ask(const RecordQuestion& question);

    QComboBox* cb_Instrument;
    QLabel* lab_Near;
    QRadioButton* rb_Single;
    QRadioButton* rb_AsFound;
    QRadioButton* rb_AsLeft;
    QComboBox* cb_AsFound;
    QLineEdit* ed_TypedName;
    QLabel* lab_Typed;

    /// Every text of the dialog in the interface's language (at construction and at a new language).
    void ShowTexts();

protected:
    void changeEvent(QEvent* event) override;

private:
    void InstrumentChanged();
    /// The open as-found record `id` of the instrument chosen.
    const Event* AsFoundEvent(RowId id) const;
    const RecordQuestion& m_question;
    QLabel* m_instrumentLabel;
    QGroupBox* m_stage;
    QLabel* m_typedNameLabel;
    QDialogButtonBox* m_buttons;
};

/// "База данных истории поверок": SQLite file or PostgreSQL server (host, port, database, user).
/// There is no password field: the server's password is kept by libpq (~/.pgpass).
class TDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDatabaseDialog(const Target& target, QWidget* parent = nullptr);
    /// The target the fields give.
    Target Result() const;

    QComboBox* cb_Engine;
    QLineEdit* ed_File;
    QLineEdit* ed_Host;
    QSpinBox* se_Port;
    QLineEdit* ed_Database;
    QLineEdit* ed_User;

    /// Every text of the dialog in the interface's language (at construction and at a new language).
    void ShowTexts();

protected:
    void changeEvent(QEvent* event) override;

private:
    QStackedWidget* m_pages;
    Target m_base;
    QLabel* m_labels[6]; // engine, file, server, port, database, user
    QPushButton* m_browse;
    QLabel* m_note;
    QDialogButtonBox* m_buttons;
};

/// "Исправление записи": a correction of a recorded event (its protocol number, people and
/// conditions as they should have been) or its withdrawal, always with a reason.
class TCorrectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCorrectionDialog(const Event& event, QWidget* parent = nullptr);
    /// The replacement the fields give (a copy of the event with the typed texts).
    Event Replacement() const;
    bool Withdraw() const;
    QString Reason() const;
    /// OK only with a reason.
    void accept() override;

    QCheckBox* cb_Withdraw;
    QLineEdit* ed_ProtocolNumber;
    QLineEdit* ed_ProtocolDate;
    QLineEdit* ed_Performer;
    QLineEdit* ed_Checker;
    QPlainTextEdit* ed_Reason;

    /// Every text of the dialog in the interface's language (at construction and at a new language).
    void ShowTexts();

protected:
    void changeEvent(QEvent* event) override;

private:
    Event m_event;
    QLabel* m_head;
    QLabel* m_labels[5]; // protocol number, protocol date, performer, checker, reason
    QDialogButtonBox* m_buttons;
};

} // namespace history
