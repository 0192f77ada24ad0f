#!/usr/bin/env python3
"""The convention check on a small tree: each rule passes in its home, in a file allowed on
purpose and in comments, and fails elsewhere; an empty catch (...) passes only with a comment."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-conventions.py")
loader_def = importlib.util.spec_from_file_location("check_conventions", SCRIPT)
check_conventions = importlib.util.module_from_spec(loader_def)
loader_def.loader.exec_module(check_conventions)


# the quantities the chain states round with the old helper, as the check names them
KETTE = ("const double a = mySimpleRoundTo(summe(0), -2);\nconst double b = mySimpleRoundTo(summe(1), -2);\n"
         "if (mySimpleRoundTo(rechnung, -2) != mySimpleRoundTo(auftrag, -2))\n    return 0;\n")


class CheckConventions(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="check-conventions-")
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_cases(self):
        cases = [
            ("a message box in the ui layer", {"platform/ui/core/Message.cpp": "QMessageBox box;\n"}, None),
            ("a message box elsewhere", {"velmaro/core/A.cpp": "\n  QMessageBox box;\n"},
             "velmaro/core/A.cpp:2: QMessageBox"),
            ("a file dialog named in a comment", {"velmaro/core/A.cpp": "// no QFileDialog here\n/* QFileDialog */\n"}, None),
            ("a file dialog a test answers", {"velmaro/core/tests/T.cpp": "static_cast<QFileDialog&>(d);\n"}, None),
            ("an allowed file", {"gui/src/app/controls/SmallDialogs.cpp": "QFileDialog d;\n"}, None),
            ("an input box outside the seam", {"velmaro/banking/T.cpp": "QInputDialog::getText(w, t, p);\n"},
             "velmaro/banking/T.cpp:1: QInputDialog"),
            ("a colour picker outside the seam", {"velmaro/settings/G.cpp": "QColorDialog::getColor(c, w);\n"},
             "velmaro/settings/G.cpp:1: QColorDialog"),
            ("a font dialog in the seam", {"platform/ui/core/StdDialogs.cpp": "QFontDialog dialog(f, p);\n"}, None),
            ("a dialog run by its own exec", {"velmaro/receivables/D.cpp": "ui::DialogBase fenster;\nfenster.exec();\n"},
             "velmaro/receivables/D.cpp:2: fenster.exec()"),
            ("a window form run by its own exec",
             {"velmaro/receivables/L.cpp": "auto f = std::make_unique<TFormLastschrift>(x);\nconst int r = f->exec();\n"},
             "velmaro/receivables/L.cpp:2: f->exec()"),
            ("a dialog through the seam", {"velmaro/receivables/D.cpp": "QDialog d;\nui::execModal(d);\n"}, None),
            ("an event loop and a menu run by exec",
             {"velmaro/core/W.cpp": "QEventLoop warten;\nwarten.exec();\nQMenu m;\nm.exec(pos);\n"}, None),
            ("a dialog run by exec in the ui layer", {"platform/ui/core/Modal.cpp": "QDialog& d = x;\nd.exec();\n"},
             None),
            ("an error code in the data layer", {"platform/fb/Error.h": "constexpr long io_error = 335544344;\n"}, None),
            ("an error code in a test", {"velmaro/core/tests/T.cpp": "fb::Error(335544665, t);\n"},
             "velmaro/core/tests/T.cpp:1: 335544665"),
            ("a status in its header", {"platform/native/NtTypes.h": "STATUS_X = 0xC0000001;\n"}, None),
            ("a status elsewhere", {"gui/src/image/A.cpp": "return 0xc000000d;\n"}, "gui/src/image/A.cpp:1: 0xc000000d"),
            ("a status in a test", {"gui/src/app/tests/T.cpp": "f.engine->result = 0xC0000001;\n"},
             "gui/src/app/tests/T.cpp:1: 0xC0000001"),
            ("a status in a text a person reads", {"gui/src/app/D.cpp": 'auto t = "Dienst fehlt (0xC0000034).";\n'}, None),
            ("a colour that looks like a status", {"platform/ui/A.cpp": "TColor(0x80000005);\n"}, None),
            ("the server's port in business code", {"velmaro/core/S.cpp": 'server += "/5143";\n'}, "velmaro/core/S.cpp:1: 5143"),
            ("the administrator by name", {"velmaro/dbadmin/A.cpp": 'c.setUserName("SYSDBA");\n'}, '"SYSDBA"'),
            ("the administrator in a message", {"velmaro/dbadmin/A.cpp": 'auto t = "Der Benutzer \'SYSDBA\' fehlt";\n'}, None),
            ("the port in the database layer", {"platform/fb/ServerFacts.h": "constexpr quint16 kServerPort = 5143;\n"}, None),
            ("a hand-made replace", {"platform/winsys/S.cpp": "return std::rename(tmp.c_str(), f.c_str()) == 0;\n"},
             "platform/winsys/S.cpp:1: std::rename("),
            ("the replace in its home", {"platform/rtl/AtomicFile.cpp": "if (::rename(t, p) != 0)\n"}, None),
            ("a method of that name", {"velmaro/core/R.cpp": "fs.rename(a, b); QDir().rename(a, b);\n"}, None),
            ("a save file in business code", {"velmaro/output/W.cpp": "QSaveFile f(pfad);\n"},
             "velmaro/output/W.cpp:1: QSaveFile"),
            ("a comma swapped for a point", {"velmaro/core/Z.cpp": "t.replace(QLatin1Char(','), QLatin1Char('.'));\n"},
             "velmaro/core/Z.cpp:1: replace("),
            ("a comma swapped as char16_t", {"platform/fb/Z.cpp": "t.replace(u',', u'.').toDouble(&ok);\n"},
             "platform/fb/Z.cpp:1: replace("),
            ("the number reader in rtl", {"platform/rtl/NumberFormat.cpp": "t.replace(u',', u'.');\n"}, None),
            ("a point swapped for a comma to write", {"velmaro/core/Z.cpp": "\nt.replace(u'.', u',');\n"},
             "velmaro/core/Z.cpp:2: replace("),
            ("a number written and its point swapped as text",
             {"velmaro/output/S.cpp": 'return QString::number(d, \'g\', 15).replace(QStringLiteral("."), QStringLiteral(","));\n'},
             "velmaro/output/S.cpp:1: replace("),
            ("the number writer in rtl", {"platform/rtl/NumberFormat.cpp": "s.replace(u'.', u',');\n"}, None),
            ("other characters replaced", {"velmaro/core/Z.cpp": "t.replace(u'.', u'_'); t.replace(u',', u';');\n"}, None),
            ("an option's rate read without its comma",
             {"velmaro/interchange/W.cpp": "\nsatz = DataModuleMain->HoleOptionsWert(55).trimmed().toDouble();\n"},
             "velmaro/interchange/W.cpp:2: DataModuleMain->HoleOptionsWert(55).trimmed().toDouble("),
            ("a stored setting read without its comma",
             {"velmaro/articles/H.cpp": "const double m = ini.readString(a, QStringLiteral(\"MGKZ\")).toDouble(&ok);\n"},
             "velmaro/articles/H.cpp:1: ini.readString("),
            ("a text variable read without its comma",
             {"velmaro/core/E.cpp": "bool f(const QString& text)\n{\n    const QString t = text.trimmed();\n"
                                    "    return t.toDouble(&ok) != 0;\n}\n"}, "velmaro/core/E.cpp:4: t.toDouble("),
            ("a part of a split text",
             {"velmaro/output/P.cpp": "const QStringList parts = s.split(u' ');\nw = parts[1].toDouble();\n"},
             "velmaro/output/P.cpp:2: parts[1].toDouble("),
            ("values and fields of a row",
             {"velmaro/reports/R.cpp": "QString v;\nvoid g()\n{\n    const QVariant v = q.value(0);\n    x = v.toDouble();\n"
                                       "    y = q.fieldByName(n).asDouble() + m.value(z).toDouble();\n}\n"}, None),
            ("a text read through rtl", {"velmaro/core/E.cpp": "d = rtl::StrToFloatStored(t).value_or(0);\n"}, None),
            ("a script's number literal", {"platform/report/script/Lexer.cpp": "QString text;\nt.value = text.toDouble(&ok);\n"},
             None),
            ("a German date written by hand", {"velmaro/core/D.cpp": 'd.toString(QStringLiteral("dd.MM.yyyy"));\n'},
             "velmaro/core/D.cpp:1: toString("),
            ("a German date read by hand", {"velmaro/core/D.cpp": 'QDate::fromString(t, S("d.M.yyyy"));\n'},
             "velmaro/core/D.cpp:1: fromString("),
            ("a date with its time", {"velmaro/core/D.cpp": 'd.toString(QStringLiteral("dd.MM.yyyy hh:mm"));\n'}, None),
            ("a date edit's display format", {"velmaro/core/D.cpp": 'e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));\n'},
             None),
            ("a two-digit year read by hand", {"velmaro/interchange/W.cpp": 'd = QDate::fromString(t, QStringLiteral("dd.MM.yy"));\n'},
             "velmaro/interchange/W.cpp:1: fromString("),
            ("a German date with its time read by hand",
             {"velmaro/core/D.cpp": 'QDateTime::fromString(t, QLatin1String("d.M.yyyy H:mm"));\n'}, "velmaro/core/D.cpp:1:"),
            ("a two-digit year written for a peer", {"velmaro/receivables/L.cpp": 'd.toString(QStringLiteral("dd.MM.yy"));\n'},
             None),
            ("a date read through a list of patterns",
             {"velmaro/core/E.cpp": 'for (const char* f : { "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy" }) {\n'
                                    '    d = QDateTime::fromString(t, QString::fromLatin1(f));\n'},
             "velmaro/core/E.cpp:1: a list of date patterns"),
            ("ISO patterns tried in turn",
             {"velmaro/interchange/S.cpp": 'for (const QString& f : { QStringLiteral("yyyy-MM-dd HH:mm:ss"),\n'
                                           '         QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd") })\n'},
             "velmaro/interchange/S.cpp:1: a list of date patterns"),
            ("the reader's own patterns in rtl",
             {"platform/rtl/GermanFormat.cpp": 'static const char* const forms[] = { "d.M.yyyy H:mm", "yyyy-MM-dd H:mm" };\n'},
             None),
            ("grid columns with display formats",
             {"velmaro/articles/A.cpp": 'return { spalte("DATE", S("Datum"), 100, S("dd.MM.yyyy")), '
                                        'spalte("DEL", S("Termin"), 110, S("dd.MM.yyyy")) };\n'}, None),
            ("one fixed format of a file", {"velmaro/calendar/K.cpp": 'QDate::fromString(v.left(8), S("yyyyMMdd"));\n'}, None),
            ("a locale in rtl", {"platform/rtl/GermanFormat.cpp": "QLocale german;\n"}, None),
            ("a locale elsewhere", {"velmaro/reports/A.cpp": "QLocale::German;\n"}, "velmaro/reports/A.cpp:1: QLocale"),
            ("a locale in a string", {"velmaro/reports/A.cpp": 'auto s = "QLocale";\n'}, "QLocale"),
            ("/proc in winsys", {"platform/winsys/P.cpp": 'opendir("/proc");\n'}, None),
            ("/sys in business code", {"velmaro/core/W.cpp": 'QFile f("/sys/class/block/" + n);\n'},
             'velmaro/core/W.cpp:1: "/sys/class/block/"'),
            ("/proc in a comment", {"velmaro/core/W.cpp": "// read /proc/self/task\n"}, None),
            ("a path that only starts alike", {"velmaro/core/W.cpp": 'auto p = "/system/x";\n'}, None),
            ("an empty catch (...)", {"velmaro/core/C.cpp": "try {\n    f();\n} catch (...) {\n}\n"},
             "velmaro/core/C.cpp:3: an empty catch (...)"),
            ("an empty catch (...) saying why", {"velmaro/core/C.cpp": "try {\n} catch (...) {\n    // nothing lost\n}\n"}, None),
            ("a comment on the line above", {"velmaro/core/C.cpp": "// the file may be gone\ntry { f(); } catch (...) {}\n"}, None),
            ("a catch that does something", {"velmaro/core/C.cpp": "try { f(); } catch (...) { g(); }\n"}, None),
            ("a line total rounded by hand", {"velmaro/documents/engine/A.cpp":
                                               "p.TOTALNET_AD = mySimpleRoundTo(q * n, -2);\n"},
             "velmaro/documents/engine/A.cpp:1: .TOTALNET_AD ="),
            ("a gross profit written from a sum of its own", {"velmaro/documents/lines/F.cpp":
                                                             'setzen(q, "TOTALGROSSPROFIT", zahl(q, "X") - m * e);\n'},
             "velmaro/documents/lines/F.cpp:1: setzen("),
            ("the line arithmetic in its home, with its named roundings",
             {"velmaro/documents/engine/uPositionsBetraege.cpp":
                  "p.PRICENET_AD = n.alsZahl();\nreturn { mySimpleRoundTo(static_cast<double>(w), -2) };\n"
                  "betrag = std::nearbyint(betrag * 20) / 20;\n"}, None),
            ("a line amount written as computed", {"velmaro/documents/lines/F.cpp":
                                                   'setzen(q, "TOTALNET_AD", r.TOTALNET_AD);\nif (p.TOTALGROSSPROFIT == 0)\n'},
             None),
            ("a document total summed in doubles", {"velmaro/documents/engine/S.cpp":
                                                    'k.fieldByName(QStringLiteral("TOTALGROSS")).setDouble(n + v1 + v2);\n'},
             'velmaro/documents/engine/S.cpp:1: "TOTALGROSS")).setDouble('),
            ("a document total from the money type", {"velmaro/documents/engine/S.cpp":
                                                      'k.fieldByName(QStringLiteral("TOTALGROSS")).setDouble('
                                                      '(n + v1 + v2).toDouble()); // Money n\n'
                                                      'k.fieldByName(QStringLiteral("VAT1")).setDouble('
                                                      'rtl::RoundToCents(b - n));\n'}, None),
            ("an invoice line's total as a parameter", {"velmaro/documents/partial/T.cpp":
                                                        'ausfuehren(t, sql, { { "TOTAL", mySimpleRoundTo(q * p) } });\n'},
             'velmaro/documents/partial/T.cpp:1: { "TOTAL",'),
            ("an invoice line's total from the line arithmetic", {"velmaro/documents/partial/T.cpp":
                                                                  'f(t, { { "TOTAL", MengeMalPreisAufCent(q, p) }, '
                                                                  '{ "TOTALGROSSPROFIT", -g } });\n'}, None),
            ("a printed line total computed again", {"velmaro/documents/engine/R.cpp":
                                                     'r.setValue(L("P_TOTALNET"), gerundet(menge * preis));\n'},
             'velmaro/documents/engine/R.cpp:1: setValue(L("P_TOTALNET"),'),
            ("a printed line total as stored", {"velmaro/documents/engine/R.cpp":
                                                'r.setValue(L("P_TOTALNET"), zahl(pos, "TOTALNET_AD"));\n'
                                                'r.setValue(L("P_ARTDESCR"), a + b);\n'}, None),
            ("the money type in its home", {"platform/rtl/Money.cpp": "s.TOTAL = a * b;\n"}, None),
            ("a payment's amount rounded by the old helper", {"velmaro/receivables/Z.cpp":
                                                             "n.betrag = mySimpleRoundTo(offen + gebuehr);\n"},
             "velmaro/receivables/Z.cpp:1: mySimpleRoundTo"),
            ("amounts compared in cents of their own", {"velmaro/banking/statement/K.cpp":
                                                        "\nif (rtl::AmountToCents(a) > rtl::AmountToCents(b))\n"},
             "velmaro/banking/statement/K.cpp:2: AmountToCents"),
            ("a discount split by hand", {"velmaro/bookkeeping/records/F.cpp":
                                          "const qint64 m = std::llround(double(n) * satz / 100.0);\n"},
             "velmaro/bookkeeping/records/F.cpp:1: std::llround"),
            ("a shortfall to the even neighbour", {"velmaro/receivables/Z.cpp":
                                                   "const double d = std::nearbyint((b - p) * 100) / 100;\n"},
             "velmaro/receivables/Z.cpp:1: std::nearbyint"),
            ("a quantity kept by the old helper", {"velmaro/documents/partial/T.cpp":
                                                   "const double offen = mySimpleRoundTo(a - b);\n"},
             "velmaro/documents/partial/T.cpp:1: mySimpleRoundTo"),
            ("a payment correction summed in doubles", {"velmaro/receivables/Z.cpp":
                                                        's.paramByName(QStringLiteral("RDIFF")).setDouble(b - n);\n'},
             'velmaro/receivables/Z.cpp:1: "RDIFF")).setDouble('),
            ("a record's gross amount from cents of its own", {"velmaro/bookkeeping/records/F.cpp":
                                                               "d.AMOUNTGROSS = double(g - h) / 100;\n"},
             "velmaro/bookkeeping/records/F.cpp:1: .AMOUNTGROSS ="),
            ("an open amount in a list's row", {"velmaro/receivables/U.cpp":
                                                'q.setValue(QStringLiteral("RESTAMOUNT"), brutto - bezahlt);\n'},
             'velmaro/receivables/U.cpp:1: setValue(QStringLiteral("RESTAMOUNT"),'),
            ("payment amounts from the money type", {"velmaro/receivables/Z.cpp":
                                                     's.paramByName(QStringLiteral("RDIFF")).setDouble(rdiff.toDouble());\n'
                                                     'd.AMOUNTGROSS = rtl::Money::fromCents(g - h).toDouble();\n'
                                                     'q.setValue(QStringLiteral("RESTAMOUNT"), (b - p).rounded().toDouble());\n'
                                                     'f("AMOUNT").setDouble((ausgabe ? -betrag : betrag).toDouble());\n'
                                                     'l.AMOUNT = (offen + gebuehren).rounded().toDouble();\n'},
             None),
            ("a document line's quantity named AMOUNT", {"velmaro/documents/engine/K.cpp":
                                                         '{ "AMOUNT", a - b }, { "X", q }\n'}, None),
            ("a stock movement's quantity named AMOUNT", {"velmaro/purchasing/engine/L.cpp":
                                                          '{ "AMOUNT", neu - alt }\n'}, None),
            ("an amount rounded by the old helper in the document engine",
             {"velmaro/documents/engine/K.cpp": "const double offen = mySimpleRoundTo(brutto - bezahlt, -2);\n"},
             "velmaro/documents/engine/K.cpp:1: mySimpleRoundTo"),
            ("an open amount rounded in an invoice list",
             {"velmaro/documents/lists/R.cpp": "\nreturn mySimpleRoundTo(brutto - bezahlt);\n"},
             "velmaro/documents/lists/R.cpp:2: mySimpleRoundTo"),
            ("a tax form's cents of their own", {"velmaro/bookkeeping/taxforms/S.cpp":
                                                 "return rtl::AmountToCents(f.asDouble());\n"},
             "velmaro/bookkeeping/taxforms/S.cpp:1: AmountToCents"),
            ("quantities in their named places, however spaced",
             {"velmaro/documents/engine/uKettenstatus.cpp": KETTE.replace("summe(0), -2", "summe(0),\n    -2"),
              "velmaro/purchasing/engine/uDataModuleEinkaufLager.cpp":
                  "return rtl::AmountToCents(mengeA) == rtl::AmountToCents(mengeB);\n"}, None),
            ("an amount beside the named places",
             {"velmaro/documents/engine/uKettenstatus.cpp": KETTE + "const double b = mySimpleRoundTo(brutto, -2);\n"},
             "velmaro/documents/engine/uKettenstatus.cpp:5: mySimpleRoundTo"),
            ("a named place that rounds no more",
             {"velmaro/documents/engine/uKettenstatus.cpp": KETTE.replace("mySimpleRoundTo(summe(1), -2)", "y")},
             "velmaro/documents/engine/uKettenstatus.cpp: mySimpleRoundTo(summe(1), -2): rounds there no more"),
            ("a named call in another file", {"velmaro/documents/engine/uB.cpp": "a = mySimpleRoundTo(summe(0), -2);\n"},
             "velmaro/documents/engine/uB.cpp:1: mySimpleRoundTo"),
            ("a web-shop price rounded by the old helper", {"velmaro/interchange/W.cpp":
                                                           'o.setze("SHIPPING_NET", mySimpleRoundTo(b / 1.19));\n'},
             "velmaro/interchange/W.cpp:1: mySimpleRoundTo"),
            ("a transfer's cents of their own", {"platform/banking/A.cpp":
                                                 "QByteArray::number(rtl::AmountToCents(*betrag));\n"},
             "platform/banking/A.cpp:1: AmountToCents"),
            ("sample lines rounded by hand", {"velmaro/dbadmin/tools/M.cpp":
                                              '{ "BRUTTO", std::round(m * p * 119) / 100 },\n'},
             "velmaro/dbadmin/tools/M.cpp:1: std::round"),
            ("a delivered quantity in the named exception",
             {"velmaro/purchasing/screens/uBestellPositionenZeilen.cpp": "if (std::round(geliefert) > 0)\n"}, None),
            ("a delivered quantity elsewhere in the purchase screens",
             {"velmaro/purchasing/screens/B.cpp": "if (std::round(geliefert) > 0)\n"},
             "velmaro/purchasing/screens/B.cpp:1: std::round"),
            ("the old helpers named in a comment", {"velmaro/receivables/Z.cpp":
                                                    "// no mySimpleRoundTo(x) or std::round(x) here\n"}, None),
            ("a struct of slots the register holds",
             {"velmaro/core/uXDienste.h": "struct TXDienste { std::function<void()> A; };\nTXDienste& XDienste();\n",
              "velmaro/core/uXDienste.cpp": "TXDienste& XDienste() { static TXDienste d; return d; }\n"
                                            "VELMARO_DIENSTE_VERZEICHNEN(XDienste)\n"}, None),
            ("a struct of slots nobody registered",
             {"velmaro/core/uXDienste.h": "struct TXDienste { std::function<void()> A; };\n\n"
                                          "inline TXDienste& XDienste()\n{\n    static TXDienste d;\n}\n"},
             "velmaro/core/uXDienste.h:3: XDienste: a hook the register does not hold"),
            ("a single slot registered under another name",
             {"velmaro/documents/header/uA.h": "namespace a {\nstd::function<int(fb::Transaction& t, int n)>& Neu();\n}\n",
              "velmaro/documents/header/uA.cpp": "VELMARO_PLATZ_VERZEICHNEN(ANeu, bool(a::Neu()))\n"}, None),
            ("a single slot nobody registered",
             {"velmaro/interchange/uB.h": "// a slot\nstd::function<int(const QString& s)>& FormularDienst();\n"},
             "velmaro/interchange/uB.h:2: FormularDienst: a hook"),
            ("a slot of a named type nobody registered",
             {"velmaro/documents/routing/uL.h": "using TDrucker = std::function<void(const Doc& d)>;\n"
                                                "TDrucker& Drucker();\n"},
             "velmaro/documents/routing/uL.h:2: Drucker: a hook"),
            ("a slot of a named type registered",
             {"velmaro/documents/routing/uL.h": "using TDrucker = std::function<void(const Doc& d)>;\n"
                                                "TDrucker& Drucker();\n",
              "velmaro/documents/routing/uL.cpp": "VELMARO_PLATZ_VERZEICHNEN(Drucker, bool(Drucker()))\n"}, None),
            ("a setter whose slot nobody registered",
             {"velmaro/calendar/uK.h": "using Opener = std::function<void(int id)>;\nvoid setOpener(Opener o);\n",
              "velmaro/calendar/uK.cpp": "void setOpener(Opener o) { opener() = std::move(o); }\n"},
             "velmaro/calendar/uK.h:2: setOpener: a hook"),
            ("a setter whose slot is registered, and a class's setter",
             {"velmaro/calendar/uK.h": "void setOpener(std::function<void(int id)> o);\n"
                                       "class T {\n    void setQuelle(std::function<int()> q);\n};\n",
              "velmaro/calendar/uK.cpp": "VELMARO_PLATZ_VERZEICHNEN(KOeffnen, bool(opener()))\n"}, None),
            ("a class's own seam and a test's slot",
             {"velmaro/core/uC.h": "class C {\n    static std::function<QDateTime()>& Uhr();\n};\n",
              "velmaro/core/tests/T.h": "std::function<void()>& Attrappe();\n"}, None),
            ("a filter's like made a regular expression",
             {"platform/memtable/Filter.cpp": "case Node::Like:\n    return QRegularExpression(re).match(a).hasMatch();\n"},
             "platform/memtable/Filter.cpp:2: QRegularExpression"),
            ("a filter's like matched by hand",
             {"platform/fb/Filter.cpp": "bool eval(const rtl::FilterNode& n)\n{\n    if (p[i] == QLatin1Char('%'))\n"},
             "platform/fb/Filter.cpp:3: == QLatin1Char('%')"),
            ("a filter's date read as a date alone",
             {"platform/fb/Filter.cpp": "const rtl::FilterNode* n;\nd = rtl::StrToDate(s);\n"},
             "platform/fb/Filter.cpp:2: StrToDate("),
            ("a filter's date read by a pattern of its own",
             {"platform/memtable/Filter.cpp": "const rtl::FilterNode* n;\nd = QDate::fromString(s, f);\n"},
             "platform/memtable/Filter.cpp:2: QDate::fromString"),
            ("a filter's literals through the reader beside the parser",
             {"platform/fb/Filter.cpp": "case Node::Like:\n    return rtl::FilterLike(a, b, ci);\n"
                                        "d = rtl::StrToDateTime(v);\n"}, None),
            ("the matcher in its home", {"platform/rtl/FilterSyntax.cpp": "FilterNode n;\nif (p[pi] == u'%')\n"}, None),
            ("a regular expression where no filter is walked",
             {"platform/ui/grid/SortFilterModel.cpp": "re += QRegularExpression::escape(QString(c));\n"}, None),
            ("a field read byte by byte", {"platform/fb/E.cpp": "uint32_t c = uint32_t(b[p]) | uint32_t(b[p + 1]) << 8;\n"},
             "platform/fb/E.cpp:1: b[p]"),
            ("a field read from fixed places", {"gui/src/app/tests/T.cpp": "n = uint8_t(boot[14]) | uint8_t(boot[15]) << 8;\n"},
             "gui/src/app/tests/T.cpp:1:"),
            ("a field written byte by byte", {"mergefile/Q.cpp": "p[0] = Byte(v);\np[1] = Byte(v >> 8);\n"},
             "mergefile/Q.cpp:1:"),
            ("text appended byte by byte",
             {"platform/registry/H.cpp": "for (char16_t c : s) {\n    v.data.push_back(c & 0xFF);\n    v.data.push_back(c >> 8);\n}\n"},
             "platform/registry/H.cpp:2:"),
            ("the fields in their home", {"platform/rtl/Endian.h": "return uint32_t(p[0]) | uint32_t(p[1]) << 8;\n"}, None),
            ("big-endian fields", {"platform/ldm/L.cpp": "v = p[0] << 8 | p[1];\nw = p[0] << 16 | p[1] << 8 | p[2];\n"
                                   "q[0] = v >> 8;\nq[1] = v;\nout.push_back(v >> 8);\nout.push_back(v);\n"}, None),
            ("bytes of different fields", {"platform/fb/S.cpp": "n = p[1] | p[3] << 8;\nm = a[0] | b[1] << 8;\n"
                                           "out.push_back(tag);\nout.push_back(len >> 8);\nq[0] = 1;\nq[1] = len >> 8;\n"}, None),
            ("four actions added one by one",
             {"velmaro/articles/A.cpp": "{\n    ActionNeu = actions().add(QStringLiteral(\"ActionNeu\"), QStringLiteral(\"Neu\"),\n"
                                        "        QKeySequence(Qt::Key_F2), [this] { Neu(); });\n"
                                        "    ActionNeu->setIcon(icon(\"neu\"));\n"
                                        "    ActionLoeschen = a.add(QStringLiteral(\"ActionLoeschen\"), t, {}, [this] { f(); });\n"
                                        "    ActionOK = a.add(QStringLiteral(\"ActionOK\"), t);\n"
                                        "    ActionAbbrechen = list->add(QStringLiteral(\"ActionAbbrechen\"), t);\n}\n"},
             "velmaro/articles/A.cpp:2: 4 actions"),
            ("three actions, or four with other work between",
             {"velmaro/articles/A.cpp": "ActionNeu = a.add(QStringLiteral(\"ActionNeu\"), t);\n"
                                        "ActionOK = a.add(QStringLiteral(\"ActionOK\"), t);\n"
                                        "ActionAbbrechen = a.add(QStringLiteral(\"ActionAbbrechen\"), t);\n"
                                        "layout->addWidget(knopf);\n"
                                        "ActionDrucken = a.add(QStringLiteral(\"ActionDrucken\"), t);\n"}, None),
            ("commands as a table", {"velmaro/articles/A.cpp": "static constexpr ui::Command<F> k[] = {\n"
                                                               "    { &F::ActionNeu, \"ActionNeu\", \"Neu\" },\n};\n"
                                                               "ui::addCommands(actions(), *this, k);\n"}, None),
            ("four actions in a window whose constructor was cut into parts (no longer let through)",
             {"velmaro/documents/editor/uBriefTextFormat.cpp": "A = a.add(\"A\");\nB = a.add(\"B\");\nC = a.add(\"C\");\n"
                                                     "D = a.add(\"D\");\n"},
             "velmaro/documents/editor/uBriefTextFormat.cpp:1: 4 actions"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                r = subprocess.run([sys.executable, SCRIPT, "--root", self.tree(files)], capture_output=True, text=True)
                self.assertEqual(r.returncode, 1 if message else 0, r.stdout)
                if message:
                    self.assertIn(message, r.stdout)

    def test_engines_show_no_boxes_and_set_no_cursor(self):
        cases = [
            ("an engine that hands its message back",
             {"velmaro/documents/engine/uA.cpp": '#include "velmaro/documents/engine/uVorgangsMeldung.h"\n'
                                                 "fehler = { TVorgangsMeldung::Art::Fehler, t, x };\n"}, None),
            ("a message box included in an engine",
             {"velmaro/documents/engine/uA.cpp": '#include "velmaro/core/data/uX.h"\n'
                                                 '#include "platform/ui/core/Message.h"\n'},
             "velmaro/documents/engine/uA.cpp:2: #include \"platform/ui/core/Message.h\": a message box or cursor"),
            ("a wait cursor in another engine",
             {"velmaro/purchasing/engine/uB.cpp": "void f()\n{\n    ui::WaitCursor warten;\n}\n"},
             "velmaro/purchasing/engine/uB.cpp:3: ui::WaitCursor"),
            ("a standard message called in an engine header",
             {"gui/src/image/engine/C.h": "inline void f() { MeldungAnzeigen(t); }\n"},
             "gui/src/image/engine/C.h:1: MeldungAnzeigen("),
            ("boxes in a comment, in the engine's tests and above the engine",
             {"velmaro/documents/engine/uA.cpp": "// no ui::showMessage here: the caller shows it\n",
              "velmaro/documents/engine/tests/T.cpp": '#include "platform/ui/core/Message.h"\nui::showMessage(m);\n',
              "velmaro/documents/lines/uL.cpp": '#include "platform/ui/core/ScreenCursor.h"\nui::WaitCursor w;\n',
              "velmaro/purchasing/engine/tools/purchasing_stock_probe.cpp": "ui::setMessageHandler(h);\n"}, None),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                r = subprocess.run([sys.executable, SCRIPT, "--root", self.tree(files)], capture_output=True, text=True)
                self.assertEqual(r.returncode, 1 if message else 0, r.stdout)
                if message:
                    self.assertIn(message, r.stdout)

    def test_functions_of_files_that_build_widgets_stay_short(self):
        def function(head, lines, inside="    auto* l = new QLabel(this);\n"):
            return head + "\n{\n" + inside * (lines - 3) + "}\n"

        widgets = "#include <QLabel>\n\n"
        long_ctor = function("TForm::TForm(QWidget* parent)\n    : ui::DialogBase(parent)\n    , a_{ 1 }", 148)
        cases = [
            ("a constructor of 149 lines", {"velmaro/core/F.cpp": widgets + function("TForm::TForm(QWidget* p)", 149)},
             None),
            ("a constructor of 150 lines with its initialisers",
             {"velmaro/core/F.cpp": widgets + "namespace {\nint x = 0;\n}\n" + long_ctor},
             "velmaro/core/F.cpp:6: TForm::TForm: 150 lines in a file that builds widgets"),
            ("a long function of a frame through the program's helpers",
             {"velmaro/articles/F.cpp": '#include "platform/ui/widgets/Panel.h"\n'
                                         "VELMARO_DIENSTE_VERZEICHNEN(Dienste)\n"
                                         + function("void TFrame::createFrame() const", 160, "    f();\n")},
             "velmaro/articles/F.cpp:3: TFrame::createFrame: 160 lines"),
            ("a long lambda in a class's member",
             {"platform/ui/core/W.cpp": "#include <QtWidgets/QWidget>\nclass A {\npublic:\n"
                                        + function("    void f()", 155, "    [] { g(); };\n") + "};\n"},
             "platform/ui/core/W.cpp:4: f: 155 lines"),
            ("a long table and a long function without widgets",
             {"velmaro/core/T.cpp": widgets + "const int kTabelle[] = {\n" + "    1,\n" * 200 + "};\n",
              "velmaro/core/R.cpp": "#include <QApplication>\n#include <QString>\n" + function("int f(int a)", 200)},
             None),
            ("a long function in a test", {"velmaro/core/tests/T.cpp": widgets + function("TEST(A, B)", 200)}, None),
            ("braces in characters with a prefix, and digit separators",
             {"velmaro/core/F.cpp": widgets + function("void f()", 150, "    s += u'{'; n = 1'000; t = U'}';\n")},
             "velmaro/core/F.cpp:3: f: 150 lines"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                r = subprocess.run([sys.executable, SCRIPT, "--root", self.tree(files)], capture_output=True, text=True)
                self.assertEqual(r.returncode, 1 if message else 0, r.stdout)
                if message:
                    self.assertIn(message, r.stdout)

    def test_comments_are_blanked_but_strings_and_lines_kept(self):
        text = 'a = "// not a comment"; // a comment\n/* two\nlines */ b = \'/\';\nc = R"(/* raw */)";\n'
        out = check_conventions.strip_comments(text)
        self.assertEqual(out.count("\n"), text.count("\n"))
        self.assertIn('"// not a comment"', out)
        self.assertNotIn("a comment\n", out)
        self.assertNotIn("two", out)
        self.assertIn("b = '/'", out)
        self.assertIn('R"(/* raw */)"', out)
        bare = check_conventions.strip_comments(text, texts=False)
        self.assertEqual(len(bare), len(text))
        self.assertNotIn("not a comment", bare)
        self.assertNotIn("raw", bare)
        self.assertIn("b = ' '", bare)


if __name__ == "__main__":
    unittest.main()
