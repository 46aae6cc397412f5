// The library's three entry points over the spreadsheet member layer.
#include "sheetout/sheetout.h"

#include "office/desktop.h"
#include "office/office.h"
#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/filewrite.h"
#include "platform/ini.h"
#include "platform/library.h"
#include "sheetout/excel.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include <cstring>
#include <dlfcn.h>

// extern "C" keeps the entry points' names unmangled, and default visibility exports them even
// when the rest of the library is hidden, so the loader can find them by name.
#define SHEETOUT_EXPORT extern "C" __attribute__((visibility("default")))

Q_DECLARE_LOGGING_CATEGORY(lcSheetout)

namespace sheetout {
namespace {

const QString kCaption = QStringLiteral("Ошибка формирования протокола");

// The template takes only real fixed-size char arrays (N is deduced), so a plain pointer does not
// compile here; the text itself comes from platform::GetText.
template <std::size_t N> QString Text(const char (&field)[N])
{
    return platform::GetText(field);
}

// An error box where a user can see it; in a headless run (tests) the log only.
void ErrorBox(const QString& text)
{
    // Logged first, so a headless run still records the error.
    qCWarning(lcSheetout).noquote() << kCaption << text;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast fails under a QCoreApplication or a bare QGuiApplication, so the box appears only
    // with widget support and a visible platform.
    if (!app || QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
    QMessageBox::critical(nullptr, kCaption, text);
}

// The folder of this library (for the reports folder beside it).
QString LibraryDir()
{
    Dl_info info{};
    // dladdr on an address inside this library yields the file it was loaded from; on failure the
    // result is empty and ReportsDir returns empty too.
    if (dladdr(reinterpret_cast<void*>(&LibraryDir), &info) == 0 || !info.dli_fname) return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

// The reports folder: beside the library when that folder is writable and not an installation's,
// else the per-user data folder.
QString ReportsDir()
{
    // LORIKWS_HOME, when set, decides the base folder, and the reports go into its "reports"
    // subfolder.
    QString base = qEnvironmentVariable("LORIKWS_HOME");
    if (base.isEmpty()) {
        const QString lib = LibraryDir();
        if (lib.isEmpty()) return {};
        base = !platform::CurrentLayout().installed && QFileInfo(lib).isWritable()
                   ? lib
                   : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/lorikws");
    }
    return base + QStringLiteral("/reports");
}

// Tests keep what the library stores closed: LORIK_SHEETOUT_STORE names the file for the table
// export, and while it is set nothing is handed to the desktop.
QString StoreOverride()
{
    return qEnvironmentVariable("LORIK_SHEETOUT_STORE");
}

// The stored file goes to the user's own office, which shows it independently of the program.
void OpenForUser(const QString& path)
{
    // A store override or a disabled desktop suppresses every way of opening the file.
    if (!StoreOverride().isEmpty() || office::DesktopOff()) return;
    // With a visible GUI the system's default handler opens the file; otherwise office::Desktop
    // does.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            qCWarning(lcSheetout) << "the desktop cannot open" << path;
        return;
    }
    office::Desktop().Open(path);
}

QString Stamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Year in four digits, month in two, an unpadded day, then hours, minutes and seconds in two
    // digits each; only digits and underscores, so the stamp can go into a file name.
    return QString::asprintf(" от %04d_%02d_%d__%02d%02d%02d", now.date().year(), now.date().month(),
                             now.date().day(), now.time().hour(), now.time().minute(), now.time().second());
}

// A number as the program writes it in its lists ("12.625", "-0,5", "17"): digits with an optional
// sign and one '.' or ',' between digits. Anything else (times, units, "<<<.<<<") is text.
bool ProgramNumber(const QString& text, double* value)
{
    // Traces: "-0,5" passes the sign, the digits "0", the ',' and the fraction "5", ends at n and
    // is scanned as -0.5. "5." fails on its empty fraction, ".5" on its missing integer digits,
    // and "1e3" stops at 'e' short of n.
    int i = 0;
    const int n = int(text.size());
    if (i < n && (text[i] == u'-' || text[i] == u'+')) ++i;
    const int digits = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    if (i == digits) return false;
    if (i < n && (text[i] == u'.' || text[i] == u',')) {
        const int fraction = ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == fraction) return false;
    }
    if (i != n) return false;
    QString c = text;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray latin = c.toLatin1();
    double v = 0;
    // The scan must consume the whole text; a shorter scan is treated as not a number.
    if (platform::ScanDouble(latin.constData(), &v) != latin.size()) return false;
    *value = v;
    return true;
}

// A column's caption in the table: the view's caption, followed by the unit its cells carry after
// the value ("12,5 мА"), taken from the first row that has one: "Измеренное, мА".
QString ColumnCaption(const QAbstractItemModel& model, int column)
{
    const QString caption = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
    // The first row whose cell has a blank with text after it supplies the unit: a caption
    // "Измеренное" and the cell "12,5 мА" give "Измеренное, мА". With no caption the unit stands
    // alone, and with no such row the caption alone is used.
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString t = model.data(model.index(r, column), Qt::DisplayRole).toString();
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        if (blank < 0) continue;
        const QString unit = t.mid(blank + 1).trimmed();
        if (unit.isEmpty()) continue;
        return caption.isEmpty() ? unit : caption + QStringLiteral(", ") + unit;
    }
    return caption;
}

