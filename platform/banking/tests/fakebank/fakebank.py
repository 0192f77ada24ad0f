#!/usr/bin/env python3
"""A small FinTS 3.0 PIN/TAN bank for the banking engine's tests.

Listens on 127.0.0.1 (a free port unless --port names one), prints "PORT <n>" on its first
line and answers HTTP POSTs of Base64 FinTS messages:

  dialog start (HKIDN/HKVVB): bank parameters, user parameters with one account, the
      one-step procedure 999 and no TAN;
  HKSYN: a system id;  HKSPA: the account's IBAN;  HKSAL: the balance;
  HKKAZ: the statement as MT940 (the example the banks' published data format gives, or the
      file --statement names);
  HKCCS/HKCCM: a SEPA transfer or a batch of them, answered with 0010;
  HKDSE/HKDME: a SEPA direct debit or a batch of them, answered with 0010;
  HKEND: end of dialog.

A wrong PIN is answered with 9931. Requests from any other address than 127.0.0.1 are
refused. The segment heads received are appended to the log file, one message a line; a
SEPA batch adds a line "PAIN <amount> <amount> ..." with the amounts it held.
"""
import argparse
import base64
import datetime
import http.server
import os
import re
import sys
import threading

BLZ = "10020030"
ACCOUNT = "1234567"
IBAN = "DE73100200300001234567"
BIC = "TESTDEFFXXX"
USER = "VK4711"
BANK_NAME = "Velmaro Testbank"
HOLDER = "Velmaro Test GmbH"
SYSTEM_ID = "FAKEBANKSYSID0001"

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- message syntax

def split_outside(data, sep):
    """Splits at `sep` where it is neither escaped by '?' nor inside a binary @n@ block."""
    parts, cur, i = [], bytearray(), 0
    while i < len(data):
        c = data[i:i + 1]
        if c == b"?" and i + 1 < len(data):
            cur += data[i:i + 2]
            i += 2
            continue
        if c == b"@":
            m = re.match(rb"@(\d+)@", data[i:])
            if m:
                n = int(m.group(1))
                end = i + m.end() + n
                cur += data[i:end]
                i = end
                continue
        if c == sep:
            parts.append(bytes(cur))
            cur = bytearray()
        else:
            cur += c
        i += 1
    if cur:
        parts.append(bytes(cur))
    return parts


def binary_of(element):
    m = re.match(rb"@(\d+)@", element)
    return element[m.end():m.end() + int(m.group(1))] if m else element


def unescape(value):
    return re.sub(rb"\?(.)", rb"\1", value).decode("iso-8859-1")


def escape(text):
    return re.sub(r"([?@:+'])", r"?\1", text)


class Segment:
    def __init__(self, raw):
        self.raw = raw
        self.elements = split_outside(raw, b"+")
        head = split_outside(self.elements[0], b":")
        self.kind = head[0].decode("ascii", "replace")
        self.number = int(head[1]) if len(head) > 1 else 0
        self.version = int(head[2]) if len(head) > 2 else 0

    def element(self, i):
        return self.elements[i] if i < len(self.elements) else b""

    def group(self, i):
        return split_outside(self.element(i), b":")


def parse_message(data):
    segments = [Segment(s) for s in split_outside(data, b"'") if s.strip()]
    inner = []
    for s in segments:
        if s.kind == "HNVSD":
            inner += [Segment(x) for x in split_outside(binary_of(s.element(1)), b"'") if x.strip()]
        else:
            inner.append(s)
    return inner


# ---- the bank's answers

