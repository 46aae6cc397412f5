/*
 * Builds the XML of a digital calibration certificate (schema 3.1.2) from a protocol's data and
 * its result rows. The result is what dccreader.cpp reads back. Writer::Write walks the document
 * in schema order: first the administrative data, then one measurement result. That result holds
 * the method, the equipment, the influence conditions, one dcc:list per result row and the
 * decision rules. Texts come from the m_in.amp entries when present, and otherwise from the
 * protocol data. Numbers are written by FloatText, and units are mapped by DsiUnitOf, with a
 * hybrid kilopascal value where the unit is outside the SI. The refType names and the order of
 * quantities are what the reader matches.
 */
#include "certificates/dccwriter.h"

#include "base/numbers.h"
#include "certificates/dsiunits.h"
#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "verification/point.h"
#include "verification/verdict.h"

#include <QBuffer>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <string>

namespace certificates {
namespace {

const QString kDcc = QStringLiteral("https://ptb.de/dcc");
const QString kSi = QStringLiteral("https://ptb.de/si");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// The coverage probability stated with a coverage factor: k = 2 of a normal distribution, and the
// probability that a GUM budget's k (Student's t at ν_eff) is chosen for.
const QString kProbability = QStringLiteral("0.9545");

// This prefix marks the calibrator's line at the start of the auxiliary equipment text; Equipment
// takes the serial from the text after it.
const char kCalibratorLine[] = "ЛОРИК зав.№";

struct Texts {
    QString ru, en; ///< en empty: the text is the user's, in Russian only
};

// What a quantity of a point is, as the certificate names it.
struct QuantityName {
    const char* refType;
    Texts name;
};

// A Writer writes a single certificate into a stream the caller owns. Its references require
// in.data and in.results to be non-null, which WriteDcc checks first.
class Writer {
public:
    Writer(const CertificateInput& in, QXmlStreamWriter& w) : m_in(in), m_d(*in.data), m_w(w) {}
    void Write();

private:
    QString Amp(const char* name) const;
    void Content(const Texts& t);
    void TextElement(const QString& element, const Texts& t, const QString& refType = {});
    void Ru(const QString& element, const QString& text) { TextElement(element, {text, {}}); }
    void Dcc(const QString& element, const QString& text) { m_w.writeTextElement(kDcc, element, text); }
    void Si(const QString& element, const QString& text) { m_w.writeTextElement(kSi, element, text); }
    void Identification(const char* issuer, const QString& value, const Texts& name);
    void Real(float value, const QString& unit, float uncertainty, float k);
    // A value in `unitText` (D-SI, beside kilopascals outside the SI), with U and k where given.
    void Value(float value, const QString& unitText, float uncertainty = NAN, float k = 0);
    void Quantity(const QuantityName& q, float value, const QString& unitText, float uncertainty = NAN,
                  float k = 0, const Texts& description = {});
    void Administrative();
    void Equipment();
    void Conditions();
    void Condition(const char* refType, const Texts& name, const QString& text, const QString& unitText);
    void Point(int index, const verification::ResultRow& r);
    void Rules();
    int Kind() const;