QString Verdict(int32_t v)
{
    // Any nonzero verdict counts as "Годен".
    return v ? QStringLiteral("Годен") : QStringLiteral("Не годен");
}

QString Range(const SheetoutDevice& d)
{
    return Text(d.rangeStart) + QStringLiteral("..") + Text(d.rangeEnd);
}

// Only devices 1 to 4 are read. The count is the largest number of in-use points of any in-use
// device, capped at SHEETOUT_POINTS: with 3 in-use points on device 1 and 5 on device 3, it is 5.
int PointCount(const IO_Settings& s)
{
    int n = 0;
    for (int d = 1; d <= 4; ++d) {
        if (!s.devices[d].inUse) continue;
        int used = 0;
        for (const SheetoutPoint& p : s.points[d])
            used += p.inUse ? 1 : 0;
        n = std::max(n, used);
    }
    return std::min(n, SHEETOUT_POINTS);
}

void Tools(Worksheet& ws, const QString& list)
{
    // Does nothing for an empty list or a sheet without the "Tools" name.
    if (list.isEmpty()) return;
    QStringList lines = list.split(QLatin1Char('\n'));
    int c = 0, r = 0;
    if (!ws.Locate(QStringLiteral("Tools"), &c, &r)) return;
    const int L = int(lines.size());
    // With L lines, rows r to r+L-2 are copied and inserted before writing; line i goes to row r+i
    // of column c, with '\r' removed so CRLF text leaves no carriage return.
    if (L > 1) {
        ws.CopyInsertRows(r, r + L - 2);
        ws.EndCopyMode();
    }
    for (int i = 0; i < L; ++i)
        ws.SetCell(c, r + i, lines[i].remove(QLatin1Char('\r')));
}

