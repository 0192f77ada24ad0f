#!/usr/bin/env python3
"""Checks the conventions that give a fact of the system one home.

    no standard dialog of Qt (message box, file, input, colour, font, progress, print dialogs)
    and no dialog run by its own exec() outside platform/ui (ui::execModal; tests answer them there)
    no Firebird error code written as a number outside platform/fb (fb::isc names them)
    no NTSTATUS written as a number outside platform/native/NtTypes.h (a text that shows a
    status to a person, as a message or a test expects it, may write its number)
    no database server port 5143 or administrator "SYSDBA" outside platform/fb (fb::kServerPort,
    fb::kAdministrator, fb::WithServerPort)
    no file renamed by the C library outside platform/rtl/AtomicFile.cpp (rtl::ReplaceFile and
    rtl::PublishFile replace a file in one step, flushed and with its mode)
    no QSaveFile outside platform/rtl (rtl::replaceFileContent and rtl::publishFile, flushed)
    no QLocale outside platform/rtl (the program is German whatever the machine's locale)
    no number read by swapping its comma for a point or written by swapping its point for a
    comma, no German date written or read
    with a "dd.MM.yyyy" pattern of its own, no German date read with a two-digit year or a time
    by a pattern of its own and no date read through a list of patterns, outside platform/rtl
    (NumberFormat.h, GermanFormat.h)
    no number read from a text by QString::toDouble or toFloat (no German comma) outside
    platform/rtl, but in files that read program text written with a point, each named
    no /proc or /sys path outside platform/native and platform/winsys
    no empty catch (...) without a comment saying why nothing is lost
    no little-endian field put together or taken apart byte by byte outside platform/rtl/Endian.h
    (a byte and the one after it joined with << 8, or written or appended as v and then v >> 8)
    no amount of a sales line (the prices and totals after the discount, the gross profit) set
    in a line record outside velmaro/documents/engine/uPositionsBetraege.cpp
    (PositionsBetraegeErrechnen), and no money field (those and the totals and VAT of a
    document or line) written from a computation that does not go through the money type
    (rtl::Money, rtl::RoundToCents in platform/rtl/Money.h) or the line arithmetic; in the
    payments and cash book (velmaro/receivables), the bookkeeping records and their export, the
    bank statements (velmaro/banking, platform/banking), the partial deliveries, the web shop and
    the other interchange files, the demo data, the articles' prices, the purchase screens and
    the database administration no amount rounded or turned into cents by a helper of its own
    (mySimpleRoundTo, rtl::AmountToCents, rtl::CentsToAmount, std::round and its kin; the one
    exception a delivered quantity in velmaro/purchasing/screens/uBestellPositionenZeilen.cpp),
    and no payment amount (AMOUNT, BANKCHARGE, RDIFF, AMOUNTNET, AMOUNTGROSS, the open and paid
    amounts, EuroCent) written from a computation outside the money type (elsewhere AMOUNT is the
    quantity of a document line); in the document engine and lists, the purchasing engine and the
    tax forms no amount rounded or turned into cents by such a helper, the places that round a
    quantity or a time, or amounts beyond the money type's range or to five rappen, each named
    no hook of the business program that its register does not hold: every accessor a header
    declares for a struct of slots ("TXxxDienste& Name();") or a single slot
    ("std::function<...>& Name();") is named in a VELMARO_DIENSTE_VERZEICHNEN or
    VELMARO_PLATZ_VERZEICHNEN, so the assembly test finds it empty (a few test seams, each
    with its reason, are allowed)
    no run of four or more actions of an action list added one by one into members of their form
    (ActionX = actions().add(...); ActionY = ...): the commands are a table of ui::Command rows
    that ui::addCommands adds (platform/ui/core/CommandTable.h)
    no message box or cursor in an engine (a folder named engine, */engine/): it neither includes
    platform/ui/core/Message.h, MessageBox.h or ScreenCursor.h nor calls ui::showMessage,
    ui::WaitCursor, ui::ScreenCursor or the standard messages (MeldungAnzeigen, HinweisAnzeigen,
    FrageAnzeigen_JaNein, MeldungException, MeldungDatensatz...); it hands its message back
    (TVorgangsMeldung) and the window or the import that called it shows it. Files not yet
    moved over are named with what is left; a named file that keeps the rule fails until its
    name is taken off the list
    no function of 150 lines or more, its head included, in a source file that builds widgets
    (one that includes a header of Qt's widget classes or of the widgets, grids, lists, data
    editors and form bases of platform/ui): a window is built in parts that each build one
    section of it

Comments do not count, except that a comment is what makes an empty catch (...) right.
Each rule has a short list of files allowed on purpose, each with its reason.

    scripts/check-conventions.py [--root DIR]

Exits 0 when the tree keeps them, 1 with one line per place that does not.
"""
import argparse
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
# the test support and the benchmarks: they set the machine's locale, read /sys to see what
# the code made and answer dialogs by their Qt class
TEST_FOLDERS = ("tests", "testing", "bench")


class Rule:
    def __init__(self, name, pattern, homes, allowed, tests=False, texts=True, message="", find=None):
        self.name = name
        self.pattern = re.compile(pattern) if pattern else None
        self.find = find  # instead of a pattern: code -> (position, text) of each place
        self.homes = homes  # folders or files where the fact lives
        self.allowed = allowed  # {file or folder: reason}
        self.tests = tests  # whether test code is held to the rule too
        self.texts = texts  # whether string literals are held to the rule too
        self.message = message

    def applies(self, path):
        if any(path == h or path.startswith(h + "/") for h in self.homes):
            return False
        if any(path == a or path.startswith(a + "/") for a in self.allowed):
            return False
        if not self.tests and is_test(path):
            return False
        return True


# an lvalue or array: name, name.member, name->member
_EXPR = r"(?<![\w.>])(?:[A-Za-z_]\w*\s*(?:\.|->)\s*)*[A-Za-z_]\w*"
# casts before an operand: uint32_t(, static_cast<uint32_t>(, ((
_CASTS = r"\(*\s*(?:[\w:]+\s*(?:<[^<>;]*>)?\s*\(\s*)*"
# a byte and the next one joined, the second shifted by 8: p[0] | p[1] << 8, b[i] | (b[i + 1] << 8)
_LE_JOIN = (rf"(?P<a>{_EXPR})\s*\[(?P<i>[^\[\];]+)\]\s*\)*\s*\|\s*{_CASTS}"
            rf"(?P<b>{_EXPR})\s*\[(?P<j>[^\[\];]+)\]\s*\)*\s*<<\s*8\b")
