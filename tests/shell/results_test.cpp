// The results page in the program: the journal of an unclean end offered at the start and retired
// by a clean close; the program without a usable protocol maker; the "amp_" fields of the window;
// archive records handed over from the archive page, in their own unit and with their verdicts;
// the certificate written beside a stored protocol.
#include "certificates/dccreader.h"
#include "device/ui/archiveframe.h"
#include "history/ui/historysession.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "verification/protocoldata.h"
#include "verification/protocolmodule.h"
#include "shell/historylink.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "tests/shell/shell_fixture.h"
#include "verification/ui/chkframe.h"
#include "verification/resultjournal.h"
#include "verification/ui/resultsframe.h"
#include "verification/ui/resultsmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace shell;

// Failure messages show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using ShellResults = shelltest::ShellTest<platform::ScopedMessageRecorder>;

verification::ResultRow Row(float reference)
{
    verification::ResultRow r;
    r.reference = reference;
    r.measured = reference + 0.5f;
    r.error = 0.05f;
    r.tolerance = 0.25f;
    r.pass = 1;
    r.uncertainty = 0.1f;
    r.rangeHigh = 100;
    return r;
}

// A record as the calibrator's archive keeps it: errors and tolerances in % of the range.
device::ArchiveRecord Record(const char* mode, const char* low, const char* high, const char* reference,
                             const char* measured, const char* tolerance, const char* error,
                             const char* result)
{
    device::ArchiveRecord r;
    r.cells[device::ColMode] = QString::fromUtf8(mode);
    r.cells[device::ColDate] = QStringLiteral("04.03.2025");
    r.cells[device::ColSerial] = QStringLiteral("1234");
    r.cells[device::ColRangeLow] = QString::fromUtf8(low);
    r.cells[device::ColRangeHigh] = QString::fromUtf8(high);
    r.cells[device::ColReference] = QString::fromUtf8(reference);
    r.cells[device::ColMeasured] = QString::fromUtf8(measured);
    r.cells[device::ColTolerance] = QString::fromUtf8(tolerance);
    r.cells[device::ColError] = QString::fromUtf8(error);
    r.cells[device::ColResult] = QString::fromUtf8(result);
    return r;
}

verification::TFrame_Chk_result* Page(TForm_Main& w)
{
    return w.findChild<verification::TFrame_Chk_result*>(QStringLiteral("Frame_Chk_result1"));
}

} // namespace

TEST_F(ShellResults, AJournalLeftAtStartIsOfferedAndACleanCloseRetiresIt)
{
    const QString journal = DataDir() + QStringLiteral("/results-journal.csv");
    verification::ResultList left;
    verification::AppendRow(left, Row(10));
    verification::AppendRow(left, Row(20));
    reports::ProtocolData fields;
    fields.verificationType = 2;
    fields.decisionRule = 1;
    fields.isCalibration = 1;
    fields.device.permissibleError = 0.25f;
    ASSERT_TRUE(verification::ResultJournal(journal).Write(left, fields));

    messages.QueueAnswer(true);
    auto w = Start();
    EXPECT_EQ(Count(QStringLiteral("Найдены результаты незавершённой поверки (2). Восстановить?")), 1);
    ASSERT_EQ(verification::Results().count, 2);
    EXPECT_EQ(verification::Results().rows[1].reference, 20.0f);
    EXPECT_EQ(reports::Protocol().verificationType, 2);
    ASSERT_NE(Page(*w), nullptr);
    EXPECT_EQ(Page(*w)->Model()->rowCount(), 2);
    // the verification page's results tab counts the restored rows at once, before it is opened
    auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("PageControl_Chk"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("   Результаты (2/200)   "));
    // and shows what the restored points were judged by: new points are judged as the page says
    auto* chk = w->findChild<verification::TFrame_Chk*>();
    ASSERT_NE(chk, nullptr);
    EXPECT_EQ(chk->cb_TypePov->currentIndex(), 2);
    EXPECT_EQ(chk->cb_DecisionRule->currentIndex(), 1);
    EXPECT_TRUE(chk->rb_IsCalibr->isChecked());
    EXPECT_EQ(chk->Run().CurrentKind(), 2);
    // the restored list is journalled again and the project saved with it
    QFile::remove(DefaultProjectPath());
    QApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(DefaultProjectPath()));
    verification::AppendRow(verification::Results(), Row(30));
    verification::JournalRecord r;
    ASSERT_EQ(Page(*w)->Journal().Read(&r, nullptr), verification::ResultJournal::ReadResult::Ok);
    EXPECT_EQ(r.list.count, 3);

    w->CloseSequence();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_TRUE(QFileInfo::exists(journal + QStringLiteral(".last")));
    w.reset();
    messages.Clear();
    w = Start(); // a clean end leaves nothing to offer
    EXPECT_EQ(Count(QStringLiteral("Найдены результаты незавершённой поверки (3). Восстановить?")), 0);
    EXPECT_EQ(verification::Results().count, 0);
    w->CloseSequence();
    reports::Protocol() = reports::ProtocolData();
}

