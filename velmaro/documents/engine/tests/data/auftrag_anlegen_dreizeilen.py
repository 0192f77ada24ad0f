#!/usr/bin/env python3
"""Expected amounts of the three-line outside order (10 % customer discount, one line per
VAT code), worked out in decimal arithmetic. Prints the rows of AuftragAnlegenTest's table."""
from decimal import Decimal as D, ROUND_HALF_UP, getcontext

getcontext().prec = 40


def cent(x):
    return x.quantize(D("0.01"), rounding=ROUND_HALF_UP)


RABATT = D(10)
# article, VAT percent, quantity, net price or None, gross price or None, purchase price
ZEILEN = [
    (611, D(19), D(3), D("12.35"), None, D("7.10")),
    (612, D(7), D("2.5"), None, D("10.99"), D("6.05")),
    (613, D(0), D(7), D("4.99"), None, D("2.33")),  # the price list's price
]

summen = {}
rohgewinn = D(0)
for art, v, q, netto, brutto, ek in ZEILEN:
    if netto is not None:
        p = netto
        tn = p * q
        tg = (v + 100) * (tn / 100)
        pg = tg / q
    else:
        tg = brutto * q
        tn = tg / (v + 100) * 100
        p = tn / q
        pg = brutto
    rabatt = p - (100 - RABATT) * (p / 100)
    pn_ad = p - rabatt
    tn_ad = pn_ad * q
    pg_ad = (v + 100) * (pn_ad / 100)
    tg_ad = pg_ad * q
    gewinn = tn_ad - q * ek
    rohgewinn += gewinn
    s = summen.setdefault(v, [D(0), D(0)])
    s[0] += cent(tn_ad)
    s[1] += cent(tg_ad)
    print(f"{{ {art}, {rabatt}, {p}, {pn_ad}, {pg}, {pg_ad}, {cent(tn)}, {cent(tn_ad)}, {cent(tg)}, "
          f"{cent(tg_ad)}, {gewinn} }},")

netto = sum(cent(s[0]) for s in summen.values())
brutto = sum(cent(s[1]) for s in summen.values())
mwst1 = cent(summen[D(19)][1]) - cent(summen[D(19)][0])
mwst2 = cent(summen[D(7)][1]) - cent(summen[D(7)][0])
print(f"TOTALNET {netto} VAT1 {mwst1} VAT2 {mwst2} TOTALGROSS {brutto} GROSSPROFIT {rohgewinn}")