# a value written to a byte and its high byte to the next: p[0] = v; p[1] = v >> 8
_LE_STORE = (rf"(?P<c>{_EXPR})\s*\[(?P<k>[^\[\];]+)\]\s*=(?P<low>(?:(?!>>)[^;])*);\s*"
             rf"(?P<d>{_EXPR})\s*\[(?P<l>[^\[\];]+)\]\s*=[^;]*?(?P<v>[\w.]+(?:\(\))?)\s*\)*\s*>>\s*8\b")
# a value appended and then its high byte: out.push_back(c & 0xFF); out.push_back(c >> 8)
_LE_APPEND = (rf"(?P<e>{_EXPR})\s*(?:\.|->)\s*(?P<f>push_back|append|emplace_back)\s*\((?P<first>(?:(?!>>)[^;])*)\)\s*;\s*"
              rf"(?P<g>{_EXPR})\s*(?:\.|->)\s*(?P=f)\s*\([^;]*?(?P<w>[\w.]+(?:\(\))?)\s*\)*\s*>>\s*8\b")


def _next_index(index):
    """The index one past the given one, spaces removed: 0 -> 1, i -> i+1, at+2 -> at+3."""
    index = re.sub(r"\s+", "", index)
    if index.isdigit():
        return str(int(index) + 1)
    m = re.fullmatch(r"(.+)\+(\d+)", index)
    return f"{m.group(1)}+{int(m.group(2)) + 1}" if m else index + "+1"


def _same(a, b):
    return re.sub(r"\s+", "", a) == re.sub(r"\s+", "", b)


def _mentions(text, operand):
    return re.search(r"(?<![\w.])" + re.escape(operand) + r"(?![\w(])", text) is not None


_LE_FORMS = re.compile("(?:" + "|".join((_LE_JOIN, _LE_STORE, _LE_APPEND)) + r")\Z")
_SHIFT_8 = re.compile(r"(?:<<|>>)\s*8\b")


def _hand_endian(code):
    """The little-endian fields made byte by byte: each shift by 8 is looked at with the two
    statements before it."""
    for shift in _SHIFT_8.finditer(code):
        start = shift.start()
        for _ in range(3):
            start = max(code.rfind(";", 0, start), code.rfind("{", 0, start), code.rfind("}", 0, start), 0)
        m = _LE_FORMS.search(code, start, shift.end())
        if not m:
            continue
        if m.group("a") is not None:
            found = _same(m.group("a"), m.group("b")) and _same(_next_index(m.group("i")), m.group("j"))
        elif m.group("c") is not None:
            found = (_same(m.group("c"), m.group("d")) and _same(_next_index(m.group("k")), m.group("l"))
                     and _mentions(m.group("low"), m.group("v")))
        else:
            found = _same(m.group("e"), m.group("g")) and _mentions(m.group("first"), m.group("w"))
        if found:
            yield m.start(), re.sub(r"\s+", " ", m.group(0))


# The money fields: the prices and totals of a sales line after the discount and its gross
# profit, which only the line arithmetic sets in a line record, and the totals of a document
# and of its lines, which are written from the money type or the line arithmetic whenever they
# are computed where they are written.
_LINE_AMOUNTS = r"(?:PRICENET_AD|PRICEGROSS_AD|TOTALNET_AD|TOTALGROSS_AD|TOTALGROSSPROFIT)"
_MONEY_FIELDS = (r"(?:PRICENET_AD|PRICEGROSS_AD|TOTALNET_AD|TOTALGROSS_AD|TOTALGROSSPROFIT|TOTALNET|TOTALGROSS|"
                 r"TOTAL_AD|TOTAL|VAT1|VAT2|GROSSPROFIT)")
_LINE_AMOUNT_SET = re.compile(r"(?:\.|->)\s*" + _LINE_AMOUNTS + r"\s*[-+*/]?=(?!=)")
# a money field written by name: a record's member, setzen(q, "TOTAL", v), a field's
# setDouble/setValue, a parameter list's { "TOTAL", v }, an amount of the report record
_MONEY_WRITTEN = re.compile(r"(?:\.|->)\s*" + _MONEY_FIELDS + r"\s*[-+*/]?=(?!=)"
                            r"|\bsetzen\s*\(\s*\w+\s*,\s*(?:S\s*\(\s*)?\"" + _MONEY_FIELDS + r"\"\s*\)?\s*,"
                            r"|\"" + _MONEY_FIELDS + r"\"\s*\)\s*\)?\s*\.\s*set(?:Double|Value|AsFloat)\s*\("
                            r"|\{\s*\"" + _MONEY_FIELDS + r"\"\s*,"
                            # the printed amounts of the report record: setValue(L("P_TOTALNET"), v)
                            r"|\bsetValue\s*\(\s*L\s*\(\s*\"(?:P|PT|M)_(?:TOTAL|PRICE|DISCOUNT|VAT)\w*\"\s*\)\s*,")
# arithmetic of its own in the value: an operator between two operands (no ->, no leading sign)
_ARITHMETIC = re.compile(r"[\w)\]]\s*[-+*/](?![>=])")
# (a sum brought back with .toDouble() or .rounded() is one of the money type: no other type the
# code writes amounts from has both operators and these)
_FROM_MONEY = re.compile(r"\b(?:Money|RoundToCents|MengeMalPreisAufCent|RohgewinnErrechnen|"
                         r"BestellpositionsBetraegeErrechnen|PositionsBetraegeErrechnen)\b"
                         r"|\)\s*\.\s*(?:toDouble|rounded)\s*\(")


def _value_at(code, start):
    """The expression from start up to the comma, semicolon or bracket that ends it."""
    depth, i = 0, start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in ",;" and depth == 0:
            break
        i += 1
    return code[start:i]