// Returns -1 when any of the three anchors is missing or there are no points; cells already
// written stay as they are.
int Type1or2(Worksheet& ws, const IO_Settings& s, int type)
{
    int c = 0, r = 0;
    if (!ws.Locate(QStringLiteral("Tab_Dev"), &c, &r)) return -1;
    // Device rows start below the Tab_Dev anchor, one per in-use device, with no gaps for unused
    // ones.
    int row = r + 1;
    for (int d = 1; d <= 4; ++d) {
        const SheetoutDevice& dev = s.devices[d];
        if (!dev.inUse) continue;
        if (type == 1) {
            const QString cols[5] = {Text(dev.dt1), Text(dev.dt3), Range(dev), Text(dev.dt2), Text(dev.dt4)};
            for (int k = 0; k < 5; ++k)
                ws.SetCell(c + k, row, cols[k]);
        } else {
            // Type 2 writes columns c, c+1, c+2 and c+4, leaving c+3 as the template has it.
            ws.SetCell(c, row, Text(dev.dt2));
            ws.SetCell(c + 1, row, Text(dev.dt3));
            ws.SetCell(c + 2, row, Text(dev.dt4));
            ws.SetCell(c + 4, row, Range(dev));
        }
        ++row;
    }
    const int n = PointCount(s);
    if (!ws.Locate(QStringLiteral("Tab_Meas"), &c, &r) || n < 1) return -1;
    const int block = type == 1 ? 5 : 6;
    const int first = type == 1 ? r + 1 : r + 2;
    // Inserts n-2 copies of one point block: for type 1 and n = 4, rows first to first+4 are
    // copied twice; with one or two points nothing is inserted.
    for (int k = 0; k < n - 2; ++k)
        ws.CopyInsertRows(first, first + block - 1);
    ws.EndCopyMode();
    // Each in-use device gets its own column, starting at c+3 (type 1) or c+4 (type 2) and
    // advancing 1 or 2 per device.
    int column = type == 1 ? c + 3 : c + 4;
    for (int d = 1; d <= 4; ++d) {
        const SheetoutDevice& dev = s.devices[d];
        if (!dev.inUse) continue;
        if (type == 1) {
            // The device's dt3 is appended to header cells at fixed offsets from the Tab_Meas
            // anchor.
            ws.AppendCell(column, r - 4, Text(dev.dt3));
            ws.AppendCell(column, r, Text(dev.dt3));
        } else {
            ws.AppendCell(column, r + 1, Text(dev.dt3));
            ws.AppendCell(column, r - 6, Text(dev.dt3));
            ws.AppendCell(column, r - 11, Text(dev.dt3));
        }
        for (int j = 0; j < n; ++j) {
            const SheetoutPoint& p = s.points[d][j];
            if (!p.inUse) continue;
            // The block row comes from j, not a count of written points, so a point not in use
            // leaves its block empty instead of moving later points up.
            const int top = first + block * j;
            if (type == 1) {
                const QString v[5] = {Text(p.pt1), Text(p.pt3), Text(p.pt5), Text(p.pt4), Text(p.pt7)};
                for (int k = 0; k < 5; ++k)
                    ws.SetCell(column, top + k, v[k]);
            } else {
                const QString v[6] = {Text(p.pt1), Text(p.pt3), Text(p.pt2),
                                      Text(p.pt6), Text(p.pt5), Text(p.pt7)};
                for (int k = 0; k < 6; ++k)
                    ws.SetCell(column, top + k, v[k]);
            }
        }
        column += type == 1 ? 1 : 2;
    }
    if (!ws.Locate(QStringLiteral("Tab_Result"), &c, &r)) return -1;
    // The result table gets one row per in-use device, in the same order as the device table.
    row = r + 1;
    for (int d = 1; d <= 4; ++d) {
        const SheetoutDevice& dev = s.devices[d];
        if (!dev.inUse) continue;
        ws.SetCell(c, row, Text(dev.dt3));
        ws.SetCell(c + 1, row, Text(dev.dt4));
        ws.SetCell(c + 2, row, Verdict(dev.verdict));
        ++row;
    }
    return 0;
}

int Type3(Worksheet& ws, const IO_Settings& s)
{
    // Only device 1 and its points are written.
    const SheetoutDevice& dev = s.devices[1];
    int c = 0, r = 0;
    if (!ws.Locate(QStringLiteral("Tab_Dev"), &c, &r)) return -1;
    ws.AppendCell(c, r, Text(dev.dt1));
    ws.AppendCell(c, r + 1, Text(dev.dt3));
    ws.SetCell(c, r + 2, Range(dev));
    ws.AppendCell(c, r + 3, Text(s.points[1][0].pt7));
    const int n = PointCount(s);
    if (!ws.Locate(QStringLiteral("Tab_Meas"), &c, &r) || n < 1) return -1;
    // One row per point: n-1 copies of the row below the anchor, and point j goes to row r+1+j.
    for (int k = 0; k < n - 1; ++k)
        ws.CopyInsertRows(r + 1, r + 1);
    ws.EndCopyMode();
    for (int j = 0; j < n; ++j) {
        const SheetoutPoint& p = s.points[1][j];
        ws.SetCell(c, r + 1 + j, Text(p.pt1));
        ws.SetCell(c + 1, r + 1 + j, Text(p.pt2));
        ws.SetCell(c + 2, r + 1 + j, Text(p.pt5));
        ws.SetCell(c + 3, r + 1 + j, Text(p.pt7));
    }
    // The verdict goes two rows below the last point: with n = 3, row r+5.
    ws.AppendCell(c, r + n + 2, Verdict(dev.verdict));
    return 0;
}

