"""Prints a workbook (.xlsx) as openpyxl reads it, for a test to compare as one text.

The first line is the sheet's title. Then a line per row: each cell as <type>[@][*]:<value>,
joined by " | ", where <type> is openpyxl's data type ("s" a string, "n" a number or nothing,
"d" a date, "f" a formula), "@" marks the text number format and "*" a bold font. The last line
gives each column's width: "widths A=12 B=40 ...".
"""

import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
print(sheet.title)
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        mark = cell.data_type
        if cell.number_format == "@":
            mark += "@"
        if cell.font is not None and cell.font.b:
            mark += "*"
        cells.append("%s:%s" % (mark, "" if cell.value is None else cell.value))
    print(" | ".join(cells))
letters = [get_column_letter(column) for column in range(1, sheet.max_column + 1)]
print("widths " + " ".join("%s=%g" % (letter, sheet.column_dimensions[letter].width) for letter in letters))
