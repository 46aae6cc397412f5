// Carries out a ReplaceJob on a spreadsheet: copies the template to the output file, opens the copy
// in the program's private LibreOffice Calc, hides sheets, fills the point table, renames sheets
// and replaces placeholders (in the cells and in the page footers), fits the rows to their texts,
// stores the result in the template's format, closes it, and hands the stored file to the user's
// desktop. The whole run is bounded by the office's fill limit.
//
// The PDF is made later, on request, from the protocol as the user left it after checking and
// editing it (ExportPdf): a PDF made with the protocol could disagree with the protocol issued.
#pragma once

#include "reports/replacejob.h"

#include <QString>

namespace reports {

class OOCalcAuto {
public:
    /// `useExcel`: Microsoft Excel does not exist on this platform; a run then gives -2.
    explicit OOCalcAuto(bool useExcel) : m_excel(useExcel) {}

    /// 0, or the code of the step that failed (see ErrorText): -2 too when the office did not answer
    /// within the fill limit, -19 when the filled protocol could not be stored. On failure nothing
    /// is left in the output's place and nothing is opened.
    int RunJob(const ReplaceJob& job);
    /// Writes the visible sheets of the stored protocol `protocol`, as it is on disk now (also
    /// while the user's own office has it open), to `pdf` (replaced when it exists; never left
    /// half-written), within the office's export limit, and hands the PDF to the user's desktop.
    /// 0, or the code of the step that failed: -1 no protocol named, -2 the office did not
    /// answer, -5 the protocol cannot be opened, -19 the PDF cannot be written.
    int ExportPdf(const QString& protocol, const QString& pdf);
    int LastError() const { return m_lastError; }
    /// What the user needs beside ErrorText for a file that could not be written: the file and
    /// why ("" for other failures).
    QString LastErrorDetail() const { return m_detail; }

    /// "Не указано имя файла" ... "Невозможно создать файл протокола", "n/a" for other codes.
    static QString ErrorText(int code);

private:
    bool m_excel;
    int m_lastError = 0;
    QString m_detail;
};

/// Which office suites can fill protocols here: LibreOffice when soffice and the UNO bridge are
/// usable; Excel never.
struct OfficeSuites {
    bool libreOffice = false;
    bool excel = false;
};
OfficeSuites DetectOfficeSuites();

} // namespace reports
