/*
 * Reads one certificate file and prints it on stdout as tab-separated lines: labelled header
 * fields first, then a numbered table of points. Each failure goes to stderr with the file name
 * and has its own exit status: 64 for a wrong argument count, 66 when the file cannot be opened or
 * read, and 65 when ReadDcc rejects the bytes.
 */
#include "lorikctl/dcc.h"

#include "certificates/dccreader.h"
#include "certificates/dccwriter.h"

#include <QFile>

#include <cstdio>

namespace {

void Line(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

// A value as written (it reads back as the same float), "-" where the certificate states none.
QString Cell(float value)
{
    return std::isfinite(value) ? certificates::FloatText(value) : QStringLiteral("-");
}

} // namespace

int DccCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("lorikctl: dcc FILE\n", stderr);
        return 64;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", args[0].toUtf8().constData(),
                     file.errorString().toUtf8().constData());
        return 66;
    }
    // One byte beyond kMaxDccBytes is requested, so a file over the limit reaches ReadDcc longer
    // than the limit rather than cut down to exactly the limit.
    const QByteArray bytes = file.read(certificates::kMaxDccBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "%s: %s\n", args[0].toUtf8().constData(),
                     file.errorString().toUtf8().constData());
        return 66;
    }
    certificates::DccDocument d;
    const certificates::DccRead r = certificates::ReadDcc(bytes, &d);
    if (r != certificates::DccRead::Ok) {
        std::fprintf(stderr, "%s: %s\n", args[0].toUtf8().constData(),
                     certificates::DccReadText(r).toUtf8().constData());
        return 65;
    }
    Line(QStringLiteral("certificate\t%1").arg(d.identifier));
    Line(QStringLiteral("result\t%1").arg(d.result));
    Line(QStringLiteral("item\t%1").arg(d.item));
    Line(QStringLiteral("manufacturer\t%1").arg(d.manufacturer));
    Line(QStringLiteral("model\t%1").arg(d.model));
    Line(QStringLiteral("serial\t%1").arg(d.serial));
    Line(QStringLiteral("dates\t%1\t%2").arg(d.beginDate, d.endDate));
    Line(QStringLiteral("software\t%1 %2").arg(d.software, d.release));
    Line(QStringLiteral("rule\t%1").arg(d.decisionRule));
    Line(QStringLiteral("point\treference\tmeasured\tunit\terror\tlimit\terror unit\tU\tk\tconformity"));
    // Points are numbered from 1. A coverage factor below 1 prints "-", and so does NaN, because
    // the comparison is false for it. A coverage of 2 prints through Cell as 2.
    int n = 0;
    for (const certificates::DccPoint& p : d.points)
        Line(QStringList{QString::number(++n), Cell(p.reference), Cell(p.measured), p.unit, Cell(p.error),
                         Cell(p.limit), p.errorUnit, Cell(p.uncertainty),
                         p.coverage >= 1 ? Cell(p.coverage) : QStringLiteral("-"), p.conformity}
                 .join(QLatin1Char('\t')));
    return 0;
}
