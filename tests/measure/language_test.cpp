// The Measurement and Emulation pages in the program, switched to English: every message of their
// flows and every text they show of their state is English, and a page in the middle of a run
// follows a switch and comes back to Russian. The program runs against the virtual calibrator in
// process, offscreen.
#include "shell/components.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/widgets.h"
#include "tests/support/window_texts.h"

#include "measure/journal.h"
#include "measure/reportmodel.h"
#include "measure/ui/charttoolbar.h"
#include "measure/ui/chartview.h"
#include "measure/ui/emulateframe.h"
#include "measure/ui/mesureframe.h"
#include "measure/ui/stepsframe.h"
#include "measure/ui/valuecontrolframe.h"
#include "platform/delay.h"
#include "platform/messageservice.h"
#include "sensors/ui/sensorframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>

#include <ostream>
#include <vector>

// Texts in failures as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace Qt::StringLiterals;
using testsupport::HasCyrillic;
using testsupport::Russian;
using testsupport::WindowTexts;

namespace {

class PagesInEnglish : public shelltest::ShellTest<platform::ScopedMessageRecorder> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(vc.Start(simDir.Link(u"ttyLORIK0"_s)), 0);
        windows = StartWindows();
        ASSERT_TRUE(windows->main.IsConnected());
        measurement = windows->main.findChild<measure::TFrameMesure*>();
        emulation = windows->main.findChild<measure::TFrameEmulate*>();
        ASSERT_TRUE(measurement && emulation);
        measurement->SetSheetoutLibrary(QStringLiteral(STANDIN_LIBRARY));
        messages.Clear();
    }
    void TearDown() override { windows.reset(); }

    bool Switch(const QString& code) { return windows->main.SwitchLanguage(code); }
    // Every text of every window of the program, by where it sits.
    static QMap<QString, QString> ProgramTexts()
    {
        QMap<QString, QString> out;
        for (QWidget* w : shell::ProgramWindows())
            out.insert(WindowTexts(*w));
        return out;
    }
    static std::string Lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }
    // What the message service was given that is still Russian (captions too).
    QStringList RussianMessages() const
    {
        QStringList out;
        for (const auto& e : messages.Entries())
            if (HasCyrillic(e.caption) || HasCyrillic(e.text)) out << e.caption + u" | "_s + e.text;
        return out;
    }
    // Sets the page's sensor to a current signal, 0 ... 25 mA (no characteristic library needed).
    static void Current(sensors::TFrameSensor* f)
    {
        testsupport::Child<QComboBox>(f, "cbType")->setCurrentIndex(2);
        testsupport::Child<QComboBox>(f, "cb_Std")->setCurrentIndex(1);
        f->Update();
    }
    // Switches to English and back to Russian with the pages as they are: nothing Russian is left
    // in English, and Russian shows again exactly what it showed.
    void ExpectFollowsAndComesBack(const char* state)
    {
        SCOPED_TRACE(state);
        const QMap<QString, QString> russian = ProgramTexts();
        ASSERT_TRUE(Switch(platform::kEnglish));
        EXPECT_TRUE(Russian(ProgramTexts()).isEmpty()) << "left in Russian:\n"
                                                       << Lines(Russian(ProgramTexts()));
        ASSERT_TRUE(Switch(platform::kRussian));
        const QMap<QString, QString> back = ProgramTexts();
        for (auto it = russian.begin(); it != russian.end(); ++it)
            EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(back.size(), russian.size());
    }

    sim::VirtualCalibrator vc{Bench()};
    platform::ScopedNoDelay noDelay;
    std::unique_ptr<shell::TProgramWindows> windows;
    measure::TFrameMesure* measurement = nullptr;
    measure::TFrameEmulate* emulation = nullptr;
};

} // namespace

