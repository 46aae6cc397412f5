/*
 * Lets the user pick, edit, add and delete temperature calibrators kept in a list file, and choose
 * how the reference thermometer's error is taken. TForm_KT is the modal editor of one calibrator
 * record, and TFrame_KT is the frame holding the list's combo. The combo shows one item per
 * record, followed by the add item last. m_shown and m_before track the index shown now and
 * before. m_current is the record being edited, and m_selected is the record used for uncertainty.
 * Uncertainty and reference error are worked out by verification's free functions from the frame's
 * current choices.
 */
#include "verification/ui/ktframe.h"

#include "link/ui/framekit.h"
#include "platform/cp1251.h"
#include "platform/filewrite.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "sensors/ui/fieldchecks.h"
#include "sensors/ui/labelededit.h"
#include "base/numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValidator>

#include <cmath>

namespace verification {
namespace {

const QString kAddItem = QStringLiteral("- добавить -");

using devlink::Caption;
using devlink::Named;

// A calibrator's name is stored as one token of Windows-1251 text: white space becomes '_',
// characters the code page lacks are refused.
class NameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input in place: white space becomes '_' and the text is accepted only if a
    // round trip through Windows-1251 gives it back unchanged. So typing "ТК 100" yields "ТК_100",
    // while a character outside the code page makes the keystroke Invalid.
    State validate(QString& input, int&) const override
    {
        for (QChar& c : input)
            if (c.isSpace()) c = u'_';
        return platform::FromCp1251(platform::ToCp1251(input)) == input ? Acceptable : Invalid;
    }
};

QString NameOf(const QString& text)
{
    // Trims before replacing, so outer white space is dropped rather than turned into '_': " ТК 1
    // " gives "ТК_1".
    QString name = text.trimmed();
    for (QChar& c : name)
        if (c.isSpace()) c = u'_';
    return name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The editor

TForm_KT::TForm_KT(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_KT"));
    setWindowTitle(QStringLiteral("Калибратор температуры"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Caption(this, "Label_Title", "Метрологические характеристики калибратора температуры"));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto edit = [this](const char* name) { return Named(new QLineEdit(this), name); };

    grid->addWidget(Caption(this, "Label_Name", "Название :"), 0, 0);
    ed_Name = edit("ed_Name");
    ed_Name->setMaxLength(kMaxCalibratorName);
    ed_Name->setValidator(new NameValidator(ed_Name));
    grid->addWidget(ed_Name, 0, 1, 1, 2);
    grid->addWidget(Caption(this, "Label_Range", "Диапазон воспр. температур, °C :"), 1, 0);
    ed_diap_min = edit("ed_diap_min");
    ed_diap_max = edit("ed_diap_max");
    grid->addWidget(ed_diap_min, 1, 1);
    grid->addWidget(ed_diap_max, 1, 2);
    grid->addWidget(Caption(this, "Label_Formula", "(°C) = ( a + b * t )"), 2, 0);
    grid->addWidget(Caption(this, "Label_A", "a"), 2, 1, Qt::AlignHCenter);
    grid->addWidget(Caption(this, "Label_B", "b"), 2, 2, Qt::AlignHCenter);
    // Each row names the two member pointers it fills, so one loop builds the four a/b lines of
    // the formula; the order here must match the order Prepare and btn_SaveClick use.
    struct Row {
        const char* label;
        const char* caption;
        QLineEdit** a;
        QLineEdit** b;
        const char* aName;
        const char* bName;
    } rows[] = {{"Label_Err", "Предел погрешности", &ed_A_err, &ed_B_err, "ed_A_err", "ed_B_err"},
                {"Label_Unst", "Нестабильность", &ed_A_unst, &ed_B_unst, "ed_A_unst", "ed_B_unst"},
                {"Label_Vg", "Вертикальный градиент", &ed_A_vg, &ed_B_vg, "ed_A_vg", "ed_B_vg"},
                {"Label_Hg", "Горизонтальный градиент", &ed_A_hg, &ed_B_hg, "ed_A_hg", "ed_B_hg"}};
    // Rows 0–2 hold the name, the range and the a/b header, so the coefficient rows take 3 to 6
    // and the last-digit row lands on 7.
    int r = 3;
    for (const Row& row : rows) {
        grid->addWidget(Caption(this, row.label, row.caption), r, 0);
        *row.a = edit(row.aName);
        *row.b = edit(row.bName);
        grid->addWidget(*row.a, r, 1);
        grid->addWidget(*row.b, r, 2);
        ++r;
    }
    grid->addWidget(Caption(this, "Label_Acc", "Единица последнего разряда, °C :"), r, 0);
    ed_acc = edit("ed_acc");
    grid->addWidget(ed_acc, r, 1);

    // Every numeric field gets the key filter; the name is left out, as its validator governs it.
    for (QLineEdit* e : {ed_diap_min, ed_diap_max, ed_A_err, ed_B_err, ed_A_unst, ed_B_unst, ed_A_vg, ed_B_vg,
                         ed_A_hg, ed_B_hg, ed_acc})
        sensors::InstallNumericKeyFilter(e);

    auto* buttons = new QHBoxLayout;
    btn_Save = Named(new QPushButton(QStringLiteral("OK"), this), "btn_Save");
    btn_Cancel = Named(new QPushButton(QStringLiteral(" Отмена"), this), "btn_Cancel");
    btn_Save->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Cancel);
    layout->addLayout(buttons);
    // Routed through btn_SaveClick rather than accept, so the dialog closes only when every field
    // checks out.
    connect(btn_Save, &QPushButton::clicked, this, [this] { btn_SaveClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_KT::Prepare(const sensors::TCalibratorRecord* current)
{
    QLineEdit* const ab[8] = {ed_A_err, ed_B_err, ed_A_unst, ed_B_unst, ed_A_vg, ed_B_vg, ed_A_hg, ed_B_hg};
    // No record means a new calibrator: the name becomes "---" and the eight coefficients "0.0",
    // while the range and last-digit fields are left as they are.
    if (!current) {
        ed_Name->setText(QStringLiteral("---"));
        for (QLineEdit* e : ab)
            e->setText(QStringLiteral("0.0"));
        return;
    }
    const sensors::TCalibratorRecord& c = *current;
    ed_Name->setText(CalibratorName(c));
    // Same order as `ab`, coefficient a before b for each quantity.
    const float values[8] = {c.errorLimitA,         c.errorLimitB,        c.instabilityA,
                             c.instabilityB,        c.verticalGradientA,  c.verticalGradientB,
                             c.horizontalGradientA, c.horizontalGradientB};
    for (int i = 0; i < 8; ++i)
        ab[i]->setText(sensors::CompactText(values[i]));
    ed_diap_min->setText(sensors::CompactText(c.rangeMin));
    ed_diap_max->setText(sensors::CompactText(c.rangeMax));
    ed_acc->setText(sensors::CompactText(c.lastDigit));
}

bool TForm_KT::btn_SaveClick()
{
    // The fields are checked in two groups joined by ||, so when the first group fails the second
    // is not checked and the dialog stays open.
    if (!sensors::RequireFilled(true, {ed_Name, ed_diap_min, ed_diap_max, ed_acc, ed_A_vg, ed_B_vg}) ||
        !sensors::RequireFilled(true, {ed_A_hg, ed_B_hg, ed_A_unst, ed_B_unst, ed_A_err, ed_B_err}))
        return false;
    QLineEdit* const fields[11] = {ed_diap_min, ed_diap_max, ed_A_err, ed_B_err, ed_A_unst, ed_B_unst,
                                   ed_A_vg,     ed_B_vg,     ed_A_hg,  ed_B_hg,  ed_acc};
    float v[11];
    for (int i = 0; i < 11; ++i) {
        v[i] = sensors::FieldValue(fields[i]);
        // A field is cleared and run through RequireFilled again so that field alone is flagged,
        // and nothing is stored.
        if (!std::isfinite(v[i])) { // a pasted "inf": no number the list could store
            fields[i]->clear();
            sensors::RequireFilled(true, {fields[i]});
            return false;
        }
    }
    sensors::TCalibratorRecord r;
    platform::SetText(r.name, NameOf(ed_Name->text()));
    r.rangeMin = v[0];
    r.rangeMax = v[1];
    r.errorLimitA = v[2];
    r.errorLimitB = v[3];
    r.instabilityA = v[4];
    r.instabilityB = v[5];
    r.verticalGradientA = v[6];
    r.verticalGradientB = v[7];
    r.horizontalGradientA = v[8];
    r.horizontalGradientB = v[9];
    r.lastDigit = v[10];
    // The record is built whole and kept for Result(), and accept() then ends exec() with
    // Accepted.
    m_result = r;
    accept();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The selection frame

TFrame_KT::TFrame_KT(const QString& listPath, QWidget* parent) : QFrame(parent), m_path(listPath)
{
    setObjectName(QStringLiteral("Frame_KT1"));
    // Runs the editor modally; Edit goes through this hook, so whatever it is set to decides how
    // an edit is confirmed.
    runEditor = [](TForm_KT& editor) { return editor.exec() == QDialog::Accepted; };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group =
        Named(new QGroupBox(QStringLiteral("  Параметры расчёта неопределённости  "), this), "GroupBox_KT");
    layout->addWidget(group);
    auto* gl = new QGridLayout(group);
    CheckBox_KT =
        Named(new QCheckBox(QStringLiteral("Средство воспроизведения температуры"), group), "CheckBox_KT");
    // The box starts checked, so the shown calibrator is used from the start.
    CheckBox_KT->setChecked(true);
    cb_KT = Named(new QComboBox(group), "cb_KT");
    sensors::KeepUntranslated(cb_KT); // names of the user's calibrators, not words to translate
    btn_KT_params = Named(new QPushButton(QStringLiteral("Параметры"), group), "btn_KT_params");
    btn_KT_Del = Named(new QPushButton(QStringLiteral("удалить"), group), "btn_KT_Del");
    btn_KT_Del->setEnabled(false);
    gl->addWidget(CheckBox_KT, 0, 0, 1, 3);
    gl->addWidget(cb_KT, 1, 0);
    gl->addWidget(btn_KT_params, 1, 1);
    gl->addWidget(btn_KT_Del, 1, 2);

    auto* ref = Named(new QGroupBox(QStringLiteral("Погрешность эталонного датчика температуры"), group),
                      "GroupBox_RETAN");
    auto* rl = new QGridLayout(ref);
    rb_RETAN_errByType =
        Named(new QRadioButton(QStringLiteral("по типу РЕТАН :"), ref), "rb_RETAN_errByType");
    rb_RETAN_errByType->setChecked(true);
    cb_RETAN_type = Named(new QComboBox(ref), "cb_RETAN_type");
    for (int t = 0; t < kThermometerTypeCount; ++t)
        cb_RETAN_type->addItem(ThermometerLabel(t));
    rb_RETAN_errByValue = Named(new QRadioButton(QStringLiteral("значение, °C"), ref), "rb_RETAN_errByValue");
    cb_RETAN_ErrValue = Named(new QLineEdit(QStringLiteral("0.01"), ref), "cb_RETAN_ErrValue");
    cb_RETAN_ErrValue->setEnabled(false);
    sensors::InstallNumericKeyFilter(cb_RETAN_ErrValue);
    rl->addWidget(rb_RETAN_errByType, 0, 0);
    rl->addWidget(cb_RETAN_type, 0, 1);
    rl->addWidget(rb_RETAN_errByValue, 1, 0);
    rl->addWidget(cb_RETAN_ErrValue, 1, 1);
    gl->addWidget(ref, 2, 0, 1, 3);

    // The add item is appended after the records, so record indexes equal combo indexes and the
    // add item always sits last.
    m_list.Load(m_path);
    for (int i = 0; i < m_list.Count(); ++i)
        cb_KT->addItem(CalibratorName(*m_list.At(i)));
    cb_KT->addItem(platform::Tr(kAddItem));
    // Set before the signals are connected, so no handler runs here; cb_KTChange is called
    // explicitly below instead. With an empty list, index 0 is the add item, which has no record.
    cb_KT->setCurrentIndex(0);

    connect(cb_KT, &QComboBox::currentIndexChanged, this, [this] { cb_KTChange(); });
    connect(cb_KT, &QComboBox::activated, this, [this](int i) { cb_KTActivated(i); });
    connect(CheckBox_KT, &QCheckBox::clicked, this, [this] { CheckBox_KTClick(); });
    connect(btn_KT_params, &QPushButton::clicked, this, [this] { btn_KT_paramsClick(); });
    connect(btn_KT_Del, &QPushButton::clicked, this, [this] { btn_KT_DelClick(); });
    connect(cb_RETAN_type, &QComboBox::currentIndexChanged, this, [this] { cb_RETAN_typeChange(); });
    for (QRadioButton* rb : {rb_RETAN_errByType, rb_RETAN_errByValue})
        connect(rb, &QRadioButton::clicked, this, [this] { rb_RETAN_Click(); });

    cb_KTChange();
    // Start with m_before equal to m_shown, so a cancelled first add falls back to the starting
    // index.
    m_before = m_shown;
}

sensors::TCalibratorRecord* TFrame_KT::RecordAt(int index) const
{
    return m_list.At(index);
}

void TFrame_KT::cb_KTChange()
{
    // The previous index is kept in m_before so a cancelled add can return to it; m_selected
    // follows the shown record only while the box is checked.
    const int i = cb_KT->currentIndex();
    m_before = m_shown;
    m_shown = i;
    // A negative index means the combo is empty; there is no record to point at.
    if (i < 0) {
        btn_KT_Del->setEnabled(false);
        return;
    }
    m_current = RecordAt(i);
    btn_KT_Del->setEnabled(m_current != nullptr);
    if (CheckBox_KT->isChecked()) m_selected = m_current;
}

void TFrame_KT::cb_KTActivated(int index)
{
    // Acts only on an index with no record (the add item) and only when an editor is set.
    // Activated fires even when the index did not change.
    if (index < 0 || RecordAt(index) || !m_editor) return;
    const int restore = m_before;
    // A null m_current makes Edit append a new record rather than overwrite one.
    m_current = nullptr;
    if (Edit()) return;
    // cancelled: the calibrator chosen before stays chosen
    if (restore >= 0 && restore != index && restore < cb_KT->count()) cb_KT->setCurrentIndex(restore);
    m_before = cb_KT->currentIndex();
}

void TFrame_KT::CheckBox_KTClick()
{
    const bool on = CheckBox_KT->isChecked();
    cb_KT->setEnabled(on);
    btn_KT_params->setEnabled(on);
    const int i = cb_KT->currentIndex();
    if (i < 0) {
        btn_KT_Del->setEnabled(false);
        return;
    }
    // Turning the box on makes the shown record the used one (null on the add item); turning it
    // off clears m_selected, so UsedCalibrator gives null.
    if (on)
        m_current = m_selected = RecordAt(i);
    else
        m_selected = nullptr;
}

void TFrame_KT::btn_KT_paramsClick()
{
    // On the add item this yields null, so the parameters button creates a new calibrator instead
    // of editing.
    m_current = RecordAt(cb_KT->currentIndex());
    Edit();
}

bool TFrame_KT::Edit()
{
    if (!m_editor) return false;
    // The record is captured before the editor runs, because the dialog's event loop can run other
    // handlers that change m_current or the list.
    sensors::TCalibratorRecord* editing = m_current;
    m_editor->Prepare(editing);
    if (!runEditor(*m_editor)) return false;
    // the list may have changed while the editor was open: edit only a record still in it
    if (editing && m_list.IndexOf(editing) < 0) return false;
    const sensors::TCalibratorRecord& r = m_editor->Result();
    m_list.SetModified(true);
    if (editing) {
        *editing = r;
        cb_KT->setItemText(m_list.IndexOf(editing), CalibratorName(r)); // the new name shows at once
        return true;
    }
    m_list.Append(r);
    // With two records the add item is at 2; after Append, Count is 3 and at is 2, so the new name
    // goes in just before the add item, which moves to 3.
    const int at = m_list.Count() - 1;
    {
        // Blocked so the insert itself, which shifts the current index, triggers no cb_KTChange
        // with a half-updated combo.
        const QSignalBlocker block(cb_KT);
        cb_KT->insertItem(at, CalibratorName(r));
    }
    cb_KT->setCurrentIndex(at);
    if (cb_KT->currentIndex() == at && m_shown != at) cb_KTChange(); // the index was already `at`
    m_before = m_shown;
    return true;
}

void TFrame_KT::btn_KT_DelClick()
{
    sensors::TCalibratorRecord* r = RecordAt(cb_KT->currentIndex());
    if (!r) return;
    // Any answer other than 0 keeps the record.
    if (platform::QuestionFmt(8, CalibratorName(*r)) != 0) return;
    const int i = m_list.IndexOf(r);
    if (i < 0) return;
    // Both pointers are cleared before Remove, so neither is left referring to the removed record.
    if (m_selected == r) m_selected = nullptr;
    if (m_current == r) m_current = nullptr;
    {
        const QSignalBlocker block(cb_KT);
        cb_KT->removeItem(i);
        cb_KT->setCurrentIndex(0);
    }
    m_list.Remove(r);
    m_list.SetModified(true);
    // Forces cb_KTChange to treat index 0 as newly shown; m_before is then set to the same index.
    // After the last record goes, index 0 is the add item.
    m_shown = -1;
    cb_KTChange(); // everything follows the first item
    m_before = m_shown;
}

void TFrame_KT::cb_RETAN_typeChange()
{
    // The type combo is disabled in by-value mode; -1 then stands for no type.
    if (!cb_RETAN_type->isEnabled()) {
        m_thermometerType = -1;
        return;
    }
    m_thermometerType = cb_RETAN_type->currentIndex();
    // Fills the value field from the chosen type, ThermometerError with argument 0, so switching
    // to by-value starts from the type's figure.
    cb_RETAN_ErrValue->setText(sensors::CompactText(ThermometerError(m_thermometerType, 0)));
}

void TFrame_KT::rb_RETAN_Click()
{
    const bool byValue = rb_RETAN_errByValue->isChecked();
    cb_RETAN_type->setEnabled(!byValue);
    cb_RETAN_ErrValue->setEnabled(byValue);
    // Reruns the type handler after the enable states change, so m_thermometerType becomes -1 or
    // the current type to match the mode.
    cb_RETAN_typeChange();
}

float TFrame_KT::PointUncertainty(const measure::TStatistics& ref, const measure::TStatistics& meas) const
{
    // UsedCalibrator gives null when the box is off, so the calibrator's terms then drop out of
    // the point's U.
    return verification::PointUncertainty(ref, meas, UsedCalibrator(), rb_RETAN_errByType->isChecked(),
                                          m_thermometerType, sensors::FieldValue(cb_RETAN_ErrValue));
}

const sensors::TCalibratorRecord* TFrame_KT::UsedCalibrator() const
{
    return CheckBox_KT->isChecked() ? m_selected : nullptr;
}

float TFrame_KT::ReferenceError(float t) const
{
    return verification::ReferenceThermometerError(rb_RETAN_errByType->isChecked(), m_thermometerType,
                                                   sensors::FieldValue(cb_RETAN_ErrValue), t);
}

TFrame_KT::SaveOutcome TFrame_KT::SaveList(bool unattended)
{
    // An unchanged list writes nothing; unattended skips the question, and any answer other than 0
    // declines.
    if (!m_list.Modified()) return SaveOutcome::Unchanged;
    if (!unattended && platform::Question(7) != 0) return SaveOutcome::Declined;
    int error = 0;
    if (!m_list.Save(m_path, &error)) {
        // Reports the file and the error code; the outcome tells the caller the save failed.
        platform::ShowWriteFailure(m_path, error);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

void TFrame_KT::changeEvent(QEvent* e)
{
    // Only the add item is retranslated; the calibrator names are user data and kept as typed. The
    // index is checked against the count before the text is set.
    if (e->type() == QEvent::LanguageChange && AddItemIndex() < cb_KT->count())
        cb_KT->setItemText(AddItemIndex(), platform::Tr(kAddItem));
    QFrame::changeEvent(e);
}

} // namespace verification
