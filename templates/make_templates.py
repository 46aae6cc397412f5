#!/usr/bin/env python3
"""Writes the protocol templates as flat OpenDocument spreadsheets (.fods), the editable source of
the .xls templates the program ships. Run it after changing a layout; the build converts the .fods
files to .xls with LibreOffice.

Placeholders start with "&" and are replaced by the protocol maker; the row holding "&LST_F" is
the point table's row: it is copied once per point (with its style and its formulas) and the row
keys are filled in. "&D1_ERR_UNITS" heads the error and tolerance columns (and a temperature
sensor's uncertainty, which is in the same unit): the unit the points share, or both units when they
do not, each point's value then stating its own. The "№" column of that row is a formula counting from the header row, so every
copy carries its point number. The marker itself sits in a narrow last column and is emptied.

Each kind of instrument has a verification template (protocol, certificate, notice of
unsuitability) and a calibration template (protocol, calibration certificate) that holds none of
the verification-only placeholders."""
from xml.sax.saxutils import escape
import pathlib

HERE = pathlib.Path(__file__).parent

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <style:style style:name="Несоответствие" style:family="table-cell"><style:text-properties fo:color="#c00000" fo:font-weight="bold"/></style:style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1.2cm"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="3.2cm"/></style:style>
  <style:style style:name="co4" style:family="table-column"><style:table-column-properties style:column-width="4.2cm"/></style:style>
  <style:style style:name="co3" style:family="table-column"><style:table-column-properties style:column-width="0.3cm"/></style:style>
  <style:style style:name="title" style:family="table-cell"><style:text-properties fo:font-weight="bold" fo:font-size="13pt"/></style:style>
  <style:style style:name="wide" style:family="table-cell"><style:table-cell-properties fo:wrap-option="wrap" style:vertical-align="top"/></style:style>
  <style:style style:name="bold" style:family="table-cell"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="grid" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:wrap-option="wrap"/></style:style>
  <style:style style:name="verdict" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:wrap-option="wrap"/><style:map style:condition="cell-content()=&quot;не соответствует&quot;" style:apply-style-name="Несоответствие" style:base-cell-address="A1"/></style:style>
  <style:style style:name="ro" style:family="table-row"><style:table-row-properties style:use-optimal-row-height="true"/></style:style>
  <style:style style:name="taLandscape" style:family="table" style:master-page-name="Landscape"><style:table-properties table:display="true"/></style:style>
  <style:style style:name="taPortrait" style:family="table" style:master-page-name="Portrait"><style:table-properties table:display="true"/></style:style>
  <style:page-layout style:name="pmLandscape">
   <style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape" fo:margin-top="1cm" fo:margin-bottom="1cm" fo:margin-left="1.5cm" fo:margin-right="1cm" style:first-page-number="continue" style:scale-to-X="1" style:scale-to-Y="0" loext:scale-to-X="1" loext:scale-to-Y="0"/>
   <style:header-style/>
   <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.3cm"/></style:footer-style>
  </style:page-layout>
  <style:page-layout style:name="pmPortrait">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" style:print-orientation="portrait" fo:margin-top="1cm" fo:margin-bottom="1cm" fo:margin-left="2cm" fo:margin-right="1cm" style:first-page-number="continue" style:scale-to-X="1" style:scale-to-Y="0" loext:scale-to-X="1" loext:scale-to-Y="0"/>
   <style:header-style/>
   <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.3cm"/></style:footer-style>
  </style:page-layout>
  <style:style style:name="head" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:wrap-option="wrap" fo:background-color="#e6e6e6"/><style:text-properties fo:font-weight="bold" fo:font-size="8pt"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
%MASTERS% </office:master-styles>
 <office:body>
  <office:spreadsheet>
"""
TAIL = """  </office:spreadsheet>
 </office:body>
</office:document>
"""


class Number:
    """The "№" of a point row: its distance from the table's header row."""


def cell(text, style=None, header_row=None):
    s = f' table:style-name="{style}"' if style else ""
    if isinstance(text, Number):
        return (f'<table:table-cell{s} table:formula="of:=ROW()-ROW([.$A${header_row}])" office:value-type="float"'
                f' office:value="1"><text:p>1</text:p></table:table-cell>')
    if text is None or text == "":
        return f"<table:table-cell{s}/>"
    return f'<table:table-cell{s} office:value-type="string"><text:p>{escape(text)}</text:p></table:table-cell>'


