#include "velmaro/reports/uArbeitsmappenVorlage.h"

#include "platform/desktop/Workbook.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zlib.h>

namespace {

// The members of a zip file (a workbook is one), read from its central directory; stored
// and deflated members are unpacked.
class ZipArchiv
{
public:
    bool oeffnen(const QString& datei)
    {
        QFile f(datei);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        daten_ = f.readAll();
        // the end record is in the last 64 KiB (its comment at most that long)
        const qsizetype ende = daten_.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (ende < 0 || ende + 22 > daten_.size())
            return false;
        const quint16 anzahl = u16(ende + 10);
        qsizetype pos = qsizetype(u32(ende + 16));
        for (int i = 0; i < anzahl; ++i) {
            if (pos + 46 > daten_.size() || u32(pos) != 0x02014b50)
                return false;
            Eintrag e;
            e.methode = u16(pos + 10);
            e.gepackt = u32(pos + 20);
            e.groesse = u32(pos + 24);
            const quint16 n = u16(pos + 28), x = u16(pos + 30), k = u16(pos + 32);
            e.kopf = u32(pos + 42);
            eintraege_.insert(QString::fromUtf8(daten_.mid(pos + 46, n)), e);
            pos += 46 + n + x + k;
        }
        return true;
    }
    // the unpacked member; empty when missing or damaged
    QByteArray eintrag(const QString& name) const
    {
        const auto it = eintraege_.find(name);
        if (it == eintraege_.end())
            return {};
        const Eintrag& e = it.value();
        const qsizetype kopf = qsizetype(e.kopf);
        if (kopf + 30 > daten_.size() || u32(kopf) != 0x04034b50)
            return {};
        const qsizetype start = kopf + 30 + u16(kopf + 26) + u16(kopf + 28);
        if (start + qsizetype(e.gepackt) > daten_.size())
            return {};
        const QByteArray roh = daten_.mid(start, qsizetype(e.gepackt));
        if (e.methode == 0)
            return roh;
        if (e.methode != 8 || e.groesse > 256u * 1024 * 1024)
            return {};
        QByteArray aus(qsizetype(e.groesse), Qt::Uninitialized);
        z_stream z {};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return {};
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(roh.data()));
        z.avail_in = uInt(roh.size());
        z.next_out = reinterpret_cast<Bytef*>(aus.data());
        z.avail_out = uInt(aus.size());
        const int r = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        return r == Z_STREAM_END && z.total_out == e.groesse ? aus : QByteArray();
    }

private:
    struct Eintrag
    {
        quint16 methode = 0;
        quint32 gepackt = 0, groesse = 0, kopf = 0;
    };
    quint16 u16(qsizetype p) const { return quint16(quint8(daten_[p]) | quint8(daten_[p + 1]) << 8); }
    quint32 u32(qsizetype p) const { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }

    QByteArray daten_;
    QHash<QString, Eintrag> eintraege_;
};

// "BC12" -> row 11, column 54
bool zellAdresse(const QString& ref, int& zeile, int& spalte)
{
    int i = 0, s = 0;
    while (i < ref.size() && ref[i].isLetter())
        s = s * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const int z = ref.mid(i).toInt(&ok);
    if (!ok || s == 0 || z < 1)
        return false;
    zeile = z - 1;
    spalte = s - 1;
    return true;
}

QStringList gemeinsameTexte(const QByteArray& xml)
{
    QStringList l;
    QXmlStreamReader r(xml);
    QString aktuell;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            inSi = true;
            aktuell.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) {
            aktuell += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            inSi = false;
            l << aktuell;
        }
    }
    return l;
}

void blattLesen(const QByteArray& xml, const QStringList& texte, TArbeitsblatt& b)
{
    QXmlStreamReader r(xml);
    int zeile = 0, spalte = 0;
    QString typ;
    bool inZelle = false;
    QString wert;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.name();
            if (n == QLatin1String("col")) {
                const int von = r.attributes().value(QLatin1String("min")).toInt();
                const int bis = r.attributes().value(QLatin1String("max")).toInt();
                const double breite = r.attributes().value(QLatin1String("width")).toDouble();
                for (int c = von; c <= bis && c - von < 64; ++c)
                    b.spaltenBreiten.insert(c - 1, breite);
            } else if (n == QLatin1String("c")) {
                inZelle = zellAdresse(r.attributes().value(QLatin1String("r")).toString(), zeile, spalte);
                typ = r.attributes().value(QLatin1String("t")).toString();
                wert.clear();
            } else if (inZelle && (n == QLatin1String("v") || n == QLatin1String("t"))) {
                wert += r.readElementText();
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("c") && inZelle) {
            inZelle = false;
            QVariant v;
            if (typ == QLatin1String("s"))
                v = texte.value(wert.toInt());
            else if (typ == QLatin1String("str") || typ == QLatin1String("inlineStr"))
                v = wert;
            else if (typ == QLatin1String("b"))
                v = wert == QLatin1String("1");
            else if (!wert.isEmpty())
                v = wert.toDouble();
            if (v.isValid())
                b.zellen.insert({ zeile, spalte }, v);
        }
    }
}

