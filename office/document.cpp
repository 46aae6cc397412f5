// The office documents: spreadsheets opened, created, edited and stored through the session's
// office.
#include "office/office.h"
#include "office/sessionstate.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangeReferrer.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XSearchable.hpp>

#include <algorithm>

namespace office {
namespace {

// Turns a path, a relative one taken against the working directory, into a fully encoded file URL
// for the office's load and store calls.
QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// Chooses the store filter by extension, ignoring case; any other extension, or none, gets the MS
// Excel 97 filter. For example, report.XLSX gives "Calc MS Excel 2007 XML".
const char* FilterFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QStringLiteral("ods")) return "calc8";
    if (ext == QStringLiteral("xlsx")) return "Calc MS Excel 2007 XML";
    if (ext == QStringLiteral("fods")) return "OpenDocument Spreadsheet Flat XML";
    return "MS Excel 97";
}

// Escapes a text for the office's regular expressions (ICU): every character that is not a letter
// or a digit is quoted.
QString RegexLiteral(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (!c.isLetterOrNumber()) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Applies the pairs in order, each to the result of the one before, and skips empty keys; so with
// the pairs a→b and b→c, the text "a" ends as "c".
QString Replaced(QString text, const std::vector<std::pair<QString, QString>>& pairs)
{
    for (const auto& [key, value] : pairs)
        if (!key.isEmpty()) text.replace(key, value);
    return text;
}

} // namespace

// Holds the session it loads through and the loaded component with its spreadsheet interface. doc
// is set only when the component is a spreadsheet, and IsOpen tests doc alone.
struct Document::Impl {
    Session& session;
    Reference<lang::XComponent> component;
    Reference<sheet::XSpreadsheetDocument> doc;

    explicit Impl(Session& s) : session(s) {}

    // An index outside 0..count−1 throws a RuntimeException, so each caller's OFFICE_CATCH turns a
    // bad sheet number into that caller's failure result.
    Reference<sheet::XSpreadsheet> Sheet(int i) const
    {
        Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        if (i < 0 || i >= sheets->getCount()) throw uno::RuntimeException();
        Reference<sheet::XSpreadsheet> s;
        sheets->getByIndex(i) >>= s;
        if (!s.is()) throw uno::RuntimeException();
        return s;
    }
    Reference<table::XCell> Cell(int sheet, int column, int row) const
    {
        Reference<table::XCell> c = Sheet(sheet)->getCellByPosition(column, row);
        if (!c.is()) throw uno::RuntimeException();
        return c;
    }
    // The used area, found by moving the cursor to the start of the used cells and then extending
    // it to the end; callers take only EndColumn and EndRow and work from cell (0,0).
    table::CellRangeAddress UsedRange(const Reference<sheet::XSpreadsheet>& s) const
    {
        Reference<sheet::XSheetCellCursor> cursor = s->createCursor();
        Reference<sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        return Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
    }
};

Document::Document(Session& session) : m_impl(std::make_unique<Impl>(session)) {}

Document::~Document()
{
    Close();
}

// Wraps a method body: a UNO exception is logged under lcOffice with the function's name and
// becomes the given fallback result. Other exception types are not caught here.
#define OFFICE_TRY try {
#define OFFICE_CATCH(result)                                                                                 \
    }                                                                                                        \
    catch (const uno::Exception& e)                                                                          \
    {                                                                                                        \
        qCDebug(lcOffice) << __func__ << FromOU(e.Message);                                                  \
        return result;                                                                                       \
    }