TEST_F(PagesInEnglish, EveryMessageOfAMeasurementIsEnglish)
{
    ASSERT_TRUE(Switch(platform::kEnglish));
    const QString journals = measure::TJournal::FolderIn(windows->main.DataDir());
    QDir().rmdir(journals);
    {
        QFile blocker(journals); // a file where the journals' folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    measurement->BitToExcelClick(); // nothing to save yet
    measurement->StartMeasurementClick();
    ASSERT_TRUE(measurement->Running());
    for (int i = 0; i < 3; ++i)
        measurement->Timer_MeasureTimer();
    measurement->StopMeasurementClick();
    ASSERT_GT(measurement->ListModel()->Rows(), 0);
    ASSERT_TRUE(QFile::remove(journals));

    // the table: where it went (and whether to open its folder), why it did not go
    QTemporaryDir out;
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(u"x"_s).toLocal8Bit());
    const struct {
        const char* result;
        QString stored;
    } exports[] = {{"0", out.filePath(u"table.ods"_s)},
                   {"-6", out.filePath(u"gone/table.ods"_s)},
                   {"-6", out.filePath(u"table.ods"_s)},
                   {"-5", QString()},
                   {"-3", QString()}};
    for (const auto& e : exports) {
        testsupport::ScopedEnv result("STANDIN_RESULT", e.result);
        testsupport::ScopedEnv stored("STANDIN_STORED", e.stored.toUtf8());
        messages.QueueAnswer(false);
        measurement->BitToExcelClick();
    }

    // the chart's files: the dialogs' titles and kinds
    std::vector<measure::SaveRequest> requests;
    measurement->MeasurementTools->chooseSaveFile = [&](const measure::SaveRequest& r) {
        requests.push_back(r);
        return QString();
    };
    measurement->MeasurementTools->Save();
    if (QPrinterInfo::defaultPrinter().isNull()) { // no printer: offered as a PDF file
        messages.QueueAnswer(true);
        measurement->MeasurementTools->Print();
    }

    // a journal a crash left, and old ones
    measurement->StartMeasurementClick();
    for (int i = 0; i < 3; ++i)
        measurement->Timer_MeasureTimer();
    measurement->StopMeasurementClick();
    QFile done(measurement->Journal().Path());
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    QByteArray bytes = done.readAll();
    bytes.truncate(bytes.lastIndexOf("#end"));
    const std::pair<QString, QByteArray> left[] = {
        {u"measurement-20000101-000000.csv"_s,
         QByteArray("#end,2000-01-01T01:00:00+00:00,2\n")},                // old, finished
        {QFileInfo(done).completeBaseName() + u"-2.csv"_s, QByteArray()}}; // no closing line
    for (const auto& [name, tail] : left) {
        QFile f(journals + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes + tail);
    }
    messages.QueueAnswer(false);
    messages.QueueAnswer(false);
    measurement->OfferRecovery();

    const QStringList texts = messages.Texts();
    EXPECT_TRUE(RussianMessages().isEmpty()) << Lines(RussianMessages());
    ASSERT_GE(texts.size(), 9) << Lines(texts);
    EXPECT_EQ(texts[0], u"No data to save"_s);
    EXPECT_EQ(texts[1], u"The measurement journal cannot be written:\n%1\nthe folder cannot be created"_s.arg(
                            journals));
    EXPECT_EQ(texts[2], u"The table was saved to the file\n %1\n\nOpen the folder with the table?"_s.arg(
                            out.filePath(u"table.ods"_s)));
    EXPECT_EQ(texts[3], u"The table was not saved to the file\n %1\nReason: the folder does not exist."_s.arg(
                            out.filePath(u"gone/table.ods"_s)))
        << "one sentence with the file system's reason in it";
    EXPECT_TRUE(texts[4].endsWith(u"\nReason: LibreOffice Calc did not write the file."_s))
        << texts[4].toStdString();
    EXPECT_EQ(texts[5], u"The LibreOffice office suite is not installed!"_s);
    EXPECT_EQ(texts[6], u"The table was not handed over to LibreOffice Calc (error -3)."_s);
    EXPECT_TRUE(texts[texts.size() - 2].startsWith(u"The measurement started "_s)) << Lines(texts);
    EXPECT_TRUE(texts.last().startsWith(u"Measurement journals older than 30 days:\n"_s)) << Lines(texts);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].title, u"Save the chart"_s);
    for (const measure::SaveRequest& r : requests) {
        EXPECT_FALSE(HasCyrillic(r.title)) << r.title.toStdString();
        EXPECT_FALSE(HasCyrillic(r.filters.join(u';'))) << r.filters.join(u';').toStdString();
    }
    // what the page shows after it: the axes name the reading's unit in English, and in Russian
    // again after a switch back
    EXPECT_TRUE(Russian(ProgramTexts()).isEmpty()) << Lines(Russian(ProgramTexts()));
    EXPECT_EQ(measurement->MeasurementGraph->AxisTitle(measure::ChartAxis::Left), u"°C"_s);
    ASSERT_TRUE(Switch(platform::kRussian));
    EXPECT_EQ(measurement->MeasurementGraph->AxisTitle(measure::ChartAxis::Left), u"°С"_s);
    ExpectFollowsAndComesBack("a measured list and chart");
}

