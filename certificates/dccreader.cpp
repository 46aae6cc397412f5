/*
 * Reads back a calibration certificate of the kind dccwriter.cpp writes, filling a DccDocument.
 * Reader pulls tokens from a QXmlStreamReader and keeps m_stack, the namespaced keys of the open
 * elements that were not consumed as leaves. Parent() and Inside() test this stack to decide which
 * field a text belongs to. A point starts at a dcc:list whose refType includes lorik_point. Its
 * first dcc:quantity sets m_quantity, and each si:real inside refills m_real. When the quantity
 * ends, EndQuantity copies m_real into m_point according to the refType. The point is pushed when
 * its outer list closes. A number that does not read marks the whole document as Damaged, but
 * reading goes on.
 */
#include "certificates/dccreader.h"

#include "platform/cnumber.h"

#include <QXmlStreamReader>

#include <string>

namespace certificates {
namespace {

// These URIs must match the writer's exactly; Key() compares the namespace with them to choose the
// prefix.
const QString kDcc = QStringLiteral("https://ptb.de/dcc");
const QString kSi = QStringLiteral("https://ptb.de/si");

// One si:real as read.
struct Real {
    // Set when an si:real opens. A quantity with no si:real, such as a noQuantity, leaves it
    // false, and EndQuantity then stores NaN.
    bool present = false;
    float value = NAN;
    QString unit;
    // A coverage of 0 means no k, matching DccPoint::coverage.
    float uncertainty = NAN, coverage = 0, probability = NAN;
};

// A whole text that is one finite number ('.' as the separator, blanks around it allowed).
bool Number(const QString& text, float* out)
{
    // The trimmed text is converted to a std::string, and the scanner must consume all of its
    // characters. A trailing character therefore rejects the whole number.
    const std::string s = text.trimmed().toStdString();
    // Empty text is rejected here, and texts over 400 characters are rejected before they are
    // scanned.
    if (s.empty() || s.size() > 400) return false;
    double v = 0;
    // Values beyond 3.4e38 are refused because the float conversion below would overflow; NaN and
    // infinities are refused as well.
    if (platform::ScanDouble(s.c_str(), &v) != int(s.size()) || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    *out = float(v);
    return true;
}

bool HasRef(const QXmlStreamAttributes& a, const char* ref)
{
    // refType holds names separated by spaces. "basic_decisionRule lorik_simpleAcceptance" matches
    // both "basic_decisionRule" and "lorik_simpleAcceptance".
    return a.value(QStringLiteral("refType")).split(u' ', Qt::SkipEmptyParts).contains(QLatin1String(ref));
}

// A Reader reads one document. m_out must outlive it, and Read is called once.
class Reader {
public:
    Reader(const QByteArray& bytes, DccDocument* out) : m_x(bytes), m_out(out) {}
    DccRead Read();

private:
    // The element's name with the prefix of its namespace ("dcc:item"), "?" for any other.
    QString Key() const
    {
        // An element in any other namespace gets "?:", so it never equals a key tested below; its
        // text is ignored.
        const QStringView ns = m_x.namespaceUri();
        const QString prefix = ns == kDcc  ? QStringLiteral("dcc:")
                               : ns == kSi ? QStringLiteral("si:")
                                           : QStringLiteral("?:");
        return prefix + m_x.name().toString();
    }
    // The test covers every open ancestor, not only the parent.
    bool Inside(const char* key) const { return m_stack.contains(QString::fromLatin1(key)); }
    // The stack must not be empty; Read pushes the root before Element is ever called.
    const QString& Parent() const { return m_stack.last(); }
    bool Leaf(QString* text);
    void EndQuantity();
    DccRead Element(const QString& key);

    // m_x reads `bytes` and does not own them, so the array must stay alive during Read.
    QXmlStreamReader m_x;
    DccDocument* m_out;
    // Leaves consumed by readElementText are never pushed, so the stack holds only the elements
    // whose end tag is still to come.
    QStringList m_stack;
    // This is true from the opening of a point list until its outermost dcc:list closes. Nested
    // lists inside it do not restart the point.
    bool m_inPoint = false;
    DccPoint m_point;
    // An empty value means no quantity is open; nested quantities are then neither started nor
    // read.
    QString m_quantity; // the refType of the quantity being read
    Real m_real;        // its last si:real (a hybrid's last: the instrument's own unit)
    bool m_inReal = false;
    // Taken from the dcc:conformity inside the quantity's metadata. It is cleared when the
    // quantity ends, so it attaches only to the quantity it appeared in.
    QString m_conformity;
    // The issuer of the identification being read. It persists until the next issuer, because the
    // writer puts issuer before value.
    QString m_issuer;
    // This is true inside a dcc:metaData whose refType includes basic_decisionRule.
    bool m_ruleMeta = false;
    bool m_damaged = false;
};

// Reads a leaf element's text (the end element is consumed).
bool Reader::Leaf(QString* text)
{
    *text = m_x.readElementText(QXmlStreamReader::SkipChildElements);
    // readElementText also consumes the end element. That is why Read pushes a key only when the
    // current token is still a StartElement.
    return !m_x.hasError();
}

// Only the fields of the quantity's refType change, so a point keeps what its earlier quantities
// set. The state is reset at the end, so the next quantity starts empty.
void Reader::EndQuantity()
{
    const QString& q = m_quantity;
    DccPoint& p = m_point;
    const float v = m_real.present ? m_real.value : NAN;
    if (q == QLatin1String("basic_referenceValue")) {
        // The reference value supplies the unit only while none is known. A measured value that
        // comes later overwrites it with its own unit.
        p.reference = v;
        if (p.unit.isEmpty()) p.unit = m_real.unit;
    } else if (q == QLatin1String("lorik_referenceSignal")) {
        p.referenceSignal = v;
    } else if (q == QLatin1String("basic_measuredValue")) {
        p.measured = v;
        p.unit = m_real.unit;
        p.uncertainty = m_real.uncertainty;
        p.coverage = m_real.coverage;
        p.probability = m_real.probability;
    } else if (q == QLatin1String("lorik_measuredSignal")) {
        p.measuredSignal = v;
    } else if (q == QLatin1String("lorik_expandedUncertainty")) {
        // This quantity is written only when U has no k, so the coverage is reset to 0 even if the
        // measured value set it.
        p.uncertainty = v;
        p.coverage = 0;
    } else if (q == QLatin1String("basic_measurementError")) {
        p.error = v;
        p.errorUnit = m_real.unit;
        p.conformity = m_conformity;
    } else if (q == QLatin1String("lorik_tolerance")) {
        p.tolerance = v;
    } else if (q == QLatin1String("basic_conformityLimit")) {
        p.limit = v;
    }
    m_quantity.clear();
    m_real = Real();
    m_conformity.clear();
}

// Element dispatches on the key and, where relevant, on the parent or an ancestor. A branch that
// consumes the element returns right away. Any other element falls through to the point rules and
// then returns Ok, leaving Read to push it.
DccRead Reader::Element(const QString& key)
{
    const QXmlStreamAttributes attrs = m_x.attributes();
    QString text;
    // administrative data
    if (key == QLatin1String("dcc:content") && !m_stack.isEmpty() && Parent() == QLatin1String("dcc:name")) {
        const QStringView lang = attrs.value(QStringLiteral("lang"));
        // A content without lang, or with lang "ru", is taken. An English content is still
        // consumed, so it is not treated as an open element.
        const bool first = lang.isEmpty() || lang == QLatin1String("ru");
        if (!Leaf(&text)) return DccRead::NotXml;
        if (!first) return DccRead::Ok;
        const qsizetype n = m_stack.size();
        // The stack ends with "dcc:name", so the element two down names the owner of the name, for
        // example dcc:item or dcc:software.
        const QString owner = n >= 2 ? m_stack[n - 2] : QString();
        // For each owner only the first name found is kept, so a later element of the same kind
        // does not overwrite it.
        if (owner == QLatin1String("dcc:software") && m_out->software.isEmpty())
            m_out->software = text;
        else if (owner == QLatin1String("dcc:item") && m_out->item.isEmpty())
            m_out->item = text;
        else if (owner == QLatin1String("dcc:manufacturer") && Inside("dcc:item") &&
                 m_out->manufacturer.isEmpty())
            m_out->manufacturer = text;
        else if (owner == QLatin1String("dcc:measurementResult") && m_out->result.isEmpty())
            m_out->result = text;
        return DccRead::Ok;
    }
    // Each Russian declaration of a decision-rule metaData is appended to the one before,
    // separated by "; ".
    if (key == QLatin1String("dcc:content") && m_ruleMeta && Parent() == QLatin1String("dcc:declaration")) {
        const QStringView lang = attrs.value(QStringLiteral("lang"));
        if (!Leaf(&text)) return DccRead::NotXml;
        if (lang.isEmpty() || lang == QLatin1String("ru"))
            m_out->decisionRule += (m_out->decisionRule.isEmpty() ? QString() : QStringLiteral("; ")) + text;
        return DccRead::Ok;
    }
    if (Inside("dcc:coreData")) {
        // Inside dcc:coreData, a leaf with one of these names fills its text field directly.
        QString* field = key == QLatin1String("dcc:uniqueIdentifier")       ? &m_out->identifier
                         : key == QLatin1String("dcc:beginPerformanceDate") ? &m_out->beginDate
                         : key == QLatin1String("dcc:endPerformanceDate")   ? &m_out->endDate
                                                                            : nullptr;
        if (field) return Leaf(field) ? DccRead::Ok : DccRead::NotXml;
    }
    // The excluded case is a release nested under dcc:item; only the program's software release is
    // kept.
    if (key == QLatin1String("dcc:release") && Parent() == QLatin1String("dcc:software") &&
        !Inside("dcc:item"))
        return Leaf(&m_out->release) ? DccRead::Ok : DccRead::NotXml;
    // The measuring equipment has identifications too, but lies outside dcc:item, so its serial is
    // never taken as the item's.
    if (Inside("dcc:item") && !Inside("dcc:measurementResults")) {
        if (key == QLatin1String("dcc:model") && Parent() == QLatin1String("dcc:item"))
            return Leaf(&m_out->model) ? DccRead::Ok : DccRead::NotXml;
        if (key == QLatin1String("dcc:issuer") && Parent() == QLatin1String("dcc:identification"))
            return Leaf(&m_issuer) ? DccRead::Ok : DccRead::NotXml;
        if (key == QLatin1String("dcc:value") && Parent() == QLatin1String("dcc:identification")) {
            if (!Leaf(&text)) return DccRead::NotXml;
            // Only the first value issued by the manufacturer becomes the serial; owner
            // identifications, such as inventory numbers and tags, are skipped.
            if (m_issuer == QLatin1String("manufacturer") && m_out->serial.isEmpty()) m_out->serial = text;
            return DccRead::Ok;
        }
    }
    // the points
    if (!m_inPoint || m_quantity.isEmpty()) return DccRead::Ok;
    if (key == QLatin1String("dcc:conformity")) return Leaf(&m_conformity) ? DccRead::Ok : DccRead::NotXml;
    // Numbers and units count only inside an si:real. The writer gives a point's numbers only in
    // si:real elements, directly or inside si:hybrid.
    if (!m_inReal) return DccRead::Ok;
    float* number = key == QLatin1String("si:value")                 ? &m_real.value
                    : key == QLatin1String("si:uncertainty")         ? &m_real.uncertainty
                    : key == QLatin1String("si:coverageFactor")      ? &m_real.coverage
                    : key == QLatin1String("si:coverageProbability") ? &m_real.probability
                                                                     : nullptr;
    if (number) {
        if (!Leaf(&text)) return DccRead::NotXml;
        // A number that does not read leaves the field as it was (NaN, or 0 for coverage). It
        // flags the document, and reading goes on, so the rest of the document is still filled.
        if (!Number(text, number)) m_damaged = true;
        return DccRead::Ok;
    }
    if (key == QLatin1String("si:unit")) return Leaf(&m_real.unit) ? DccRead::Ok : DccRead::NotXml;
    return DccRead::Ok;
}

DccRead Reader::Read()
{
    // The first start element must be the certificate root; any other document is refused there.
    bool root = false;
    while (!m_x.atEnd()) {
        const QXmlStreamReader::TokenType t = m_x.readNext();
        // A document with a DTD is refused before any of its declarations or entities are used.
        if (t == QXmlStreamReader::DTD) return DccRead::NotDcc; // no declarations, no entities
        if (t == QXmlStreamReader::EndElement) {
            // The end of the element on top of the stack. An end tag with nothing open yields an
            // empty key, which matches nothing.
            const QString key = m_stack.isEmpty() ? QString() : m_stack.takeLast();
            if (key == QLatin1String("si:real"))
                m_inReal = false;
            else if (key == QLatin1String("dcc:quantity") && m_inPoint && !m_quantity.isEmpty())
                EndQuantity();
            else if (key == QLatin1String("dcc:metaData"))
                m_ruleMeta = false;
            else if (key == QLatin1String("dcc:list") && m_inPoint && !Inside("dcc:list")) {
                m_out->points.push_back(m_point);
                m_inPoint = false;
            }
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        const QString key = Key();
        if (!root) {
            root = true;
            // Both the root name and schemaVersion "3.1.2" must match; the version is the one the
            // writer puts on its root.
            if (key != QLatin1String("dcc:digitalCalibrationCertificate") ||
                m_x.attributes().value(QStringLiteral("schemaVersion")) != QLatin1String("3.1.2"))
                return m_x.hasError() ? DccRead::NotXml : DccRead::NotDcc;
            m_stack << key;
            continue;
        }
        const QXmlStreamAttributes attrs = m_x.attributes();
        if (key == QLatin1String("dcc:list") && HasRef(attrs, "lorik_point") && !m_inPoint) {
            m_inPoint = true;
            m_point = DccPoint();
        } else if (key == QLatin1String("dcc:quantity") && m_inPoint && m_quantity.isEmpty()) {
            m_quantity = attrs.value(QStringLiteral("refType")).toString().trimmed();
            // The state is reset at the start of a quantity as well as at its end, so a quantity
            // never starts with values left from an earlier one.
            m_real = Real();
        } else if (key == QLatin1String("si:real") && m_inPoint && !m_quantity.isEmpty()) {
            m_inReal = true;
            // Each si:real starts from empty, so the last one wins. In a hybrid that is the
            // second, which is in the instrument's own unit.
            m_real = Real();
            m_real.present = true;
        } else if (key == QLatin1String("dcc:metaData") && HasRef(attrs, "basic_decisionRule")) {
            m_ruleMeta = true;
        }
        // Element runs after the state above is set, so an si:real or a quantity is already open
        // when its children are read.
        const DccRead r = Element(key);
        if (r != DccRead::Ok) return r;
        if (m_x.tokenType() == QXmlStreamReader::StartElement) m_stack << key; // not read as a leaf
        // The stack depth is capped, so deep nesting cannot grow the stack without bound; such
        // input is reported as NotXml.
        if (m_stack.size() > 256) return DccRead::NotXml;
    }
    // A parse error, or input with no element, such as empty bytes, makes the result NotXml, even
    // if some fields were filled.
    if (m_x.hasError() || !root) return DccRead::NotXml;
    if (m_damaged) return DccRead::Damaged;
    // Damaged takes precedence over NoPoints. A well-formed certificate with no lorik_point list
    // gives NoPoints.
    return m_out->points.empty() ? DccRead::NoPoints : DccRead::Ok;
}

} // namespace

DccRead ReadDcc(const QByteArray& bytes, DccDocument* out)
{
    *out = DccDocument();
    // The size is checked before parsing, and oversized input is reported as NotXml, as DccRead
    // documents.
    if (bytes.size() > kMaxDccBytes) return DccRead::NotXml;
    return Reader(bytes, out).Read();
}

QString DccReadText(DccRead result)
{
    switch (result) {
    case DccRead::Ok:
        return QStringLiteral("прочитан");
    case DccRead::NotXml:
        return QStringLiteral("файл не является документом XML");
    case DccRead::NotDcc:
        return QStringLiteral("файл не является цифровым сертификатом калибровки (DCC 3.1.2)");
    case DccRead::NoPoints:
        return QStringLiteral("в сертификате нет точек, записанных этой программой");
    case DccRead::Damaged:
        return QStringLiteral("число в сертификате не читается");
    }
    // A value outside the enumerators falls through the switch and gets this text.
    return QStringLiteral("неизвестный результат");
}

} // namespace certificates