int Type4(Worksheet& ws, const IO_Settings& s)
{
    const SheetoutDevice& dev = s.devices[1];
    int c = 0, r = 0;
    if (!ws.Locate(QStringLiteral("Tab_Dev"), &c, &r)) return -1;
    ws.AppendCell(c + 5, r, Text(dev.dt1));
    ws.AppendCell(c + 1, r + 2, Text(dev.dt3));
    const int n = PointCount(s);
    if (!ws.Locate(QStringLiteral("Tab_Meas"), &c, &r) || n < 1) return -1;
    ws.SetCell(c + 2, r - 2, Text(dev.rangeStart));
    ws.SetCell(c + 5, r - 2, Text(dev.rangeEnd));
    // One column per in-use point from c+1; the column advances only for points in use, so there
    // are no gaps.
    int column = c + 1;
    for (int j = 0; j < n; ++j) {
        const SheetoutPoint& p = s.points[1][j];
        if (!p.inUse) continue;
        ws.SetCell(column, r + 1, Text(p.pt1));
        ws.SetCell(column, r + 2, Text(p.pt3));
        ws.SetCell(column, r + 3, Text(p.pt2));
        ws.SetCell(column, r + 5, Text(p.pt5));
        ws.SetCell(column, r + 7, Text(p.pt7));
        ws.SetCell(column, r + 8, Verdict(p.verdict));
        ++column;
    }
    // The verdict and dt3 go to fixed cells 12 rows below the anchor.
    ws.AppendCell(c + 1, r + 12, Verdict(dev.verdict));
    ws.AppendCell(c + 4, r + 12, Text(dev.dt3));
    return 0;
}

} // namespace
} // namespace sheetout

using namespace sheetout;

// The library's office ends when the library is unloaded (the program loads it for each export).
__attribute__((destructor)) static void SheetoutUnloaded()
{
    // Runs when the library is unloaded, so the office it started is shut down along with it.
    office::ShutdownOffice();
}

