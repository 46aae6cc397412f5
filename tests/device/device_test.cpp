// The configuration encodings, the clock, and the calibration arithmetic, measuring cycle and
// backup, the last against the virtual calibrator in process.
#include "device/calibration.h"
#include "device/clock.h"
#include "device/configuration.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace device;
using namespace devlink;

// Two register values, 92 and 100, both give slider position 1, so reading and writing are not
// mirror images. The register encoding maps position 100 to register 1 and position 1 to register
// 100.
TEST(Configuration, Encodings)
{
    EXPECT_EQ(BrightnessPosition(92), 1); // what the instrument keeps for full brightness
    EXPECT_EQ(BrightnessPosition(94), 7);
    EXPECT_EQ(BrightnessPosition(100), 1);
    EXPECT_EQ(BrightnessRegister(100), 1);
    EXPECT_EQ(BrightnessRegister(1), 100);
    // Backlight seconds map to combo items 0 to 4, with 0 seconds as item 4 after the timed
    // entries. A value with no item, such as 45, gives -1, which the settings page treats as "keep
    // the current selection".
    const int seconds[] = {5, 30, 60, 300, 0, 45};
    const int items[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(BacklightItem(seconds[i]), items[i]) << seconds[i];
    // Auto-off is coded differently from the backlight. 0 minutes and any unlisted value, such as
    // 45, both fall on item 3, so an unknown setting shows as the never-off entry instead of as no
    // selection.
    const int minutes[] = {5, 30, 60, 0, 45};
    const int offItems[] = {0, 1, 2, 3, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AutoOffItem(minutes[i]), offItems[i]) << minutes[i];
    // The lookup uses the exact, case-sensitive name. It returns null for a register that is only
    // read, so callers must check the pointer before they touch its reg field.
    ASSERT_NE(WritableConfigRegister("Brightness"), nullptr);
    EXPECT_EQ(WritableConfigRegister("Brightness")->reg, Brightness);
    EXPECT_EQ(WritableConfigRegister("SerialNumber"), nullptr); // read, never written as configuration
    EXPECT_EQ(WritableConfigRegister("brightness"), nullptr);
}

TEST(Clock, FieldsTextsAndDifference)
{
    // SyncFields adds one second to the PC time, except that 59 stays 59, so the seconds field
    // never carries into the minute. For example 10:20:30 is sent as 10:20:31, while 10:20:59 goes
    // out unchanged.
    EXPECT_EQ(SyncFields({2026, 2, 15, 10, 20, 59}).second, 59); // no carry
    EXPECT_EQ(SyncFields({2026, 2, 15, 10, 20, 30}).second, 31);
    // With the Russian locale a valid clock renders as day.month.year, then the time, with every
    // field zero-padded.
    const QLocale ru(QLocale::Russian);
    EXPECT_EQ(ClockText({2026, 2, 15, 9, 5, 7}, ru), QStringLiteral("15.02.2026 09:05:07"));
    // February 31 at hour 25 fails IsValid. ClockText then falls back to the raw year-month-day
    // form instead of a locale date, so a nonsensical reply is still shown exactly as read.
    const DeviceClock bad{2026, 2, 31, 25, 0, 0};
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(ClockText(bad, ru), QStringLiteral("2026-02-31 25:00:00"));
    // The zone offset is in seconds east of UTC. 10800 s is +3 h, and -12600 s is -3.5 h, which
    // prints as -03:30 with the half hour written as minutes.
    EXPECT_EQ(ZoneText({{}, QStringLiteral("MSK"), 10800}), QStringLiteral("MSK, UTC+03:00"));
    EXPECT_EQ(ZoneText({{}, QStringLiteral("NST"), -12600}), QStringLiteral("NST, UTC-03:30"));
    // ClockDifference returns the first clock minus the second, in seconds, even across a month
    // end. 1 March 00:00:01 minus 28 February 23:59:59 is 2 s, because 2026 has no 29 February.
    EXPECT_EQ(ClockDifference({2026, 3, 1, 0, 0, 1}, {2026, 2, 28, 23, 59, 59}), 2);
    // Swapping which clock is later flips the sign: 23:59:57 minus 23:59:59 is -2.
    EXPECT_EQ(ClockDifference({2026, 2, 28, 23, 59, 57}, {2026, 2, 28, 23, 59, 59}), -2);
    // An invalid clock gives no value at all, rather than some number of seconds.
    EXPECT_FALSE(ClockDifference(bad, {2026, 2, 28, 0, 0, 0}).has_value());
    // Negative differences use the Unicode minus sign, positive ones an explicit plus, and zero
    // has no sign. The page's label is compared against these exact characters.
    EXPECT_EQ(DifferenceText(-2), QStringLiteral("(Δ −2 с)"));
    EXPECT_EQ(DifferenceText(3600), QStringLiteral("(Δ +3600 с)"));
    EXPECT_EQ(DifferenceText(0), QStringLiteral("(Δ 0 с)"));
}

TEST(Calibration, FactorAndShift)
{
    // The factor is sample times current factor divided by measured: 10 × 1.02 / 9.8 = 10.2 / 9.8
    // ≈ 1.0408163265306123.
    const auto f = CalibFactor(u"10", u"1.02", u"9.8");
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(*f, 1.0408163265306123, 1e-15);
    EXPECT_TRUE(CalibFactorText(*f).startsWith(QStringLiteral("1.0408163")));
    // The text "1.04081632653061" is the digit, the point and 14 decimals: 16 characters carrying
    // 15 significant digits.
    EXPECT_EQ(CalibFactorText(*f).size(), 16); // 15 significant digits
    // A measured value of 0 would divide by zero, so it yields no factor. The missing-value text
    // and an empty sample yield none either.
    EXPECT_FALSE(CalibFactor(u"10", u"1.02", u"0").has_value());
    EXPECT_FALSE(CalibFactor(u"10", u"1.02", u"<<<.<<<").has_value());
    EXPECT_FALSE(CalibFactor(u"", u"1.02", u"9.8").has_value());
    // The backup, the verification and the restore all work over this register list. The backup
    // tests rely on exactly 24 entries.
    EXPECT_EQ(CalibrationRegisters().size(), 24u);
}

TEST(Calibration, CompensatorShiftFromTheJunctionTemperature)
{
    // POLYNOMS_LIBRARY is the build-time path to the sensor polynomial library. The test stops if
    // the library is not usable, because every proposal below is computed through it.
    const sensors::TPolynoms lib(QStringLiteral(POLYNOMS_LIBRARY));
    ASSERT_TRUE(lib.Usable());
    // the Pt100 above 0 °C: R = 100 (1 + A t + B t²)
    const auto pt100 = [](double t) { return 100 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t); };
    // Each case gives the typed reference, the resistance reading as text, the shift the
    // calibrator already holds, and the shift expected.
    struct Case {
        const char* ref;
        const char* reading;
        double stored;
        double want; ///< the register value that makes the compensator read pt100(ref)
    };
    // The expected shift is stored plus Pt100(ref) minus reading. At 21 °C the Pt100 gives about
    // 108.182 Ω, so a reading of 108.96 Ω proposes about -0.778 Ω, roughly 2 °C at about 0.39 Ω
    // per degree. A reference padded with spaces is accepted. The -5 °C case adds the cubic term
    // the Pt100 curve has below 0 °C.
    const Case cases[] = {
        {"21", "108.9600", 0, pt100(21) - 108.96},           // reads about 2 °C high, nothing stored
        {"21", "108.9600", 0.35, 0.35 + pt100(21) - 108.96}, // the reading holds the stored 0.35
        {" 30.25 ", "111.2000", -1.5, -1.5 + pt100(30.25) - 111.2},
        {"-5", "98.0000", 0, 100 * (1 - 3.9083e-3 * 5 - 5.775e-7 * 25 - 4.183e-12 * 105 * 125) - 98},
    };
    for (const Case& c : cases) {
        const QString text = ProposedCompensatorShift(lib, QString::fromLatin1(c.ref),
                                                      QString::fromLatin1(c.reading), c.stored);
        // The tolerance of 2e-5 Ω covers the rounding of the returned text.
        EXPECT_NEAR(text.toDouble(), c.want, 2e-5) << c.ref << " " << c.reading << " " << c.stored;
    }
    // a compensator that already reads the junction's temperature keeps its shift
    EXPECT_EQ(ProposedCompensatorShift(lib, u"0", u"100.3", 0.3), QStringLiteral("0"));
    // With 0.3 stored and a reading of 100.0000 at 0 °C, 0.3 + 100 - 100 = 0.3. The text carries
    // no trailing zeros, just as the line above gives "0".
    EXPECT_EQ(ProposedCompensatorShift(lib, u"0", u"100.0000", 0.3), QStringLiteral("0.3"));

    // nothing to propose until the reference and a reading are numbers
    for (const char16_t* ref : {u"", u"  ", u"21,5", u"21.5x", u"-", u"nan", u"inf"})
        EXPECT_TRUE(ProposedCompensatorShift(lib, ref, u"108.96", 0).isEmpty()) << QString::fromUtf16(ref).toStdString();
    // An empty reading or the missing-value text as the reading proposes nothing, just like a
    // reference that is not a plain decimal number.
    EXPECT_TRUE(ProposedCompensatorShift(lib, u"21", u"", 0).isEmpty());
    EXPECT_TRUE(ProposedCompensatorShift(lib, u"21", u"<<<.<<<", 0).isEmpty());
    // a reference the Pt100 has no resistance for, or no library: the missing value
    EXPECT_EQ(ProposedCompensatorShift(lib, u"900", u"108.96", 0), QStringLiteral("<<<.<<<"));
    // A library path that cannot be loaded gives the missing-value text, not an empty string. This
    // separates "cannot compute" from "not enough input yet".
    const sensors::TPolynoms missing(QStringLiteral("/nonexistent/libpolynoms.so"));
    EXPECT_EQ(ProposedCompensatorShift(missing, u"21", u"108.96", 0), QStringLiteral("<<<.<<<"));
}