def _money_of_its_own(code):
    """A line record's amount set outside the line arithmetic, and a money field written from a
    computation that does not go through the money type."""
    for m in _LINE_AMOUNT_SET.finditer(code):
        yield m.start(), re.sub(r"\s+", " ", m.group(0))
    for m in _MONEY_WRITTEN.finditer(code):
        value = re.sub(r'"(?:[^"\\]|\\.)*"', '""', _value_at(code, m.end()))
        if _ARITHMETIC.search(value) and not _FROM_MONEY.search(value):
            yield m.start(), re.sub(r"\s+", " ", m.group(0))


# The amounts of the payments and the cash book, of the bookkeeping records and their export, of
# the bank statements and of the partial deliveries, and the amounts the web shop, the exports,
# the demo data, the price lists, the purchase screens and the database administration work out:
# there a payment's AMOUNT (of a payment row, a
# cash-book entry, a debit, a statement line), a debit's BANKCHARGE, the rounding correction RDIFF,
# a record's AMOUNTNET and AMOUNTGROSS (the export's "Umsatz"), the open and paid amounts of the
# invoice and account lists, a row's Betrag, Zahlungsbetrag and OffenerBetrag and the DTAUS sum
# EuroCent are money, written from the money type whenever they are computed where they are
# written, and no amount is rounded or turned into cents by a helper of its own.
_PAYMENT_FOLDERS = ("velmaro/receivables/", "velmaro/bookkeeping/records/", "velmaro/bookkeeping/export/",
                    "velmaro/banking/", "velmaro/documents/partial/", "platform/banking/", "velmaro/interchange/",
                    "velmaro/core/start/", "velmaro/articles/", "velmaro/purchasing/screens/", "velmaro/dbadmin/")
_PAYMENT_FIELDS = (r"(?:AMOUNT|AMOUNTNET|AMOUNTGROSS|BANKCHARGE|RDIFF|RESTAMOUNT|PAYEDAMOUNT|OFFENERBETRAG|"
                   r"OFFENERSALDO|SUMMEALLERRECHNUNGEN|Betrag|Zahlungsbetrag|OffenerBetrag|EuroCent)")
_PAYMENT_WRITTEN = re.compile(r"(?:\.|->)\s*" + _PAYMENT_FIELDS + r"\s*[-+*/]?=(?!=)"
                              r"|\"" + _PAYMENT_FIELDS + r"\"\s*\)\s*\)?\s*\.\s*set(?:Double|Value|AsFloat)\s*\("
                              r"|\{\s*\"" + _PAYMENT_FIELDS + r"\"\s*,"
                              r"|\bsetValue\s*\(\s*(?:L|QStringLiteral)\s*\(\s*\"" + _PAYMENT_FIELDS + r"\"\s*\)\s*,")
# the rounding helpers that came before the money type, and rounding to cents by hand
_OWN_ROUNDING = re.compile(r"\b(?:mySimpleRoundTo|AmountToCents|CentsToAmount)\s*\("
                           r"|\bstd::(?:nearbyint|llround|lround|round)\s*\(")


class _MoneyFolders(Rule):
    """The money rule for the payment, bookkeeping, statement and partial-delivery folders."""

    def applies(self, path):
        return path.startswith(_PAYMENT_FOLDERS) and super().applies(path)


# The document engine and its lists, the purchasing engine and the tax forms round no amount and
# turn none into cents by a helper of their own either (there AMOUNT is the quantity of a document
# line or a stock movement, so only the rounding is held to the rule; the tax forms' whole euros
# are the money type's cents divided by 100, cut off as the forms ask). What the old helpers still
# round there is no amount to cents, each place named by its call and file with the reason.
_ROUNDING_FOLDERS = ("velmaro/documents/engine/", "velmaro/documents/lists/", "velmaro/purchasing/engine/",
                     "velmaro/bookkeeping/taxforms/")
_NOT_CENTS = {
    ("velmaro/documents/engine/uDataModuleVorgaenge.cpp", "mySimpleRoundTo(c.eof() ? 0.0 : c.fields(0).asDouble(), -2)"):
        "the delivered quantity of an order, compared with the ordered one in hundredths",
    ("velmaro/documents/engine/uDataModuleVorgaenge.cpp", "mySimpleRoundTo(c.eof() ? 0.0 : c.fields(1).asDouble(), -2)"):
        "the ordered quantity of an order, compared with the delivered one in hundredths",
    ("velmaro/documents/engine/uKettenstatus.cpp", "mySimpleRoundTo(summe(0), -2)"):
        "the moved quantity of a chain's lines, compared with the entered one in hundredths",
    ("velmaro/documents/engine/uKettenstatus.cpp", "mySimpleRoundTo(summe(1), -2)"):
        "the entered quantity of a chain's lines, compared with the moved one in hundredths",
    ("velmaro/documents/engine/uKettenstatus.cpp", "mySimpleRoundTo(rechnung, -2)"):
        "the quantity an invoice carries, compared with its order's in hundredths",
    ("velmaro/documents/engine/uKettenstatus.cpp", "mySimpleRoundTo(auftrag, -2)"):
        "the quantity of an order, compared with its invoice's in hundredths",
    ("velmaro/documents/engine/uPositionsBetraege.cpp", "mySimpleRoundTo(static_cast<double>(w), -2)"):
        "the line arithmetic's floating-point fallback for amounts beyond the money type's range",
    ("velmaro/documents/engine/uPositionsBetraege.cpp", "std::nearbyint(betrag * 20)"):
        "the Swiss rounding of a total to five rappen, halfway to the even neighbour, which the money type "
        "does not do",
    ("velmaro/documents/engine/uAuftragAnlegen.cpp", "std::llround((tage - ganzeTage) * 86400000.0)"):
        "the milliseconds of the time of day in a record's day number",
    ("velmaro/purchasing/engine/uDataModuleEinkaufLager.cpp", "AmountToCents(mengeA)"):
        "a quantity to order or to receive, compared in hundredths",
    ("velmaro/purchasing/engine/uDataModuleEinkaufLager.cpp", "AmountToCents(mengeB)"):
        "a quantity to order or to receive, compared in hundredths",
}


def _call_at(code, start):
    """The call that starts at start up to its closing bracket, blanks squeezed."""
    depth, i = 0, code.index("(", start)
    while i < len(code):
        depth += {"(": 1, ")": -1}.get(code[i], 0)
        i += 1
        if depth == 0:
            break
    return re.sub(r"\s+", " ", code[start:i])