namespace {

// The table export; `*path` := the file the table is stored in (or was to be), "" when none.
int ExportTable(void* listView, int columns, QString* path)
{
    // A null view gives no model and no rows; the empty document is still created and stored.
    auto* view = static_cast<QAbstractItemView*>(listView);
    office::Session& session = office::Session::Shared();
    // One time limit covers the whole export: any failing step returns -5 once it has expired,
    // otherwise its own code (-6 create or store, -7 no sheet).
    office::TimeLimit limit(session, session.Limits().exportMs);
    if (session.Start() != office::StartOk) return -5;
    office::Document doc(session);
    if (!AutoWrap("Add", [&] { return doc.Create(); })) return limit.Expired() ? -5 : -6;
    if (doc.SheetCount() < 1) return limit.Expired() ? -5 : -7;
    // numbers stay numbers (the table can be summed and charted), everything else is text
    QAbstractItemModel* model = view ? view->model() : nullptr;
    std::vector<std::vector<office::CellValue>> rows;
    // the first row names the columns: the view's captions with the unit the cells carry
    if (model && columns > 0) {
        std::vector<office::CellValue> captions;
        for (int c = 0; c < columns; ++c)
            captions.push_back(office::CellValue::Text(ColumnCaption(*model, c)));
        rows.push_back(std::move(captions));
    }
    for (int r = 0; model && columns > 0 && r < model->rowCount(); ++r) {
        std::vector<office::CellValue> line;
        for (int c = 0; c < columns; ++c) {
            const QString t = model->data(model->index(r, c), Qt::DisplayRole).toString();
            const qsizetype blank = t.indexOf(QLatin1Char(' '));
            // Each cell keeps its text up to the first blank, the unit having moved into the
            // caption: "12,5 мА" becomes the number 12.5, and "<<<.<<<" stays text.
            const QString cell = blank < 0 ? t : t.left(blank);
            double v = 0;
            line.push_back(ProgramNumber(cell, &v) ? office::CellValue::Number(v)
                                                   : office::CellValue::Text(cell));
        }
        rows.push_back(std::move(line));
    }
    if (!rows.empty()) AutoWrap("Value", [&] { return doc.WriteBlock(0, 1, 3, rows); });
    // The office is private and headless: the table is stored (in the reports folder) and the
    // user's own office opens it.
    *path = StoreOverride();
    // Without an override the name is built in the reports folder; if that folder is empty, the
    // path stays empty, nothing is stored, and the result is -6.
    if (path->isEmpty()) {
        const QString dir = ReportsDir();
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            const QString base = dir + QStringLiteral("/Таблица") + Stamp();
            *path = base + QStringLiteral(".ods");
            // Tries "(1)" to "(999)" after the plain name; once they are used up, the last
            // candidate is kept even if it exists.
            for (int i = 1; QFileInfo::exists(*path) && i < 1000; ++i) // two exports in one second
                *path = base + QStringLiteral("(%1).ods").arg(i);
        }
    }
    const bool stored = !path->isEmpty() && AutoWrap("SaveAs", [&] { return doc.StoreAs(*path); });
    doc.Close();
    // An expired limit returns -5 even when the store succeeded.
    if (limit.Expired()) return -5;
    if (!stored) {
        qCWarning(lcSheetout) << "the table could not be stored to" << *path;
        if (!path->isEmpty()) QFile::remove(*path); // nothing half-written stays under the new name
        return -6;
    }
    // The file is opened only after it has been stored.
    OpenForUser(*path);
    return 0;
}

} // namespace

SHEETOUT_EXPORT int ListView2excel(void* listView, int columns)
{
    QString path;
    // The stored path is discarded; ListView2excelFile returns it.
    return ExportTable(listView, columns, &path);
}

SHEETOUT_EXPORT int ListView2excelFile(void* listView, int columns, char* stored, int size)
{
    QString path;
    const int result = ExportTable(listView, columns, &path);
    // The path is copied with its NUL only when it fits: a 40-byte path needs size 41 or more. It
    // is copied whatever the result, so on failure it names the file that was to be written.
    if (stored && size > 0) {
        const QByteArray utf8 = path.toUtf8();
        if (utf8.size() < size) {
            std::memcpy(stored, utf8.constData(), std::size_t(utf8.size()) + 1);
        } else {
            stored[0] = '\0'; // a cut path would name another file
        }
    }
    return result;
}