// Opens the file hidden, in a new frame, for editing. A loaded component that is not a
// spreadsheet, or that came up read-only, is closed again and reported as a failure.
bool Document::Open(const QString& path)
{
    // The open and create methods each close the current component first, so one Document holds at
    // most one component.
    Close();
    Session::Impl& s = *m_impl->session.impl();
    if (!s.desktop.is()) return false;
    // A lock file left by an office that ended abnormally would make the load fail or go read-only.
    const QFileInfo fi(path);
    QFile::remove(fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + QLatin1Char('#'));
    OFFICE_TRY
    Reference<frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
    Reference<lang::XComponent> c = loader->loadComponentFromURL(ToOU(FileUrl(path)), OUString("_blank"), 0,
                                                                 Props({Prop("Hidden", Any(true))}));
    if (!c.is()) return false;
    m_impl->component = c;
    m_impl->doc.set(c, UNO_QUERY);
    if (!m_impl->doc.is()) {
        Close();
        return false;
    }
    Reference<frame::XStorable> storable(c, UNO_QUERY);
    if (storable.is() && storable->isReadonly()) {
        Close();
        return false;
    }
    return true;
    OFFICE_CATCH(false)
}

// Unlike Open, this checks first that the file exists, leaves any lock file in place and accepts
// the read-only load.
bool Document::OpenReadOnly(const QString& path)
{
    Close();
    Session::Impl& s = *m_impl->session.impl();
    if (!s.desktop.is() || !QFileInfo(path).isFile()) return false;
    OFFICE_TRY
    Reference<frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
    Reference<lang::XComponent> c =
        loader->loadComponentFromURL(ToOU(FileUrl(path)), OUString("_blank"), 0,
                                     Props({Prop("Hidden", Any(true)), Prop("ReadOnly", Any(true))}));
    if (!c.is()) return false;
    m_impl->component = c;
    m_impl->doc.set(c, UNO_QUERY);
    if (!m_impl->doc.is()) {
        Close();
        return false;
    }
    return true;
    OFFICE_CATCH(false)
}

// A new empty spreadsheet from the calc factory. It has no location, so Store fails on it until
// StoreAs gives it one.
bool Document::Create()
{
    Close();
    Session::Impl& s = *m_impl->session.impl();
    if (!s.desktop.is()) return false;
    OFFICE_TRY
    Reference<frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
    Reference<lang::XComponent> c = loader->loadComponentFromURL(
        OUString("private:factory/scalc"), OUString("_blank"), 0, Props({Prop("Hidden", Any(true))}));
    if (!c.is()) return false;
    m_impl->component = c;
    m_impl->doc.set(c, UNO_QUERY);
    return m_impl->doc.is();
    OFFICE_CATCH(false)
}

bool Document::IsOpen() const
{
    return m_impl->doc.is();
}

// close(true) hands ownership to whoever still holds the document if it cannot close now;
// components without XCloseable are disposed instead. Errors are swallowed and both references are
// cleared in every case, so Close may be called repeatedly.
void Document::Close()
{
    if (m_impl->component.is()) {
        try {
            Reference<util::XCloseable> c(m_impl->component, UNO_QUERY);
            if (c.is())
                c->close(true);
            else
                m_impl->component->dispose();
        } catch (const uno::Exception&) {
        }
    }
    m_impl->component.clear();
    m_impl->doc.clear();
}

int Document::SheetCount() const
{
    if (!IsOpen()) return 0;
    OFFICE_TRY
    Reference<container::XIndexAccess> sheets(m_impl->doc->getSheets(), UNO_QUERY_THROW);
    return sheets->getCount();
    OFFICE_CATCH(0)
}

QString Document::SheetName(int sheet) const
{
    if (!IsOpen()) return {};
    OFFICE_TRY
    return FromOU(Reference<container::XNamed>(m_impl->Sheet(sheet), UNO_QUERY_THROW)->getName());
    OFFICE_CATCH(QString())
}

bool Document::SheetVisible(int sheet) const
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    bool visible = true;
    Reference<beans::XPropertySet>(m_impl->Sheet(sheet), UNO_QUERY_THROW)
        ->getPropertyValue(OUString("IsVisible")) >>= visible;
    return visible;
    OFFICE_CATCH(false)
}

bool Document::HideSheet(int sheet)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<beans::XPropertySet>(m_impl->Sheet(sheet), UNO_QUERY_THROW)
        ->setPropertyValue(OUString("IsVisible"), Any(false));
    return true;
    OFFICE_CATCH(false)
}

