#include "history/ui/historydialogs.h"

#include "history/ui/historysession.h"
#include "platform/messageservice.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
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
    QString t = i.type.isEmpty() ? i.name : i.type;
    t += QStringLiteral(" зав.№ %1").arg(i.serial);
    if (!i.owner.isEmpty()) t += QStringLiteral(", %1").arg(i.owner);
    return t;
}

QString EventText(const Event& e)
{
    QString t = e.performedUtc.toOffsetFromUtc(e.utcOffsetSeconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!e.protocolNumber.isEmpty()) t += QStringLiteral(", протокол № %1").arg(e.protocolNumber);
    t += e.passed ? QStringLiteral(", годен") : QStringLiteral(", не годен");
    return t;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// OK and Cancel under a dialog's fields ("Отмена" in the program's words; `ok` the OK button's own).
void AddButtons(QDialog* dialog, QVBoxLayout* layout, const QString& ok = {})
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (!ok.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(ok);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

// --- recording -------------------------------------------------------------------------------

TRecordDialog::TRecordDialog(const RecordQuestion& question, QWidget* parent)
    : QDialog(parent), m_question(question)
{
    setObjectName(QStringLiteral("Form_HistoryRecord"));
    setWindowTitle(QStringLiteral("Запись в историю поверок"));
    auto* layout = new QVBoxLayout(this);
    const Instrument& typed = question.recording.instrument;
    auto* head = new QLabel(QStringLiteral("Поверяемый прибор: %1").arg(InstrumentText(typed)), this);
    head->setObjectName(QStringLiteral("lab_Typed"));
    layout->addWidget(head);

    auto* form = new QFormLayout;
    cb_Instrument = new QComboBox(this);
    cb_Instrument->setObjectName(QStringLiteral("cb_Instrument"));
    if (question.exact)
        cb_Instrument->addItem(QStringLiteral("из реестра: %1").arg(InstrumentText(typed)),
                               QVariant::fromValue<qlonglong>(question.exact));
    else
        cb_Instrument->addItem(QStringLiteral("новый прибор: %1").arg(InstrumentText(typed)),
                               QVariant::fromValue<qlonglong>(0));
    for (const Instrument& i : question.near)
        cb_Instrument->addItem(QStringLiteral("похожий в реестре: %1").arg(InstrumentText(i)),
                               QVariant::fromValue<qlonglong>(i.id));
    form->addRow(QStringLiteral("Прибор:"), cb_Instrument);
    lab_Near = new QLabel(this);
    lab_Near->setObjectName(QStringLiteral("lab_Near"));
    lab_Near->setWordWrap(true);
    if (!question.near.empty())
        lab_Near->setText(QStringLiteral("В реестре есть похожие приборы (%1). Если это один из них, выберите его: "
                                         "записи не объединяются без вашего выбора.")
                              .arg(question.near.size()));
    lab_Near->setVisible(!question.near.empty());
    form->addRow(lab_Near);

    auto* stage = new QGroupBox(QStringLiteral(" Этап "), this);
    stage->setObjectName(QStringLiteral("gb_Stage"));
    auto* sl = new QVBoxLayout(stage);
    rb_Single = new QRadioButton(QStringLiteral("однократная поверка"), stage);
    rb_Single->setObjectName(QStringLiteral("rb_Single"));
    rb_AsFound = new QRadioButton(QStringLiteral("до регулировки"), stage);
    rb_AsFound->setObjectName(QStringLiteral("rb_AsFound"));
    rb_AsLeft = new QRadioButton(QStringLiteral("после регулировки, к записи:"), stage);
    rb_AsLeft->setObjectName(QStringLiteral("rb_AsLeft"));
    cb_AsFound = new QComboBox(stage);
    cb_AsFound->setObjectName(QStringLiteral("cb_AsFound"));
    rb_Single->setChecked(true);
    sl->addWidget(rb_Single);
    sl->addWidget(rb_AsFound);
    sl->addWidget(rb_AsLeft);
    sl->addWidget(cb_AsFound);
    ed_TypedName = Edit(this, "ed_TypedName", question.recording.event.performer);
    form->addRow(stage);
    form->addRow(QStringLiteral("Записал (Ф.И.О.):"), ed_TypedName);
    layout->addLayout(form);

    AddButtons(this, layout, QStringLiteral("Записать"));

    connect(cb_Instrument, &QComboBox::currentIndexChanged, this, [this] { InstrumentChanged(); });
    connect(rb_AsLeft, &QRadioButton::toggled, cb_AsFound, &QWidget::setEnabled);
    InstrumentChanged();
}

void TRecordDialog::InstrumentChanged()
{
    const RowId id = cb_Instrument->currentData().toLongLong();
    cb_AsFound->clear();
    const auto it = m_question.openAsFound.find(id);
    if (id && it != m_question.openAsFound.end())
        for (const Event& e : it->second)
            cb_AsFound->addItem(EventText(e), QVariant::fromValue<qlonglong>(e.id));
    const bool any = cb_AsFound->count() > 0;
    rb_AsLeft->setEnabled(any);
    if (!any && rb_AsLeft->isChecked()) rb_Single->setChecked(true);
    // a run right after an open as-found record is most likely its as-left run
    if (any && rb_Single->isChecked()) rb_AsLeft->setChecked(true);
    cb_AsFound->setEnabled(rb_AsLeft->isChecked());
}

RecordChoice TRecordDialog::Choice() const
{
    RecordChoice c;
    c.accepted = true;
    c.instrumentId = cb_Instrument->currentData().toLongLong();
    c.stage = rb_AsLeft->isChecked() ? Stage::AsLeft : rb_AsFound->isChecked() ? Stage::AsFound : Stage::Single;
    if (c.stage == Stage::AsLeft) c.asFoundId = cb_AsFound->currentData().toLongLong();
    c.typedName = ed_TypedName->text().trimmed();
    return c;
}

RecordChoice TRecordDialog::Ask(const RecordQuestion& question)
{
    TRecordDialog d(question);
    if (d.exec() != QDialog::Accepted) return RecordChoice{};
    return d.Choice();
}

// --- database settings -----------------------------------------------------------------------

TDatabaseDialog::TDatabaseDialog(const Target& target, QWidget* parent) : QDialog(parent), m_base(target)
{
    setObjectName(QStringLiteral("Form_HistoryDatabase"));
    setWindowTitle(QStringLiteral("База данных истории поверок"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    cb_Engine = new QComboBox(this);
    cb_Engine->setObjectName(QStringLiteral("cb_Engine"));
    cb_Engine->addItems({QStringLiteral("SQLite (файл на этом компьютере)"),
                         QStringLiteral("PostgreSQL (сервер лаборатории)")});
    top->addRow(QStringLiteral("Хранилище:"), cb_Engine);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    auto* file = new QWidget(m_pages);
    auto* fl = new QHBoxLayout(file);
    fl->setContentsMargins(0, 0, 0, 0);
    ed_File = Edit(file, "ed_File", target.file);
    auto* browse = new QPushButton(QStringLiteral("выбрать"), file);
    browse->setObjectName(QStringLiteral("btn_File"));
    fl->addWidget(new QLabel(QStringLiteral("Файл:"), file));
    fl->addWidget(ed_File, 1);
    fl->addWidget(browse);
    m_pages->addWidget(file);

    auto* server = new QWidget(m_pages);
    auto* sl = new QFormLayout(server);
    sl->setContentsMargins(0, 0, 0, 0);
    ed_Host = Edit(server, "ed_Host", target.host);
    ed_Host->setPlaceholderText(QStringLiteral("имя сервера или папка сокета, /run/postgresql"));
    se_Port = new QSpinBox(server);
    se_Port->setObjectName(QStringLiteral("se_Port"));
    se_Port->setRange(1, 65535);
    se_Port->setValue(target.port > 0 ? target.port : 5432);
    ed_Database = Edit(server, "ed_Database", target.database);
    ed_User = Edit(server, "ed_User", target.user);
    ed_User->setPlaceholderText(QStringLiteral("пользователь системы"));
    sl->addRow(QStringLiteral("Сервер:"), ed_Host);
    sl->addRow(QStringLiteral("Порт:"), se_Port);
    sl->addRow(QStringLiteral("База данных:"), ed_Database);
    sl->addRow(QStringLiteral("Пользователь:"), ed_User);
    auto* note = new QLabel(QStringLiteral("Пароль программа не хранит: его берёт libpq из файла ~/.pgpass "
                                           "или переменной PGPASSWORD."),
                            server);
    note->setWordWrap(true);
    sl->addRow(note);
    m_pages->addWidget(server);
    layout->addWidget(m_pages);

    AddButtons(this, layout);

    connect(cb_Engine, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Файл базы данных"), ed_File->text(),
                                                       QStringLiteral("SQLite (*.sqlite *.db)"), nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty()) ed_File->setText(f);
    });
    cb_Engine->setCurrentIndex(target.engine == Engine::Postgresql ? 1 : 0);
    m_pages->setCurrentIndex(cb_Engine->currentIndex());
}

Target TDatabaseDialog::Result() const
{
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
    setWindowTitle(QStringLiteral("Исправление записи"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QLabel(QStringLiteral("Запись от %1. Запись не изменяется: исправление добавляется "
                                           "новой записью со ссылкой на неё и причиной.")
                                .arg(EventText(event)),
                            this);
    head->setWordWrap(true);
    layout->addWidget(head);
    auto* form = new QFormLayout;
    cb_Withdraw = new QCheckBox(QStringLiteral("отозвать запись (ошибочная поверка)"), this);
    cb_Withdraw->setObjectName(QStringLiteral("cb_Withdraw"));
    ed_ProtocolNumber = Edit(this, "ed_ProtocolNumber", event.protocolNumber);
    ed_ProtocolDate = Edit(this, "ed_ProtocolDate", event.protocolDate);
    ed_Performer = Edit(this, "ed_Performer", event.performer);
    ed_Checker = Edit(this, "ed_Checker", event.checker);
    ed_Reason = new QPlainTextEdit(this);
    ed_Reason->setObjectName(QStringLiteral("ed_Reason"));
    ed_Reason->setMaximumHeight(70);
    form->addRow(cb_Withdraw);
    form->addRow(QStringLiteral("№ протокола:"), ed_ProtocolNumber);
    form->addRow(QStringLiteral("Дата протокола:"), ed_ProtocolDate);
    form->addRow(QStringLiteral("Поверитель:"), ed_Performer);
    form->addRow(QStringLiteral("Проверил:"), ed_Checker);
    form->addRow(QStringLiteral("Причина:"), ed_Reason);
    layout->addLayout(form);
    AddButtons(this, layout);
    connect(cb_Withdraw, &QCheckBox::toggled, this, [this](bool on) {
        for (QLineEdit* e : {ed_ProtocolNumber, ed_ProtocolDate, ed_Performer, ed_Checker})
            e->setEnabled(!on);
    });
}

Event TCorrectionDialog::Replacement() const
{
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
    return ed_Reason->toPlainText().trimmed();
}

void TCorrectionDialog::accept()
{
    if (Reason().isEmpty()) {
        ed_Reason->setFocus();
        platform::Messages().Show(platform::MessageService::Kind::Error, QString(),
                                  QStringLiteral("Не указана причина исправления!"));
        return;
    }
    QDialog::accept();
}

} // namespace history
