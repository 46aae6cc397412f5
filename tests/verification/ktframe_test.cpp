// The temperature calibrator selection and its editor, offscreen, with a recorder for the boxes.
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "base/numbers.h"
#include "verification/ui/ktframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace verification;

namespace {

// Checks the temperature calibrator frame against a real ini file. Each test starts from a
// two-entry [Transfer] list, written in Windows-1251 into a temporary folder, and the frame reads
// it when constructed. The frame's editor runs through runEditor, which counts runs and hands the
// shown editor to the per-test fill callback. That way a test decides what the user types and
// whether Save succeeds; with no fill set, the editor ends cancelled. Message boxes go to a
// recorder that keeps their texts and returns queued answers, and the tests treat an unqueued
// question as answered yes.
const char kTwo[] =
    "[Transfer]\r\n"
    "dev_0=Печь-1 {0.000000,600.000000}, {0.500000,0.001000}, {0.100000,0.000000}, {0.200000,0.000000}, "
    "{0.100000,0.000000}, 0.100000\r\n"
    "dev_1=Bath {-40.000000,140.000000}, {0.050000,0.000100}, {0.010000,0.000000}, {0.020000,0.000000}, "
    "{0.030000,0.000000}, 0.010000\r\n";

// Types `text` key by key, as a keyboard in any layout sends it.
void TypeText(QWidget* w, const QString& text)
{
    // Each character is sent as a KeyPress with Key_unknown and the character as its text, so the
    // line edit's own key handling decides what gets in; setText would skip that filtering.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class CalibratorFrame : public ::testing::Test {
protected:
    // path is initialised from dir because members are initialised in declaration order and dir is
    // declared first. The file must exist before the frame is built, because the frame reads the
    // list in its constructor.
    CalibratorFrame() : path(dir.filePath(QStringLiteral("kt.ini")))
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The text is converted to Windows-1251 so that the Cyrillic name "Печь-1" reads back
        // intact as item 0.
        f.write(platform::ToCp1251(QString::fromUtf8(kTwo)));
        f.close();
        frame = std::make_unique<TFrame_KT>(path);
        frame->SetEditor(&editor);
        frame->runEditor = [this](TForm_KT& e) {
            ++editorRuns;
            e.show(); // the required-field check passes hidden fields
            const bool ok = fill ? fill(e) : false;
            // A save that closes the editor leaves nothing to reject; otherwise the reject closes
            // it, so every run ends with the editor hidden.
            if (e.isVisible()) e.reject();
            return ok;
        };
    }
    // Returns the raw bytes, or an empty array if the file cannot be opened, so tests can compare
    // the file before and after a declined save.
    QByteArray File() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The user chooses item `i` of the list.
    void Choose(int i)
    {
        // setCurrentIndex alone is what a project load does; only the activated signal, emitted on
        // a user's pick, makes the frame run the editor for the add item.
        frame->cb_KT->setCurrentIndex(i);
        Q_EMIT frame->cb_KT->activated(i);
    }
    // Fills the name and the three fields the tests treat as required with "1", then returns the
    // editor's own save result.
    static bool Accept(TForm_KT& e, const QString& name)
    {
        e.ed_Name->setText(name);
        for (QLineEdit* f : {e.ed_diap_min, e.ed_diap_max, e.ed_acc})
            f->setText(QStringLiteral("1"));
        return e.btn_SaveClick();
    }

    QTemporaryDir dir;
    QString path;
    platform::ScopedMessageRecorder messages;
    TForm_KT editor;
    std::unique_ptr<TFrame_KT> frame;
    std::function<bool(TForm_KT&)> fill;
    int editorRuns = 0;
};

} // namespace