bool Document::RenameSheet(int sheet, const QString& name)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    // Characters a sheet name cannot hold become '_' (a serial number "12/3"); spreadsheet files
    // keep 31 characters of a name.
    QString safe = name;
    for (QChar c : {u'[', u']', u'*', u'?', u':', u'/', u'\\'})
        safe.replace(c, u'_');
    Reference<container::XNamed>(m_impl->Sheet(sheet), UNO_QUERY_THROW)->setName(ToOU(safe.left(31)));
    return true;
    OFFICE_CATCH(false)
}

bool Document::SelectSheet(int sheet)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<frame::XModel> model(m_impl->doc, UNO_QUERY_THROW);
    Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
    view->setActiveSheet(m_impl->Sheet(sheet));
    return true;
    OFFICE_CATCH(false)
}

// Searches one sheet for the text, case-sensitive and not as a regular expression. The first hit's
// top-left address goes into whichever of the output pointers are given, whether the hit is a
// single cell or a range.
bool Document::Find(int sheet, const QString& text, int* column, int* row) const
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<util::XSearchable> searchable(m_impl->Sheet(sheet), UNO_QUERY_THROW);
    Reference<util::XSearchDescriptor> desc = searchable->createSearchDescriptor();
    desc->setSearchString(ToOU(text));
    Reference<beans::XPropertySet>(desc, UNO_QUERY_THROW)
        ->setPropertyValue(OUString("SearchCaseSensitive"), Any(true));
    Reference<uno::XInterface> found = searchable->findFirst(desc);
    if (!found.is()) return false;
    Reference<sheet::XCellAddressable> cell(found, UNO_QUERY);
    if (cell.is()) {
        const table::CellAddress a = cell->getCellAddress();
        if (column) *column = a.Column;
        if (row) *row = a.Row;
        return true;
    }
    Reference<sheet::XCellRangeAddressable> range(found, UNO_QUERY_THROW);
    const table::CellRangeAddress a = range->getRangeAddress();
    if (column) *column = a.StartColumn;
    if (row) *row = a.StartRow;
    return true;
    OFFICE_CATCH(false)
}

// Returns the count of cells changed: 0 when every key is empty or nothing matches, −1 when no
// document is open or the office fails.
int Document::ReplaceTexts(int sheet, const std::vector<std::pair<QString, QString>>& pairs)
{
    if (!IsOpen()) return -1;
    // The office's own replace would re-read every changed cell as if typed ("12/3" a date, "0012"
    // the number 12): the cells are found here, replaced in this program and written back as texts.
    QStringList alternatives;
    for (const auto& [key, value] : pairs)
        if (!key.isEmpty()) alternatives << RegexLiteral(key);
    if (alternatives.isEmpty()) return 0;
    OFFICE_TRY
    Reference<sheet::XSpreadsheet> s = m_impl->Sheet(sheet);
    Reference<util::XSearchable> searchable(s, UNO_QUERY_THROW);
    Reference<util::XSearchDescriptor> desc = searchable->createSearchDescriptor();
    // One search for every key at once, as an alternation of escaped keys: the keys "{N}" and
    // "a.b" give \{N\}|a\.b.
    desc->setSearchString(ToOU(alternatives.join(QLatin1Char('|'))));
    Reference<beans::XPropertySet> props(desc, UNO_QUERY_THROW);
    props->setPropertyValue(OUString("SearchCaseSensitive"), Any(true));
    props->setPropertyValue(OUString("SearchRegularExpression"), Any(true));
    Reference<container::XIndexAccess> found = searchable->findAll(desc);
    if (!found.is()) return 0;
    int changed = 0;
    const sal_Int32 n = found->getCount();
    for (sal_Int32 i = 0; i < n; ++i) {
        Reference<sheet::XCellRangeAddressable> range(found->getByIndex(i), UNO_QUERY);
        if (!range.is()) continue;
        const table::CellRangeAddress a = range->getRangeAddress();
        for (sal_Int32 r = a.StartRow; r <= a.EndRow; ++r) {
            for (sal_Int32 c = a.StartColumn; c <= a.EndColumn; ++c) {
                Reference<table::XCell> cell = s->getCellByPosition(c, r);
                const table::CellContentType type = cell->getType();
                // In a formula cell the formula text is replaced, so a key inside a string literal
                // or a reference changes as well; number cells that the search returns are left
                // alone.
                if (type == table::CellContentType_FORMULA) {
                    const QString before = FromOU(cell->getFormula());
                    const QString after = Replaced(before, pairs);
                    if (after == before) continue;
                    cell->setFormula(ToOU(after));
                    ++changed;
                } else if (type == table::CellContentType_TEXT) {
                    // A text cell is written back through XText, which stores the text as given
                    // instead of interpreting it.
                    Reference<text::XText> t(cell, UNO_QUERY_THROW);
                    const QString before = FromOU(t->getString());
                    const QString after = Replaced(before, pairs);
                    if (after == before) continue;
                    t->setString(ToOU(after));
                    ++changed;
                }
            }
        }
    }
    return changed;
    OFFICE_CATCH(-1)
}