namespace {

// The world uses the source input with no noise, so readings are exact. The mV measuring error
// {0.02, 0} makes an applied 50 mV read as 51, as the cycle test expects.
sim::World Drifted()
{
    sim::World w;
    w.input = sim::Input::Source;
    w.noise = 0;
    w.measError[ChanMv] = {0.02, 0};
    return w;
}

// Each test gets a fresh virtual calibrator vc, built from the drifted world, and a link to it.
// Requests returns the transport's log of wire requests.
class DeviceLink : public testsupport::SimFixture {
protected:
    DeviceLink() : SimFixture(Drifted()) {}
    std::vector<std::string> Requests() { return vc.Transport().Requests(); }
};

} // namespace

TEST_F(DeviceLink, ClockFieldsAreSetOneByOneWithoutAZone)
{
    // a month change through a day that February lacks: every field lands as written
    vc.Model().SetClock({2026, 1, 31, 10, 0, 0});
    // Writing 15 February over 31 January: if the month changed while the day still read 31, the
    // device would momentarily hold 31 February. The comparison checks that all six fields end up
    // exactly as written.
    ASSERT_EQ(WriteClock(link, {2026, 2, 15, 9, 30, 30}), 0);
    EXPECT_EQ(vc.Model().Clock(), (sim::ClockFields{2026, 2, 15, 9, 30, 30}));
    // what was set reads back the same whatever the zone of the PC now
    testsupport::ScopedEnv tz("TZ", "Asia/Tokyo");
    ASSERT_EQ(WriteClock(link, {2026, 3, 29, 1, 59, 58}), 0);
    testsupport::ScopedEnv utc("TZ", "UTC");
    DeviceClock back;
    ASSERT_EQ(ReadClock(link, &back), 0);
    EXPECT_EQ(back, (DeviceClock{2026, 3, 29, 1, 59, 58}));
    // the read order, and a reply that is not a number stops it
    vc.Transport().ClearRequests();
    vc.Model().SetRaw(ClockDay, "x");
    // ReadClock returns -2 at the unparseable reply and sends nothing after it, so the log ends at
    // the third clock register.
    EXPECT_EQ(ReadClock(link, &back), -2);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"1;37;73;", "1;37;74;", "1;37;75;"}));
}