def bpd():
    url = "http://127.0.0.1:%d/" % SERVER_PORT
    return [
        "HIBPA:{n}:3:{ref}+12+280:%s+%s+0+1+300+0" % (BLZ, escape(BANK_NAME)),
        "HIKOM:{n}:4:{ref}+280:%s+1+3:%s::MIM:1" % (BLZ, escape(url)),
        "HISHV:{n}:3:{ref}+N+PIN:1",
        "HIPINS:{n}:1:{ref}+1+1+0+5:20:6:Benutzerkennung::HKSAL:N:HKKAZ:N:HKSPA:N:HKCCS:N:HKCCM:N:HKDSE:N:HKDME:N"
        ":HKSYN:N",
        "HISALS:{n}:5:{ref}+1+1",
        "HIKAZS:{n}:5:{ref}+1+1+90:N:N",
        "HISPAS:{n}:1:{ref}+1+1+0+J:J:N:urn?:iso?:std?:iso?:20022?:tech?:xsd?:pain.001.001.03"
        ":urn?:iso?:std?:iso?:20022?:tech?:xsd?:pain.008.001.02",
        "HICCSS:{n}:1:{ref}+1+1+0",
        "HICCMS:{n}:1:{ref}+1+1+0+1000:N:N",
        "HIDSES:{n}:1:{ref}+1+1+0+5:30:2:30",
        "HIDMES:{n}:1:{ref}+1+1+0+5:30:2:30:1000:N:N",
    ]


def upd():
    jobs = "+".join("%s:1" % j for j in ("HKSAL", "HKKAZ", "HKSPA", "HKCCS", "HKCCM", "HKDSE", "HKDME"))
    return [
        "HIUPA:{n}:4:{ref}+%s+1+0" % USER,
        "HIUPD:{n}:6:{ref}+%s::280:%s+%s+%s+1+EUR+%s++Girokonto++%s"
        % (ACCOUNT, BLZ, IBAN, USER, escape(HOLDER), jobs),
    ]