bool Document::InsertRows(int sheet, int row, int count)
{
    // A negative count fails and zero rows succeed without touching the sheet.
    if (!IsOpen() || count < 0) return false;
    if (count == 0) return true;
    OFFICE_TRY
    Reference<table::XColumnRowRange> rr(m_impl->Sheet(sheet), UNO_QUERY_THROW);
    rr->getRows()->insertByIndex(row, count);
    return true;
    OFFICE_CATCH(false)
}

// Walks every page style and its six header and footer properties, replacing text in the left,
// center and right regions. A changed content object is set back on the style, as the change is
// made on the copy that getPropertyValue returned. Returns the count of regions changed, or −1 on
// an office error.
int Document::ReplaceInPageTexts(const std::vector<std::pair<QString, QString>>& pairs)
{
    if (!IsOpen()) return -1;
    OFFICE_TRY
    Reference<style::XStyleFamiliesSupplier> families(m_impl->doc, UNO_QUERY_THROW);
    Reference<container::XNameAccess> pageStyles;
    families->getStyleFamilies()->getByName(OUString("PageStyles")) >>= pageStyles;
    if (!pageStyles.is()) return -1;
    int changed = 0;
    const Sequence<OUString> names = pageStyles->getElementNames();
    for (const OUString& name : names) {
        Reference<beans::XPropertySet> style(pageStyles->getByName(name), UNO_QUERY);
        if (!style.is()) continue;
        for (const char* property :
             {"RightPageHeaderContent", "LeftPageHeaderContent", "FirstPageHeaderContent",
              "RightPageFooterContent", "LeftPageFooterContent", "FirstPageFooterContent"}) {
            const OUString prop = OUString::createFromAscii(property);
            // A property the style lacks is skipped instead of making getPropertyValue throw.
            if (!style->getPropertySetInfo()->hasPropertyByName(prop)) continue;
            Reference<sheet::XHeaderFooterContent> content;
            style->getPropertyValue(prop) >>= content;
            if (!content.is()) continue;
            bool any = false;
            for (const Reference<text::XText>& region :
                 {content->getLeftText(), content->getCenterText(), content->getRightText()}) {
                if (!region.is()) continue;
                const QString before = FromOU(region->getString());
                const QString after = Replaced(before, pairs);
                if (after == before) continue;
                region->setString(ToOU(after));
                any = true;
                ++changed;
            }
            if (any) style->setPropertyValue(prop, Any(content));
        }
    }
    return changed;
    OFFICE_CATCH(-1)
}