TEST_F(CalibratorFrame, ReadsTheListAndFollowsTheSelection)
{
    QComboBox* cb = frame->cb_KT;
    ASSERT_EQ(cb->count(), 3);
    EXPECT_EQ(cb->itemText(0), QStringLiteral("Печь-1"));
    EXPECT_EQ(cb->itemText(2), QStringLiteral("- добавить -"));
    EXPECT_EQ(frame->SelectedCalibrator(), frame->List().At(0));
    EXPECT_TRUE(frame->btn_KT_Del->isEnabled());
    cb->setCurrentIndex(2); // as a project load does: no editor, no calibrator
    EXPECT_EQ(editorRuns, 0);
    EXPECT_EQ(frame->SelectedCalibrator(), nullptr);
    EXPECT_FALSE(frame->btn_KT_Del->isEnabled());
    cb->setCurrentIndex(1);
    // setChecked does not call the handler, so CheckBox_KTClick is called explicitly after each
    // change.
    frame->CheckBox_KT->setChecked(false);
    frame->CheckBox_KTClick();
    EXPECT_EQ(frame->SelectedCalibrator(), nullptr);
    EXPECT_FALSE(cb->isEnabled());
    frame->CheckBox_KT->setChecked(true);
    frame->CheckBox_KTClick();
    // Re-checking brings back the item that was current before, index 1, rather than item 0.
    EXPECT_EQ(frame->SelectedCalibrator(), frame->List().At(1));
}

TEST_F(CalibratorFrame, AddingOnTheUsersChoiceCancelRestores)
{
    frame->cb_KT->setCurrentIndex(1);
    // With no fill the editor is rejected, so the frame goes back to the previous index and the
    // list stays unmodified.
    Choose(2); // cancelled
    EXPECT_EQ(editorRuns, 1);
    EXPECT_EQ(frame->cb_KT->currentIndex(), 1);
    EXPECT_EQ(frame->SelectedCalibrator(), frame->List().At(1));
    EXPECT_FALSE(frame->List().Modified());

    // an empty field keeps the editor open with the message, the name is one token
    fill = [](TForm_KT& e) {
        EXPECT_EQ(e.ed_Name->text(), QStringLiteral("---"));
        EXPECT_EQ(e.ed_A_err->text(), QStringLiteral("0.0"));
        e.ed_acc->clear();
        EXPECT_FALSE(e.btn_SaveClick());
        EXPECT_TRUE(e.isVisible());
        e.ed_Name->clear();
        TypeText(e.ed_Name, QStringLiteral("Печь 2✓"));
        EXPECT_EQ(e.ed_Name->text(), QStringLiteral("Печь_2")); // blank → '_', outside Windows-1251 refused
        e.ed_diap_min->setText(QStringLiteral("-10"));
        e.ed_diap_max->setText(QStringLiteral("300"));
        e.ed_acc->setText(QStringLiteral("0.1"));
        e.ed_B_unst->setText(QStringLiteral("0.0005"));
        return e.btn_SaveClick();
    };
    Choose(2);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Не указан параметр")});
    // The new record goes in at index 2, before the add item, which moves from index 2 to index 3.
    ASSERT_EQ(frame->List().Count(), 3);
    EXPECT_EQ(frame->cb_KT->itemText(2), QStringLiteral("Печь_2"));
    EXPECT_EQ(frame->cb_KT->itemText(3), QStringLiteral("- добавить -"));
    EXPECT_EQ(frame->cb_KT->currentIndex(), 2);
    const sensors::TCalibratorRecord* added = frame->List().At(2);
    EXPECT_EQ(frame->SelectedCalibrator(), added);
    EXPECT_EQ(added->rangeMin, -10.0f);
    EXPECT_EQ(added->instabilityB, 0.0005f);
    EXPECT_TRUE(frame->List().Modified());

    // a name that is too long for the list never reaches it
    fill = [](TForm_KT& e) {
        e.ed_Name->clear();
        TypeText(e.ed_Name, QString(70, u'Ж'));
        EXPECT_EQ(e.ed_Name->text().size(), kMaxCalibratorName);
        return e.btn_SaveClick();
    };
    // Index 3 is now the add item, after "Печь_2" took index 2.
    Choose(3);
    EXPECT_EQ(CalibratorName(*frame->List().At(3)), QString(kMaxCalibratorName, u'Ж'));
}