def sheet(name, rows, columns=10, master="Portrait"):
    """One sheet; `columns` data columns before the marker's; printed on the master page `master`
    ("Portrait" or "Landscape")."""
    out = [f'   <table:table table:name="{escape(name)}" table:style-name="ta{master}">',
           '    <table:table-column table:style-name="co1"/>']
    if columns > 9:  # a point table: its uncertainty column (the ninth) fits its header's longest word
        out += ['    <table:table-column table:style-name="co2" table:number-columns-repeated="7"/>',
                '    <table:table-column table:style-name="co4"/>',
                f'    <table:table-column table:style-name="co2" table:number-columns-repeated="{columns - 9}"/>']
    else:
        out += [f'    <table:table-column table:style-name="co2" table:number-columns-repeated="{columns - 1}"/>']
    out += ['    <table:table-column table:style-name="co3"/>']
    header_row = None
    for number, row in enumerate(rows, start=1):
        if isinstance(row, tuple) and row and row[0] == "span":  # one text across the sheet's width
            cells = [f'<table:table-cell table:style-name="wide" table:number-columns-spanned="{columns}"'
                     f' office:value-type="string"><text:p>{escape(row[1])}</text:p></table:table-cell>']
            cells += ["<table:covered-table-cell/>"] * (columns - 1)
        elif isinstance(row, tuple) and row and row[0] == "style":
            _, style, texts = row
            if style == "head":
                header_row = number
            cells = [cell(t, style, header_row) for t in texts]
            if "&LST_F" in texts:  # the marker: unstyled, in the narrow last column
                cells = [cell(t, "verdict" if t == "&D1_PASS_I" else style, header_row)
                         for t in texts if t != "&LST_F"]
                cells += ["<table:table-cell/>"] * (columns - len(cells)) + [cell("&LST_F")]
        else:
            cells = [cell(t) for t in row]
        # rows take the height of their texts (a two-line address shows both lines)
        out.append('    <table:table-row table:style-name="ro">' + ("".join(cells) or "<table:table-cell/>")
                   + "</table:table-row>")
    out.append("   </table:table>")
    return "\n".join(out) + "\n"


def masters(words):
    """The page styles: A4 landscape for the protocol's table, A4 portrait for the certificates, both
    scaled to the page's width; the footer names the protocol and counts the pages."""
    out = []
    for master in ("Landscape", "Portrait"):
        out.append(f'  <style:master-page style:name="{master}" style:page-layout-name="pm{master}">\n'
                   '   <style:header style:display="false"/>\n'
                   '   <style:footer><style:region-left><text:p>'
                   f'{escape(words["footer"])}</text:p></style:region-left>'
                   '<style:region-right><text:p>Страница <text:page-number>1</text:page-number> из '
                   '<text:page-count>1</text:page-count></text:p></style:region-right></style:footer>\n'
                   '  </style:master-page>\n')
    return "".join(out)


# The words that differ between a verification and a calibration protocol.
VERIFICATION = {"of": "поверки", "title": "ПРОТОКОЛ &VR_D1_TYPE_OF поверки № &D1_SH_NUM",
                "method": "Методика поверки:", "conditions": "Условия поверки:", "means": "Средства поверки:",
                "footer": "Протокол поверки № &D1_SH_NUM"}
CALIBRATION = {"of": "калибровки", "title": "ПРОТОКОЛ калибровки № &D1_SH_NUM",
               "method": "Методика калибровки:", "conditions": "Условия калибровки:",
               "means": "Средства калибровки:", "footer": "Протокол калибровки № &D1_SH_NUM"}


def header(kind, words):
    return [
        ("style", "bold", ["&CD_ORG"]),
        ("span", "&CD_ADDRESS"),
        ["Аттестат аккредитации: &CD_CRT_NUM"],
        [],
        ("style", "title", ["", "", words["title"]]),
        ["", "", f"{kind}", "", "", "", "", "Дата:", "&CD_DATE"],
        [],
        ["Средство измерений:", "", "&D1_NAME &D1_TYPE"],
        ["Заводской номер:", "", "&D1_SERIAL", "", "Инвентарный номер:", "", "&D1_INV"],
        ["Владелец:", "", "&D1_OWNER"],
        [words["method"], "", "&VR_D1_DOC"],
        [],
        ("style", "bold", [words["conditions"]]),
        ["", "&CD_TEMP_FULL"],
        ["", "&CD_HUM_FULL"],
        ["", "&CD_PRES_FULL"],
        ("style", "bold", [words["means"]]),
        ["", "&CD_ET_AUX_LST"],
        [],
        ["Внешний осмотр:", "", "&D1_NOTES"],
    ]