// The office first sizes the used rows; then every row whose texts hold line breaks is raised to
// at least one kLine per line. For example, a cell holding "a\nb\nc" counts 3 lines, so a row
// lower than 1356 is set to 1356.
bool Document::FitRowHeights(int sheet)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<sheet::XSpreadsheet> s = m_impl->Sheet(sheet);
    const table::CellRangeAddress a = m_impl->UsedRange(s);
    // The range starts at (0,0), so data index r is sheet row r; the max with 0 keeps each end at
    // least 0.
    Reference<table::XColumnRowRange> range(
        s->getCellRangeByPosition(0, 0, std::max<int>(a.EndColumn, 0), std::max<int>(a.EndRow, 0)),
        UNO_QUERY_THROW);
    Reference<table::XTableRows> rows = range->getRows();
    Reference<beans::XPropertySet>(rows, UNO_QUERY_THROW)
        ->setPropertyValue(OUString("OptimalHeight"), Any(true));
    // the office does not count the lines of a text that is not wrapped: a row holding one of
    // several lines gets room for each (a line of the sheet's default row)
    constexpr sal_Int32 kLine = 452; // 1/100 mm
    const Sequence<Sequence<Any>> data =
        Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
    for (int r = 0; r <= a.EndRow && r < data.getLength(); ++r) {
        int lines = 1;
        for (const Any& v : data[r]) {
            OUString text;
            if (v >>= text) lines = std::max<int>(lines, int(FromOU(text).count(QLatin1Char('\n'))) + 1);
        }
        if (lines < 2) continue;
        Reference<beans::XPropertySet> row(rows->getByIndex(r), UNO_QUERY_THROW);
        sal_Int32 height = 0;
        row->getPropertyValue(OUString("Height")) >>= height;
        if (height < lines * kLine) row->setPropertyValue(OUString("Height"), Any(sal_Int32(lines * kLine)));
    }
    return true;
    OFFICE_CATCH(false)
}

// Makes count copies of the row directly above it, the original moving down to row + count. With
// count 5, five rows are inserted and the copied blocks hold 1, then 2, then 2 rows (the last
// limited by what is left), so three copyRange calls fill rows row..row+4.
bool Document::RepeatRow(int sheet, int row, int count)
{
    if (!IsOpen() || count < 0 || row < 0) return false;
    if (count == 0) return true;
    OFFICE_TRY
    Reference<sheet::XSpreadsheet> s = m_impl->Sheet(sheet);
    // The last used column is read before the insert, and copies span columns 0 through it.
    const int lastColumn = std::max<int>(m_impl->UsedRange(s).EndColumn, 0);
    Reference<table::XColumnRowRange>(s, UNO_QUERY_THROW)->getRows()->insertByIndex(row, count);
    // The row is now at row + count. Copy it upwards, doubling the block each time: a few calls
    // for any number of rows.
    Reference<sheet::XCellRangeMovement> move(s, UNO_QUERY_THROW);
    const int original = row + count;
    int have = 1; // rows [original - have + 1, original] are copies of the row
    int left = count;
    while (left > 0) {
        const int n = std::min(have, left);
        const int top = original - have + 1;
        table::CellRangeAddress from;
        from.Sheet = sal_Int16(sheet);
        from.StartColumn = 0;
        from.EndColumn = lastColumn;
        from.StartRow = top;
        from.EndRow = top + n - 1;
        table::CellAddress to;
        to.Sheet = sal_Int16(sheet);
        to.Column = 0;
        to.Row = top - n;
        move->copyRange(to, from);
        have += n;
        left -= n;
    }
    return true;
    OFFICE_CATCH(false)
}

// Inserts count empty rows at `at` and copies rows first..first+count−1 into them. A source at or
// below the insert point has moved down by count: first 10, count 2 and at 5 copy the old rows
// 10..11, now at 12..13, into rows 5..6.
bool Document::CopyInsertRows(int sheet, int first, int count, int at)
{
    if (!IsOpen() || count <= 0) return false;
    OFFICE_TRY
    Reference<sheet::XSpreadsheet> s = m_impl->Sheet(sheet);
    Reference<table::XColumnRowRange>(s, UNO_QUERY_THROW)->getRows()->insertByIndex(at, count);
    const int source = first >= at ? first + count : first;
    table::CellRangeAddress from;
    from.Sheet = sal_Int16(sheet);
    from.StartColumn = 0;
    from.EndColumn = 1023;
    from.StartRow = source;
    from.EndRow = source + count - 1;
    table::CellAddress to;
    to.Sheet = sal_Int16(sheet);
    to.Column = 0;
    to.Row = at;
    Reference<sheet::XCellRangeMovement>(s, UNO_QUERY_THROW)->copyRange(to, from);
    return true;
    OFFICE_CATCH(false)
}