class _RoundingFolders(Rule):
    """The rounding half of the money rule for the document engine and lists, the purchasing
    engine and the tax forms, with the places that round no amount to cents."""

    def applies(self, path):
        return path.startswith(_ROUNDING_FOLDERS) and super().applies(path)

    def places(self, path, code):
        for m in _OWN_ROUNDING.finditer(code):
            if (path, _call_at(code, m.start())) not in _NOT_CENTS:
                yield m.start(), m.group(0).rstrip("( ")


def stale_roundings(root, paths):
    """A place named in _NOT_CENTS whose file no longer holds that call."""
    problems = []
    for path in sorted({p for p, _ in _NOT_CENTS} & set(paths)):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            code = strip_comments(f.read())
        calls = {_call_at(code, m.start()) for m in _OWN_ROUNDING.finditer(code)}
        for p, call in sorted(_NOT_CENTS):
            if p == path and call not in calls:
                problems.append(f"{path}: {call}: rounds there no more: take it off _NOT_CENTS "
                                "(scripts/check-conventions.py)")
    return problems


def _payment_money_of_its_own(code):
    """An amount rounded by a helper of its own, and a payment's money field written from a
    computation that does not go through the money type."""
    for m in _OWN_ROUNDING.finditer(code):
        yield m.start(), m.group(0).rstrip("( ")
    for m in _PAYMENT_WRITTEN.finditer(code):
        value = re.sub(r'"(?:[^"\\]|\\.)*"', '""', _value_at(code, m.end()))
        if _ARITHMETIC.search(value) and not _FROM_MONEY.search(value):
            yield m.start(), re.sub(r"\s+", " ", m.group(0))


# a decimal mark in a replace(): ',' or "," as a character or a text ({} is the mark)
_MARK = (r"(?:(?:(?:QLatin1Char|QChar)\s*\(\s*)?u?'[{0}]'|(?:(?:QStringLiteral|QLatin1String|QString)\s*\(\s*)?"
         r'u?"[{0}]")\s*\)?')
_COMMA, _POINT = _MARK.format(","), _MARK.format(".")


# a filter syntax tree walked, and what it compares read in a way of its own: a LIKE by hand or
# by a regular expression, a date or a number by a pattern or reader of its own
_FILTER_TREE = re.compile(r"\bFilterNode\b|\bNode::Like\b")
_OWN_FILTER_READING = re.compile(
    r"\bQRegularExpression\b|\bQ(?:Date|DateTime|Time)::fromString\b|\b(?:StrToFloat\w*|StrToDate(?!Time\b)\w*)\s*\("
    r"|[=!]=\s*(?:(?:QLatin1Char|QChar)\s*\(\s*u?'[%_]'\s*\)|u?'[%_]')")


def _own_filter_reading(code):
    """Where a filter evaluator matches or reads literals itself: only in a file that walks the
    syntax tree of a filter text."""
    if not _FILTER_TREE.search(code):
        return
    for m in _OWN_FILTER_READING.finditer(code):
        yield m.start(), m.group(0)


# a German date written or read by a pattern of its own: the date alone either way, and a German
# date with a two-digit year or a time of day when it is read
_OWN_GERMAN_DATE = re.compile(r'\b(?:to|from)String\s*\([^;{}]*?"dd?\.MM?\.yyyy"\s*\)'
                              r'|\bfromString\s*\([^;{}]*?"dd?\.MM?\.yy(?:yy)?\b[^"]*"')
# a text a date is read from by trying pattern after pattern: a list of two or more texts, each a
# date pattern
_LITERAL = re.compile(r'"[^"]*"')
_BRACED = re.compile(r"\{[^{};]*\}")
_DATE_PATTERN = re.compile(r'"(?=[^"]*(?:yy|dd?[.\-/]M|M[.\-/]dd?))[dMyHhmsz.:\-/ T\']+"')


def _own_date_text(code):
    """Where a date is written or read with a pattern of its own, or read through a list of them."""
    for m in _OWN_GERMAN_DATE.finditer(code):
        yield m.start(), re.sub(r"\s+", " ", m.group(0))
    for m in _BRACED.finditer(code):
        patterns = _DATE_PATTERN.findall(m.group(0))
        if len(patterns) >= 2 and len(patterns) == len(_LITERAL.findall(m.group(0))):
            yield m.start(), "a list of date patterns " + ", ".join(patterns)


# a number read from a text by QString::toDouble or toFloat, which know no decimal comma: the
# receiver is a text by the call that made it (toString(), trimmed(), readString(...) ...) or by
# the nearest declaration of its name before the call (QString t, QStringList parts)
_TEXT_TO_NUMBER = re.compile(r"(?:\.|->)\s*(?:toDouble|toFloat)\s*\(")
_TEXT_MADE = re.compile(r"(?:(?:\.|->)\s*(?:toString|trimmed|simplified|text|readString|asString|mid|left|right|"
                        r"section|captured|toUpper|toLower|arg)\s*\(.*\)|^QString(?:Literal)?\s*\(.*\))$", re.S)
_RECEIVER_NAME = re.compile(r"^([A-Za-z_]\w*)(\s*\[[^\]]*\])?$")


def _receiver(code, end):
    """The expression a member call at end is made on: names, member access, calls and indexes."""
    i, depth = end, 0
    while i > 0:
        c = code[i - 1]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and c.isspace():
            j = i - 1
            while j > 0 and code[j - 1].isspace():
                j -= 1
            if code[j - 1] not in ".>" and code[i] not in ".-":
                break
            i = j + 1
        elif depth == 0 and not (c.isalnum() or c in "_.:->"):
            break
        i -= 1
    return code[i:end].strip()


def _nearest_type(code, name, end):
    """The type of the last declaration of name before end (None when there is none)."""
    n = re.escape(name)
    found = None
    for d in re.finditer(rf"\b([A-Za-z_][\w:]*)\s*(?:<\s*([\w:]+)\s*>)?\s*[*&]*\s*\b{n}\b\s*[;({{=,)\[]", code[:end]):
        if d.group(1) not in ("return", "const", "else", "case"):
            found = d.group(2) or d.group(1)
    if re.search(rf"\bauto\s*&?\s*\[[^\]]*\b{n}\b[^\]]*\]", code[:end]):
        found = found or "auto"
    return found


