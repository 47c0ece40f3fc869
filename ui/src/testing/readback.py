"""Reads the page's workbooks back with openpyxl and the zip's own XML: styles, layout, properties,
footer and image. Usage: readback.py DIR, where DIR holds single.xlsx, paired.xlsx and template.xlsx."""

import re
import sys
import zipfile
from pathlib import Path

import openpyxl
from openpyxl.utils import get_column_letter

NAVY, WHITE = "FF10243E", "FFFFFFFF"
MONEY = '#,##0.00;(#,##0.00);"-"'
SINGLE = ["Selection Memo", "Population Summary", "Selected Items", "Underlying Lines", "Risk Rules and Matches",
          "Mapping and Import Issues", "Exclusions and Blocked Rows", "Selection Run Audit Trail"]
# Heading count, widths, money columns, date columns, date-time columns.
LAYOUT = {
    "Selection Memo": (4, [22, 28, 52, 56], [], [], []),
    "Population Summary": (14, [16, 30, 16, 20, 16, 20, 16, 20, 16, 20, 16, 20, 12, 44], [4, 6, 8, 10, 12], [], []),
    "Selected Items": (31, [12, 20, 20, 16, 20, 18, 10, 15, 20, 20, 40, 38, 30, 24, 12, 20, 14, 20, 30, 54, 28, 28,
                            38, 38, 26, 24, 38, 22, 22, 20, 38], [6, 26], [8], []),
    "Underlying Lines": (16, [20, 20, 20, 18, 10, 15, 22, 22, 44, 28, 30, 38, 30, 24, 12, 20], [4], [6], []),
    "Risk Rules and Matches": (15, [18, 28, 24, 14, 18, 44, 46, 46, 20, 12, 30, 30, 24, 12, 20], [], [], []),
    "Mapping and Import Issues": (12, [18, 14, 22, 28, 24, 38, 20, 52, 30, 24, 12, 20], [], [], []),
    "Exclusions and Blocked Rows": (16, [20, 14, 20, 46, 18, 10, 15, 22, 22, 42, 28, 30, 30, 24, 12, 20], [5], [7], []),
    "Selection Run Audit Trail": (12, [18, 20, 22, 28, 20, 20, 22, 58, 30, 24, 12, 20], [], [], [2]),
}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def fill(cell):
    return cell.fill.fgColor.rgb if cell.fill is not None and cell.fill.fill_type == "solid" else None


def widths_of(ws):
    """Column widths by column number; the writer groups equal neighbours into one range."""
    widths = {}
    for dimension in ws.column_dimensions.values():
        for c in range(dimension.min, dimension.max + 1):
            widths[c] = dimension.width
    return widths


def base_name(name):
    return name.split(" — ", 1)[1] if name[:5] in ("DR — ", "CR — ") else name


