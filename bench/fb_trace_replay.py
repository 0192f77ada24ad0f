#!/usr/bin/env python3
"""Turns a Firebird trace log into an isql-fb script that runs the same statements.

    bench/fb_trace_replay.py TRACE_LOG > SCRIPT.sql

The log must hold the executed statements with their parameters (log_statement_finish) and
the transactions (log_transactions). Every executed statement is written once per execution,
in the order the engine finished them, with its parameters written in as literals; a commit
of a writing transaction becomes a commit of the script. The script runs them in isql-fb's one
transaction at a time, so that isql-fb does the engine's work for the same statements without
the program around it. A blob parameter's text is not in the log: it is written as 'x'.
The script is written in ISO 8859-1, the client database's character set.
"""
import re
import sys

EVENT = re.compile(r"^\d{4}-\d\d-\d\dT[\d:.]+ \([^)]*\) (\w+)")
TRANSACTION = re.compile(r"\(TRA_(\d+), ([^)]*)\)")
PARAM = re.compile(r'^param(\d+) = ([^,(]*(?:\([^)]*\))?), "(.*)"$')
END_OF_TEXT = re.compile(r"^(\d+ records fetched|\s+\d+ ms\b.*)$")


def literal(kind, value):
    if value == "<NULL>":
        return "null"
    if kind.startswith(("varchar", "char")):
        return "'" + value.replace("'", "''") + "'"
    if kind.startswith("blob"):
        return "'x'"
    if kind.startswith("timestamp"):
        return "timestamp '%s'" % value.replace("T", " ")
    if kind.startswith("date"):
        return "date '%s'" % value
    if kind.startswith("time"):
        return "time '%s'" % value
    return value


def with_parameters(sql, params):
    """sql with each ? outside quotes replaced by its parameter, in order; a missing one is null"""
    out, quote, n = [], None, 0
    for c in sql:
        if quote:
            quote = None if c == quote else quote
            out.append(c)
        elif c in "'\"":
            quote = c
            out.append(c)
        elif c == "?":
            kind, value = params.get(n, ("", "<NULL>"))
            out.append(literal(kind, value))
            n += 1
        else:
            out.append(c)
    return "".join(out)


def statements(log):
    writing = {}
    for block in re.split(r"\n\n(?=\d{4}-\d\d-\d\dT)", log):
        lines = block.split("\n")
        event = EVENT.match(lines[0])
        if not event:
            continue
        event = event.group(1)
        transaction = TRANSACTION.search(block)
        if event == "START_TRANSACTION" and transaction:
            writing[transaction.group(1)] = "READ_WRITE" in transaction.group(2)
        elif event == "COMMIT_TRANSACTION" and transaction and writing.get(transaction.group(1)):
            yield "commit"
        elif event == "EXECUTE_STATEMENT_FINISH":
            start = next((i for i, l in enumerate(lines) if l.startswith("-----")), None)
            if start is None:
                continue
            text, params = [], {}
            for line in lines[start + 1:]:
                p = PARAM.match(line)
                if p:
                    params[int(p.group(1))] = (p.group(2), p.group(3))
                elif END_OF_TEXT.match(line):
                    break
                elif not params:
                    text.append(line)
            yield with_parameters("\n".join(text).strip(), params)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fb_trace_replay.py TRACE_LOG")
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        log = f.read()
    out = []
    for s in statements(log):
        # a statement with a ; of its own (a PSQL block) needs another terminator
        out.append("set term ^ ;\n%s^\nset term ; ^" % s if ";" in s else s + ";")
    out.append("commit;")
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("latin-1", errors="replace"))


if __name__ == "__main__":
    main()