def _number_from_text(code):
    """Where a number is read from a text by QString::toDouble or toFloat."""
    for m in _TEXT_TO_NUMBER.finditer(code):
        receiver = _receiver(code, m.start())
        name = _RECEIVER_NAME.match(receiver)
        if _TEXT_MADE.search(receiver):
            text = True
        elif name:
            text = _nearest_type(code, name.group(1), m.start()) == ("QStringList" if name.group(2) else "QString")
        else:
            text = False
        if text:
            yield m.start(), re.sub(r"\s+", " ", receiver + m.group(0))


# the standard dialogs of Qt, and a dialog run by its own exec(), which no test can answer: the
# receiver's type, as the file declares it, is a QDialog, a ui::DialogBase, a window class TForm...
# or any class whose name ends in Dialog
_STANDARD_DIALOG = re.compile(r"\bQ(MessageBox|FileDialog|InputDialog|ColorDialog|FontDialog|ProgressDialog|"
                              r"ErrorMessage|PrintDialog|PageSetupDialog|PrintPreviewDialog|AbstractPrintDialog)\b")
_EXEC_CALL = re.compile(r"(?<![\w.>])([A-Za-z_]\w*)\s*(?:\.|->)\s*exec\s*\(\s*\)")
_DIALOG_TYPE = re.compile(r"(?:^|::)(?:QDialog|DialogBase|TForm\w*|\w*Dialog)$")


def _declared_types(code, name):
    """The types the file gives a variable: Type name, Type* name, std::unique_ptr<Type> name,
    name = std::make_unique<Type>(...) or name = new Type(...)."""
    n = re.escape(name)
    for m in re.finditer(rf"\b([A-Za-z_][\w:]*)\s*(?:<\s*([\w:]+)\s*>)?\s*[*&]*\s*\b{n}\b\s*[;({{=,)]", code):
        yield m.group(2) or m.group(1)
    for m in re.finditer(rf"\b{n}\s*=\s*(?:std::make_unique\s*<\s*([\w:]+)\s*>|new\s+([\w:]+))", code):
        yield m.group(1) or m.group(2)


def _dialogs(code):
    """A standard dialog of Qt, or a dialog whose exec() is called instead of ui::execModal."""
    for m in _STANDARD_DIALOG.finditer(code):
        yield m.start(), m.group(0)
    for m in _EXEC_CALL.finditer(code):
        if any(_DIALOG_TYPE.search(t) for t in _declared_types(code, m.group(1))):
            yield m.start(), re.sub(r"\s+", "", m.group(0))


# an action of an action list kept in a member: "ActionX = list.add("Name"..." or "= actions().add(..."
_MEMBER_ADD = re.compile(r'(?<![\w.>])(\w+)\s*=\s*\w+\s*(?:\(\s*\))?\s*(?:\.|->)\s*add\s*\(\s*'
                         r'(?:QStringLiteral|QLatin1String|QString::fromUtf8)?\s*\(?\s*"\w+"')
# what may stand between two of a run: calls on the run's actions (ActionX->setIcon(...);)
_ACTION_CALL = re.compile(r'\s*(\w+)\s*->\s*\w+\s*\([^;]*\)\s*;')


def _statement_end(code, pos):
    depth = 0
    while pos < len(code):
        c = code[pos]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" and depth <= 0:
            return pos + 1
        pos += 1
    return pos


def _only_calls_on(between, actions):
    pos = 0
    while m := _ACTION_CALL.match(between, pos):
        if m.group(1) not in actions:
            return False
        pos = m.end()
    return not between[pos:].strip()


def _commands_one_by_one(code):
    """Runs of four or more actions added into members one statement after another."""
    adds = list(_MEMBER_ADD.finditer(code))
    i = 0
    while i < len(adds):
        j = i + 1
        while j < len(adds) and _only_calls_on(code[_statement_end(code, adds[j - 1].start()):adds[j].start()],
                                               {m.group(1) for m in adds[i:j]}):
            j += 1
        if j - i >= 4:
            yield adds[i].start(), f"{j - i} actions"
        i = j