def footer():
    return [
        [],
        ("style", "bold", ["Заключение:"]),
        ["", "Результаты поверки &VR_D1_RESULT_SHORT; средство измерений &VR_D1_SUITABLE."],
        ["", "&VR_D1_RES_DOC"],
        ["", "&VR_D1_COEF_LINE"],
        ["", "Правило принятия решения: &VR_D1_DECISION_RULE."],
        ["", "Неопределённость оценена &VR_D1_UNC_METHOD."],
        [],
        ["Поверитель:", "", "&CD_VERIF_POS", "", "_____________", "&CD_VERIF"],
        ["Руководитель:", "", "&CD_CHEF_POS", "", "_____________", "&CD_CHEF"],
    ]


def calibration_footer():
    return [
        [],
        ("style", "bold", ["Результаты калибровки приведены в таблице."]),
        ["", "&VR_D1_COEF_LINE"],
        ["", "Неопределённость оценена &VR_D1_UNC_METHOD."],
        [],
        ["Калибровку выполнил:", "", "&CD_VERIF_POS", "", "_____________", "&CD_VERIF"],
        ["Руководитель:", "", "&CD_CHEF_POS", "", "_____________", "&CD_CHEF"],
    ]


def certificate(title, verdict):
    return [
        ("style", "bold", ["&CD_ORG"]),
        ("span", "&CD_ADDRESS"),
        [],
        ("style", "title", ["", "", title]),
        [],
        ["Средство измерений:", "", "&D1_NAME &D1_TYPE"],
        ["Заводской номер:", "", "&D1_SERIAL"],
        ["Владелец:", "", "&D1_OWNER"],
        ["Поверено по:", "", "&VR_D1_DOC"],
        ["Протокол поверки:", "", "№ &D1_SH_NUM от &CD_DATE"],
        [],
        ["", verdict],
        [],
        ["Поверитель:", "", "&CD_VERIF_POS", "", "_____________", "&CD_VERIF"],
        ["Руководитель:", "", "&CD_CHEF_POS", "", "_____________", "&CD_CHEF"],
    ]


def calibration_certificate():
    return [
        ("style", "bold", ["&CD_ORG"]),
        ("span", "&CD_ADDRESS"),
        [],
        ("style", "title", ["", "", "СЕРТИФИКАТ О КАЛИБРОВКЕ № &D1_SH_NUM"]),
        [],
        ["Средство измерений:", "", "&D1_NAME &D1_TYPE"],
        ["Заводской номер:", "", "&D1_SERIAL"],
        ["Владелец:", "", "&D1_OWNER"],
        ["Методика калибровки:", "", "&VR_D1_DOC"],
        ["", "Результаты калибровки приведены в протоколе № &D1_SH_NUM от &CD_DATE."],
        [],
        ["Калибровку выполнил:", "", "&CD_VERIF_POS", "", "_____________", "&CD_VERIF"],
        ["Руководитель:", "", "&CD_CHEF_POS", "", "_____________", "&CD_CHEF"],
    ]


POINT_ROW = ("style", "grid", [Number(), "&D1_INT_I", "&ET_REFF_I", "&D1_ECSGN_I", "&D1_SGN_I", "&D1_VAL_I",
                               "&D1_ACC_I", "&D1_ALL_ACC_I", "&D1_UNC_I", "&D1_TUR_I", "&LST_F"])