TEST_F(CalibratorFrame, EditingShowsTheNewNameAtOnce)
{
    frame->cb_KT->setCurrentIndex(1);
    const sensors::TCalibratorRecord* bath = frame->List().At(1);
    // Editing opens the editor filled from the selected record: Bath's range minimum of -40 and
    // its B error of 0.0001 show as "-40" and "0.0001".
    fill = [](TForm_KT& e) {
        EXPECT_EQ(e.ed_Name->text(), QStringLiteral("Bath"));
        EXPECT_EQ(e.ed_B_err->text(), QStringLiteral("0.0001"));
        EXPECT_EQ(e.ed_diap_min->text(), QStringLiteral("-40"));
        return Accept(e, QStringLiteral("Bath-2"));
    };
    frame->btn_KT_paramsClick();
    EXPECT_EQ(frame->cb_KT->itemText(1), QStringLiteral("Bath-2"));
    EXPECT_EQ(frame->List().At(1), bath); // the same record, changed
    EXPECT_EQ(CalibratorName(*bath), QStringLiteral("Bath-2"));
    EXPECT_EQ(frame->SelectedCalibrator(), bath);
    EXPECT_EQ(frame->List().Count(), 2);
}

TEST_F(CalibratorFrame, DeletingAsksAndEverythingFollowsTheFirstItem)
{
    frame->cb_KT->setCurrentIndex(1);
    // The first confirmation is declined, so Bath stays and the count remains 2.
    messages.QueueAnswer(false);
    frame->btn_KT_DelClick();
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("Удалить Bath ?"));
    EXPECT_EQ(frame->List().Count(), 2);

    frame->btn_KT_DelClick(); // OK
    ASSERT_EQ(frame->List().Count(), 1);
    EXPECT_EQ(frame->cb_KT->count(), 2);
    // After a deletion the selection falls back to item 0, and both SelectedCalibrator and
    // CurrentRecord follow it.
    EXPECT_EQ(frame->cb_KT->currentIndex(), 0);
    EXPECT_EQ(frame->SelectedCalibrator(), frame->List().At(0));
    EXPECT_EQ(frame->CurrentRecord(), frame->List().At(0));
    EXPECT_TRUE(frame->List().Modified());

    // deleting the selected (and last) one leaves only "- добавить -": no calibrator, no editor
    frame->btn_KT_DelClick();
    EXPECT_EQ(frame->List().Count(), 0);
    EXPECT_EQ(frame->cb_KT->count(), 1);
    EXPECT_EQ(frame->SelectedCalibrator(), nullptr);
    EXPECT_FALSE(frame->btn_KT_Del->isEnabled());
    EXPECT_EQ(editorRuns, 0);
    frame->btn_KT_DelClick(); // nothing to delete
    // Three messages in total: one confirmation per delete click on a non-empty list. The click on
    // the empty list asks nothing.
    EXPECT_EQ(messages.Texts().size(), 3);
}

TEST_F(CalibratorFrame, SaveListAsksOnlyWhenChanged)
{
    const QByteArray before = File();
    // An unmodified list is reported Unchanged without any question being asked.
    EXPECT_EQ(frame->SaveList(false), TFrame_KT::SaveOutcome::Unchanged);
    EXPECT_TRUE(messages.Texts().isEmpty());

    frame->btn_KT_DelClick(); // deletes "Печь-1"
    messages.Clear();
    messages.QueueAnswer(false);
    EXPECT_EQ(frame->SaveList(false), TFrame_KT::SaveOutcome::Declined);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Список калибраторов температуры изменён!\n Сохранить?")});
    // A declined save leaves the file byte for byte as it was, even though the list is modified.
    EXPECT_EQ(File(), before);

    EXPECT_EQ(frame->SaveList(false), TFrame_KT::SaveOutcome::Saved);
    platform::IniFile ini;
    ini.Load(path);
    // The keys are written again from dev_0, so the remaining Bath becomes dev_0 instead of
    // keeping dev_1.
    EXPECT_EQ(ini.Keys(QStringLiteral("Transfer")), QStringList{QStringLiteral("dev_0")});
    EXPECT_TRUE(
        ini.Value(QStringLiteral("Transfer"), QStringLiteral("dev_0")).startsWith(QStringLiteral("Bath {")));
    // A successful save clears the modified flag, so the next call is Unchanged again.
    EXPECT_EQ(frame->SaveList(false), TFrame_KT::SaveOutcome::Unchanged);

    // unattended: saved without a question
    fill = [](TForm_KT& e) { return Accept(e, QStringLiteral("New")); };
    frame->btn_KT_paramsClick();
    messages.Clear();
    // With the unattended flag set, a modified list is saved without a confirmation box.
    EXPECT_EQ(frame->SaveList(true), TFrame_KT::SaveOutcome::Saved);
    EXPECT_TRUE(messages.Texts().isEmpty());
    ini.Load(path);
    EXPECT_EQ(ini.Keys(QStringLiteral("Transfer")).size(), 1); // "Параметры" on Bath edited it
    EXPECT_TRUE(
        ini.Value(QStringLiteral("Transfer"), QStringLiteral("dev_0")).startsWith(QStringLiteral("New {")));
}

