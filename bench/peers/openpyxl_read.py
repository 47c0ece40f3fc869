#!/usr/bin/python3
"""openpyxl in read-only mode: visits every cell of the sheet."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
ws = wb[sys.argv[2]]
cells = 0
for row in ws.iter_rows(values_only=True):
    for value in row:
        if value is not None:
            cells += 1
print("openpyxl cells", cells)
