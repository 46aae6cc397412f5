/*
 * Holds the program's single protocol record and reads a protocol date in either accepted form.
 */
#include "verification/protocoldata.h"

namespace reports {

ProtocolData& Protocol()
{
    static ProtocolData data;
    return data;
}

QDate ProtocolDay(const QString& text)
{
    const QString t = text.trimmed();
    const QDate day = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    // The report page's form is tried first.
    return day.isValid() ? day : QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

} // namespace reports
