#!/usr/bin/env python3
"""Writes the workbook reader's corpus (corpus/workbook/): small workbooks of the layouts the reader
meets (plain, prefixed, shared and array formulas, written by openpyxl when it is installed) and
hostile archives (a compression bomb, entity expansion, external entities, names that climb out of
the archive, a truncated archive, bytes that are no archive at all)."""
import io
import os
import zipfile

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workbook")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def types(extra=""):
    return (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            + extra + '</Types>')


PACKAGE_RELS = (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="' + RELS + '/officeDocument" Target="xl/workbook.xml"/>'
                '</Relationships>')


def workbook(sheets='<sheet name="Data" sheetId="1" r:id="rId1"/>', head=""):
    return (DECL + head + '<workbook xmlns="' + MAIN + '" xmlns:r="' + RELS + '"><workbookPr/><sheets>'
            + sheets + '</sheets></workbook>')


def workbook_rels(target="worksheets/sheet1.xml"):
    return (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="' + RELS + '/worksheet" Target="' + target + '"/>'
            '<Relationship Id="rId2" Type="' + RELS + '/styles" Target="styles.xml"/>'
            '</Relationships>')


STYLES = (DECL + '<styleSheet xmlns="' + MAIN + '"><fonts count="1"><font><sz val="11"/><name val="Calibri"/>'
          '</font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
          '<borders count="1"><border/></borders><cellXfs count="1"><xf numFmtId="0" fontId="0"/></cellXfs>'
          '</styleSheet>')


def sheet(rows, prefix="", around=""):
    p = prefix
    ns = ('xmlns:x="' + MAIN + '"') if prefix else ('xmlns="' + MAIN + '"')
    return (DECL + '<' + p + 'worksheet ' + ns + '><' + p + 'dimension ref="A1:C3"/><' + p + 'cols><' + p +
            'col min="2" max="4" width="12" customWidth="1"/></' + p + 'cols><' + p + 'sheetData>' + rows +
            '</' + p + 'sheetData>' + around + '</' + p + 'worksheet>')


def package(sheet_xml, book=None, rels=None, extra=()):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types())
        z.writestr("_rels/.rels", PACKAGE_RELS)
        z.writestr("xl/workbook.xml", book or workbook())
        z.writestr("xl/_rels/workbook.xml.rels", rels or workbook_rels())
        z.writestr("xl/styles.xml", STYLES)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
        for name, data in extra:
            z.writestr(name, data)
    return out.getvalue()


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


PLAIN_ROWS = ('<row r="1"><c r="A1" t="inlineStr"><is><t>Type</t></is></c><c r="B1"><v>12.5</v></c></row>'
              '<!-- a comment between rows -->\n'
              '<row r="3" spans="1:3"><c><v>1</v></c><c t="s"><v>0</v></c><c r="C3"><f>A3+1</f><v>2</v></c></row>')
write("plain.xlsx", package(sheet(PLAIN_ROWS, around='<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>')))
write("prefixed.xlsx", package(sheet(PLAIN_ROWS.replace("<", "<x:").replace("<x:/", "</x:")
                                     .replace("<x:!--", "<!--"), prefix="x:")))
write("formulas.xlsx", package(sheet(
    '<row r="1"><c r="C1"><f t="shared" ref="C1:D3" si="0">$B$1+B1+Sheet2!A1&amp;"B1"&amp;SUM(A:A)+LOG10(A1)</f></c>'
    '<c r="D1"><f t="shared" si="0"/></c><c r="E1"><f t="array" ref="E1:E2">A1:A2*2</f></c></row>'
    '<row r="2"><c r="C2"><f t="shared" si="0"/></c><c r="D2"><f t="shared" si="0"/></c></row>'
    '<row r="3"><c r="C3"><f t="shared" si="0"/></c><c r="D3"><f t="shared" si="0"/></c></row>')))
write("empty-sheetdata.xlsx", package(sheet("").replace("<sheetData></sheetData>", "<sheetData/>")))
write("rows-out-of-order.xlsx", package(sheet('<row r="5"/><row r="2"/>')))

# Hostile archives.
write("bomb.xlsx", package(sheet(PLAIN_ROWS), extra=[("xl/media/zeros.bin", b"\0" * (4 << 20))]))
laughs = '<!DOCTYPE lolz [<!ENTITY lol "lol">' + "".join(
    '<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i > 1 else "&lol;") * 10) for i in range(1, 10)) + ']>'
write("billion-laughs.xlsx", package(sheet(PLAIN_ROWS), book=workbook(head=laughs).replace(
    '<sheet name="Data"', '<sheet name="&lol9;"')))
write("external-entity.xlsx", package(DECL + '<!DOCTYPE w [<!ENTITY x SYSTEM "file:///etc/passwd">]>' +
                                      sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>&x;</t></is></c></row>')[len(DECL):]))
write("climbing-names.xlsx", package(sheet(PLAIN_ROWS), rels=workbook_rels("../../../../etc/passwd"),
                                     extra=[("../outside.xml", "<a/>"), ("/absolute.xml", "<a/>")]))
whole = package(sheet(PLAIN_ROWS))
write("truncated.xlsx", whole[: len(whole) // 2])
write("not-a-zip.xlsx", b"this is a text file, not a workbook\n")

try:
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Stock"
    ws["A1"] = "Kept"
    ws.merge_cells("A1:C1")
    for i in range(2, 6):
        ws.cell(row=i, column=1, value=i * 10)
        ws.cell(row=i, column=2, value="item %d" % i)
    ws["C2"] = "=A2*2"
    wb.create_sheet("Notes")["B2"] = 3.25
    out = io.BytesIO()
    wb.save(out)
    write("openpyxl.xlsx", out.getvalue())
except ImportError:
    pass
