#!/usr/bin/env python3
"""Writes line_amounts.csv: the amounts of document lines computed exactly with decimal
arithmetic, each rounded half up to six decimals (the test compares the program's double
results with them and their cent values).

Run: python3 line_amounts.py > line_amounts.csv
"""
from decimal import Decimal as D, getcontext, ROUND_HALF_UP

getcontext().prec = 50

# entry (net/gross), unit price, quantity, discount %, VAT %
CASES = [
    ("net", "10.00", "3", "10", "19"),
    ("net", "10.00", "3", "0", "19"),
    ("net", "10.00", "3", "100", "19"),
    ("net", "10.00", "0", "10", "19"),
    ("net", "0.99", "7", "3", "7"),
    ("net", "1234.56", "12.5", "2.5", "19"),
    ("net", "19.99", "-2", "15", "19"),
    ("net", "4.35", "1", "0", "0"),
    ("gross", "11.90", "3", "10", "19"),
    ("gross", "11.90", "3", "0", "19"),
    ("gross", "11.90", "3", "100", "19"),
    ("gross", "11.90", "0", "10", "19"),
    ("gross", "1.07", "9", "5", "7"),
    ("gross", "999.99", "2.25", "33.3", "19"),
    ("gross", "5.00", "-4", "20", "16"),
]

FIELDS = ["DISCOUNT", "PRICENET", "PRICENET_AD", "PRICEGROSS", "PRICEGROSS_AD",
          "TOTALNET", "TOTALNET_AD", "TOTALGROSS", "TOTALGROSS_AD"]


def net_given(p, q, d, v):
    r = {"PRICENET": p, "TOTALNET": p * q}
    r["TOTALGROSS"] = (v + 100) * (r["TOTALNET"] / 100)
    r["PRICEGROSS"] = r["TOTALGROSS"] / q if q != 0 else D(0)
    if d == 0:
        r.update(DISCOUNT=D(0), PRICENET_AD=p, TOTALNET_AD=r["TOTALNET"],
                 TOTALGROSS_AD=r["TOTALGROSS"], PRICEGROSS_AD=r["PRICEGROSS"])
        return r
    r["DISCOUNT"] = p - (100 - d) * (p / 100)
    if d == 100:
        r.update(PRICENET_AD=D(0), TOTALNET_AD=D(0), TOTALGROSS_AD=D(0), PRICEGROSS_AD=D(0))
        return r
    r["PRICENET_AD"] = p - r["DISCOUNT"]
    r["TOTALNET_AD"] = q * (p - r["DISCOUNT"])
    r["TOTALGROSS_AD"] = (v + 100) * (r["TOTALNET_AD"] / 100)
    r["PRICEGROSS_AD"] = (v + 100) * (r["PRICENET_AD"] / 100)
    return r


def gross_given(g, q, d, v):
    r = {"PRICEGROSS": g, "TOTALGROSS": g * q}
    r["TOTALNET"] = r["TOTALGROSS"] / (v + 100) * 100
    r["PRICENET"] = r["TOTALNET"] / q if q != 0 else D(0)
    if d == 0:
        r.update(DISCOUNT=D(0), PRICEGROSS_AD=g, TOTALGROSS_AD=r["TOTALGROSS"],
                 TOTALNET_AD=r["TOTALNET"], PRICENET_AD=r["PRICENET"])
        return r
    r["DISCOUNT"] = r["PRICENET"] - (100 - d) * (r["PRICENET"] / 100)
    if d == 100:
        r.update(PRICEGROSS_AD=D(0), TOTALGROSS_AD=D(0), TOTALNET_AD=D(0), PRICENET_AD=D(0))
        return r
    r["PRICENET_AD"] = r["PRICENET"] - r["DISCOUNT"]
    r["TOTALNET_AD"] = r["PRICENET_AD"] * q
    r["PRICEGROSS_AD"] = (v + 100) * (r["PRICENET_AD"] / 100)
    r["TOTALGROSS_AD"] = q * r["PRICEGROSS_AD"]
    return r


def main():
    print(",".join(["entry", "price", "quantity", "discperc", "vatperc"] + FIELDS))
    for entry, price, qty, disc, vat in CASES:
        args = (D(price), D(qty), D(disc), D(vat))
        r = net_given(*args) if entry == "net" else gross_given(*args)
        vals = [str(r[f].quantize(D("0.000001"), rounding=ROUND_HALF_UP)) for f in FIELDS]
        print(",".join([entry, price, qty, disc, vat] + vals))


if __name__ == "__main__":
    main()