SHEETOUT_EXPORT int FormReport(const IO_Settings* settings)
{
    // A null settings pointer returns -2000 before any file or office work.
    if (!settings) return -2000;
    const IO_Settings& s = *settings;
    QString output = Text(s.outputPath);
    // An explicit outputPath takes precedence; otherwise the name uses a fixed prefix for Type 0
    // and 1, device 1's dt1 for 2 and 3, and nothing for other types.
    if (output.isEmpty()) {
        const QString dir = ReportsDir();
        if (dir.isEmpty()) return -20;
        QDir().mkpath(dir);
        QString byType;
        if (s.Type == 0)
            byType = QStringLiteral("ТС ");
        else if (s.Type == 1)
            byType = QStringLiteral("ТП ");
        else if (s.Type == 2 || s.Type == 3)
            byType = Text(s.devices[1].dt1);
        output = dir + QStringLiteral("/Протокол поверки ") + byType + Stamp() + QStringLiteral(".xls");
    }
    const QString templatePath = Text(s.templatePath);
    QFile in(templatePath);
    // The template must open and be non-empty, otherwise -11 with an error box.
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0) {
        ErrorBox(QStringLiteral("Недоступен файл шаблона \n %1").arg(templatePath));
        return -11;
    }
    const QByteArray bytes = in.readAll();
    int error = 0;
    // The template is copied byte for byte to the output, and the office then opens and fills that
    // copy in place.
    if (!platform::WriteFileAtomically(output, bytes, &error)) {
        ErrorBox(platform::WriteFailureText(output, error));
        return -12;
    }
    office::Session& session = office::Session::Shared();
    office::TimeLimit limit(session, session.Limits().exportMs);
    // An expired limit is reported as no access to the automation server and returns 11, a
    // positive code.
    const auto noServer = [] {
        ErrorBox(QStringLiteral("Нет доступа к серверу автоматизации"));
        return 11;
    };
    if (session.Start() != office::StartOk) {
        if (limit.Expired()) return noServer();
        // Both start failures return 11; the message depends only on whether the office is
        // installed.
        ErrorBox(office::Session::Installed() ? QStringLiteral("Нет доступа к серверу автоматизации")
                                              : QStringLiteral("Офисный пакет LibreOffice не установлен!"));
        return 11;
    }
    office::Document doc(session);
    // An open failure returns -88, or 11 when the limit has expired.
    if (!AutoWrap("Open", [&] { return doc.Open(output); })) return limit.Expired() ? noServer() : -88;
    if (doc.SheetCount() < 1) {
        doc.Close();
        if (limit.Expired()) return noServer();
        ErrorBox(QStringLiteral("Ошибка выбора активного листа книги Excel"));
        return -198;
    }
    Worksheet ws(doc, 0);
    ws.AppendNamed(QStringLiteral("ProtocolNo"), Text(s.protocolNumber));
    ws.SetNamed(QStringLiteral("ProtocolDate"), Text(s.protocolDate));
    ws.AppendNamed(QStringLiteral("ProtocolAutor"), Text(s.protocolAuthor));
    Tools(ws, Text(s.instruments));
    ws.AppendNamed(QStringLiteral("MeteoT_ov"), Text(s.airTemperature));
    ws.AppendNamed(QStringLiteral("MeteoP_atm"), Text(s.airPressure));
    ws.AppendNamed(QStringLiteral("MeteoHigr"), Text(s.airHumidity));
    int result;
    // Types 1 and 2 share one layout; 3 and 4 each have their own.
    switch (s.Type) {
    case 1:
    case 2:
        result = Type1or2(ws, s, s.Type);
        break;
    case 3:
        result = Type3(ws, s);
        break;
    case 4:
        result = Type4(ws, s);
        break;
    default:
        result = -2000;
        break;
    }
    // the filled protocol is stored, closed, and shown by the user's own office
    const bool stored = !limit.Expired() && AutoWrap("Save", [&] { return doc.Store(); });
    doc.Close();
    if (limit.Expired()) return noServer();
    if (!stored) {
        QFile::remove(output); // the template's copy is no protocol
        ErrorBox(platform::WriteFailureText(output, platform::WhyNotWritable(QFileInfo(output).absolutePath())));
        return -12;
    }
    OpenForUser(output);
    // The layout's result is returned even though the file was stored and shown, so -1 for a
    // missing anchor still reaches the caller.
    return result;
}

SHEETOUT_EXPORT int GetVersionDll(char* buffer, int size)
{
    // The stamp is fixed at compile time by __DATE__ and __TIME__.
    static const char* const kBuild = "Build: " __DATE__ "  " __TIME__;
    const int length = int(std::strlen(kBuild));
    // The buffer must hold the stamp plus two bytes; the stamp is copied with its NUL, otherwise
    // -1 is returned and the buffer is left untouched.
    if (!buffer || size < length + 2) return -1;
    std::memcpy(buffer, kBuild, size_t(length) + 1);
    return 0;
}
