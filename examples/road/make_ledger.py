#!/usr/bin/python3
"""Writes the road's ledger: one sheet "GL" of 24 revenue lines on account 4000, debits and credits
with two decimals, dated through March 2024.

    /usr/bin/python3 examples/road/make_ledger.py OUT.xlsx

Debian's python3-openpyxl (scripts/install-deps.sh installs it) writes it, so the workbook is not
one the program wrote itself.
"""

import datetime
import sys

import openpyxl


def main(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "GL"
    sheet.append(["Date", "Account", "Description", "Reference", "Debit", "Credit"])
    for i in range(24):
        amount = (15000 + 3725 * i) / 100  # two decimals, some ending in zero
        debit, credit = (amount, None) if i % 3 else (None, amount)
        sheet.append([datetime.datetime(2024, 3, 1 + i), "4000", "Sale %d" % (i + 1), "INV-%03d" % (i + 1), debit, credit])
        sheet.cell(row=i + 2, column=1).number_format = "yyyy-mm-dd"
    book.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
