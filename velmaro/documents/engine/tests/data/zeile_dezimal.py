#!/usr/bin/env python3
"""Line arithmetic of a document line in exact decimals, as the business rules state it.

Reads lines "netentry;artid;amount;price;vat;discount;purchaseprice" (purchase price empty
when not given) from the file named first and writes, per line, "totalnet;totalgross;
pricegross_or_pricenet;discount;pricenet_ad;totalnet_ad;pricegross_ad;totalgross_ad;profit"
to the file named second. Cents are rounded half away from zero, from the exact value.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 60
HUNDRED = Decimal(100)


def cents(x):
    return x.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def line(netentry, artid, q, price, v, d, purchase):
    if netentry:
        pricenet = price
        totalnet = pricenet * q
        totalgross = (HUNDRED + v) * (totalnet / HUNDRED)
        pricegross = totalgross / q if q != 0 else Decimal(0)
        unit = pricegross
    else:
        pricegross = price
        totalgross = pricegross * q
        totalnet = totalgross / (HUNDRED + v) * HUNDRED
        pricenet = totalnet / q if q != 0 else Decimal(0)
        unit = pricenet
    discount = pricenet - (HUNDRED - d) * (pricenet / HUNDRED)
    pricenet_ad = pricenet - discount
    totalnet_ad = pricenet_ad * q
    pricegross_ad = (HUNDRED + v) * (pricenet_ad / HUNDRED)
    totalgross_ad = pricegross_ad * q
    if artid <= 0 and purchase is None:
        purchase = pricenet_ad
    profit = totalnet_ad - q * (purchase if purchase is not None else Decimal(0))
    return [cents(totalnet), cents(totalgross), unit, discount, pricenet_ad, cents(totalnet_ad), pricegross_ad,
            cents(totalgross_ad), profit]


def main():
    out = []
    with open(sys.argv[1], encoding="ascii") as f:
        for text in f:
            text = text.strip()
            if not text:
                continue
            n, a, q, p, v, d, pp = text.split(";")
            values = line(n == "1", int(a), Decimal(q), Decimal(p), Decimal(v), Decimal(d),
                          Decimal(pp) if pp else None)
            out.append(";".join(str(x) for x in values))
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