def real_balance_date(line):
    """The published example closes on 31 November (":62F:C021131..."), a day no bank books
    on; the bank sends the last day of that month instead, as a real one would."""
    m = re.match(r"(:6[02][FM]:[CD])(\d\d)(\d\d)(\d\d)(.*)", line)
    if not m:
        return line
    year, month, day = 2000 + int(m.group(2)), int(m.group(3)), int(m.group(4))
    following = datetime.date(year + month // 12, month % 12 + 1, 1)
    last = (following - datetime.timedelta(days=1)).day
    return "%s%s%s%02d%s" % (m.group(1), m.group(2), m.group(3), min(day, last), m.group(5))


STATEMENT = os.path.join(HERE, "statement.mt940")


def statement():
    """The statement file, read for each request: a test may put another one in its place
    (--statement). A file of the name with ".bin" appended is sent as it stands."""
    if os.path.exists(STATEMENT + ".bin"):
        with open(STATEMENT + ".bin", "rb") as f:
            return f.read()
    with open(STATEMENT, "rb") as f:
        text = f.read().decode("utf-8")
    # the fixture's comment lines name its source; the bank sends the statement alone
    lines = [real_balance_date(l) for l in text.splitlines() if not l.startswith("#")]
    return ("\r\n".join(lines) + "\r\n").encode("iso-8859-1")


def sepa_amounts(segment):
    pain = b"".join(binary_of(e) for e in segment.elements if e.startswith(b"@"))
    return re.findall(rb"<InstdAmt[^>]*>([^<]+)</InstdAmt>", pain)


class Bank:
    def __init__(self, pin, log):
        self.pin = pin
        self.log = log
        self.lock = threading.Lock()
        self.dialogs = 0

    def answer(self, data):
        segments = parse_message(data)
        heads = [s.kind for s in segments]
        with self.lock, open(self.log, "a", encoding="utf-8") as f:
            f.write(" ".join(heads) + "\n")
            for s in segments:
                if s.kind in ("HKCCS", "HKCCM", "HKDSE", "HKDME"):
                    f.write("PAIN " + " ".join(a.decode() for a in sepa_amounts(s)) + "\n")

        head = segments[0]
        dialog = unescape(head.element(3)) if head.kind == "HNHBK" else "0"
        number = unescape(head.element(4)) if head.kind == "HNHBK" else "1"
        if dialog == "0":
            with self.lock:
                self.dialogs += 1
                dialog = "FAKEDIALOG%04d" % self.dialogs

        pin = ""
        for s in segments:
            if s.kind == "HNSHA":
                pin = unescape(s.group(3)[0]) if s.group(3) else ""
        out = []
        if pin != self.pin and any(s.kind == "HNSHK" for s in segments):
            out.append("HIRMG:{n}:2+9931::Anmeldename oder PIN ungültig.+9800::Dialog abgebrochen.")
            return self.frame(dialog, number, out)

        replies = []
        for s in segments:
            ref = str(s.number)
            if s.kind == "HKVVB":
                replies.append("HIRMS:{n}:2:%s+3050::UPD nicht mehr aktuell, aktuelle Version enthalten."
                               "+3920::Zugelassene Zwei-Schritt-Verfahren für den Benutzer.:999"
                               "+0020::Auftrag ausgeführt." % ref)
                replies += [x.replace("{ref}", ref) for x in bpd() + upd()]
            elif s.kind == "HKSYN":
                replies.append("HIRMS:{n}:2:%s+0020::Auftrag ausgeführt." % ref)
                replies.append("HISYN:{n}:4:%s+%s" % (ref, SYSTEM_ID))
            elif s.kind == "HKSPA":
                replies.append("HIRMS:{n}:2:%s+0020::Auftrag ausgeführt." % ref)
                replies.append("HISPA:{n}:1:%s+J:%s:%s:%s::280:%s" % (ref, IBAN, BIC, ACCOUNT, BLZ))
            elif s.kind == "HKSAL":
                today = datetime.date.today().strftime("%Y%m%d")
                replies.append("HIRMS:{n}:2:%s+0020::Auftrag ausgeführt." % ref)
                replies.append("HISAL:{n}:5:%s+%s::280:%s+Girokonto+EUR+C:4387,95:EUR:%s"
                               % (ref, ACCOUNT, BLZ, today))
            elif s.kind == "HKKAZ":
                mt940 = statement()
                replies.append("HIRMS:{n}:2:%s+0020::Auftrag ausgeführt." % ref)
                replies.append(("HIKAZ:{n}:%d:%s+@%d@" % (s.version, ref, len(mt940))).encode("ascii") + mt940)
            elif s.kind in ("HKCCS", "HKCCM", "HKDSE", "HKDME"):
                replies.append("HIRMS:{n}:2:%s+0010::Auftrag entgegengenommen." % ref)
            elif s.kind == "HKEND":
                replies.append("HIRMS:{n}:2:%s+0100::Dialog beendet." % ref)
        out.append("HIRMG:{n}:2+0010::Nachricht entgegengenommen.")
        out += replies
        return self.frame(dialog, number, out)

    @staticmethod
    def frame(dialog, number, segments):
        inner = b""
        n = 2
        for s in segments:
            if isinstance(s, str):
                s = s.encode("iso-8859-1")
            inner += s.replace(b"{n}", str(n).encode(), 1) + b"'"
            n += 1
        now = datetime.datetime.now()
        vsk = ("HNVSK:998:3+PIN:1+998+1+2::%s+1:%s:%s+2:2:13:@8@00000000:5:1+280:%s:%s:V:0:0+0'"
               % (SYSTEM_ID, now.strftime("%Y%m%d"), now.strftime("%H%M%S"), BLZ, USER)).encode("ascii")
        vsd = b"HNVSD:999:1+@%d@" % len(inner) + inner + b"'"
        tail = b"HNHBS:%d:1+%s'" % (n, number.encode())

        def head(size):
            return b"HNHBK:1:3+%012d+300+%s+%s+%s:%s'" % (size, dialog.encode(), number.encode(),
                                                         dialog.encode(), number.encode())
        body = vsk + vsd + tail
        size = len(head(0)) + len(body)
        return head(size) + body


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        if self.client_address[0] != "127.0.0.1":
            self.send_error(403)
            return
        data = base64.b64decode(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        reply = base64.b64encode(self.server.bank.answer(data))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


SERVER_PORT = 0


def main():
    global SERVER_PORT
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True)
    p.add_argument("--pin", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--statement", default=None)
    a = p.parse_args()
    global STATEMENT
    if a.statement:
        STATEMENT = a.statement
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    SERVER_PORT = server.server_address[1]
    server.bank = Bank(a.pin, a.log)
    print("PORT %d" % SERVER_PORT, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