TEST_F(PagesInEnglish, AnEmulationInItsStatesFollowsASwitchAndComesBack)
{
    measure::TFrame_steps* steps = emulation->Frame_steps1;
    measure::TFrame_ValueControl* value = emulation->Frame_ValueControl1;
    Current(emulation->FrameSensor1);

    // a value beyond the range: the line under the buttons says the allowed range
    steps->EFixedSteps->setCurrentIndex(measure::kStepsNone);
    steps->ESignalValue->setText(u"5000"_s);
    emulation->StartEmulationClick();
    ASSERT_FALSE(emulation->Running());
    ASSERT_EQ(emulation->Label_Limits->text(),
              u"Выход параметра за границу диапазона. Допустимый диапазон: 0 ... 25 мА"_s);
    ExpectFollowsAndComesBack("refused value");
    ASSERT_TRUE(Switch(platform::kEnglish));
    EXPECT_EQ(emulation->Label_Limits->text(), u"Parameter out of range. Permissible range: 0 ... 25 mA"_s);
    EXPECT_EQ(value->Label_Diap->text(), u"0 ... 25 mA"_s);
    EXPECT_EQ(value->Label_Units->text(), u"mA"_s);
    ASSERT_TRUE(Switch(platform::kRussian));

    // running in steps of 10 % of the range, paused: the countdown and the button say so
    steps->ESignalValue->clear();
    steps->EFixedSteps->setCurrentIndex(measure::kStepsTenPercent);
    steps->ERangeStart->setText(u"4"_s);
    steps->ERangeEnd->setText(u"20"_s);
    steps->EAutoStep->setChecked(true);
    emulation->StartEmulationClick();
    ASSERT_TRUE(emulation->Running()) << Lines(messages.Texts());
    ASSERT_TRUE(steps->btnPauseSteps->isEnabled());
    steps->btnPauseSteps->click();
    ASSERT_EQ(steps->ETime->text(), u"пауза"_s);
    ASSERT_EQ(steps->btnPauseSteps->text(), u"Продолжить"_s);
    ASSERT_EQ(value->Label_Units->text(), u"мА"_s);
    ExpectFollowsAndComesBack("paused steps");
    ASSERT_TRUE(Switch(platform::kEnglish));
    EXPECT_EQ(steps->ETime->text(), u"paused"_s);
    EXPECT_EQ(steps->btnPauseSteps->text(), u"Continue"_s);
    EXPECT_EQ(value->Label_Units->text(), u"mA"_s);
    steps->btnPauseSteps->click(); // goes on, in English
    EXPECT_EQ(steps->btnPauseSteps->text(), u"Pause"_s);
    EXPECT_TRUE(steps->ETime->text().isEmpty());
    emulation->StopEmulationClick();
    EXPECT_FALSE(emulation->Running());
    EXPECT_TRUE(Russian(ProgramTexts()).isEmpty()) << Lines(Russian(ProgramTexts()));
    EXPECT_TRUE(RussianMessages().isEmpty()) << Lines(RussianMessages());
    ASSERT_TRUE(Switch(platform::kRussian));
    EXPECT_EQ(steps->btnPauseSteps->text(), u"Пауза"_s);
}

TEST_F(PagesInEnglish, TheSensorsUnitFollowsTheLanguage)
{
    // a unified signal shows its unit beside the range; the resistance of the input module is an
    // item the emulation adds to its list
    sensors::TFrameSensor* f = emulation->FrameSensor1;
    auto* list = testsupport::Child<QComboBox>(f, "cb_Std");
    auto* unit = testsupport::Child<QLineEdit>(f, "edUniuEl");
    Current(f);
    ASSERT_EQ(unit->text(), u"мА"_s);
    const int uso = list->count() - 1;
    ASSERT_EQ(list->itemText(uso), u"Сопротивление УСО"_s);
    ASSERT_TRUE(Switch(platform::kEnglish));
    EXPECT_EQ(unit->text(), u"mA"_s);
    EXPECT_FALSE(HasCyrillic(list->itemText(uso))) << list->itemText(uso).toStdString();
    EXPECT_EQ(emulation->Frame_ValueControl1->Label_Units->text(), u"mA"_s);
    EXPECT_EQ(f->Setup().signalUnit, u"мА"_s) << "what is kept and compared stays the program's own";
    ASSERT_TRUE(Switch(platform::kRussian));
    EXPECT_EQ(unit->text(), u"мА"_s);
    EXPECT_EQ(list->itemText(uso), u"Сопротивление УСО"_s);
    EXPECT_EQ(emulation->Frame_ValueControl1->Label_Units->text(), u"мА"_s);
}