TEST_F(DeviceLink, MeasuringCycleCorrectsAHiddenGainError)
{
    CalibrationMeasurement m(&link);
    // Tick before Start returns -1, and the empty log proves that nothing went out.
    EXPECT_EQ(m.Tick().result, -1); // not measuring: nothing is sent
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(m.Start(0, 4), 0);
    // Start(0, 4) sends exactly two writes, and the expected log pins their order.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"1;38;66;4;", "1;38;20;0;"}));
    CalibrationMeasurement::Reading r = m.Tick();
    ASSERT_EQ(r.result, 0);
    EXPECT_NEAR(r.value, 51.0, 1e-3); // 50 mV applied, 2 % high
    float k = 0;
    // The current factor k is read from the device and combined with the sample and the tick's
    // text: 50 × k / 51. With k = 1 this gives about 0.980392.
    ASSERT_EQ(link.ReadRegisterReal(kCalibMeasFactor[ChanMv], &k), 0);
    const auto factor = CalibFactor(u"50", QString::number(k), r.text);
    ASSERT_TRUE(factor.has_value());
    ASSERT_EQ(link.WriteRegisterFromText(kCalibMeasFactor[ChanMv], CalibFactorText(*factor)), 0);
    // With the new factor, the next tick reads about 51 × 50/51 = 50 mV. The gain error is
    // corrected without restarting the measurement.
    EXPECT_NEAR(m.Tick().value, 50.0, 1e-3);
    // Stop(true) ends the cycle. The model's measMode of -1 shows the device itself left
    // measuring, not just the object.
    EXPECT_EQ(m.Stop(true), 0);
    EXPECT_EQ(vc.Model().State().measMode, -1);
    EXPECT_FALSE(m.Measuring());
}