// Run twice by CTest: as test_shell (no module beside the test program) and as
// test_shell_maker_standin (LORIK_PROTOCOL_MAKER names a module that cannot load).
TEST_F(ShellResults, TheProgramRunsWithoutAUsableProtocolMaker)
{
    const bool standin = !qEnvironmentVariableIsEmpty("LORIK_PROTOCOL_MAKER");
    auto w = Start();
    const reports::ProtocolMakerModule& maker = reports::ProtocolMaker();
    EXPECT_EQ(maker.GetState(), standin ? reports::ProtocolMakerModule::State::CannotLoad
                                        : reports::ProtocolMakerModule::State::FileMissing);
    if (standin) {
        EXPECT_TRUE(maker.Reason().contains(QStringLiteral("libabsent_office_runtime.so")))
            << maker.Reason().toStdString();
    }
    verification::TFrame_Chk_result* page = Page(*w);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->cbTypeLibreOffice->isChecked());
    EXPECT_FALSE(page->cbTypeLibreOffice->isEnabled());
    EXPECT_FALSE(page->cbTypeMSExcell->isChecked());
    const QString missing = QStringLiteral("Библиотека libprotocolmaker.so не найдена!");
    EXPECT_EQ(Count(missing), 0); // not at the start: only where a protocol is asked for

    // the points are kept and shown as ever; only the protocol cannot be made
    verification::AppendRow(verification::Results(), Row(1));
    verification::AppendRow(verification::Results(), Row(2));
    EXPECT_EQ(page->Model()->rowCount(), 2);
    EXPECT_TRUE(page->ToExcell->isEnabled());
    page->ToExcellClick();
    EXPECT_EQ(Count(missing), 1);

    // the "amp_" fields of the whole window: the report parameters' and the results page's
    const auto fields = verification::AmpFields(w->MainWindowWidgets(QStringLiteral("amp_")));
    QStringList names;
    for (const auto& f : fields)
        names << f.first;
    EXPECT_EQ(names.size(), 27);
    EXPECT_LT(names.indexOf(QStringLiteral("amp_CD_VERIF_POS")),
              names.indexOf(QStringLiteral("amp_CD_VERIF")));
    EXPECT_LT(names.indexOf(QStringLiteral("amp_D1_OWNER")), names.indexOf(QStringLiteral("amp_D1_CHECK_R")));
    EXPECT_TRUE(names.contains(QStringLiteral("amp_D1_NOTES")));
    w->CloseSequence();
}

