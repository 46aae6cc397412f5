/*
 * Three modal dialogs for the history, all built the same way. Each constructor creates named
 * widgets with empty texts and then calls ShowTexts, which fills every visible text through
 * platform::Tr; changeEvent calls ShowTexts again on a language change. The caller reads the
 * result from the controls after exec: Choice, Result, or Replacement, Withdraw and Reason.
 * TRecordDialog keeps only a reference to its question, so the question must outlive the dialog;
 * Ask guarantees this by keeping the dialog on its own stack. The helpers in the anonymous
 * namespace give controls object names and supply the program's own OK and Cancel buttons.
 */
#include "history/ui/historydialogs.h"

#include "history/ui/historysession.h"
#include "platform/language.h"
#include "platform/messageservice.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace history {
namespace {

QString InstrumentText(const Instrument& i)
{
    // The type is preferred, with the name used when the type is empty. For example, type "X",
    // serial "12" and owner "Lab" give "X зав.№ 12, Lab".
    QString t = platform::Tr(QStringLiteral("%1 зав.№ %2")).arg(i.type.isEmpty() ? i.name : i.type, i.serial);
    if (!i.owner.isEmpty()) t += QStringLiteral(", %1").arg(i.owner);
    return t;
}

QString EventText(const Event& e)
{
    // The time is shown in the event's own UTC offset, not local time. For example, 09:00 UTC with
    // an offset of 10800 seconds shows as 12:00.
    QString t = e.performedUtc.toOffsetFromUtc(e.utcOffsetSeconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!e.protocolNumber.isEmpty()) t += platform::Tr(QStringLiteral(", протокол № %1")).arg(e.protocolNumber);
    t += e.passed ? platform::Tr(QStringLiteral(", годен")) : platform::Tr(QStringLiteral(", не годен"));
    return t;
}

// A caption of a form's row, named so that its text can be set again.
QLabel* RowLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// OK and Cancel under a dialog's fields (their texts: ButtonTexts). Buttons of our own: Qt's
// standard ones take Qt's words again at a new language, whatever the dialog set.
QDialogButtonBox* AddButtons(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->setObjectName(QStringLiteral("bb_Buttons"));
    // Both buttons start without text. ButtonTexts finds them later by these object names, so the
    // names must match there.
    buttons->addButton(QString(), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btn_Ok"));
    buttons->addButton(QString(), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btn_Cancel"));
    // QDialog::accept is virtual, so this connection also reaches an override such as
    // TCorrectionDialog::accept and its check.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// "Отмена" in the program's words; `ok` the OK button's own text ("" keeps OK).
void ButtonTexts(QDialogButtonBox* buttons, const QString& ok = {})
{
    // This relies on AddButtons having created both named buttons. An empty `ok` writes the
    // literal "OK".
    buttons->findChild<QPushButton*>(QStringLiteral("btn_Ok"))->setText(ok.isEmpty() ? QStringLiteral("OK") : ok);
    buttons->findChild<QPushButton*>(QStringLiteral("btn_Cancel"))->setText(platform::Tr(QStringLiteral("Отмена")));
}

} // namespace

// --- recording -------------------------------------------------------------------------------

TRecordDialog::TRecordDialog(const RecordQuestion& question, QWidget* parent)
    : QDialog(parent), m_question(question)
{
    setObjectName(QStringLiteral("Form_HistoryRecord"));
    auto* layout = new QVBoxLayout(this);
    lab_Typed = new QLabel(this);
    lab_Typed->setObjectName(QStringLiteral("lab_Typed"));
    layout->addWidget(lab_Typed);

    auto* form = new QFormLayout;
    cb_Instrument = new QComboBox(this);
    cb_Instrument->setObjectName(QStringLiteral("cb_Instrument"));
    // the proposal (the register's own or a new one), then the similar ones; ShowTexts names them
    cb_Instrument->addItem(QString(), QVariant::fromValue<qlonglong>(question.exact));
    for (const Instrument& i : question.near)
        cb_Instrument->addItem(QString(), QVariant::fromValue<qlonglong>(i.id));
    m_instrumentLabel = RowLabel(this, "lab_Instrument");
    form->addRow(m_instrumentLabel, cb_Instrument);
    lab_Near = new QLabel(this);
    lab_Near->setObjectName(QStringLiteral("lab_Near"));
    lab_Near->setWordWrap(true);
    // The note about similar instruments is shown only when there are any, and ShowTexts sets its
    // text only in that case.
    lab_Near->setVisible(!question.near.empty());
    form->addRow(lab_Near);

    m_stage = new QGroupBox(this);
    m_stage->setObjectName(QStringLiteral("gb_Stage"));
    auto* sl = new QVBoxLayout(m_stage);
    rb_Single = new QRadioButton(m_stage);
    rb_Single->setObjectName(QStringLiteral("rb_Single"));
    rb_AsFound = new QRadioButton(m_stage);
    rb_AsFound->setObjectName(QStringLiteral("rb_AsFound"));
    rb_AsLeft = new QRadioButton(m_stage);
    rb_AsLeft->setObjectName(QStringLiteral("rb_AsLeft"));
    cb_AsFound = new QComboBox(m_stage);
    cb_AsFound->setObjectName(QStringLiteral("cb_AsFound"));
    rb_Single->setChecked(true);
    sl->addWidget(rb_Single);
    sl->addWidget(rb_AsFound);
    sl->addWidget(rb_AsLeft);
    sl->addWidget(cb_AsFound);
    // The name field starts with the performer already in the recording.
    ed_TypedName = Edit(this, "ed_TypedName", question.recording.event.performer);
    form->addRow(m_stage);
    m_typedNameLabel = RowLabel(this, "lab_TypedName");
    form->addRow(m_typedNameLabel, ed_TypedName);
    layout->addLayout(form);

    m_buttons = AddButtons(this, layout);

    // Picking another instrument reloads the as-found list for that instrument.
    connect(cb_Instrument, &QComboBox::currentIndexChanged, this, [this] { InstrumentChanged(); });
    // The as-found list is usable only while "as left" is checked.
    connect(rb_AsLeft, &QRadioButton::toggled, cb_AsFound, &QWidget::setEnabled);
    // ShowTexts names the instrument items before InstrumentChanged fills the as-found list, which
    // writes its item texts itself.
    ShowTexts();
    InstrumentChanged();
}

void TRecordDialog::ShowTexts()
{
    using platform::Tr;
    setWindowTitle(Tr(QStringLiteral("Запись в историю поверок")));
    const Instrument& typed = m_question.recording.instrument;
    lab_Typed->setText(Tr(QStringLiteral("Поверяемый прибор: %1")).arg(InstrumentText(typed)));
    // A non-zero exact id means the typed instrument was found in the register.
    cb_Instrument->setItemText(0, m_question.exact ? Tr(QStringLiteral("из реестра: %1")).arg(InstrumentText(typed))
                                                   : Tr(QStringLiteral("новый прибор: %1")).arg(InstrumentText(typed)));
    // The similar instruments sit at combo index k + 1, behind the proposal at index 0.
    for (size_t k = 0; k < m_question.near.size(); ++k)
        cb_Instrument->setItemText(int(k) + 1,
                                   Tr(QStringLiteral("похожий в реестре: %1")).arg(InstrumentText(m_question.near[k])));
    m_instrumentLabel->setText(Tr(QStringLiteral("Прибор:")));
    if (!m_question.near.empty())
        lab_Near->setText(Tr(QStringLiteral("В реестре есть похожие приборы (%1). Если это один из них, выберите его: "
                                            "записи не объединяются без вашего выбора."))
                              .arg(m_question.near.size()));
    m_stage->setTitle(Tr(QStringLiteral(" Этап ")));
    rb_Single->setText(Tr(QStringLiteral("однократная поверка")));
    rb_AsFound->setText(Tr(QStringLiteral("до регулировки")));
    rb_AsLeft->setText(Tr(QStringLiteral("после регулировки, к записи:")));
    // Each as-found item is re-texted by looking its id up among the current instrument's open
    // records. An item that is not found keeps its old text.
    for (int k = 0; k < cb_AsFound->count(); ++k)
        if (const Event* e = AsFoundEvent(cb_AsFound->itemData(k).toLongLong())) cb_AsFound->setItemText(k, EventText(*e));
    m_typedNameLabel->setText(Tr(QStringLiteral("Записал (Ф.И.О.):")));
    ButtonTexts(m_buttons, Tr(QStringLiteral("Записать")));
}

const Event* TRecordDialog::AsFoundEvent(RowId id) const
{
    // The lookup uses the instrument selected now. InstrumentChanged keeps cb_AsFound filled from
    // that same instrument, so the ids match.
    const auto it = m_question.openAsFound.find(cb_Instrument->currentData().toLongLong());
    if (it == m_question.openAsFound.end()) return nullptr;
    for (const Event& e : it->second)
        if (e.id == id) return &e;
    return nullptr;
}

void TRecordDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ShowTexts();
}

void TRecordDialog::InstrumentChanged()
{
    const RowId id = cb_Instrument->currentData().toLongLong();
    cb_AsFound->clear();
    const auto it = m_question.openAsFound.find(id);
    // Id 0 is skipped even if the map had a key 0, so a new instrument never offers as-found
    // records.
    if (id && it != m_question.openAsFound.end())
        for (const Event& e : it->second)
            cb_AsFound->addItem(EventText(e), QVariant::fromValue<qlonglong>(e.id));
    const bool any = cb_AsFound->count() > 0;
    rb_AsLeft->setEnabled(any);
    // If "as left" was checked but this instrument has no open as-found record, the choice falls
    // back to single.
    if (!any && rb_AsLeft->isChecked()) rb_Single->setChecked(true);
    // a run right after an open as-found record is most likely its as-left run
    if (any && rb_Single->isChecked()) rb_AsLeft->setChecked(true);
    // This is set here as well, because toggled fires only when the check state changes.
    cb_AsFound->setEnabled(rb_AsLeft->isChecked());
}

RecordChoice TRecordDialog::Choice() const
{
    RecordChoice c;
    // Choice always reports acceptance; on cancel, Ask returns a default-constructed RecordChoice
    // instead.
    c.accepted = true;
    c.instrumentId = cb_Instrument->currentData().toLongLong();
    // The three radio buttons share the group box as their parent, so Qt's auto-exclusivity leaves
    // at most one checked.
    c.stage = rb_AsLeft->isChecked() ? Stage::AsLeft : rb_AsFound->isChecked() ? Stage::AsFound : Stage::Single;
    // asFoundId is written only for the as-left stage; for the other stages it keeps
    // RecordChoice's default.
    if (c.stage == Stage::AsLeft) c.asFoundId = cb_AsFound->currentData().toLongLong();
    c.typedName = ed_TypedName->text().trimmed();
    return c;
}

RecordChoice TRecordDialog::Ask(const RecordQuestion& question)
{
    TRecordDialog d(question);
    // The dialog has no parent and lives only for this call, so the question reference stays valid
    // throughout.
    if (d.exec() != QDialog::Accepted) return RecordChoice{};
    return d.Choice();
}

// --- database settings -----------------------------------------------------------------------

TDatabaseDialog::TDatabaseDialog(const Target& target, QWidget* parent) : QDialog(parent), m_base(target)
{
    setObjectName(QStringLiteral("Form_HistoryDatabase"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    cb_Engine = new QComboBox(this);
    cb_Engine->setObjectName(QStringLiteral("cb_Engine"));
    // Index 0 is SQLite and index 1 is PostgreSQL. Result, the page order and the initial
    // selection all depend on this order.
    cb_Engine->addItems({QString(), QString()}); // SQLite, PostgreSQL: ShowTexts names them
    m_labels[0] = RowLabel(this, "lab_Engine");
    top->addRow(m_labels[0], cb_Engine);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    auto* file = new QWidget(m_pages);
    auto* fl = new QHBoxLayout(file);
    // Zero margins keep the page's fields aligned with the engine row above.
    fl->setContentsMargins(0, 0, 0, 0);
    ed_File = Edit(file, "ed_File", target.file);
    m_browse = new QPushButton(file);
    m_browse->setObjectName(QStringLiteral("btn_File"));
    m_labels[1] = RowLabel(file, "lab_File");
    fl->addWidget(m_labels[1]);
    fl->addWidget(ed_File, 1);
    fl->addWidget(m_browse);
    m_pages->addWidget(file);

    auto* server = new QWidget(m_pages);
    auto* sl = new QFormLayout(server);
    sl->setContentsMargins(0, 0, 0, 0);
    ed_Host = Edit(server, "ed_Host", target.host);
    se_Port = new QSpinBox(server);
    se_Port->setObjectName(QStringLiteral("se_Port"));
    // A target port of 0 or less is shown as 5432, inside the allowed 1..65535.
    se_Port->setRange(1, 65535);
    se_Port->setValue(target.port > 0 ? target.port : 5432);
    ed_Database = Edit(server, "ed_Database", target.database);
    ed_User = Edit(server, "ed_User", target.user);
    m_labels[2] = RowLabel(server, "lab_Host");
    m_labels[3] = RowLabel(server, "lab_Port");
    m_labels[4] = RowLabel(server, "lab_Database");
    m_labels[5] = RowLabel(server, "lab_User");
    sl->addRow(m_labels[2], ed_Host);
    sl->addRow(m_labels[3], se_Port);
    sl->addRow(m_labels[4], ed_Database);
    sl->addRow(m_labels[5], ed_User);
    m_note = RowLabel(server, "lab_Password");
    m_note->setWordWrap(true);
    sl->addRow(m_note);
    m_pages->addWidget(server);
    layout->addWidget(m_pages);

    m_buttons = AddButtons(this, layout);

    // The combo index selects the page directly, so the pages must be added in the same order as
    // the items.
    connect(cb_Engine, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // DontConfirmOverwrite lets an existing database file be chosen without an overwrite
        // question, while a save dialog still allows naming a new file.
        const QString f = QFileDialog::getSaveFileName(this, platform::Tr(QStringLiteral("Файл базы данных")),
                                                       ed_File->text(), QStringLiteral("SQLite (*.sqlite *.db)"),
                                                       nullptr, QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty()) ed_File->setText(f);
    });
    // Selecting PostgreSQL changes the index and switches the page through the connection above.
    // SQLite leaves the index at 0 and emits nothing, hence the explicit page set below.
    cb_Engine->setCurrentIndex(target.engine == Engine::Postgresql ? 1 : 0);
    m_pages->setCurrentIndex(cb_Engine->currentIndex());
    ShowTexts();
}

void TDatabaseDialog::ShowTexts()
{
    using platform::Tr;
    setWindowTitle(Tr(QStringLiteral("База данных истории поверок")));
    cb_Engine->setItemText(0, Tr(QStringLiteral("SQLite (файл на этом компьютере)")));
    cb_Engine->setItemText(1, Tr(QStringLiteral("PostgreSQL (сервер лаборатории)")));
    m_labels[0]->setText(Tr(QStringLiteral("Хранилище:")));
    m_labels[1]->setText(Tr(QStringLiteral("Файл:")));
    m_browse->setText(Tr(QStringLiteral("выбрать")));
    m_labels[2]->setText(Tr(QStringLiteral("Сервер:")));
    m_labels[3]->setText(Tr(QStringLiteral("Порт:")));
    m_labels[4]->setText(Tr(QStringLiteral("База данных:")));
    m_labels[5]->setText(Tr(QStringLiteral("Пользователь:")));
    ed_Host->setPlaceholderText(Tr(QStringLiteral("имя сервера или папка сокета, /run/postgresql")));
    ed_User->setPlaceholderText(Tr(QStringLiteral("пользователь системы")));
    m_note->setText(Tr(QStringLiteral("Пароль программа не хранит: его берёт libpq из файла ~/.pgpass "
                                      "или переменной PGPASSWORD.")));
    ButtonTexts(m_buttons);
}

void TDatabaseDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ShowTexts();
}

Target TDatabaseDialog::Result() const
{
    // The result starts from the given target, so fields this dialog does not show carry over. The
    // file and server fields are written whichever engine is chosen.
    Target t = m_base;
    t.engine = cb_Engine->currentIndex() == 1 ? Engine::Postgresql : Engine::Sqlite;
    t.file = ed_File->text().trimmed();
    t.host = ed_Host->text().trimmed();
    t.port = se_Port->value();
    t.database = ed_Database->text().trimmed();
    t.user = ed_User->text().trimmed();
    return t;
}

// --- corrections -----------------------------------------------------------------------------

TCorrectionDialog::TCorrectionDialog(const Event& event, QWidget* parent) : QDialog(parent), m_event(event)
{
    setObjectName(QStringLiteral("Form_HistoryCorrection"));
    auto* layout = new QVBoxLayout(this);
    m_head = RowLabel(this, "lab_Event");
    m_head->setWordWrap(true);
    layout->addWidget(m_head);
    auto* form = new QFormLayout;
    cb_Withdraw = new QCheckBox(this);
    cb_Withdraw->setObjectName(QStringLiteral("cb_Withdraw"));
    // Every field starts with the event's current value, so only the changed ones need typing.
    ed_ProtocolNumber = Edit(this, "ed_ProtocolNumber", event.protocolNumber);
    ed_ProtocolDate = Edit(this, "ed_ProtocolDate", event.protocolDate);
    ed_Performer = Edit(this, "ed_Performer", event.performer);
    ed_Checker = Edit(this, "ed_Checker", event.checker);
    ed_Reason = new QPlainTextEdit(this);
    ed_Reason->setObjectName(QStringLiteral("ed_Reason"));
    ed_Reason->setMaximumHeight(70);
    form->addRow(cb_Withdraw);
    // Names, fields and m_labels follow the same order, which is the order ShowTexts uses for its
    // five texts.
    const char* const names[] = {"lab_ProtocolNumber", "lab_ProtocolDate", "lab_Performer", "lab_Checker", "lab_Reason"};
    QWidget* const fields[] = {ed_ProtocolNumber, ed_ProtocolDate, ed_Performer, ed_Checker, ed_Reason};
    for (int k = 0; k < 5; ++k) {
        m_labels[k] = RowLabel(this, names[k]);
        form->addRow(m_labels[k], fields[k]);
    }
    layout->addLayout(form);
    m_buttons = AddButtons(this, layout);
    // Withdrawing disables the four fields, but the reason stays editable because accept demands a
    // reason either way.
    connect(cb_Withdraw, &QCheckBox::toggled, this, [this](bool on) {
        for (QLineEdit* e : {ed_ProtocolNumber, ed_ProtocolDate, ed_Performer, ed_Checker})
            e->setEnabled(!on);
    });
    ShowTexts();
}

void TCorrectionDialog::ShowTexts()
{
    using platform::Tr;
    setWindowTitle(Tr(QStringLiteral("Исправление записи")));
    m_head->setText(Tr(QStringLiteral("Запись от %1. Запись не изменяется: исправление добавляется "
                                      "новой записью со ссылкой на неё и причиной."))
                        .arg(EventText(m_event)));
    cb_Withdraw->setText(Tr(QStringLiteral("отозвать запись (ошибочная поверка)")));
    m_labels[0]->setText(Tr(QStringLiteral("№ протокола:")));
    m_labels[1]->setText(Tr(QStringLiteral("Дата протокола:")));
    m_labels[2]->setText(Tr(QStringLiteral("Поверитель:")));
    m_labels[3]->setText(Tr(QStringLiteral("Проверил:")));
    m_labels[4]->setText(Tr(QStringLiteral("Причина:")));
    ButtonTexts(m_buttons);
}

void TCorrectionDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ShowTexts();
}

Event TCorrectionDialog::Replacement() const
{
    // A copy of the event with the typed texts. The id is reset to 0 so the replacement does not
    // carry the id of the row it corrects; every other field is kept.
    Event e = m_event;
    e.id = 0;
    e.protocolNumber = ed_ProtocolNumber->text().trimmed();
    e.protocolDate = ed_ProtocolDate->text().trimmed();
    e.performer = ed_Performer->text().trimmed();
    e.checker = ed_Checker->text().trimmed();
    return e;
}

bool TCorrectionDialog::Withdraw() const
{
    return cb_Withdraw->isChecked();
}

QString TCorrectionDialog::Reason() const
{
    // Trimmed, so a reason made only of spaces counts as empty.
    return ed_Reason->toPlainText().trimmed();
}

void TCorrectionDialog::accept()
{
    // Without a reason the dialog stays open: focus moves to the reason and an error message is
    // shown.
    if (Reason().isEmpty()) {
        ed_Reason->setFocus();
        platform::Messages().Show(platform::MessageService::Kind::Error, QString(),
                                  platform::Tr(QStringLiteral("Не указана причина исправления!")));
        return;
    }
    // The base accept is reached only with a non-empty reason.
    QDialog::accept();
}

} // namespace history