TEST_F(DeviceLink, BackupsAreNeverReplacedAndRestoreEveryRegister)
{
    // QTemporaryDir deletes the folder and the backups in it when the test ends.
    QTemporaryDir dir;
    // The serial must be known before ReadCalibration, because it becomes the backup's serial and
    // the prefix of its file name, 100001 here.
    link.ReadDeviceSerialNumber();
    CalibrationBackup b;
    ASSERT_EQ(ReadCalibration(link, &b), 0);
    EXPECT_EQ(b.serial, QStringLiteral("100001"));
    ASSERT_EQ(b.values.size(), 24u);
    QString error;
    const QString first = SaveCalibrationBackup(b, dir.path(), &error);
    // Saving the same backup twice must not overwrite the first file. The second save gets "-2"
    // before the extension.
    const QString second = SaveCalibrationBackup(b, dir.path(), &error);
    // The file name is the serial, a dash, the ISO date of the backup's taken time, and ".ini".
    EXPECT_TRUE(first.endsWith(QStringLiteral("/100001-") + b.taken.date().toString(Qt::ISODate) +
                               QStringLiteral(".ini")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("-2.ini"))) << second.toStdString();
    // a full disk: no backup, the reason and the file in the user's words, nothing left behind
    if (const QString disk = testsupport::SmallDiskFolder(); !disk.isEmpty()) {
        QTemporaryDir onDisk(disk + QStringLiteral("/backups-XXXXXX"));
        ASSERT_TRUE(onDisk.isValid());
        // While full is alive the small disk has no room. The save must return an empty path, name
        // the file it was writing after the Russian "no space on the disk" prefix, and leave no
        // file, hidden or not.
        testsupport::FullDisk full;
        ASSERT_TRUE(full.Full());
        EXPECT_TRUE(SaveCalibrationBackup(b, onDisk.path(), &error).isEmpty());
        EXPECT_TRUE(error.startsWith(QStringLiteral("на диске нет места: ") + onDisk.path() + QLatin1Char('/')))
            << error.toStdString();
        EXPECT_TRUE(QDir(onDisk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    // Two registers are changed after the backup was taken. Verifying against the file must
    // therefore list exactly those two, in the order shown.
    ASSERT_EQ(link.WriteRegisterReal(kCalibMeasFactor[ChanOhm], 1.25f), 0);
    ASSERT_EQ(link.WriteRegisterReal(kCalibEmulHigh[2], 321.5f), 0);
    CalibrationBackup loaded;
    ASSERT_TRUE(LoadCalibrationBackup(first, &loaded, &error)) << error.toStdString();
    std::vector<int> differing;
    ASSERT_EQ(VerifyCalibration(link, loaded, &differing), 0);
    EXPECT_EQ(differing, (std::vector<int>{kCalibMeasFactor[ChanOhm], kCalibEmulHigh[2]}));
    // WriteCalibration restores every register from the file, and a second verify then finds
    // nothing different. The last write the model saw is the commit "300=1".
    ASSERT_EQ(WriteCalibration(link, loaded), 0);
    ASSERT_EQ(VerifyCalibration(link, loaded, &differing), 0);
    EXPECT_TRUE(differing.empty());
    EXPECT_EQ(vc.Model().Writes().back(), "300=1");

    // a damaged backup is refused before anything is written
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[calibration]\n204=abc\n");
    f.close();
    EXPECT_FALSE(LoadCalibrationBackup(first, &loaded, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("204"))) << error.toStdString();
}

namespace {

/// A calibration writer against the virtual calibrator, its backups in a temporary folder. The
/// link counts as up until an exchange loses it or a test takes it down (`up`).
class CalibrationWrites : public testsupport::SimFixture {
protected:
    // SetUp reads the serial first, because the writer keys its backups on it. The link-up and
    // without-backup callbacks read up and answer each time they are called, so a test can change
    // them mid-run. Every question asked is kept in asked.
    void SetUp() override
    {
        SimFixture::SetUp();
        ASSERT_EQ(link.ReadDeviceSerialNumber(), 0);
        writer.SetLinkUp([this] { return up; });
        writer.SetWithoutBackup([this](const QString& why) {
            asked << why;
            return answer;
        });
        // Clearing here keeps the serial read out of every test's wire log.
        vc.Transport().ClearRequests();
    }
    std::vector<std::string> Requests() { return vc.Transport().Requests(); }
    // Read and Write build the wire text of a register read ("1;37;") and a register write
    // ("1;38;"), matching what the transport logs.
    static std::string Read(int reg) { return "1;37;" + std::to_string(reg) + ";"; }
    static std::string Write(int reg, const std::string& v)
    {
        return "1;38;" + std::to_string(reg) + ";" + v + ";";
    }
    // Stored reads the model's calibration table directly, not over the link, so it still works
    // after the link has been taken down.
    float Stored(int reg) { return vc.Model().State().calibration.at(reg); }
    QStringList Files() { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    // writer is declared after dir because it takes dir.path() when constructed, and members are
    // initialised in declaration order.
    CalibrationWriter writer{dir.path()};
    bool up = true;
    bool answer = false;
    QStringList asked;
};

// This is the commit request that the writer sends after a value has been written.
const std::string kCommit = "1;38;300;1;";

} // namespace

TEST_F(CalibrationWrites, SequenceOnTheWireAndWhatStopsIt)
{
    // BackupSaved marks serial 100001 as already backed up, so none of these cases has backup
    // reads in its wire log.
    writer.BackupSaved(QStringLiteral("100001")); // the backup has its own test
    const int factor = kCalibMeasFactor[ChanOhm];
    const std::string factorWrite = Write(factor, "1.250000");
    // Each case gives the sequence options, the faults, the expected wire log, the steps announced
    // to before, the outcome fields of CalibrationWrite, and the value the model ends up holding.
    struct Case {
        const char* name;
        QString value;
        CalibrationSequence how;
        std::function<void()> arrange;               ///< a fault set before the call
        std::function<void(CalibrationStep)> before; ///< a fault set at a step
        std::vector<std::string> requests;
        std::vector<CalibrationStep> steps; ///< the steps the page hears of before they go out
        int result;
        CalibrationStep failedAt;
        bool linkLost, committed, readBack;
        float stored; ///< what the calibrator holds afterwards
    };
    // There are three option sets: read back before committing, skip the read-back, and carry on
    // after a refused write.
    CalibrationSequence readBackFirst;
    readBackFirst.readBackFirst = true;
    CalibrationSequence noReadBack;
    noReadBack.readBack = false;
    CalibrationSequence goOn;
    goOn.goOnWhenRefused = true;
    // The read-back exchange is refused once with device error 6, armed at the moment that step is
    // announced, so the write and commit before it are unaffected.
    const auto refuseReadBack = [&](CalibrationStep s) {
        if (s == CalibrationStep::ReadBack) vc.Model().InjectDeviceErrorOnce(factor, 6);
    };
    // The link is taken down from inside the step hook, so the writer finds it down after the
    // commit and before the read-back goes out.
    const auto downBeforeReadBack = [&](CalibrationStep s) {
        if (s == CalibrationStep::ReadBack) up = false; // the session went down while the page repainted
    };
    // In the "does not read back" case the model still holds 1.25 although nothing was committed,
    // because the written value is already stored. A value padded with spaces is trimmed before it
    // is written as 1.250000.
    const Case cases[] = {
        {"written, committed, read back",
         QStringLiteral("1.25"),
         {},
         {},
         {},
         {factorWrite, kCommit, Read(factor)},
         {CalibrationStep::Commit, CalibrationStep::ReadBack},
         0,
         CalibrationStep::None,
         false,
         true,
         true,
         1.25f},
        {"the factor reads back before it commits",
         QStringLiteral("1.25"),
         readBackFirst,
         {},
         {},
         {factorWrite, Read(factor), kCommit},
         {CalibrationStep::ReadBack, CalibrationStep::Commit},
         0,
         CalibrationStep::None,
         false,
         true,
         true,
         1.25f},
        {"no read-back",
         QStringLiteral(" 1.25 "),
         noReadBack,
         {},
         {},
         {factorWrite, kCommit},
         {CalibrationStep::Commit},
         0,
         CalibrationStep::None,
         false,
         true,
         false,
         1.25f},
        {"a refused value is not committed",
         QStringLiteral("2"),
         {},
         {},
         {},
         {Write(factor, "2.000000")},
         {},
         -4,
         CalibrationStep::Write,
         false,
         false,
         false,
         1.0f},
        {"a refused value goes on when asked: the kept one reads back",
         QStringLiteral("2"),
         goOn,
         {},
         {},
         {Write(factor, "2.000000"), kCommit, Read(factor)},
         {CalibrationStep::Commit, CalibrationStep::ReadBack},
         -4,
         CalibrationStep::Write,
         false,
         true,
         true,
         1.0f},
        {"a refused commit is still read back",
         QStringLiteral("1.25"),
         {},
         [&] { vc.Model().InjectDeviceErrorOnce(CommitData, 6); },
         {},
         {factorWrite, kCommit, Read(factor)},
         {CalibrationStep::Commit, CalibrationStep::ReadBack},
         -4,
         CalibrationStep::Commit,
         false,
         false,
         true,
         1.25f},
        {"a value that does not read back is not committed",
         QStringLiteral("1.25"),
         readBackFirst,
         {},
         refuseReadBack,
         {factorWrite, Read(factor)},
         {CalibrationStep::ReadBack},
         -4,
         CalibrationStep::ReadBack,
         false,
         false,
         false,
         1.25f},
        {"the link lost at the commit",
         QStringLiteral("1.25"),
         {},
         [&] { vc.Model().InjectSilentOnce(CommitData); },
         {},
         {factorWrite, kCommit},
         {CalibrationStep::Commit},
         -3,
         CalibrationStep::Commit,
         true,
         false,
         false,
         1.25f},
        {"the link down before the read-back",
         QStringLiteral("1.25"),
         {},
         {},
         downBeforeReadBack,
         {factorWrite, kCommit},
         {CalibrationStep::Commit, CalibrationStep::ReadBack},
         0,
         CalibrationStep::None,
         true,
         true,
         false,
         1.25f},
        {"not a number: nothing sent",
         QStringLiteral("1,25"),
         {},
         {},
         {},
         {},
         {},
         kConversionError,
         CalibrationStep::Write,
         false,
         false,
         false,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a factor of 1.0 written over the link, no injected errors, empty
        // request and lost lists, and the link up, so no case depends on an earlier one.
        ASSERT_EQ(link.WriteRegisterReal(factor, 1.0f), 0);
        vc.Model().ClearDeviceErrors();
        vc.Transport().ClearRequests();
        lost.clear();
        up = true;
        if (c.arrange) c.arrange();
        // A copy of the case's options gets a hook that records each announced step before
        // applying the case's own fault. Write is never announced, only Commit and ReadBack.
        CalibrationSequence how = c.how;
        std::vector<CalibrationStep> steps;
        how.before = [&](CalibrationStep s) {
            steps.push_back(s);
            if (c.before) c.before(s);
        };
        const CalibrationWrite w = writer.Write(link, factor, c.value, how);
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(w.result, c.result);
        EXPECT_EQ(w.failedAt, c.failedAt);
        EXPECT_EQ(w.linkLost, c.linkLost);
        EXPECT_EQ(w.committed, c.committed);
        EXPECT_EQ(w.readBack, c.readBack);
        // The serial was marked as backed up, so no case may report a missing backup.
        EXPECT_FALSE(w.noBackup);
        // The returned value text is filled only when the read-back actually happened, and
        // otherwise must be empty.
        if (w.readBack) {
            EXPECT_EQ(w.value.toFloat(), c.stored) << w.value.toStdString();
        } else {
            EXPECT_TRUE(w.value.isEmpty());
        }
        // When a refusal ended the call with nothing sent after it, the link still reports code 6
        // as its last device error.
        if (c.result == -4 && !w.committed && !w.readBack) {
            EXPECT_EQ(link.DeviceErrorCode(), 6); // the refusal was the last exchange
        }
        EXPECT_EQ(steps, c.steps);
        up = true;
        vc.Model().ClearDeviceErrors();
        EXPECT_EQ(Stored(factor), c.stored);
        // lost gains an entry exactly when the result is -3. The "link down before the read-back"
        // case returns 0 with linkLost set, and lost stays empty.
        EXPECT_EQ(lost.empty(), c.result != -3);
    }
}

TEST_F(CalibrationWrites, BackupBeforeTheFirstWriteToEachCalibrator)
{
    const int shift = kCalibEmulShift[2];
    std::vector<std::string> backupReads;
    // The first write to a calibrator first reads every calibration register, in
    // CalibrationRegisters order, for the backup. Only then does it write, commit and read back.
    for (int reg : CalibrationRegisters())
        backupReads.push_back(Read(reg));
    std::vector<std::string> expected = backupReads;
    for (const std::string& r : {Write(shift, "0.500000"), kCommit, Read(shift)})
        expected.push_back(r);

    CalibrationWrite w = writer.Write(link, shift, QStringLiteral("0.5"));
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(w.result, 0);
    ASSERT_EQ(Files().size(), 1);
    // the backup holds the calibration from before the write
    CalibrationBackup b;
    QString error;
    ASSERT_TRUE(LoadCalibrationBackup(dir.filePath(Files().first()), &b, &error)) << error.toStdString();
    // The backup was read before the write, so its shift register still holds 0, not the 0.5
    // written afterwards.
    for (const auto& [reg, value] : b.values) {
        if (reg == shift) {
            EXPECT_EQ(value.toDouble(), 0.0);
        }
    }

    // one backup a calibrator in a run; another calibrator gets its own
    vc.Transport().ClearRequests();
    // A second write to the same serial sends just the write, the commit and the read-back, and
    // leaves no new file.
    w = writer.Write(link, shift, QStringLiteral("0.25"));
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(Files().size(), 1);
    // A different serial counts as another calibrator, so it gets the full backup read and a
    // second file.
    link.SetDeviceSerialNumber("777");
    vc.Transport().ClearRequests();
    w = writer.Write(link, shift, QStringLiteral("0.25"));
    EXPECT_EQ(Requests().size(), backupReads.size() + 3);
    EXPECT_EQ(Files().size(), 2);
    EXPECT_TRUE(asked.isEmpty());

    // a backup that cannot be saved is asked about with its reason; a refusal writes nothing
    // and is asked again on the next write
    link.SetDeviceSerialNumber("778");
    // Pointing the backup folder at an existing file makes creating the folder fail. With answer
    // false each attempt repeats the full backup read, is asked about, and writes nothing.
    writer.SetBackupDir(dir.filePath(Files().first())); // a file: no folder can be made there
    for (int attempt = 0; attempt < 2; ++attempt) {
        vc.Transport().ClearRequests();
        w = writer.Write(link, shift, QStringLiteral("0.75"));
        EXPECT_TRUE(w.noBackup);
        EXPECT_EQ(Requests(), backupReads);
    }
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("папка не может быть создана: ")))
        << asked[0].toStdString();
    // Answering yes writes without a backup, and the choice holds for that serial. The next write
    // asks nothing and sends only three requests, so asked stays at 3.
    answer = true;
    w = writer.Write(link, shift, QStringLiteral("0.75"));
    EXPECT_FALSE(w.noBackup);
    EXPECT_EQ(Stored(shift), 0.75f);
    vc.Transport().ClearRequests();
    w = writer.Write(link, shift, QStringLiteral("0.5"));
    EXPECT_EQ(Requests().size(), 3u); // the choice holds for the run
    EXPECT_EQ(asked.size(), 3);

    // a calibration the calibrator will not give is asked about as such
    link.SetDeviceSerialNumber("779");
    answer = false;
    // Refusing one calibration register fails the backup read itself. The question then says the
    // calibration was not read, and with answer false the shift keeps its earlier 0.5.
    vc.Model().InjectDeviceErrorOnce(kCalibMeasShift[0], 6);
    w = writer.Write(link, shift, QStringLiteral("0.25"));
    EXPECT_TRUE(w.noBackup);
    EXPECT_EQ(asked.back(), QStringLiteral("калибровка не считана"));
    EXPECT_EQ(Stored(shift), 0.5f);

    // the link lost while the backup is read: nothing is written, nobody is asked
    vc.Transport().ClearRequests();
    sim::Faults silent;
    silent.noReply = -1;
    // With replies stopped, the backup read loses the link: result -3 at the Backup step. No
    // question is added, so asked stays at 4, and only read requests were ever sent.
    vc.Transport().SetFaults(silent);
    w = writer.Write(link, shift, QStringLiteral("0.25"));
    EXPECT_TRUE(w.linkLost);
    EXPECT_EQ(w.failedAt, CalibrationStep::Backup);
    EXPECT_EQ(w.result, -3);
    EXPECT_EQ(asked.size(), 4);
    for (const std::string& r : Requests())
        EXPECT_EQ(r.rfind("1;37;", 0), 0u) << r;
    EXPECT_EQ(Stored(shift), 0.5f);
}

TEST_F(CalibrationWrites, PageReadsAndTestEmulations)
{
    // This is the emulation channel at index 2, the one the pages' tests call the Ohm output. Its
    // low, high and shift registers are read in the order given.
    const EmulChannel& ohm = kEmulChannels[2];
    CalibrationValues v = ReadCalibrationValues(link, {ohm.low, ohm.high, ohm.shift});
    EXPECT_EQ(v.result, 0);
    ASSERT_EQ(v.values.size(), 3u);
    // Values come back as text with six decimals, so an untouched shift reads "0.000000".
    EXPECT_EQ(v.values[2], QStringLiteral("0.000000"));
    // the reads stop at the first that fails
    vc.Model().InjectDeviceErrorOnce(ohm.high, 6);
    vc.Transport().ClearRequests();
    v = ReadCalibrationValues(link, {ohm.low, ohm.high, ohm.shift});
    EXPECT_EQ(v.result, -4);
    EXPECT_EQ(v.values.size(), 1u);
    EXPECT_EQ(Requests(), (std::vector<std::string>{Read(ohm.low), Read(ohm.high)}));

    vc.Transport().ClearRequests();
    // Each point is emulated with one write, the low point first in this log. A test value then
    // writes the channel's signal kind and the value, both with six decimals.
    EXPECT_EQ(EmulateCalibrationPoint(link, ohm, false), 0);
    EXPECT_EQ(EmulateCalibrationPoint(link, ohm, true), 0);
    EXPECT_EQ(EmulateTestValue(link, ohm, QStringLiteral("100")), 0);
    EXPECT_EQ(Requests(), (std::vector<std::string>{
                              "1;38;15;0;", "1;38;14;0;",
                              Write(EmulSignalKind, QString::number(ohm.emulKind, 'f', 6).toStdString()),
                              Write(EmulValue, "100.000000")}));
    // a refused kind sends no value
    vc.Model().InjectDeviceErrorOnce(EmulSignalKind, 6);
    vc.Transport().ClearRequests();
    EXPECT_EQ(EmulateTestValue(link, ohm, QStringLiteral("100")), -4);
    EXPECT_EQ(Requests().size(), 1u);

    struct Shift {
        const char16_t* text;
        std::optional<double> value;
    };
    // ShiftValue trims surrounding spaces. It gives no value for empty text, the missing-value
    // text, trailing characters, or nan.
    const Shift shifts[] = {{u"0.350000", 0.35},        {u" -1.5 ", -1.5},       {u"", std::nullopt},
                            {u"<<<.<<<", std::nullopt}, {u"1.5x", std::nullopt}, {u"nan", std::nullopt}};
    for (const Shift& s : shifts)
        EXPECT_EQ(ShiftValue(s.text), s.value) << QString::fromUtf16(s.text).toStdString();
}
