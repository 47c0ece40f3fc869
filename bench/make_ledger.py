#!/usr/bin/python3
"""Writes a realistic general ledger for the reader benchmarks with python3-xlsxwriter:
a few title rows, a header, then ROWS entries (date, account code and name, description,
reference, debit, credit, running balance). Usage: make_ledger.py OUT.xlsx [ROWS]."""

import datetime
import random
import sys

import xlsxwriter


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 500000
    rng = random.Random(20240229)
    accounts = [("1000", "Bank"), ("1100", "Debtors control"), ("2000", "Creditors control"),
                ("3000", "Share capital"), ("4000", "Sales"), ("4100", "Other income"),
                ("5000", "Cost of sales"), ("6100", "Salaries and wages"), ("6200", "Rent"),
                ("6300", "Electricity and water"), ("6400", "Telephone"), ("6500", "Repairs"),
                ("6600", "Travel"), ("6700", "Bank charges"), ("7000", "Interest paid")]
    words = ["invoice", "payment", "receipt", "journal", "accrual", "reversal", "supplier",
             "customer", "monthly", "rent", "salary", "transfer", "stock", "freight", "fuel",
             "insurance", "licence", "software", "repairs", "consulting"]
    wb = xlsxwriter.Workbook(out, {"constant_memory": False})
    ws = wb.add_worksheet("General Ledger")
    day = wb.add_format({"num_format": "dd/mm/yyyy"})
    money = wb.add_format({"num_format": "#,##0.00;[Red]-#,##0.00"})
    ws.write_string(0, 0, "Example Trading (Pty) Ltd")
    ws.write_string(1, 0, "General ledger for the year ended 28 February 2025")
    ws.write_string(2, 0, "Printed 2025-03-15 08:30")
    header = ["Date", "Account", "Account name", "Description", "Reference", "Debit", "Credit", "Balance"]
    for col, text in enumerate(header):
        ws.write_string(4, col, text)
    start = datetime.date(2024, 3, 1)
    balance = 0.0
    for i in range(rows):
        r = 5 + i
        code, name = accounts[rng.randrange(len(accounts))]
        ws.write_datetime(r, 0, datetime.datetime.combine(start + datetime.timedelta(days=rng.randrange(365)), datetime.time()), day)
        ws.write_string(r, 1, code)
        ws.write_string(r, 2, name)
        ws.write_string(r, 3, "%s %s %d" % (rng.choice(words).capitalize(), rng.choice(words), rng.randrange(10000)))
        ws.write_string(r, 4, "%s-%06d" % (rng.choice(["INV", "PMT", "JNL", "RCT"]), rng.randrange(1000000)))
        amount = round(rng.lognormvariate(6, 1.5), 2)
        if rng.random() < 0.5:
            ws.write_number(r, 5, amount, money)
            balance += amount
        else:
            ws.write_number(r, 6, amount, money)
            balance -= amount
        ws.write_number(r, 7, round(balance, 2), money)
    wb.close()


if __name__ == "__main__":
    main()