QString Document::CellText(int sheet, int column, int row) const
{
    if (!IsOpen()) return {};
    OFFICE_TRY
    return FromOU(Reference<text::XText>(m_impl->Cell(sheet, column, row), UNO_QUERY_THROW)->getString());
    OFFICE_CATCH(QString())
}

CellType Document::TypeOf(int sheet, int column, int row) const
{
    if (!IsOpen()) return CellType::Empty;
    OFFICE_TRY
    switch (m_impl->Cell(sheet, column, row)->getType()) {
    case table::CellContentType_TEXT:
        return CellType::Text;
    case table::CellContentType_VALUE:
        return CellType::Number;
    case table::CellContentType_FORMULA:
        return CellType::Formula;
    default:
        return CellType::Empty;
    }
    OFFICE_CATCH(CellType::Empty)
}

double Document::CellNumber(int sheet, int column, int row) const
{
    if (!IsOpen()) return 0;
    OFFICE_TRY
    return m_impl->Cell(sheet, column, row)->getValue();
    OFFICE_CATCH(0)
}

// A closed document or an office error returns CellFormat's defaults; a transparent cell reports
// background −1.
CellFormat Document::FormatOf(int sheet, int column, int row) const
{
    CellFormat f;
    if (!IsOpen()) return f;
    OFFICE_TRY
    Reference<beans::XPropertySet> p(m_impl->Cell(sheet, column, row), UNO_QUERY_THROW);
    float weight = 0;
    p->getPropertyValue(OUString("CharWeight")) >>= weight;
    f.bold = weight > 100; // css::awt::FontWeight::NORMAL is 100, BOLD 150
    p->getPropertyValue(OUString("IsTextWrapped")) >>= f.wrapped;
    bool transparent = true;
    p->getPropertyValue(OUString("IsCellBackgroundTransparent")) >>= transparent;
    sal_Int32 color = -1;
    p->getPropertyValue(OUString("CellBackColor")) >>= color;
    f.background = transparent ? -1 : int(color);
    return f;
    OFFICE_CATCH(f)
}

bool Document::SetText(int sheet, int column, int row, const QString& text)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<text::XText>(m_impl->Cell(sheet, column, row), UNO_QUERY_THROW)->setString(ToOU(text));
    return true;
    OFFICE_CATCH(false)
}

bool Document::SetNumber(int sheet, int column, int row, double value)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    m_impl->Cell(sheet, column, row)->setValue(value);
    return true;
    OFFICE_CATCH(false)
}

// Each text becomes one row of a one-column block, written in a single call.
bool Document::WriteTextColumn(int sheet, int column, int row, const QStringList& values)
{
    std::vector<std::vector<CellValue>> rows;
    rows.reserve(size_t(values.size()));
    for (const QString& v : values)
        rows.push_back({CellValue::Text(v)});
    return WriteBlock(sheet, column, row, rows);
}