RULES = [
    Rule("dialog", None, ["platform/ui"], {
        "gui/src/app/controls/SmallDialogs.cpp": "Halvard's folder dialog shows the folder in a status line of its own; "
        "it runs through ui::execModal, so tests answer it",
        "platform/report/output/PrintJob.cpp": "the print dialog works the printer the job prints on; it runs "
        "through ui::execModal under the name PrintDialog",
    }, find=_dialogs, message="a standard dialog of Qt, or a dialog run by its own exec(), outside platform/ui "
         "(ui::showMessage, ui::inputBox, ui::passwordBox, ui::colorBox, ui::fontBox, ui::openFileName, "
         "ui::folderName, ui::execModal)"),
    Rule("isc", r"\b33[56]\d{6}\b", ["platform/fb"], {}, tests=True,
         message="a Firebird error code as a number (name it in fb::isc, platform/fb/Error.h)"),
    Rule("ntstatus", r"\b0[xX][cC]000[0-9a-fA-F]{4}\b", ["platform/native/NtTypes.h"], {}, tests=True, texts=False,
         message="an NTSTATUS as a number (name it in platform/native/NtTypes.h)"),
    Rule("fbserver", r'"SYSDBA"|\b5143\b', ["platform/fb"], {
        "platform/winsys/ServerServices.cpp": "lies below the database layer; the default command line of the "
        "supervised server names the port as the settings file does",
        "velmaro/core/server/uFormServerWaehlen.cpp": "the hint tells the user which port a firewall must let through",
    }, message="the database server's port or administrator outside platform/fb (fb::kServerPort, "
         "fb::kAdministrator, fb::WithServerPort in platform/fb/ServerFacts.h)"),
    Rule("rename", r"(?<![\w.>])(::|std::)rename\s*\(", ["platform/rtl/AtomicFile.cpp"], {},
         message="a file renamed by hand (rtl::ReplaceFile or rtl::PublishFile in platform/rtl/AtomicFile.h)"),
    Rule("savefile", r"\bQSaveFile\b", ["platform/rtl"], {},
         message="a file replaced through QSaveFile (rtl::replaceFileContent or rtl::publishFile in "
         "platform/rtl/FileReplace.h)"),
    Rule("locale", r"\bQLocale\b", ["platform/rtl"], {
        "velmaro/core/data/uWindowsSystem.cpp": "reports the machine's own language as a fact of the system",
        "velmaro/output/uFrameSeitenansicht.cpp": "the print dialog speaks the interface language the user chose",
        "platform/report/output": "loads the print dialog's translation for that language",
        "gui/src/app/controls/DetailsPages.cpp": "Halvard shows an image's creation time as the machine's own dialogs do",
    },
         message="QLocale outside platform/rtl (rtl names the German formats, months and days)"),
    Rule("procfs", r"\"/(proc|sys)(/[^\"]*)?\"", ["platform/native", "platform/winsys"], {
        "platform/imgmount": "the mount driver works its own kernel objects, loop devices and FUSE connections, "
        "through their files in /sys",
    },
         message="a /proc or /sys path outside platform/native and platform/winsys"),
    Rule("number", rf"\breplace\s*\(\s*(?:{_COMMA}\s*,\s*{_POINT}|{_POINT}\s*,\s*{_COMMA})", ["platform/rtl"], {},
         message="a number read by swapping its comma for a point, or written by swapping its point for a comma "
         "(rtl::StrToFloatGerman, rtl::StrToFloatPlainOrGerman, rtl::StrToFloatStored, rtl::FormatFixed, "
         "rtl::FloatToStr in platform/rtl/NumberFormat.h)"),
    Rule("numbertext", None, ["platform/rtl"], {
        "platform/report/model/Node.cpp": "the measures of a template are written by the program, with a point",
        "platform/report/layout/PagePainter.cpp": "the border of a laid-out item is the layout's own text, with a point",
        "platform/report/layout/BandInstances.cpp": "a condition's text is true unless it names false or zero as the "
        "template language writes it",
        "platform/report/script/Lexer.cpp": "a number in a report script is written with a point",
        "platform/ui/widgets/PropertyStore.cpp": "reads back the numbers it writes with QString::number",
        "velmaro/dbadmin/uKontenplanDatei.cpp": "the chart of accounts file keeps numbers with a point and refuses a "
        "comma",
        "velmaro/banking/accounts/uFormBankverbindungen.cpp": "an account number, digits only, for the check-digit "
        "routine",
    }, find=_number_from_text,
         message="a number read from a text by QString::toDouble, which reads no German comma (rtl::StrToFloatGerman, "
         "rtl::StrToFloatPlainOrGerman, rtl::StrToFloatStored in platform/rtl/NumberFormat.h)"),
    Rule("date", None, ["platform/rtl"], {}, find=_own_date_text,
         message="a German date written or read with a pattern of its own, or a date read through a list of "
         "patterns (rtl::DateToStr, rtl::DateTimeToStr, rtl::StrToDate, rtl::StrToDateTime in "
         "platform/rtl/GermanFormat.h)"),
    Rule("money", None, ["velmaro/documents/engine/uPositionsBetraege.cpp", "platform/rtl/Money.cpp"], {},
         find=_money_of_its_own,
         message="an amount computed outside the money type (rtl::Money, rtl::RoundToCents in platform/rtl/Money.h) "
         "and the line arithmetic (PositionsBetraegeErrechnen, MengeMalPreisAufCent in "
         "velmaro/documents/engine/uPositionsBetraege.h)"),
    # a purchase line is deleted while less than half a unit was delivered: a quantity rounded
    _MoneyFolders("money", None, ["velmaro/purchasing/screens/uBestellPositionenZeilen.cpp"], {},
         find=_payment_money_of_its_own,
         message="an amount rounded, or computed for a money field, outside the money type (rtl::Money in "
         "platform/rtl/Money.h)"),
    _RoundingFolders("money", None, [], {},
         message="an amount rounded or turned into cents outside the money type (rtl::Money in platform/rtl/Money.h; "
         "a place that rounds no amount to cents is named in _NOT_CENTS)"),
    Rule("filter", None, ["platform/rtl/FilterSyntax.h", "platform/rtl/FilterSyntax.cpp"], {}, find=_own_filter_reading,
         message="a filter's LIKE or literal read by its evaluator itself (rtl::FilterLike, rtl::FilterNumberLiteral in "
         "platform/rtl/FilterSyntax.h, rtl::StrToDateTime in platform/rtl/GermanFormat.h)"),
    Rule("commands", None, [], {}, find=_commands_one_by_one,
         message="actions added one by one into members (a table of ui::Command rows and ui::addCommands in "
         "platform/ui/core/CommandTable.h)"),
    Rule("endian", None, ["platform/rtl/Endian.h"], {
    }, tests=True, texts=False, find=_hand_endian,
         message="a little-endian field made byte by byte (rtl::GetLe16/32/64, rtl::PutLe16/32/64 in "
         "platform/rtl/Endian.h)"),
]

# a hook's accessor in a header: a struct of slots or a single slot (a class's static member is no hook)
HOOK_ACCESSOR = r"^[ \t]*(?:inline[ \t]+)?(?:T\w*Dienste|std::function<[^;{{}}]*>{aliases})\s*&\s*(\w+)\s*\(\s*\)\s*[;{{]"
# a name given to a slot's type: "using TDrucker = std::function<...>;"
HOOK_ALIAS = re.compile(r"^[ \t]*using[ \t]+(\w+)[ \t]*=[ \t]*std::function<", re.M)
# a slot filled through a setter of its own at namespace scope: "void setOpener(std::function<...> f);"
HOOK_SETTER = r"^(?:inline[ \t]+)?void[ \t]+(set\w+)\s*\(\s*(?:const\s+)?(?:std::function<[^;{{}}]*>{aliases})\s*&?\s*\w*\s*\)\s*[;{{]"
HOOK_REGISTER = re.compile(r"\bVELMARO_(?:DIENSTE|PLATZ)_VERZEICHNEN\s*\(")
HOOK_FOLDERS = ("velmaro/",)
# slots that a test replaces and that the program leaves empty on purpose, each with the program's own behaviour
HOOK_SEAMS = {
    "ErinnerungsUhr": "the reminders' clock; empty: the local time",
    "ErinnerungsKlang": "the reminder sound; empty: the system's beep",
    "ArchivierungsHeute": "the archiving dialogs' today; empty: the system date",
    "StartseiteUrlOeffner": "the start page's browser; the desktop's by default",
    "KontaktAdresseOeffnenHook": "hands an address to the desktop; QDesktopServices by default",
    "TelefonNummerSaeubernDienst": "filled with the core's own routine, replaced by the document output",
    "VorschauErzeugen": "the purchase order's page view; empty: the program's own",
    "StampObjectFabrik": "the postage provider's mark object; empty while no provider is set up",
}