KINDS = {
    "pressure": ("Датчик давления", [
        ["Проверка герметичности:", "", "", "&D1_CHECK_THT"],
        ["Опробование:", "", "&D1_CHECK_USG"],
        ["Проверка электрической прочности изоляции:", "", "", "", "&D1_CHECK_EL"],
        ["Проверка электрического сопротивления изоляции:", "", "", "", "&D1_CHECK_R"],
        ["Единица измерений:", "", "&D1_UNITS", "", "Выходной сигнал:", "", "&D1_SIGNAL"],
        [],
        ("style", "bold", ["Определение основной приведённой погрешности"]),
        ("style", "head", ["№", "Диапазон, &D1_UNITS", "Эталон, &ET_UNIT", "Эталонный сигнал, &D1_SIGNAL_UNITS",
                           "Измеренный сигнал, &D1_SIGNAL_UNITS", "Измеренное, &D1_UNITS",
                           "Погрешность, &D1_ERR_UNITS", "Допуск, &D1_ERR_UNITS", "Неопределённость U (&VR_D1_K), &D1_UNITS", "TUR"]),
        POINT_ROW,
    ]),
    "temperature": ("Датчик температуры", [
        ["Проверка электрического сопротивления изоляции:", "", "", "", "&D1_CHECK_R"],
        ["Опробование:", "", "&D1_CHECK_USG"],
        [],
        ("style", "bold", ["Определение отклонения от номинальной статической характеристики"]),
        ("style", "head", ["№", "Диапазон, °С", "Эталон, °С", "Сигнал эталона, &D1_SIGNAL_UNITS",
                           "Сигнал датчика, &D1_SIGNAL_UNITS", "Измеренное, °С", "Отклонение, &D1_ERR_UNITS",
                           "Допуск, &D1_ERR_UNITS", "Неопределённость U (&VR_D1_K), &D1_ERR_UNITS", "TUR"]),
        POINT_ROW,
    ]),
    "secondary": ("Вторичный прибор", [
        ["Опробование:", "", "&D1_CHECK_USG"],
        ["Проверка электрического сопротивления изоляции:", "", "", "", "&D1_CHECK_R"],
        ["Выходной сигнал:", "", "&D1_SIGNAL", "", "Единица показаний:", "", "&D1_UNITS"],
        [],
        ("style", "bold", ["Определение основной погрешности"]),
        ("style", "head", ["№", "Диапазон, &D1_UNITS", "Задано, &ET_UNIT", "Входной сигнал, &D1_INPUT_UNITS",
                           "Выходной сигнал, &D1_SIGNAL_UNITS", "Показание, &D1_UNITS",
                           "Погрешность, &D1_ERR_UNITS", "Допуск, &D1_ERR_UNITS", "Неопределённость U (&VR_D1_K), &D1_UNITS", "TUR"]),
        POINT_ROW,
    ]),
}

FILES = {"pressure": "датчика давления", "temperature": "датчика температуры", "secondary": "вторичного прибора"}



def with_verdict(body):
    """The verification table: a last column "Соответствие" with each point's verdict; a row that
    does not conform shows it in red and bold."""
    out = []
    for row in body:
        if isinstance(row, tuple) and row[1] == "head":
            row = ("style", "head", row[2] + ["Соответствие"])
        elif row is POINT_ROW:
            row = ("style", "grid", row[2][:-1] + ["&D1_PASS_I", "&LST_F"])
        out.append(row)
    return out


for kind, (title, body) in KINDS.items():
    text = HEAD.replace("%MASTERS%", masters(VERIFICATION))
    text += sheet("&DEV_SH_1", header(title, VERIFICATION) + with_verdict(body) + footer(), 11, "Landscape")
    # the certificates are six columns wide: the address spans them and the page is as wide
    text += sheet("&DEV_VCR_1", certificate("СВИДЕТЕЛЬСТВО О ПОВЕРКЕ № &D1_SH_NUM",
                                            "на основании результатов поверки признано пригодным к применению."), 6)
    text += sheet("&DEV_VER_1", certificate("ИЗВЕЩЕНИЕ О НЕПРИГОДНОСТИ № &D1_SH_NUM",
                                            "на основании результатов поверки признано непригодным к применению."), 6)
    text += TAIL
    (HERE / f"Протокол поверки {FILES[kind]}.fods").write_text(text, encoding="utf-8")

    text = HEAD.replace("%MASTERS%", masters(CALIBRATION))
    text += sheet("&DEV_SH_1", header(title, CALIBRATION) + body + calibration_footer(), 10, "Landscape")
    text += sheet("&DEV_CCR_1", calibration_certificate(), 6)
    text += TAIL
    assert "поверк" not in text and "&VR_D1_TYPE_OF" not in text and "&VR_D1_SUITABLE" not in text
    assert "&VR_D1_DECISION_RULE" not in text and "&D1_PASS_I" not in text and "Соответствие" not in text
    (HERE / f"Протокол калибровки {FILES[kind]}.fods").write_text(text, encoding="utf-8")