// Writes a ragged block in one setDataArray call. The width is the longest row, and shorter rows
// are padded with empty texts: rows of lengths 2 and 3 at column 1, row 4 fill B5:D6, with D5
// padded.
bool Document::WriteBlock(int sheet, int column, int row, const std::vector<std::vector<CellValue>>& rows)
{
    if (!IsOpen()) return false;
    size_t width = 0;
    for (const auto& r : rows)
        width = std::max(width, r.size());
    // An empty list, or rows that are all empty, write nothing and succeed.
    if (rows.empty() || width == 0) return true;
    OFFICE_TRY
    // Any(OUString) makes a text cell as it is, Any(double) a number cell.
    Sequence<Sequence<Any>> data(sal_Int32(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        Sequence<Any> line(static_cast<sal_Int32>(width));
        for (size_t c = 0; c < width; ++c) {
            Any& cell = line.getArray()[c];
            if (c >= rows[r].size())
                cell <<= OUString();
            else if (rows[r][c].isNumber)
                cell <<= rows[r][c].number;
            else
                cell <<= ToOU(rows[r][c].text);
        }
        data.getArray()[r] = line;
    }
    Reference<table::XCellRange> range = m_impl->Sheet(sheet)->getCellRangeByPosition(
        column, row, column + int(width) - 1, row + int(rows.size()) - 1);
    Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
    return true;
    OFFICE_CATCH(false)
}

// Reads every cell from (0,0) to the used area's end as its displayed string, one list per row; on
// an office error the rows read so far are returned.
std::vector<QStringList> Document::UsedArea(int sheet) const
{
    std::vector<QStringList> out;
    if (!IsOpen()) return out;
    OFFICE_TRY
    Reference<sheet::XSpreadsheet> s = m_impl->Sheet(sheet);
    const table::CellRangeAddress a = m_impl->UsedRange(s);
    for (int r = 0; r <= a.EndRow; ++r) {
        QStringList line;
        for (int c = 0; c <= a.EndColumn; ++c)
            line << FromOU(Reference<text::XText>(s->getCellByPosition(c, r), UNO_QUERY_THROW)->getString());
        out.push_back(line);
    }
    return out;
    OFFICE_CATCH(out)
}

// Looks the name up among the document's named ranges and gives the top-left of the cells it
// refers to; an unknown name returns false and leaves the outputs untouched.
bool Document::NamedRange(const QString& name, int* sheet, int* column, int* row) const
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<beans::XPropertySet> props(m_impl->doc, UNO_QUERY_THROW);
    Reference<container::XNameAccess> ranges;
    props->getPropertyValue(OUString("NamedRanges")) >>= ranges;
    if (!ranges.is() || !ranges->hasByName(ToOU(name))) return false;
    Reference<sheet::XCellRangeReferrer> ref(ranges->getByName(ToOU(name)), UNO_QUERY_THROW);
    const table::CellRangeAddress a =
        Reference<sheet::XCellRangeAddressable>(ref->getReferredCells(), UNO_QUERY_THROW)->getRangeAddress();
    if (sheet) *sheet = a.Sheet;
    if (column) *column = a.StartColumn;
    if (row) *row = a.StartRow;
    return true;
    OFFICE_CATCH(false)
}

bool Document::Store()
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<frame::XStorable> storable(m_impl->doc, UNO_QUERY_THROW);
    // Stores in place only when the document has a location and is not read-only; a created
    // document needs StoreAs first.
    if (!storable->hasLocation() || storable->isReadonly()) return false;
    storable->store();
    return true;
    OFFICE_CATCH(false)
}

// Stores under the new path with the extension's filter, overwriting any file there. storeAsURL
// makes that path the document's location, so a later Store writes to it.
bool Document::StoreAs(const QString& path)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<frame::XStorable> storable(m_impl->doc, UNO_QUERY_THROW);
    storable->storeAsURL(ToOU(FileUrl(path)),
                         Props({Prop("FilterName", Any(OUString::createFromAscii(FilterFor(path)))),
                                Prop("Overwrite", Any(true))}));
    return true;
    OFFICE_CATCH(false)
}

bool Document::ExportPdf(const QString& path)
{
    if (!IsOpen()) return false;
    OFFICE_TRY
    Reference<frame::XStorable> storable(m_impl->doc, UNO_QUERY_THROW);
    // storeToURL writes a copy and keeps the document's location; success is judged by a non-empty
    // file at the path afterwards.
    storable->storeToURL(ToOU(FileUrl(path)), Props({Prop("FilterName", Any(OUString("calc_pdf_Export"))),
                                                     Prop("Overwrite", Any(true))}));
    return QFileInfo(path).size() > 0;
    OFFICE_CATCH(false)
}

} // namespace office