const QRegularExpression& feldMarke()
{
    static const QRegularExpression re(QStringLiteral("<#Datenquelle\\.([A-Za-z0-9_]+)>"));
    return re;
}

const QRegularExpression& parameterMarke()
{
    static const QRegularExpression re(QStringLiteral("<#ParameterWert([0-5])>"));
    return re;
}

// a cell's text with its tags replaced: a cell that is one tag keeps the value's type
QVariant ersetzen(const QVariant& zelle, const TArbeitsmappenDaten& d, const QVariantList* zeile)
{
    if (zelle.typeId() != QMetaType::QString)
        return zelle;
    const QString text = zelle.toString();
    auto wertVon = [&](const QRegularExpressionMatch& m) -> QVariant {
        if (m.captured(0).startsWith(QLatin1String("<#ParameterWert")))
            return d.parameter.value(m.captured(1).toInt(), QStringLiteral("!NV"));
        if (!zeile)
            return {};
        const int i = d.felder.indexOf(m.captured(1).toUpper());
        return i < 0 ? QVariant() : zeile->value(i);
    };
    for (const QRegularExpression* re : { &feldMarke(), &parameterMarke() }) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch() && m.capturedLength(0) == text.size())
            return wertVon(m);
    }
    QString aus;
    int pos = 0;
    static const QRegularExpression alle(QStringLiteral("<#(Datenquelle\\.[A-Za-z0-9_]+|ParameterWert[0-5])>"));
    auto it = alle.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        aus += text.mid(pos, m.capturedStart(0) - pos);
        const QRegularExpressionMatch genau
            = (m.captured(1).startsWith(QLatin1String("Param")) ? parameterMarke() : feldMarke()).match(m.captured(0));
        aus += wertVon(genau).toString();
        pos = m.capturedEnd(0);
    }
    return aus + text.mid(pos);
}

} // namespace

bool ArbeitsmappeLesen(const QString& datei, QList<TArbeitsblatt>& blaetter)
{
    blaetter.clear();
    ZipArchiv zip;
    if (!zip.oeffnen(datei))
        return false;
    const QByteArray mappe = zip.eintrag(QStringLiteral("xl/workbook.xml"));
    const QByteArray bezuege = zip.eintrag(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (mappe.isEmpty() || bezuege.isEmpty())
        return false;
    QMap<QString, QString> ziele;
    for (QXmlStreamReader r(bezuege); !r.atEnd();) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship"))
            ziele.insert(r.attributes().value(QLatin1String("Id")).toString(),
                r.attributes().value(QLatin1String("Target")).toString());
    }
    const QStringList texte = gemeinsameTexte(zip.eintrag(QStringLiteral("xl/sharedStrings.xml")));
    for (QXmlStreamReader r(mappe); !r.atEnd();) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("sheet"))
            continue;
        TArbeitsblatt b;
        b.name = r.attributes().value(QLatin1String("name")).toString();
        QString ziel;
        for (const auto& a : r.attributes())
            if (a.name() == QLatin1String("id"))
                ziel = ziele.value(a.value().toString());
        if (ziel.startsWith(QLatin1Char('/')))
            ziel = ziel.mid(1);
        else
            ziel.prepend(QStringLiteral("xl/"));
        const QByteArray xml = zip.eintrag(ziel);
        if (xml.isEmpty())
            return false;
        blattLesen(xml, texte, b);
        blaetter << b;
    }
    return !blaetter.isEmpty();
}

bool ArbeitsmappeFuellen(const QString& vorlage, const QString& ziel, const TArbeitsmappenDaten& daten)
{
    QList<TArbeitsblatt> blaetter;
    if (!ArbeitsmappeLesen(vorlage, blaetter))
        return false;
    desktop::Workbook mappe(ziel);
    for (const TArbeitsblatt& b : blaetter) {
        if (!mappe.addSheet(b.name))
            return false;
        for (auto it = b.spaltenBreiten.begin(); it != b.spaltenBreiten.end(); ++it)
            mappe.setColumnWidth(it.key(), it.value());
        // the first row with a field tag is the data row
        int datenZeile = -1;
        for (auto it = b.zellen.begin(); it != b.zellen.end() && datenZeile < 0; ++it)
            if (it.value().typeId() == QMetaType::QString && feldMarke().match(it.value().toString()).hasMatch())
                datenZeile = it.key().first;
        const int zusatz = datenZeile < 0 ? 0 : int(daten.zeilen.size()) - 1;
        for (auto it = b.zellen.begin(); it != b.zellen.end(); ++it) {
            const auto [zeile, spalte] = it.key();
            if (zeile == datenZeile) {
                for (size_t i = 0; i < daten.zeilen.size(); ++i)
                    mappe.write(zeile + int(i), spalte, ersetzen(it.value(), daten, &daten.zeilen[i]));
            } else {
                mappe.write(datenZeile >= 0 && zeile > datenZeile ? zeile + zusatz : zeile, spalte,
                    ersetzen(it.value(), daten, nullptr));
            }
        }
    }
    return mappe.close();
}