def check_frame(ws):
    name = base_name(ws.title)
    n, widths, money, dates, date_times = LAYOUT[name]
    last = get_column_letter(n)
    where = ws.title
    # Cells inside a merge read back without styles; the merge's first cell carries the band.
    for c in range(1, min(n, 3) + 1):
        check(fill(ws.cell(1, c)) == NAVY and fill(ws.cell(2, c)) == "FFE8F1F8", f"{where}: band fill column {c}")
    b1 = ws["B1"]
    check(b1.value == "Zelvik" and b1.font.name == "Aptos Display" and b1.font.b and b1.font.sz == 18
          and b1.font.color.rgb == WHITE and b1.alignment.vertical == "center", f"{where}: B1")
    title = "Zelvik Quarrow — Selection Memo" if name == "Selection Memo" else name
    check(ws["C1"].value == title and ws["C1"].font.sz == (14 if len(title) > 24 else 17), f"{where}: C1 title")
    if name != "Selection Memo":
        for cell in (ws["C1"], ws["C2"]):
            check(cell.alignment.vertical == "center" and cell.alignment.wrap_text and cell.alignment.horizontal is None
                  and cell.number_format == "General", f"{where}: {cell.coordinate} keeps its own style")
    check(ws["B2"].value == "Quarrow" and ws["B2"].font.i and ws["B2"].font.sz == 10
          and ws["B2"].font.color.rgb == NAVY, f"{where}: B2")
    check(ws["C2"].value.startswith("Run ") and " | Finalised " in ws["C2"].value, f"{where}: subtitle")
    merged = {str(r) for r in ws.merged_cells.ranges}
    check({f"C1:{last}1", f"C2:{last}2"} <= merged, f"{where}: title merges {merged}")
    check(ws.row_dimensions[1].height == 36 and ws.row_dimensions[2].height == 28
          and ws.row_dimensions[4].height == 32, f"{where}: band and heading heights")
    for c in range(1, n + 1):
        h = ws.cell(4, c)
        check(h.font.b and h.font.name == "Aptos" and h.font.color.rgb == WHITE and fill(h) in ("FF0F766E", NAVY)
              and h.border.bottom.style == "medium" and h.border.bottom.color.rgb == NAVY
              and h.alignment.wrap_text, f"{where}: heading {c}")
    check([widths_of(ws).get(c) for c in range(1, n + 1)] == widths, f"{where}: widths")
    check(ws.freeze_panes == "C5", f"{where}: frozen panes {ws.freeze_panes}")
    check(ws.sheet_view.showGridLines is False, f"{where}: gridlines")
    check(ws.auto_filter.ref == f"A4:{last}4", f"{where}: filter {ws.auto_filter.ref}")
    memo = name == "Selection Memo"
    check(ws.page_setup.orientation == ("portrait" if memo else "landscape") and str(ws.page_setup.paperSize) == "9",
          f"{where}: orientation and paper")
    check(ws.sheet_properties.pageSetUpPr.fitToPage and ws.page_setup.fitToWidth == max(1, -(-n // 12))
          and ws.page_setup.fitToHeight == 0, f"{where}: fit to page")
    check(ws.print_title_rows == "$1:$4" and ws.print_title_cols == "$A:$B", f"{where}: print titles")
    m = ws.page_margins
    check((m.left, m.right, m.top, m.bottom, m.header, m.footer) == (0.3, 0.3, 0.5, 0.5, 0.2, 0.2), f"{where}: margins")
    check(ws.print_area == [f"$A$1:${last}${max(ws.max_row, 4)}"], f"{where}: print area {ws.print_area}")
    check(ws.sheet_format.defaultRowHeight == 18, f"{where}: default row height")
    for r in range(5, ws.max_row + 1):
        check(ws.row_dimensions[r].height == 32, f"{where}: row {r} height")
        for c in range(1, n + 1):
            cell = ws.cell(r, c)
            # The overall summary row takes a row font of its own, without a size.
            overall = name == "Population Summary" and r == 5
            check(cell.font.name == "Aptos" and cell.font.sz == (None if overall else 10)
                  and cell.border.bottom.style == "hair"
                  and cell.border.bottom.color.rgb == "FFCBD5E1" and cell.alignment.vertical == "top"
                  and cell.alignment.wrap_text, f"{where}: data cell {cell.coordinate}")
        stripe = fill(ws.cell(r, 1))
        if name != "Population Summary" or r != 5:
            check(stripe == ("FFF8FAFC" if (r - 4) % 2 == 0 else None), f"{where}: stripe of row {r}")
    for c in money:
        for r in [1, 2, 4] + list(range(5, ws.max_row + 1)):
            cell = ws.cell(r, c)
            if r > 2 or c <= 3:
                check(cell.number_format == MONEY and cell.alignment.horizontal == "right", f"{where}: money {cell.coordinate}")
    for c in dates:
        for r in range(5, ws.max_row + 1):
            check(ws.cell(r, c).number_format == "yyyy-mm-dd", f"{where}: date {ws.cell(r, c).coordinate}")
    for c in date_times:
        for r in range(5, ws.max_row + 1):
            check(ws.cell(r, c).number_format == "yyyy-mm-dd hh:mm", f"{where}: date-time {ws.cell(r, c).coordinate}")
    if name == "Selected Items":
        for c in range(21, 32):
            check(fill(ws.cell(4, c)) == NAVY, f"{where}: testing heading {c}")
            for r in range(5, ws.max_row + 1):
                check(ws.cell(r, c).value is None and fill(ws.cell(r, c)) == "FFFFF7D6", f"{where}: testing cell {r},{c}")
    if name == "Population Summary":
        check(ws["A5"].value == "overall" and ws["A5"].font.b and ws["A5"].font.color.rgb == NAVY
              and all(fill(ws.cell(5, c)) == "FFE7F5F2" for c in range(1, n + 1)), f"{where}: overall row")
    if memo:
        for r in [1, 2, 4] + list(range(5, ws.max_row + 1)):
            a = ws.cell(r, 3).alignment
            check(a.vertical == "top" and a.wrap_text and a.horizontal is None, f"{where}: column C alignment row {r}")
        fields = {ws.cell(r, 2).value: ws.cell(r, 3) for r in range(5, ws.max_row + 1)}
        check(fields["Financial year end"].number_format == "mm-dd-yy", f"{where}: year end format")
        check(fields["Finalised at"].number_format == "yyyy-mm-dd hh:mm", f"{where}: finalised at format")
        check(fields["Materiality"].number_format == MONEY, f"{where}: materiality format")


def check_zip(path, framed):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        sheets = [n for n in names if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)]
        for sheet in sheets:
            xml = z.read(sheet).decode()
            check(re.search(r"<f[ >/]", xml) is None, f"{path.name} {sheet}: a formula element")
        media = [n for n in names if n.startswith("xl/media/") and not n.endswith("/")]
        check(len(media) == (1 if framed else 0), f"{path.name}: media {media}")
        if framed:
            check(z.read(media[0])[:8] == b"\x89PNG\r\n\x1a\n", f"{path.name}: the image is a PNG")
            drawings = [n for n in names if re.fullmatch(r"xl/drawings/drawing\d+\.xml", n)]
            check(len(drawings) == framed, f"{path.name}: {len(drawings)} drawings for {framed} framed sheets")
            for d in drawings:
                xml = z.read(d).decode()
                check('cx="342900" cy="342900"' in xml, f"{path.name} {d}: 36 x 36 pixels")
                rels = z.read(d.replace("drawings/", "drawings/_rels/") + ".rels").decode()
                check("../media/" + media[0].rsplit("/", 1)[1] in rels, f"{path.name} {d}: the one image")
            for sheet in sheets:
                xml = z.read(sheet).decode()
                if "<drawing " in xml:
                    check("<oddFooter>Zelvik Quarrow | Page &amp;P of &amp;N</oddFooter>" in xml, f"{path.name} {sheet}: footer")
        app = z.read("docProps/app.xml").decode()
        workbook = z.read("xl/workbook.xml").decode()
        check('fullCalcOnLoad="1"' not in workbook, f"{path.name}: full calculation on load")
        return app


def main(folder):
    single = openpyxl.load_workbook(folder / "single.xlsx")
    check(single.sheetnames == SINGLE, f"single: sheets {single.sheetnames}")
    props = single.properties
    check(props.creator == "Zelvik Quarrow" and props.title == "Revenue selection — Audit selection working paper"
          and props.subject == "Finalised audit sample RUN-2025-001"
          and props.description == "Formula-free Quarrow working paper with source-row traceability."
          and props.created.isoformat().startswith("2025-03-05T12:00"), f"single: properties {props}")
    for ws in single.worksheets:
        check_frame(ws)
    app = check_zip(folder / "single.xlsx", 8)
    check("<Company>Société Générale — Café Ltd</Company>" in app, "single: company")

    paired = openpyxl.load_workbook(folder / "paired.xlsx")
    check(paired.sheetnames[0] == "Paired Run Overview" and paired.sheetnames[1] == "DR — Selection Memo"
          and len(paired.sheetnames) == 9, f"paired: sheets {paired.sheetnames}")
    overview = paired["Paired Run Overview"]
    check([widths_of(overview).get(c) for c in (1, 2, 3)] == [34, 44, 44], "paired: overview widths")
    check(all(fill(c) is None for row in overview.iter_rows() for c in row), "paired: overview has no bands")
    check(paired.properties.title == "Revenue selection — Audit selection working paper (paired)", "paired: title")
    for ws in paired.worksheets[1:]:
        check_frame(ws)
    check_zip(folder / "paired.xlsx", 8)

    template = openpyxl.load_workbook(folder / "template.xlsx")
    check(template.sheetnames == ["GL"], "template: sheets")
    gl = template["GL"]
    headings = ["Date", "Account code", "Account name", "Description", "Reference", "Debit", "Credit"]
    for c, text in enumerate(headings, 1):
        cell = gl.cell(1, c)
        check(cell.value == text and cell.font.b and cell.font.color.rgb == WHITE and cell.font.name is None
              and cell.font.sz is None and fill(cell) == NAVY and cell.border.bottom.style == "thin"
              and cell.border.bottom.color.rgb == "FFCBD5E1", f"template: heading {c}")
    check(gl["A2"].value.startswith("Paste the ledger here:") and gl["A2"].font.i and gl["A2"].font.sz == 9,
          "template: note")
    check([str(r) for r in gl.merged_cells.ranges] == ["A2:G2"], "template: merge")
    for r in range(3, 13):
        for c in range(1, 8):
            cell = gl.cell(r, c)
            check(cell.value is None and fill(cell) == "FFFFF7D6", f"template: paste cell {cell.coordinate}")
        check(gl.cell(r, 1).number_format == "yyyy-mm-dd", f"template: date format row {r}")
        check(gl.cell(r, 6).number_format == "#,##0.00" and gl.cell(r, 7).number_format == "#,##0.00",
              f"template: amount format row {r}")
    check(fill(gl["A13"]) is None, "template: ten paste rows only")
    check(gl["A1"].number_format == "yyyy-mm-dd" and gl["F1"].number_format == "#,##0.00"
          and gl["G1"].number_format == "#,##0.00" and gl["A2"].number_format == "yyyy-mm-dd", "template: formats of rows 1 and 2")
    check([widths_of(gl).get(c) for c in range(1, 8)] == [14, 14, 28, 40, 16, 14, 14],
          "template: widths")
    check(gl.freeze_panes is None and gl.auto_filter.ref is None, "template: no panes or filter")
    check(template.properties.creator == "Zelvik Quarrow" and template.properties.title is None, "template: properties")
    check_zip(folder / "template.xlsx", 0)

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main(Path(sys.argv[1]))