TEST_F(ShellResults, ArchiveRecordsKeepTheirUnitAndVerdictWhateverThePageIsSetTo)
{
    auto w = Start();
    reports::Protocol().decimals = 2;
    verification::TFrame_Chk_result* page = Page(*w);
    auto* chk = w->findChild<verification::TFrame_Chk*>();
    auto* archive = w->findChild<device::TFrameArchive*>(QStringLiteral("FrameArchive1"));
    ASSERT_TRUE(page && chk && archive);
    const verification::TResultsModel& m = *page->Model();
    using M = verification::TResultsModel;
    const auto header = [&m](int column) { return m.headerData(column, Qt::Horizontal).toString(); };

    // a pressure sensor's record and a temperature sensor's, one failing; before any mode is
    // chosen the page shows a calibration's columns
    EXPECT_EQ(header(M::ColErrorOrU), QStringLiteral("Расш. неопр. U (k = 2)"));
    archive->Model().SetRecords({Record("Поверка МПД", "0 МПа", "1.6 МПа", "0.8 МПа", "0.801 МПа", "0.25 %",
                                        "0.06 %", "Cоответствует"),
                                 Record("Поверка", "0 °C", "600 °C", "300 °C", "303.7 °C", "0.5 %", "0.62 %",
                                        "Не соответствует")});
    archive->Model().SetChecked(0, true);
    archive->Model().SetChecked(1, true);
    archive->btnToExcellClick();
    ASSERT_EQ(m.rowCount(), 2);

    // whatever the page is set to: nothing chosen yet, a temperature sensor's verification, a
    // calibration
    const auto choose = [&](int kind, QRadioButton* mode) {
        chk->cb_TypePov->setCurrentIndex(kind);
        mode->click();
    };
    const struct {
        const char* state;
        std::function<void()> set;
    } states[] = {
        {"no mode chosen", [] {}},
        {"temperature verification", [&] { choose(1, chk->rb_IsPov); }},
        {"temperature calibration", [&] { choose(1, chk->rb_IsCalibr); }},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.state);
        st.set();
        EXPECT_EQ(header(M::ColErrorOrU), QStringLiteral("Погрешность, %"));
        EXPECT_EQ(header(M::ColTolerance), QStringLiteral("Допуск, %"));
        EXPECT_EQ(header(M::ColVerdict), QStringLiteral("Результат"));
        EXPECT_EQ(m.Text(0, M::ColErrorOrU), QStringLiteral("0.06"));
        EXPECT_EQ(m.Text(1, M::ColErrorOrU), QStringLiteral("0.62"));
        EXPECT_EQ(m.Text(1, M::ColTolerance), QStringLiteral("0.50"));
        EXPECT_EQ(m.Text(0, M::ColVerdict), QStringLiteral("cоответствует"));
        EXPECT_EQ(m.Text(1, M::ColVerdict), QStringLiteral("Не соответствует"));
        EXPECT_TRUE(m.Red(1, M::ColReference));
        EXPECT_FALSE(m.Red(0, M::ColReference));
    }
    EXPECT_EQ(reports::Protocol().verificationType, 1);

    // a temperature sensor's point (°C) after them: no header claims one unit, each cell says its own
    choose(1, chk->rb_IsPov);
    verification::ResultRow point = Row(150);
    point.kind = 1;
    point.error = 0.3f;
    point.limit = 0.5f;
    verification::AppendRow(verification::Results(), point);
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(header(M::ColErrorOrU), QStringLiteral("Погрешность"));
    EXPECT_EQ(header(M::ColTolerance), QStringLiteral("Допуск"));
    EXPECT_EQ(m.Text(0, M::ColErrorOrU), QStringLiteral("0.06 %"));
    EXPECT_EQ(m.Text(1, M::ColTolerance), QStringLiteral("0.50 %"));
    EXPECT_EQ(m.Text(2, M::ColErrorOrU), QStringLiteral("0.30 °C"));
    EXPECT_EQ(m.Text(2, M::ColTolerance), QStringLiteral("0.50 °C"));

    // the archive's rows gone, the page's own points are one unit again; a calibration's columns
    // come back for them
    verification::RemoveRow(verification::Results(), 0);
    verification::RemoveRow(verification::Results(), 0);
    EXPECT_EQ(header(M::ColErrorOrU), QStringLiteral("Погрешность, °C"));
    EXPECT_EQ(m.Text(0, M::ColErrorOrU), QStringLiteral("0.30"));
    chk->rb_IsCalibr->click();
    EXPECT_EQ(header(M::ColErrorOrU), QStringLiteral("Расш. неопр. U (k = 2)"));
    EXPECT_EQ(m.Text(0, M::ColVerdict), QStringLiteral(" "));
    w->CloseSequence();
    reports::Protocol() = reports::ProtocolData();
}