    // The references are held only for the duration of Write; nothing is copied.
    const CertificateInput& m_in;
    const reports::ProtocolData& m_d;
    QXmlStreamWriter& m_w;
};

QString Writer::Amp(const char* name) const
{
    // The lookup is linear and returns the first entry whose key equals `name`, trimmed. A missing
    // or blank entry gives an empty string, so the callers' Or falls back to the protocol data.
    const QString key = QString::fromLatin1(name);
    for (const auto& [k, v] : m_in.amp)
        if (k == key) return v.trimmed();
    return {};
}

int Writer::Kind() const
{
    const verification::ResultList& l = *m_in.results;
    // The first row's kind wins when it is 0 or more; otherwise the protocol's verificationType is
    // used. Callers rely on WriteDcc having refused an empty result list.
    return l.count > 0 && l.rows[0].kind >= 0 ? l.rows[0].kind : m_d.verificationType;
}

void Writer::Content(const Texts& t)
{
    // The Russian content is always written, even when empty, because Russian is the mandatory
    // language declared in coreData. English follows only when there is some.
    m_w.writeStartElement(kDcc, QStringLiteral("content"));
    m_w.writeAttribute(QStringLiteral("lang"), QStringLiteral("ru"));
    m_w.writeCharacters(t.ru);
    m_w.writeEndElement();
    if (t.en.isEmpty()) return;
    m_w.writeStartElement(kDcc, QStringLiteral("content"));
    m_w.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
    m_w.writeCharacters(t.en);
    m_w.writeEndElement();
}

void Writer::TextElement(const QString& element, const Texts& t, const QString& refType)
{
    m_w.writeStartElement(kDcc, element);
    if (!refType.isEmpty()) m_w.writeAttribute(QStringLiteral("refType"), refType);
    Content(t);
    m_w.writeEndElement();
}

void Writer::Identification(const char* issuer, const QString& value, const Texts& name)
{
    m_w.writeStartElement(kDcc, QStringLiteral("identification"));
    Dcc(QStringLiteral("issuer"), QString::fromLatin1(issuer));
    Dcc(QStringLiteral("value"), value);
    TextElement(QStringLiteral("name"), name);
    m_w.writeEndElement();
}

void Writer::Real(float value, const QString& unit, float uncertainty, float k)
{
    m_w.writeStartElement(kSi, QStringLiteral("real"));
    Si(QStringLiteral("value"), FloatText(value));
    Si(QStringLiteral("unit"), unit);
    // The expanded uncertainty is written only with a finite, non-negative U and a coverage factor
    // of at least 1. For example, U 0.02 with k 2 gives an expandedUnc with probability 0.9545,
    // while k 0 gives value and unit only.
    if (std::isfinite(uncertainty) && uncertainty >= 0 && k >= 1) {
        m_w.writeStartElement(kSi, QStringLiteral("expandedUnc"));
        Si(QStringLiteral("uncertainty"), FloatText(uncertainty));
        Si(QStringLiteral("coverageFactor"), FloatText(k));
        Si(QStringLiteral("coverageProbability"), kProbability);
        m_w.writeEndElement();
    }
    m_w.writeEndElement();
}

void Writer::Value(float value, const QString& unitText, float uncertainty, float k)
{
    // u.si tells whether the unit can be written as a plain real; otherwise u.toKiloPascal
    // converts the value to kilopascals.
    const DsiUnit u = DsiUnitOf(unitText);
    if (u.si) {
        // a unit not known here keeps the program's text: a reader sees what the protocol says
        Real(value, u.unit.isEmpty() ? unitText.trimmed() : u.unit, uncertainty, k);
        return;
    }
    // The kilopascal real comes first and the own unit last. The reader keeps the last real of a
    // quantity, so it reads back the instrument's own unit. A NaN U stays NaN after scaling, so
    // neither real gets an expandedUnc.
    m_w.writeStartElement(kSi, QStringLiteral("hybrid"));
    Real(float(double(value) * u.toKiloPascal), KiloPascal(), float(double(uncertainty) * u.toKiloPascal), k);
    Real(value, u.unit, uncertainty, k);
    m_w.writeEndElement();
}

void Writer::Quantity(const QuantityName& q, float value, const QString& unitText, float uncertainty, float k,
                      const Texts& description)
{
    m_w.writeStartElement(kDcc, QStringLiteral("quantity"));
    m_w.writeAttribute(QStringLiteral("refType"), QString::fromLatin1(q.refType));
    TextElement(QStringLiteral("name"), q.name);
    if (!description.ru.isEmpty()) {
        m_w.writeStartElement(kDcc, QStringLiteral("description"));
        Content(description);
        m_w.writeEndElement();
    }
    // A value that is not finite is written as a noQuantity with the text "no value". The reader
    // then leaves that field of the point as NaN.
    if (std::isfinite(value)) {
        Value(value, unitText, uncertainty, k);
    } else {
        m_w.writeStartElement(kDcc, QStringLiteral("noQuantity"));
        Content({QStringLiteral("значение не получено"), QStringLiteral("no value")});
        m_w.writeEndElement();
    }
    m_w.writeEndElement();
}

Texts KindTexts(int kind, bool calibration)
{
    static const char16_t* const ru[2][3] = {
        {u"Поверка датчика давления", u"Поверка датчика температуры", u"Поверка вторичного прибора"},
        {u"Калибровка датчика давления", u"Калибровка датчика температуры",
         u"Калибровка вторичного прибора"}};
    static const char* const en[2][3] = {
        {"Verification of a pressure sensor", "Verification of a temperature sensor",
         "Verification of a secondary instrument"},
        {"Calibration of a pressure sensor", "Calibration of a temperature sensor",
         "Calibration of a secondary instrument"}};
    // Kinds outside 0–2 are clamped, so -1 gives the pressure texts and 5 gives the
    // secondary-instrument texts; the second index picks verification (0) or calibration (1).
    const int k = std::clamp(kind, 0, 2), c = calibration ? 1 : 0;
    return {QString::fromUtf16(ru[c][k]), QString::fromLatin1(en[c][k])};
}

// The protocol's own date is preferred. If it does not parse, the date the protocol was made is
// used, and if that is invalid too, today's date.
QDate ProtocolDate(const QString& text, const QDate& made)
{
    const QDate d = reports::ProtocolDay(text);
    if (d.isValid()) return d;
    return made.isValid() ? made : QDate::currentDate();
}

QString Or(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

void Writer::Administrative()
{
    using platform::GetText;
    m_w.writeStartElement(kDcc, QStringLiteral("administrativeData"));
    m_w.writeStartElement(kDcc, QStringLiteral("dccSoftware"));
    m_w.writeStartElement(kDcc, QStringLiteral("software"));
    TextElement(QStringLiteral("name"), {m_in.softwareName, {}});
    // The release given in the input wins; without one, the program's own release is written.
    Dcc(QStringLiteral("release"), Or(m_in.softwareRelease, ProgramRelease()));
    Dcc(QStringLiteral("type"), QStringLiteral("application"));
    m_w.writeEndElement();
    m_w.writeEndElement();

    m_w.writeStartElement(kDcc, QStringLiteral("coreData"));
    Dcc(QStringLiteral("countryCodeISO3166_1"), QStringLiteral("RU"));
    Dcc(QStringLiteral("usedLangCodeISO639_1"), QStringLiteral("ru"));
    // Both languages are declared because every fixed text below carries a Russian and an English
    // content.
    Dcc(QStringLiteral("usedLangCodeISO639_1"), QStringLiteral("en"));
    Dcc(QStringLiteral("mandatoryLangCodeISO639_1"), QStringLiteral("ru"));
    const QString number = Or(Amp("amp_D1_SH_NUM"), GetText(m_d.protocolNumber).trimmed());
    // The protocol number becomes uniqueIdentifier; the reader returns it as
    // DccDocument::identifier.
    Dcc(QStringLiteral("uniqueIdentifier"), number);
    const QString date =
        ProtocolDate(Or(Amp("amp_CD_DATE"), GetText(m_d.protocolDate)), m_in.made).toString(Qt::ISODate);
    // Begin and end are the same single protocol date in ISO form.
    Dcc(QStringLiteral("beginPerformanceDate"), date);
    Dcc(QStringLiteral("endPerformanceDate"), date);
    Dcc(QStringLiteral("performanceLocation"), QStringLiteral("laboratory"));
    m_w.writeEndElement();

    // the item
    m_w.writeStartElement(kDcc, QStringLiteral("items"));
    m_w.writeStartElement(kDcc, QStringLiteral("item"));
    const QString name = Or(Amp("amp_D1_NAME"), GetText(m_d.device.name).trimmed());
    const QString type = Or(Amp("amp_D1_TYPE"), GetText(m_d.device.type).trimmed());
    // The name and the type are joined with a space when both exist, and either one is used alone
    // otherwise. The reader returns the result as DccDocument::item.
    Ru(QStringLiteral("name"), type.isEmpty()   ? name
                               : name.isEmpty() ? type
                                                : name + QLatin1Char(' ') + type);
    m_w.writeStartElement(kDcc, QStringLiteral("manufacturer"));
    // Without a manufacturer entry, a placeholder in both languages is written instead of an empty
    // name.
    TextElement(QStringLiteral("name"), Amp("amp_D1_MANUF").isEmpty()
                                            ? Texts{QStringLiteral("не указан"), QStringLiteral("not stated")}
                                            : Texts{Amp("amp_D1_MANUF"), {}});
    m_w.writeEndElement();
    const QString model = Amp("amp_D1_MODEL");
    if (!model.isEmpty()) Dcc(QStringLiteral("model"), model);
    m_w.writeStartElement(kDcc, QStringLiteral("identifications"));
    // The manufacturer identification is always written, even with an empty serial, because the
    // reader takes the serial from issuer "manufacturer". Inventory number and tag are optional
    // owner identifications.
    Identification("manufacturer", Or(Amp("amp_D1_SERIAL"), GetText(m_d.device.serial).trimmed()),
                   {QStringLiteral("Заводской номер"), QStringLiteral("Serial number")});
    const QString inventory = Or(Amp("amp_D1_INV"), GetText(m_d.device.inventoryNumber).trimmed());
    if (!inventory.isEmpty())
        Identification("owner", inventory,
                       {QStringLiteral("Инвентарный номер"), QStringLiteral("Inventory number")});
    const QString tag = Amp("amp_D1_TAG");
    if (!tag.isEmpty())
        Identification("owner", tag,
                       {QStringLiteral("Позиция (тег)"), QStringLiteral("Plant position (tag)")});
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();

    // the laboratory
    m_w.writeStartElement(kDcc, QStringLiteral("calibrationLaboratory"));
    const QString accreditation = Amp("amp_CD_CRT_NUM");
    if (!accreditation.isEmpty()) Dcc(QStringLiteral("calibrationLaboratoryCode"), accreditation);
    m_w.writeStartElement(kDcc, QStringLiteral("contact"));
    TextElement(QStringLiteral("name"), Amp("amp_CD_ORG").isEmpty() ? Texts{QStringLiteral("не указана"),
                                                                            QStringLiteral("not stated")}
                                                                    : Texts{Amp("amp_CD_ORG"), {}});
    // eMail is written as an empty element.
    Dcc(QStringLiteral("eMail"), QString());
    m_w.writeStartElement(kDcc, QStringLiteral("location"));
    const QString address = Amp("amp_CD_ADDRESS");
    if (!address.isEmpty()) TextElement(QStringLiteral("further"), {address, {}});
    Dcc(QStringLiteral("countryCode"), QStringLiteral("RU"));
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();

    // the people: the verifier signs
    m_w.writeStartElement(kDcc, QStringLiteral("respPersons"));
    // Only the verifier is written as the main signer. The chief is added, not signing, only when
    // the chief's entry is present.
    const auto person = [&](const QString& who, const QString& position, bool signer) {
        m_w.writeStartElement(kDcc, QStringLiteral("respPerson"));
        m_w.writeStartElement(kDcc, QStringLiteral("person"));
        Ru(QStringLiteral("name"), who);
        m_w.writeEndElement();
        if (!position.isEmpty()) Dcc(QStringLiteral("role"), position);
        Dcc(QStringLiteral("mainSigner"), signer ? QStringLiteral("true") : QStringLiteral("false"));
        m_w.writeEndElement();
    };
    person(Amp("amp_CD_VERIF"), Amp("amp_CD_VERIF_POS"), true);
    if (!Amp("amp_CD_CHEF").isEmpty()) person(Amp("amp_CD_CHEF"), Amp("amp_CD_CHEF_POS"), false);
    m_w.writeEndElement();

    // the owner
    m_w.writeStartElement(kDcc, QStringLiteral("customer"));
    const QString owner = Or(Amp("amp_D1_OWNER"), GetText(m_d.device.owner).trimmed());
    TextElement(QStringLiteral("name"), owner.isEmpty()
                                            ? Texts{QStringLiteral("не указан"), QStringLiteral("not stated")}
                                            : Texts{owner, {}});
    Dcc(QStringLiteral("eMail"), QString());
    m_w.writeStartElement(kDcc, QStringLiteral("location"));
    TextElement(QStringLiteral("further"),
                {QStringLiteral("адрес не указан"), QStringLiteral("address not stated")});
    m_w.writeEndElement();
    m_w.writeEndElement();

    // a verification states the verdict
    if (!m_d.isCalibration) {
        m_w.writeStartElement(kDcc, QStringLiteral("statements"));
        m_w.writeStartElement(kDcc, QStringLiteral("statement"));
        m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_verdict"));
        // the protocol's verdict: the inspections passed and every point conforms
        const bool ok = m_d.inspectionPassed == 1 && verification::EveryRowConforms(*m_in.results);
        TextElement(QStringLiteral("declaration"),
                    ok ? Texts{QStringLiteral("Средство измерений пригодно к применению"),
                               QStringLiteral("The instrument is fit for use")}
                       : Texts{QStringLiteral("Средство измерений не пригодно к применению"),
                               QStringLiteral("The instrument is not fit for use")});
        Dcc(QStringLiteral("conformity"), ok ? QStringLiteral("pass") : QStringLiteral("fail"));
        m_w.writeEndElement();
        m_w.writeEndElement();
    }
    m_w.writeEndElement();
}

void Writer::Equipment()
{
    using platform::GetText;
    m_w.writeStartElement(kDcc, QStringLiteral("measuringEquipments"));
    // the calibrator: the first part of the instruments' text is its line
    const QString aux = GetText(m_d.auxEquipment).trimmed();
    const QString lineStart = QString::fromUtf8(kCalibratorLine);
    QString serial = m_in.calibratorSerial.trimmed(), rest = aux;
    // The calibrator's serial is the text between kCalibratorLine and the first ", ", unless
    // calibratorSerial is given; the text after the comma becomes `rest`. Given kCalibratorLine +
    // " 123, Thermometer", the serial is "123" and rest is "Thermometer". Without a comma the
    // whole remainder is the serial and rest is empty.
    if (aux.startsWith(lineStart)) {
        const qsizetype comma = aux.indexOf(QStringLiteral(", "));
        if (serial.isEmpty())
            serial = aux.mid(lineStart.size(), comma < 0 ? -1 : comma - lineStart.size()).trimmed();
        rest = comma < 0 ? QString() : aux.mid(comma + 2).trimmed();
    }
    m_w.writeStartElement(kDcc, QStringLiteral("measuringEquipment"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_calibrator"));
    TextElement(QStringLiteral("name"),
                {QStringLiteral("Калибратор ЛОРИК"), QStringLiteral("ЛОРИК calibrator")});
    m_w.writeStartElement(kDcc, QStringLiteral("identifications"));
    // Without any serial, "-" is written so the identification still has a value.
    Identification("manufacturer", Or(serial, QStringLiteral("-")),
                   {QStringLiteral("Заводской номер"), QStringLiteral("Serial number")});
    m_w.writeEndElement();
    m_w.writeEndElement();
    // the reference the kind is verified against
    const int kind = Kind();
    m_w.writeStartElement(kDcc, QStringLiteral("measuringEquipment"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_reference"));
    if (kind == verification::KindPressure) {
        static const char16_t* const classes[4] = {u"А0", u"А", u"B", u"C"};
        // The class index is clamped to the four names in the table.
        const int c = std::clamp(m_d.pressureStandardClass, 0, 3);
        TextElement(QStringLiteral("name"),
                    {QStringLiteral("Эталон давления, подключённый к калибратору, класс точности ") +
                         QString::fromUtf16(classes[c]),
                     QStringLiteral("Pressure reference attached to the calibrator, accuracy class ") +
                         QString::fromUtf16(classes[c])});
    } else if (kind == verification::KindTemperature) {
        TextElement(QStringLiteral("name"),
                    {QStringLiteral("Эталонный термометр, подключённый к калибратору"),
                     QStringLiteral("Reference thermometer attached to the calibrator")});
        const QString bath = m_in.temperatureCalibrator.trimmed();
        if (!bath.isEmpty()) {
            // Closing the reference element here starts a second measuringEquipment for the
            // temperature calibrator. The end element after the if-chain then closes that second
            // element instead.
            m_w.writeEndElement();
            m_w.writeStartElement(kDcc, QStringLiteral("measuringEquipment"));
            m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_temperatureCalibrator"));
            TextElement(QStringLiteral("name"),
                        {QStringLiteral("Калибратор температуры"), QStringLiteral("Temperature calibrator")});
            Dcc(QStringLiteral("model"), bath);
        }
    } else {
        TextElement(QStringLiteral("name"),
                    {QStringLiteral("Калибратор ЛОРИК в режиме воспроизведения сигнала"),
                     QStringLiteral("ЛОРИК calibrator sourcing the signal")});
    }
    m_w.writeEndElement();
    // the instruments listed on the report parameters (reference, temperature calibrator, auxiliary)
    if (!rest.isEmpty()) {
        m_w.writeStartElement(kDcc, QStringLiteral("measuringEquipment"));
        m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_listedEquipment"));
        TextElement(QStringLiteral("name"),
                    {QStringLiteral("Эталоны, рабочие СИ и вспомогательное оборудование"),
                     QStringLiteral("References, working instruments and auxiliary equipment")});
        m_w.writeStartElement(kDcc, QStringLiteral("description"));
        Content({rest, {}});
        m_w.writeEndElement();
        m_w.writeEndElement();
    }
    m_w.writeEndElement();
}

void Writer::Condition(const char* refType, const Texts& name, const QString& text, const QString& unitText)
{
    float v = 0;
    // A condition whose text does not read as a finite number is left out entirely.
    if (sensors::ReadNumber(text.trimmed(), &v) != 0 || !std::isfinite(v)) return;
    m_w.writeStartElement(kDcc, QStringLiteral("influenceCondition"));
    m_w.writeAttribute(QStringLiteral("refType"), QString::fromLatin1(refType));
    TextElement(QStringLiteral("name"), name);
    m_w.writeStartElement(kDcc, QStringLiteral("data"));
    m_w.writeStartElement(kDcc, QStringLiteral("quantity"));
    Value(v, unitText);
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();
}

void Writer::Conditions()
{
    using platform::GetText;
    const QString t = GetText(m_d.airTemperature), h = GetText(m_d.airHumidity), p = GetText(m_d.airPressure);
    float v = 0;
    // The whole influenceConditions element is skipped only when none of the three texts reads;
    // otherwise each condition decides for itself.
    if (sensors::ReadNumber(t.trimmed(), &v) != 0 && sensors::ReadNumber(h.trimmed(), &v) != 0 &&
        sensors::ReadNumber(p.trimmed(), &v) != 0)
        return;
    m_w.writeStartElement(kDcc, QStringLiteral("influenceConditions"));
    Condition("basic_temperature",
              {QStringLiteral("Температура окружающего воздуха"), QStringLiteral("Air temperature")}, t,
              QStringLiteral("°C"));
    Condition("basic_humidityRelative",
              {QStringLiteral("Относительная влажность"), QStringLiteral("Relative humidity")}, h,
              QStringLiteral("%"));
    Condition("basic_pressureAtmospheric",
              {QStringLiteral("Атмосферное давление"), QStringLiteral("Atmospheric pressure")}, p,
              QStringLiteral("мм.рт.ст."));
    m_w.writeEndElement();
}

void Writer::Rules()
{
    const verification::ResultList& l = *m_in.results;
    // rules and methods are each indexed 0 and 1: index 1 for guard band and GUM rows, index 0 for
    // all others. noK records that some row with a known U has no coverage factor.
    bool rules[2] = {}, methods[2] = {}, noK = false;
    for (int i = 0; i < l.count && i < verification::kMaxRows; ++i) {
        const verification::ResultRow& r = l.rows[i];
        rules[r.rule == int(verification::DecisionRule::GuardBand) ? 1 : 0] = true;
        // Only rows with a finite U count towards the uncertainty method, so a protocol without U
        // gets no method metaData.
        if (std::isfinite(r.uncertainty)) {
            methods[r.method == int(verification::UncertaintyMethod::Gum) ? 1 : 0] = true;
            noK = noK || !(r.coverage >= 1);
        }
    }
    m_w.writeStartElement(kDcc, QStringLiteral("measurementMetaData"));
    // Each rule used by at least one row gets its own metaData. Both refTypes include
    // basic_decisionRule, which the reader uses to collect these declarations.
    if (rules[0]) {
        m_w.writeStartElement(kDcc, QStringLiteral("metaData"));
        m_w.writeAttribute(QStringLiteral("refType"),
                           QStringLiteral("basic_decisionRule lorik_simpleAcceptance"));
        Dcc(QStringLiteral("norm"), QStringLiteral("ILAC-G8:09/2019"));
        TextElement(
            QStringLiteral("declaration"),
            {QStringLiteral("Правило принятия решения: простая приёмка (соответствует при |Δ| ≤ Δдоп)"),
             QStringLiteral("Decision rule: simple acceptance (conforms when |error| <= limit); "
                            "statements pass or fail")});
        m_w.writeEndElement();
    }
    if (rules[1]) {
        m_w.writeStartElement(kDcc, QStringLiteral("metaData"));
        m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("basic_decisionRule lorik_guardBand"));
        Dcc(QStringLiteral("norm"), QStringLiteral("ILAC-G8:09/2019"));
        TextElement(
            QStringLiteral("declaration"),
            {QStringLiteral(
                 "Правило принятия решения: защитная полоса w = U (соответствует при |Δ| + U ≤ Δдоп). "
                 "Соответствующей признаётся только точка с оценкой pass; conditionalPass — "
                 "погрешность в пределах допуска, но ближе U к его границе; conditionalFail — "
                 "погрешность за границей допуска не более чем на U; fail — далее"),
             QStringLiteral(
                 "Decision rule: guard band w = U (conforms when |error| + U <= limit), stated "
                 "non-binary: only a point marked pass conforms; conditionalPass: the error is within "
                 "the limit but closer to it than U; conditionalFail: the error exceeds the limit by U "
                 "at most; fail: beyond")});
        m_w.writeEndElement();
    }
    if (methods[0] || methods[1] || noK) {
        m_w.writeStartElement(kDcc, QStringLiteral("metaData"));
        m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_uncertaintyMethod"));
        // The JCGM norm is named only when some row used a GUM budget.
        if (methods[1]) Dcc(QStringLiteral("norm"), QStringLiteral("JCGM 100:2008"));
        QString ru, en;
        if (methods[0]) {
            ru = QStringLiteral("Расширенная неопределённость U по документированным бюджетам калибратора");
            en = QStringLiteral("Expanded uncertainty U from the calibrator's documented budgets");
        }
        if (methods[1]) {
            ru += (ru.isEmpty() ? QString() : QStringLiteral("; ")) +
                  QStringLiteral("расширенная неопределённость U по бюджету точки (GUM): U = k·u_c, k по "
                                 "распределению Стьюдента при ν_eff для P = 95,45 %");
            en += (en.isEmpty() ? QString() : QStringLiteral("; ")) +
                  QStringLiteral("expanded uncertainty U from the point's budget (GUM): U = k u_c, k from "
                                 "Student's t at nu_eff for p = 95.45 %");
        }
        // noK is set only for rows with a finite U, and such a row also sets a methods entry, so
        // ru and en are never empty before this "; ".
        if (noK) {
            ru += QStringLiteral("; где коэффициент охвата не указан, U дана отдельной величиной");
            en += QStringLiteral("; where no coverage factor is stated, U is given as a quantity of its own");
        }
        TextElement(QStringLiteral("declaration"), {ru, en});
        m_w.writeEndElement();
    }
    m_w.writeEndElement();
}

void Writer::Point(int index, const verification::ResultRow& r)
{
    using platform::GetText;
    const QString units = GetText(m_d.device.units).trimmed(),
                  signal = GetText(m_d.device.signalUnits).trimmed();
    const QString input = GetText(m_d.device.inputUnits).trimmed();
    // Archive rows take their kind from the protocol instead of the row.
    const int kind = verification::IsArchiveRow(r) ? m_d.verificationType : r.kind;
    // For a secondary instrument the reference signal is stated in its input units when there are
    // any; otherwise in the signal units.
    const QString refSignalUnit = kind == verification::KindSecondary && !input.isEmpty() ? input : signal;
    const verification::ErrorUnit eu = verification::RowErrorUnit(r);
    const QString errorUnit = QString::fromUtf8(verification::ErrorUnitText(eu));
    const bool knownU = std::isfinite(r.uncertainty) && r.uncertainty >= 0;
    // withK requires a known U and k of at least 1. A known U without k is written as a quantity
    // of its own further below.
    const bool withK = knownU && r.coverage >= 1;
    // U in the unit of the error (a temperature sensor's is already; the others' in % of the range)
    const float errorU = verification::UncertaintyInErrorUnit(eu == verification::ErrorUnit::Celsius ? 1 : 0,
                                                              r.uncertainty, r.rangeLow, r.rangeHigh);

    // The point's quantities always come in the same order: reference value, reference signal (not
    // for archive rows), measured value with U, output signal, a stand-alone U only when there is
    // no k, then error, tolerance and limit. Each refType maps to one DccPoint field in the
    // reader.
    m_w.writeStartElement(kDcc, QStringLiteral("list"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_point"));
    TextElement(QStringLiteral("name"),
                {QStringLiteral("Точка %1").arg(index + 1), QStringLiteral("Point %1").arg(index + 1)});
    Quantity({"basic_referenceValue",
              {QStringLiteral("Действительное значение (эталон)"), QStringLiteral("Reference value")}},
             r.reference, units);
    if (!verification::IsArchiveRow(r)) // the archive keeps no reference signal
        Quantity({"lorik_referenceSignal",
                  {QStringLiteral("Сигнал, соответствующий эталону"),
                   QStringLiteral("Signal of the reference value")}},
                 r.referenceSignal, refSignalUnit);
    // The measured value carries U and k. When U is unknown, a description says it was not
    // evaluated.
    Quantity({"basic_measuredValue",
              {QStringLiteral("Показание поверяемого СИ"), QStringLiteral("Indicated value")}},
             r.measured, units, r.uncertainty, withK ? r.coverage : 0,
             knownU ? Texts{}
                    : Texts{QStringLiteral("неопределённость не оценена"),
                            QStringLiteral("uncertainty not evaluated")});
    Quantity({"lorik_measuredSignal",
              {QStringLiteral("Выходной сигнал поверяемого СИ"), QStringLiteral("Output signal")}},
             r.measuredSignal, signal);
    if (knownU && !withK)
        Quantity({"lorik_expandedUncertainty",
                  {QStringLiteral("Расширенная неопределённость (коэффициент охвата не указан)"),
                   QStringLiteral("Expanded uncertainty (no coverage factor stated)")}},
                 r.uncertainty, units);

    // the error with its conformity
    m_w.writeStartElement(kDcc, QStringLiteral("quantity"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("basic_measurementError"));
    TextElement(QStringLiteral("name"), {QStringLiteral("Погрешность"), QStringLiteral("Error")});
    if (std::isfinite(r.error)) {
        // The error is written as a plain real in the unit of the error, with U converted to that
        // unit, and is never written as a hybrid.
        Real(r.error, DsiUnitOf(errorUnit).unit, errorU, withK ? r.coverage : 0);
    } else {
        m_w.writeStartElement(kDcc, QStringLiteral("noQuantity"));
        Content({QStringLiteral("значение не получено"), QStringLiteral("no value")});
        m_w.writeEndElement();
    }
    m_w.writeStartElement(kDcc, QStringLiteral("measurementMetaData"));
    m_w.writeStartElement(kDcc, QStringLiteral("metaData"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("basic_conformity"));
    // The conformity sits in the error quantity's metadata, and the reader attaches it to the
    // point's error.
    Dcc(QStringLiteral("conformity"), ConformityWord(r));
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();

    Quantity(
        {"lorik_tolerance",
         {QStringLiteral("Пределы допускаемой погрешности"), QStringLiteral("Maximum permissible error")}},
        r.tolerance, errorUnit);
    // an archive record was judged against its tolerance as the report parameters say
    const float limit =
        verification::IsArchiveRow(r)
            ? verification::ConformityLimit(m_d.verificationType, r.tolerance, m_d.errorCoefficient)
            : r.limit;
    // For rows that are not archive records, the limit the row was judged against is written
    // unchanged.
    Quantity({"basic_conformityLimit",
              {QStringLiteral("Граница, с которой сравнивалась погрешность"),
               QStringLiteral("Limit the error was judged against")}},
             limit, errorUnit);
    m_w.writeEndElement();
}

void Writer::Write()
{
    // The namespaces are declared before the root is written, so their prefixes appear once, on
    // the root.
    m_w.writeNamespace(kDcc, QStringLiteral("dcc"));
    m_w.writeNamespace(kSi, QStringLiteral("si"));
    m_w.writeNamespace(kXsi, QStringLiteral("xsi"));
    m_w.writeStartDocument();
    m_w.writeStartElement(kDcc, QStringLiteral("digitalCalibrationCertificate"));
    m_w.writeAttribute(kXsi, QStringLiteral("schemaLocation"),
                       QStringLiteral("https://ptb.de/dcc https://ptb.de/dcc/v3.1.2/dcc.xsd"));
    // The reader refuses a root without this exact schemaVersion.
    m_w.writeAttribute(QStringLiteral("schemaVersion"), QStringLiteral("3.1.2"));
    Administrative();

    m_w.writeStartElement(kDcc, QStringLiteral("measurementResults"));
    m_w.writeStartElement(kDcc, QStringLiteral("measurementResult"));
    // The result name and the method name share the same kind texts; the reader returns the
    // Russian result name as DccDocument::result.
    const Texts kindTexts = KindTexts(Kind(), m_d.isCalibration != 0);
    TextElement(QStringLiteral("name"), kindTexts);
    m_w.writeStartElement(kDcc, QStringLiteral("usedMethods"));
    m_w.writeStartElement(kDcc, QStringLiteral("usedMethod"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_procedure"));
    TextElement(QStringLiteral("name"), kindTexts);
    const QString doc = Amp("amp_VR_D1_DOC");
    if (!doc.isEmpty()) Dcc(QStringLiteral("norm"), doc);
    m_w.writeEndElement();
    m_w.writeEndElement();
    Equipment();
    Conditions();
    m_w.writeStartElement(kDcc, QStringLiteral("results"));
    m_w.writeStartElement(kDcc, QStringLiteral("result"));
    m_w.writeAttribute(QStringLiteral("refType"), QStringLiteral("lorik_points"));
    TextElement(QStringLiteral("name"),
                {QStringLiteral("Результаты в точках"), QStringLiteral("Results at the points")});
    m_w.writeStartElement(kDcc, QStringLiteral("data"));
    const verification::ResultList& l = *m_in.results;
    // No more than kMaxRows points are written, even when count is larger.
    for (int i = 0; i < l.count && i < verification::kMaxRows; ++i)
        Point(i, l.rows[i]);
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();
    // The rules follow the results, inside the same measurementResult.
    Rules();
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndElement();
    m_w.writeEndDocument();
}

} // namespace

QString FloatText(float value)
{
    // Any non-finite value, including the infinities, is written as "NaN".
    if (!std::isfinite(value)) return QStringLiteral("NaN");
    // Zero, and negative zero, is written as "0".
    if (value == 0) return QStringLiteral("0");
    // the fewest decimals that read back as the same float
    for (int d = 0; d <= 60; ++d) {
        // Each pass tries one more decimal and stops at the first text that scans back to the same
        // float. For 0.1f, one decimal gives "0.1", which reads back as 0.1f. After 60 decimals
        // the text is written anyway.
        const std::string t = platform::FormatFixed(double(value), d);
        double back = 0;
        if (platform::ScanDouble(t.c_str(), &back) > 0 && float(back) == value)
            return QString::fromStdString(t);
    }
    return QString::fromStdString(platform::FormatFixed(double(value), 60));
}

QString ConformityWord(const verification::ResultRow& r)
{
    // A row that passed is "pass" under any rule. Under simple acceptance every other row is
    // "fail".
    if (r.pass) return QStringLiteral("pass");
    if (r.rule != int(verification::DecisionRule::GuardBand)) return QStringLiteral("fail");
    const float e = std::fabs(r.error), limit = r.limit;
    if (!std::isfinite(e) || !std::isfinite(limit)) return QStringLiteral("fail");
    // Under the guard band a row that did not pass but has |error| ≤ limit lies within U of the
    // limit. For example, with limit 1, U 0.25 and error 0.875, the row is conditionalPass; with
    // error 1.125 it is conditionalFail (1.125 ≤ 1.25); with error 1.5 it is fail.
    if (e <= limit) return QStringLiteral("conditionalPass"); // the guard band decided
    const verification::ErrorUnit eu = verification::RowErrorUnit(r);
    // U is converted to the unit of the error before comparing, the same conversion Point uses for
    // the error's U.
    const float u = verification::UncertaintyInErrorUnit(eu == verification::ErrorUnit::Celsius ? 1 : 0,
                                                         r.uncertainty, r.rangeLow, r.rangeHigh);
    if (std::isfinite(u) && e <= limit + u) return QStringLiteral("conditionalFail");
    return QStringLiteral("fail");
}

QByteArray WriteDcc(const CertificateInput& in)
{
    // Without protocol data or at least one result row there is nothing to write, and the empty
    // array tells CertificateBeside::Write to skip the file.
    if (!in.data || !in.results || in.results->count <= 0) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    // The output is indented by one space per level.
    w.setAutoFormattingIndent(1);
    Writer(in, w).Write();
    buffer.close();
    // A stream error drops the whole document rather than returning a partial one.
    return w.hasError() ? QByteArray() : out;
}

QString DccPath(const QString& protocolPath)
{
    const QFileInfo fi(protocolPath);
    // The certificate takes the protocol's folder and its name up to the last dot: "/data/a.b.prt"
    // gives "/data/a.b.xml".
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".xml");
}

QString ProgramRelease()
{
    // The release text is fixed at build time by a macro.
    return QStringLiteral(LORIK_RELEASE);
}

} // namespace certificates