def registered_hooks(texts):
    """Every name inside the register's macros, in all files."""
    names = set()
    for text in texts.values():
        for m in HOOK_REGISTER.finditer(text):
            depth, i = 1, m.end()
            while i < len(text) and depth:
                depth += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            names.update(re.findall(r"[A-Za-z_]\w*", text[m.end():i]))
    return names


def unregistered_hooks(root, paths):
    texts = {}
    for path in paths:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            texts[path] = strip_comments(f.read())
    names = registered_hooks(texts)
    aliases = sorted({a for path, code in texts.items() if path.startswith(HOOK_FOLDERS)
                      for a in HOOK_ALIAS.findall(code)})
    alternatives = "".join("|" + a for a in aliases)
    accessor = re.compile(HOOK_ACCESSOR.format(aliases=alternatives), re.M)
    setter = re.compile(HOOK_SETTER.format(aliases=alternatives), re.M)
    problems = []
    for path, code in texts.items():
        if not path.endswith(".h") or is_test(path) or not path.startswith(HOOK_FOLDERS):
            continue
        for m in accessor.finditer(code):
            name = m.group(1)
            if name not in names and name not in HOOK_SEAMS:
                problems.append(f"{path}:{line_of(code, m.start())}: {name}: a hook the register does not hold "
                                "(VELMARO_DIENSTE_VERZEICHNEN or VELMARO_PLATZ_VERZEICHNEN beside its definition, "
                                "velmaro/core/routines/uDiensteVerzeichnis.h)")
        # a setter's slot lies in its source file, which registers it under a name of its own
        source = texts.get(path[:-2] + ".cpp", "")
        for m in setter.finditer(code):
            if not HOOK_REGISTER.search(source) and m.group(1) not in HOOK_SEAMS:
                problems.append(f"{path}:{line_of(code, m.start())}: {m.group(1)}: a hook the register does not hold "
                                "(VELMARO_PLATZ_VERZEICHNEN beside the slot in the setter's source file, "
                                "velmaro/core/routines/uDiensteVerzeichnis.h)")
    return problems


# ---------------------------------------------------------------------------------------
# the engines talk to nobody: the caller shows their messages and sets the cursor

ENGINE_FOLDER = "engine"
ENGINE_UI = re.compile(
    r'#[ \t]*include[ \t]*[<"]platform/ui/core/(?:Message|MessageBox|ScreenCursor)\.h[">]'
    r"|\bui::(?:showMessage|WaitCursor|ScreenCursor)\b"
    r"|\b(?:MeldungAnzeigen|HinweisAnzeigen|FrageAnzeigen_JaNein|MeldungException|MeldungDatensatz\w*)\s*\(")
# engine files that talk to the user on purpose (each with why)
ENGINE_UI_ALLOWED = {
    "velmaro/purchasing/engine/tools/purchasing_stock_probe.cpp": "a command-line probe of the engine; it writes the "
    "boxes to stderr through the message handler",
}


def is_engine(path):
    return ENGINE_FOLDER in path.split("/")[:-1] and not is_test(path)


def engine_talks(root, paths):
    problems = []
    for path in paths:
        if not is_engine(path) or path in ENGINE_UI_ALLOWED:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            code = strip_comments(f.read())
        seen = set()
        for m in ENGINE_UI.finditer(code):
            line = line_of(code, m.start())
            if line not in seen:
                seen.add(line)
                problems.append(f"{path}:{line}: {m.group(0).strip()}: a message box or cursor in an engine "
                                "(hand the message back, e.g. TVorgangsMeldung in "
                                "velmaro/documents/engine/uVorgangsMeldung.h, and let the caller show it and set "
                                "the cursor)")
    return problems


# ---------------------------------------------------------------------------------------
# a window is built in parts: no function of a file that builds widgets runs 150 lines or more

WIDGET_FUNCTION_LINES = 150
# the headers of Qt's widget classes (QApplication, the event loop, builds none) and the
# program's widget helpers: the widgets, grids, lists and data editors of platform/ui and the
# bases of its forms and frames
WIDGET_HEADERS = re.compile(
    r'^[ \t]*#[ \t]*include[ \t]*(?:<(?:QtWidgets\b[^>]*|QAbstract(?:Button|ItemDelegate|ItemView|ScrollArea|Slider|SpinBox)'
    r"|QGraphics\w+|QStyle(?!Hints>)\w*|QAccessibleWidget|QBoxLayout|QButtonGroup|QCalendarWidget|QCheckBox|QColorDialog"
    r"|QColumnView|QComboBox|QCommandLinkButton|QCommonStyle|QCompleter|QDataWidgetMapper|QDateEdit|QDateTimeEdit|QDial"
    r"|QDialog|QDialogButtonBox|QDockWidget|QDoubleSpinBox|QErrorMessage|QFileDialog|QFocusFrame|QFontComboBox"
    r"|QFontDialog|QFormLayout|QFrame|QGridLayout|QGroupBox|QHBoxLayout|QHeaderView|QInputDialog|QItemDelegate"
    r"|QKeySequenceEdit|QLCDNumber|QLabel|QLayout|QLayoutItem|QLineEdit|QListView|QListWidget|QMainWindow|QMdiArea"
    r"|QMdiSubWindow|QMenu|QMenuBar|QMessageBox|QPlainTextEdit|QProgressBar|QProgressDialog|QProxyStyle|QPushButton"
    r"|QRadioButton|QRubberBand|QScrollArea|QScrollBar|QSizeGrip|QSlider|QSpacerItem|QSpinBox|QSplashScreen|QSplitter"
    r"|QStackedLayout|QStackedWidget|QStatusBar|QSystemTrayIcon|QTabBar|QTabWidget|QTableView|QTableWidget"
    r"|QTextBrowser|QTextEdit|QTimeEdit|QToolBar|QToolBox|QToolButton|QToolTip|QTreeView|QTreeWidget\w*|QUndoView"
    r"|QVBoxLayout|QWhatsThis|QWidget|QWidgetAction|QWizard|QWizardPage)>"
    r'|"platform/ui/(?:widgets/|grid/(?:DataGrid|GridView)\.h|lists/|data/(?:LookupCombo|DbNumberEdit|ValueListCombo)\.h'
    r'|core/(?:DialogBase|Frame)\.h))', re.M)