// What the page hands over after a stored protocol reaches the certificate beside it: written with
// the protocol's name, from the program's record, list and "amp_" texts; a signing key the settings
// name but that is not there is said once, and the certificates are written unsigned.
TEST_F(ShellResults, AStoredProtocolGetsItsCertificateBesideIt)
{
    {
        platform::IniFile ini;
        ini.SetValue(QStringLiteral("Certificate"), QStringLiteral("SigningKey"), QStringLiteral("нет.key"));
        ini.SetValue(QStringLiteral("Certificate"), QStringLiteral("SigningCertificate"),
                     QStringLiteral("нет.pem"));
        QDir().mkpath(QFileInfo(SettingsPath()).absolutePath());
        ASSERT_TRUE(ini.Save(SettingsPath()));
    }
    auto w = Start();
    // the history's question after each protocol is declined: nothing is recorded here
    int asked = 0;
    w->History().Session().askRecording = [&asked](const history::RecordQuestion&) {
        ++asked;
        return history::RecordChoice{};
    };
    EXPECT_EQ(w->Settings().signing.keyPath,
              QFileInfo(SettingsPath()).absolutePath() + QStringLiteral("/нет.key"));
    verification::TFrame_Chk_result* page = Page(*w);
    ASSERT_TRUE(page && page->protocolMade);
    verification::ResultRow r = Row(40);
    r.kind = 0;
    r.coverage = 2;
    verification::AppendRow(verification::Results(), r);
    platform::SetText(reports::Protocol().device.units, u"кПа");
    QDir().mkpath(DataDir() + QStringLiteral("/reports"));
    const std::vector<std::pair<QString, QString>> amp{
        {QStringLiteral("amp_D1_SH_NUM"), QStringLiteral("П-5")},
        {QStringLiteral("amp_D1_SERIAL"), QStringLiteral("Б-12")}};
    for (int i = 1; i <= 2; ++i) {
        const QString protocol =
            DataDir() + QStringLiteral("/reports/Протокол поверки №Б-12 (%1).xls").arg(i);
        page->protocolMade({protocol, &reports::Protocol(), &verification::Results(), amp});
        const QString dcc = DataDir() + QStringLiteral("/reports/Протокол поверки №Б-12 (%1).xml").arg(i);
        EXPECT_EQ(w->LastCertificate().certificate, dcc);
        EXPECT_EQ(w->LastCertificate().sign, certificates::SignResult::KeyUnreadable);
        QFile f(dcc);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        certificates::DccDocument doc;
        ASSERT_EQ(certificates::ReadDcc(f.readAll(), &doc), certificates::DccRead::Ok);
        EXPECT_EQ(doc.identifier, QStringLiteral("П-5"));
        EXPECT_EQ(doc.serial, QStringLiteral("Б-12"));
        ASSERT_EQ(doc.points.size(), 1u);
        EXPECT_EQ(doc.points[0].measured, r.measured);
        EXPECT_FALSE(QFileInfo::exists(dcc + QStringLiteral(".p7s")));
        EXPECT_EQ(asked, i);
    }
    int warnings = 0;
    for (const auto& e : messages.Entries())
        warnings += e.text.contains(QStringLiteral("записан без подписи")) ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    w->CloseSequence();
    reports::Protocol() = reports::ProtocolData();
}