TEST_F(CalibratorFrame, AFailedSaveSaysWhere)
{
    // A plain file named "file" makes "file/kt.ini" impossible to create, so loading gives an
    // empty list and saving fails.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString where = dir.filePath(QStringLiteral("file/kt.ini"));
    TFrame_KT f(where); // a folder that cannot hold the file: the list is empty
    EXPECT_EQ(f.cb_KT->count(), 1);
    // The flag is forced on because SaveList writes only a modified list.
    f.List().SetModified(true);
    EXPECT_EQ(f.SaveList(true), TFrame_KT::SaveOutcome::Failed);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Невозможно создать файл \n ") + where +
                          QStringLiteral(" !\nПричина: папка не существует.")});
}

TEST_F(CalibratorFrame, ReferenceErrorByTypeOrTyped)
{
    // Type 0 is the default, and its error value is shown read-only in the error field.
    EXPECT_EQ(frame->ThermometerType(), 0);
    EXPECT_EQ(frame->cb_RETAN_ErrValue->text(), QStringLiteral("0.01"));
    EXPECT_FALSE(frame->cb_RETAN_ErrValue->isEnabled());
    frame->cb_RETAN_type->setCurrentIndex(8);
    EXPECT_EQ(frame->ThermometerType(), 8);
    EXPECT_EQ(frame->cb_RETAN_ErrValue->text(), QStringLiteral("0.02"));

    measure::TStatistics meas, ref;
    // Reference and measurement get the same two readings near -10, so the result depends only on
    // the reference error rule.
    for (float x : {-10.01f, -9.98f}) {
        measure::AddWindow(meas, x);
        measure::AddWindow(ref, x);
    }
    EXPECT_TRUE(std::isnan(frame->PointUncertainty(ref, meas))); // type 8 is not rated at -10 °C

    frame->rb_RETAN_errByValue->setChecked(true);
    frame->rb_RETAN_Click();
    // In typed-error mode ThermometerType reports -1, and the typed value replaces the type table.
    EXPECT_EQ(frame->ThermometerType(), -1);
    EXPECT_FALSE(frame->cb_RETAN_type->isEnabled());
    EXPECT_TRUE(frame->cb_RETAN_ErrValue->isEnabled());
    frame->cb_RETAN_ErrValue->setText(QStringLiteral("0.05"));
    // The frame takes the reference first; UncertaintyTemperature takes the measurement first,
    // followed by the selected calibrator and the typed error.
    EXPECT_EQ(frame->PointUncertainty(ref, meas),
              sensors::UncertaintyTemperature(meas, ref, frame->List().At(0), 0.05f));
    frame->CheckBox_KT->setChecked(false);
    frame->CheckBox_KTClick();
    // With the calibrator box unchecked, the frame passes no calibrator record at all.
    EXPECT_EQ(frame->PointUncertainty(ref, meas), sensors::UncertaintyTemperature(meas, ref, nullptr, 0.05f));
}