# the declaration a brace opens: a namespace, class or the like (whose body is looked into)
_SCOPE_HEAD = re.compile(r"\s*(?:template\s*<[^{;]*>\s*)?(?:(?:inline|export)\s+)*"
                         r"(?:namespace|class|struct|union|enum|extern)\b")
# a function's head ends in its parameters and qualifiers, or in a constructor's initialisers
_FUNCTION_HEAD = re.compile(r"\)\s*(?:const|noexcept|override|final|mutable|&&?|->[^{};=]+|\s)*$")
_INITIALISERS = re.compile(r"\)\s*:(?!:)")
# what may stand before a function's first line: access labels and a macro called without a semicolon
_ACCESS = re.compile(r"(?:\s|\b(?:public|protected|private|signals|Q_SIGNALS|Q_SLOTS|slots)\b\s*(?:slots\s*)?:(?!:)"
                     r"|\b[A-Z][A-Z0-9_]*\s*\((?:[^()]|\([^()]*\))*\)[ \t]*\n)*")
_DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)


def _closing_brace(code, i):
    """The position of the brace that closes the one at i (literals already blanked)."""
    depth = 0
    for j in range(i, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def function_spans(code):
    """(first line, last line, head) of each function defined in code, its head included and
    its lambdas and local classes counted as its own; code has its comments, literals and
    preprocessor lines blanked."""
    i, start = 0, 0  # start: where the declaration before the next brace begins
    while i < len(code):
        c = code[i]
        if c in ";}":
            start = i + 1
        elif c == "{":
            head = code[start:i]
            if _SCOPE_HEAD.match(head):
                start = i + 1
            else:
                end = _closing_brace(code, i)
                flat = re.sub(r"\s+", " ", head).strip()
                if _FUNCTION_HEAD.search(flat) or (_INITIALISERS.search(flat) and flat.endswith(("}", ")"))):
                    first = start + _ACCESS.match(head).end()
                    yield line_of(code, first), line_of(code, end), re.sub(r"\s+", " ", code[first:i]).strip()
                    start = end + 1
                elif not _INITIALISERS.search(flat):  # not a member of a constructor's initialisers
                    start = end + 1
                i = end
        i += 1


def _function_name(head):
    m = re.search(r"([~\w:]+)\s*\(", re.sub(r"\)\s*:(?!:).*", ")", head, flags=re.S))
    return m.group(1) if m else head[:40]


def long_widget_functions(root, paths):
    problems = []
    for path in paths:
        if not path.endswith(".cpp") or is_test(path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not WIDGET_HEADERS.search(strip_comments(text)):
            continue
        code = _DIRECTIVE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), strip_comments(text, texts=False))
        for first, last, head in function_spans(code):
            if last - first + 1 < WIDGET_FUNCTION_LINES:
                continue
            problems.append(f"{path}:{first}: {_function_name(head)}: {last - first + 1} lines in a file that builds "
                            f"widgets (split it into parts that each build one section, under "
                            f"{WIDGET_FUNCTION_LINES} lines)")
    return problems


EMPTY_CATCH = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{\s*\}")


def is_test(path):
    return any(part in TEST_FOLDERS for part in path.split("/")[:-1])


def source_files(root):
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for d, dirs, files in os.walk(root):
            dirs[:] = [x for x in dirs if not x.startswith(".") and x != "build"]
            out += [os.path.relpath(os.path.join(d, f), root) for f in files]
    return sorted(f for f in out if f.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, f)))


def strip_comments(text, texts=True):
    """The text with every comment blanked (line breaks kept), strings and characters kept;
    with texts=False the insides of string and character literals are blanked too."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(text[i:j] if texts else blank_inside(text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and _in_number(text, i):  # a digit separator: 1'000 (u'x' is a character)
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(text[i:j] if texts else blank_inside(text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _in_number(text, i):
    """Whether the quote at i stands inside a number: the word before it begins with a digit."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return j < i and text[j].isdigit()


def blank_inside(literal):
    """A string or character literal with all but its first and last character blanked."""
    if len(literal) < 2:
        return literal
    return literal[0] + "".join(ch if ch == "\n" else " " for ch in literal[1:-1]) + literal[-1]


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def check_file(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    code = strip_comments(text)
    bare = None  # the code without the insides of its literals, made when a rule asks for it
    problems = []
    for rule in RULES:
        if not rule.applies(path):
            continue
        if not rule.texts and bare is None:
            bare = strip_comments(text, texts=False)
        seen = set()
        source = code if rule.texts else bare
        if hasattr(rule, "places"):
            # a rule whose exceptions are places in a file
            hits = rule.places(path, source)
        elif rule.find:
            hits = rule.find(source)
        else:
            hits = ((m.start(), m.group(0)) for m in rule.pattern.finditer(source))
        for pos, what in hits:
            line = line_of(code, pos)
            if line not in seen:
                seen.add(line)
                problems.append(f"{path}:{line}: {what}: {rule.message}")
    # an empty catch (...) in the code without a comment in it, on its line or on the line above
    lines = text.split("\n")
    for m in EMPTY_CATCH.finditer(code):
        first, last = line_of(code, m.start()), line_of(code, m.end())
        said = text[m.start():m.end()] != code[m.start():m.end()]
        said = said or "//" in lines[last - 1][code.split("\n")[last - 1].rfind("}"):]
        above = lines[first - 2].strip() if first >= 2 else ""
        said = said or above.startswith("//") or above.endswith("*/")
        if not said:
            problems.append(f"{path}:{first}: an empty catch (...) without a comment saying why nothing is lost")
    return problems


def check(root):
    problems = []
    paths = source_files(root)
    for path in paths:
        problems += check_file(root, path)
    return (problems + unregistered_hooks(root, paths) + engine_talks(root, paths)
            + long_widget_functions(root, paths) + stale_roundings(root, paths))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = p.parse_args()
    problems = check(os.path.abspath(args.root))
    for line in problems:
        print(line)
    if problems:
        print(f"check-conventions: {len(problems)} place(s) break a convention (scripts/check-conventions.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
