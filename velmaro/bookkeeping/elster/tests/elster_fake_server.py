#!/usr/bin/env python3
"""A stand-in for the ELSTER receiving office, for the tests only.

Listens on 127.0.0.1 (an ephemeral port, printed as the first line on stdout), takes the
records by POST (Windows-1252 text, one record a line, CR LF) and checks every record against
the published record layout itself: the header record "V", the check record "1" and data
record "2" of the VAT pre-return, and the data record "D" of the annual VAT return. Sound
records are answered with "OK <ticket>", faulty ones with an error list
"Nr|Idx|Vdnr|TkKz|Text|" per error. The path /zwei-fehler always answers with two errors.
"""
import http.server
import re
import sys
import threading

# (position from 1, length, expected text or a check) per record kind
DIGITS = re.compile(r"^[0-9]+$")


def spaces(n):
    return " " * n


HEADER_USTVA = [
    (1, 1, "V"), (2, 4, "0004"), (6, 2, DIGITS), (8, 2, spaces(2)), (10, 22, spaces(22)),
    (32, 8, spaces(8)), (40, 6, spaces(6)), (46, 2, "UV"), (48, 8, "EDS-V   "), (56, 4, "0001"),
    (60, 3, spaces(3)), (63, 6, spaces(6)), (69, 8, DIGITS), (77, 6, DIGITS), (83, 5, DIGITS),
    (257, 9, re.compile(r"^(700000001|000000000)$")), (266, 2400, spaces(2400)),
]
HEADER_USTE = [
    (1, 1, "V"), (2, 4, "0004"), (6, 4, DIGITS), (10, 1, "S"), (11, 13, DIGITS), (24, 2, "50"),
    (26, 4, "2005"), (30, 2, "01"), (32, 8, spaces(8)), (40, 6, spaces(6)), (46, 2, "SU"),
    (48, 8, "EDS-V   "), (56, 13, spaces(13)), (69, 8, DIGITS), (77, 6, DIGITS), (83, 5, DIGITS),
    (257, 9, re.compile(r"^(700000001|000000000)$")), (266, 10, spaces(10)), (276, 290, spaces(290)),
    (566, 2100, spaces(2100)),
]
CHECK_RECORD = [
    (1, 1, "1"), (2, 6, "000002"), (8, 8, spaces(8)), (133, 45, spaces(45)), (178, 30, spaces(30)),
    (208, 5, spaces(5)), (213, 30, spaces(30)), (243, 3, "UST"), (246, 8, DIGITS), (254, 13, spaces(13)),
    (267, 2, "04"), (269, 20, spaces(20)), (289, 70, spaces(70)), (359, 638, spaces(638)),
]
DATA_USTVA = [
    (1, 1, "2"), (2, 6, "000001"), (8, 2, "11"), (10, 13, DIGITS), (23, 2, "58"), (25, 2, DIGITS),
    (27, 2, re.compile(r"^(0[1-9]|1[0-2]|4[1-4])$")), (29, 1, "1"), (30, 4, DIGITS), (34, 2, "00"),
]
DATA_USTE = [
    (1, 1, "D"), (2, 4, "0004"), (6, 4, DIGITS), (10, 1, "S"), (11, 13, DIGITS), (24, 2, "50"),
    (26, 4, "2005"), (30, 2, "01"), (32, 14, spaces(14)), (46, 2, "SU"), (48, 8, "EDS-D   "),
    (56, 13, spaces(13)),
]


def check_fields(record, table, vdnr, errors):
    for pos, length, want in table:
        got = record[pos - 1:pos - 1 + length]
        ok = want.match(got) is not None if hasattr(want, "match") else got == want
        if len(got) != length or not ok:
            errors.append((201, pos, vdnr, pos, "Feld an Position %d ungueltig" % pos))


def check_ustva_elements(record, errors):
    declared = int(record[29:33]) if DIGITS.match(record[29:33]) else -1
    if declared != len(record) - 29:
        errors.append((202, 30, "UST", 30, "Satzlaenge %d passt nicht zu %d" % (declared, len(record) - 29)))
    pos = 35
    first = True
    while pos < len(record):
        n = int(record[pos:pos + 2]) if DIGITS.match(record[pos:pos + 2]) else 0
        if n < 5 or pos + n > len(record):
            errors.append((203, pos + 1, "UST", 0, "Element an Position %d ungueltig" % (pos + 1)))
            return
        kz = record[pos + 2:pos + 4]
        if first and kz != "09":
            errors.append((204, pos + 1, "UST", kz, "Kennzahl 09 fehlt"))
        first = False
        pos += n


def check_uste_elements(record, errors):
    pos = 68
    while pos < len(record):
        head = record[pos:pos + 27]
        if len(head) < 27 or head[7:14] != "0100001" or head[14:24] != spaces(10) or not DIGITS.match(head[24:27]):
            errors.append((203, pos + 1, "USTE", 0, "Element an Position %d ungueltig" % (pos + 1)))
            return
        pos += 27 + int(head[24:27])
    if pos != len(record):
        errors.append((203, pos + 1, "USTE", 0, "Element ueber das Satzende"))


def check(lines):
    errors = []
    if not lines or not lines[0].startswith("V"):
        return [(200, 0, "", 0, "Vorsatz fehlt")]
    header = lines[0]
    if len(header) != 2665:
        errors.append((200, 0, "", 0, "Vorsatz hat %d statt 2665 Zeichen" % len(header)))
    if header[45:47] == "UV":
        check_fields(header, HEADER_USTVA, "UST", errors)
        if len(lines) != 3:
            return errors + [(200, 0, "UST", 0, "Pruefsatz und Datensatz erwartet")]
        if len(lines[1]) != 996:
            errors.append((200, 0, "UST", 0, "Pruefsatz hat %d statt 996 Zeichen" % len(lines[1])))
        check_fields(lines[1], CHECK_RECORD, "UST", errors)
        check_fields(lines[2], DATA_USTVA, "UST", errors)
        check_ustva_elements(lines[2], errors)
    else:
        check_fields(header, HEADER_USTE, "USTE", errors)
        if len(lines) != 2:
            return errors + [(200, 0, "USTE", 0, "Datensatz erwartet")]
        check_fields(lines[1], DATA_USTE, "USTE", errors)
        check_uste_elements(lines[1], errors)
    return errors


class Handler(http.server.BaseHTTPRequestHandler):
    tickets = 0

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("cp1252")
        if self.path == "/zwei-fehler":
            answer = "10|1|UST|83|Wert fehlt|11|1|UST|66|Wert zu hoch|"
        else:
            lines = body.split("\r\n")
            if lines and lines[-1] == "":
                lines.pop()
            errors = check(lines)
            if errors:
                answer = "".join("%s|%s|%s|%s|%s|" % e for e in errors)
            else:
                Handler.tickets += 1
                answer = "OK %08d" % Handler.tickets
        data = answer.encode("cp1252")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=windows-1252")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)

    # the test program keeps stdin open; when it ends (or dies) the server ends too
    def wait_for_parent():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=wait_for_parent, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
