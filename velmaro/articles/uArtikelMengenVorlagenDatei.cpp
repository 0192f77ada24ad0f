/*
 * Converts the template tree to and from its binary file and supplies the default tree when no
 * file exists. Encoding builds each node from the inside out, because a chunk's size precedes its
 * content and is known only once the children are encoded. Decoding runs the other way and gives
 * every chunk a reader limited to its own bytes, so a wrong size cannot lead into the neighbouring
 * chunk. Damage found at any depth is thrown as Beschaedigt and becomes nullopt at the top.
 * Loading and saving wrap this in file access and error texts.
 */
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

// Signature: UTF-16LE code units 0x2045 'V' 'T', the stream version, 0x0020 0x2046.
constexpr std::array<std::uint8_t, 6> SignaturAnfang { 0x45, 0x20, 0x56, 0x00, 0x54, 0x00 };
constexpr std::array<std::uint8_t, 4> SignaturEnde { 0x20, 0x00, 0x46, 0x20 };
// Written into the signature and also the highest version the decoder accepts.
constexpr std::uint16_t StreamVersion = 2;

// The chunk types are part of the file format; changing a number makes existing files unreadable.
constexpr std::uint32_t ChunkKnoten = 1;
constexpr std::uint32_t ChunkBasis = 2;
constexpr std::uint32_t ChunkDaten = 4;

// Written into each node to fill the row height field; the decoder skips it.
constexpr std::uint32_t Zeilenhoehe = 18;
// header of the node chunk, header of its base chunk and the base chunk's 17 bytes
constexpr qsizetype MinKnotenBytes = 8 + 8 + 17;
// Bounds of a file read: far above any tree a person builds, low enough that a damaged
// file can neither exhaust memory nor the stack.
constexpr int MaxKnoten = 100000;
// Depth counts from 0 at the top level, and each level costs one recursive call of knotenLesen.
constexpr int MaxTiefe = 200;

// A file that cannot be the template tree.
struct Beschaedigt
{
};

// Reads little-endian values from a bounded stretch of bytes; every read past its end
// fails instead of reaching beyond.
class Leser
{
public:
    // Does not copy the bytes: the buffer must outlive the reader and all readers split off from
    // it.
    Leser(const char* daten, qsizetype laenge)
        : p_(daten)
        , rest_(laenge)
    {
    }

    qsizetype rest() const { return rest_; }
    bool leer() const { return rest_ == 0; }

    // The other reads all go through here, so this is the one place that advances the position.
    // The returned pointer refers to the original buffer.
    const char* bytes(qsizetype n)
    {
        if (n < 0 || n > rest_)
            throw Beschaedigt {};
        const char* anfang = p_;
        p_ += n;
        rest_ -= n;
        return anfang;
    }
    const std::uint8_t* feld(qsizetype breite) { return reinterpret_cast<const std::uint8_t*>(bytes(breite)); }
    std::uint8_t u8() { return *feld(1); }
    std::uint16_t u16() { return rtl::GetLe16(feld(2)); }
    std::uint32_t u32() { return rtl::GetLe32(feld(4)); }
    double f64() { return std::bit_cast<double>(rtl::GetLe64(feld(8))); }
    QString text()
    {
        // The length comes from the file and is compared as 64 bits before it is narrowed, so a
        // count such as 4294967295 is rejected and cannot turn negative.
        const std::uint32_t n = u32();
        if (n > std::uint64_t(rest_))
            throw Beschaedigt {};
        return rtl::fromCp1252(bytes(qsizetype(n)), qsizetype(n));
    }
    // the next size bytes as a reader of their own
    Leser teil(std::uint32_t size)
    {
        // Moves this reader behind the part as well, which is how a chunk of unknown type is
        // skipped without looking at it.
        if (size > std::uint64_t(rest_))
            throw Beschaedigt {};
        return Leser(bytes(qsizetype(size)), qsizetype(size));
    }

private:
    const char* p_;
    qsizetype rest_;
};

class Schreiber
{
public:
    QByteArray out;

    // room for a field of the given width at the end
    std::uint8_t* feld(qsizetype breite)
    {
        // The pointer is valid until the next change to out, so the callers fill the field at
        // once.
        out.resize(out.size() + breite);
        return reinterpret_cast<std::uint8_t*>(out.data()) + out.size() - breite;
    }
    void u8(std::uint8_t v) { out.append(char(v)); }
    void u16(std::uint16_t v) { rtl::PutLe16(feld(2), v); }
    void u32(std::uint32_t v) { rtl::PutLe32(feld(4), v); }
    void f64(double v) { rtl::PutLe64(feld(8), std::bit_cast<std::uint64_t>(v)); }
    void text(const QString& s)
    {
        // The length is that of the encoded bytes, not of the QString, because the reader takes
        // exactly this many bytes.
        const QByteArray b = rtl::toCp1252(s);
        u32(std::uint32_t(b.size()));
        out.append(b);
    }
    void chunk(std::uint32_t typ, const QByteArray& inhalt)
    {
        // The size covers the content without the 8 bytes of type and size in front of it.
        u32(typ);
        u32(std::uint32_t(inhalt.size()));
        out.append(inhalt);
    }
};

// The five inputs of a template in the order of the file.
struct Eingabe
{
    // Pointers into a TTreeData, so one loop can both read and write the fields. They are valid
    // only as long as that object lives and is not moved.
    QString* bez;
    bool* eingabe;
    double* wert;
};
// Reading and writing both follow this order, so changing it changes the file format.
std::array<Eingabe, 5> eingaben(TTreeData& d)
{
    return { { { &d.BezA, &d.EingabeA, &d.WertA }, { &d.BezB, &d.EingabeB, &d.WertB },
        { &d.BezC, &d.EingabeC, &d.WertC }, { &d.BezD, &d.EingabeD, &d.WertD }, { &d.BezE, &d.EingabeE, &d.WertE } } };
}

// Takes a copy because eingaben needs a modifiable object, although nothing is changed here.
QByteArray datenKodieren(TTreeData d)
{
    Schreiber s;
    s.text(d.Name);
    for (const Eingabe& e : eingaben(d)) {
        s.text(*e.bez);
        s.u8(*e.eingabe ? 1 : 0);
        s.f64(*e.wert);
    }
    s.text(d.Formel);
    return s.out;
}

// Must mirror datenKodieren field by field, as the chunk carries no field names or types.
TTreeData datenLesen(Leser& l)
{
    TTreeData d;
    d.Name = l.text();
    for (const Eingabe& e : eingaben(d)) {
        *e.bez = l.text();
        *e.eingabe = l.u8() != 0;
        *e.wert = l.f64();
    }
    d.Formel = l.text();
    // Bytes left over mean the content does not have the expected layout, so the file is refused
    // rather than half understood.
    if (!l.leer())
        throw Beschaedigt {};
    return d;
}

// Returns the complete node chunk including its header. The children sit inside the base chunk,
// behind its 17 fixed bytes: 4 + 4 + 2 + 1 + 1 + 1 + 4.
QByteArray knotenKodieren(const TVorlagenKnoten& k)
{
    Schreiber basis;
    basis.u32(std::uint32_t(k.Kinder.size()));
    basis.u32(Zeilenhoehe);
    basis.u16(0); // state bits
    basis.u8(0); // alignment
    basis.u8(0); // check state
    basis.u8(0); // check type: none
    basis.u32(0); // reserved
    for (const TVorlagenKnoten& kind : k.Kinder)
        basis.out.append(knotenKodieren(kind));
    Schreiber inhalt;
    inhalt.chunk(ChunkBasis, basis.out);
    inhalt.chunk(ChunkDaten, datenKodieren(k.Daten));
    Schreiber knoten;
    knoten.chunk(ChunkKnoten, inhalt.out);
    return knoten.out;
}

// Reads one node and, recursively, its children. The counter anzahl is shared by the whole tree,
// while tiefe grows by one per level.
TVorlagenKnoten knotenLesen(Leser& l, int tiefe, int& anzahl)
{
    // Checked before anything is read, so the recursion ends at the limit whatever the file
    // claims.
    if (++anzahl > MaxKnoten || tiefe > MaxTiefe)
        throw Beschaedigt {};
    if (l.u32() != ChunkKnoten)
        throw Beschaedigt {};
    // From here on reads use the node's own reader; l already stands at the next sibling.
    Leser knoten = l.teil(l.u32());
    TVorlagenKnoten k;
    bool basisGelesen = false;
    // The chunks are taken in whatever order they come. The data chunk may be missing, which
    // leaves the default values.
    while (!knoten.leer()) {
        const std::uint32_t typ = knoten.u32();
        Leser chunk = knoten.teil(knoten.u32());
        if (typ == ChunkBasis) {
            if (basisGelesen)
                throw Beschaedigt {};
            basisGelesen = true;
            const std::uint32_t kinder = chunk.u32();
            chunk.bytes(4 + 2 + 1 + 1 + 1 + 4); // row height, state, alignment, check, reserved
            // Each child needs at least 33 bytes, so 100 remaining bytes allow no more than 3
            // children. Without this check a false count would make reserve ask for a huge block.
            if (kinder > std::uint64_t(chunk.rest() / MinKnotenBytes))
                throw Beschaedigt {};
            k.Kinder.reserve(kinder);
            for (std::uint32_t i = 0; i < kinder; ++i)
                k.Kinder.push_back(knotenLesen(chunk, tiefe + 1, anzahl));
            // The children must fill the base chunk exactly.
            if (!chunk.leer())
                throw Beschaedigt {};
        } else if (typ == ChunkDaten) {
            k.Daten = datenLesen(chunk);
        }
        // chunks of other types are skipped by their size
    }
    // The base chunk carries the child count, so a node without one is damaged.
    if (!basisGelesen)
        throw Beschaedigt {};
    return k;
}

TVorlagenKnoten ordner(const QString& name, std::vector<TVorlagenKnoten> kinder)
{
    TVorlagenKnoten k;
    k.Daten.Name = name;
    k.Kinder = std::move(kinder);
    return k;
}

// a template whose inputs with a label are entered in the document
TVorlagenKnoten vorlage(const QString& name, const QStringList& bezeichnungen, const QString& formel)
{
    TVorlagenKnoten k;
    k.Daten.Name = name;
    k.Daten.Formel = formel;
    // These pointers lead into k.Daten, so k must stay in place while the loop fills the fields.
    const auto felder = eingaben(k.Daten);
    // There are five inputs; further labels are ignored.
    for (qsizetype i = 0; i < bezeichnungen.size() && i < qsizetype(felder.size()); ++i) {
        *felder[std::size_t(i)].bez = bezeichnungen[i];
        *felder[std::size_t(i)].eingabe = true;
    }
    return k;
}

// the three templates of one measure in mm, cm and m: input A for the first measure, B
// for the second ...
std::vector<TVorlagenKnoten> inMmCmM(const QString& eingabe, const QStringList& masse)
{
    std::vector<TVorlagenKnoten> out;
    // The second value is the divisor that turns the unit into metres; for m itself it is empty.
    for (const auto& [einheit, teiler] :
        { std::pair { u"mm", u"/1000" }, std::pair { u"cm", u"/100" }, std::pair { u"m", u"" } }) {
        const QString e = QString::fromUtf16(einheit);
        QStringList bez, faktoren;
        for (qsizetype i = 0; i < masse.size(); ++i) {
            bez << masse[i] + QStringLiteral(" in ") + e;
            // For length and width in cm this gives "(A/100)" and "(B/100)", joined below to
            // "(A/100)*(B/100)". 200 cm by 50 cm then yields 2 * 0.5 = 1 m².
            faktoren << u'(' + QChar(char16_t(u'A' + i)) + QString::fromUtf16(teiler) + u')';
        }
        out.push_back(vorlage(eingabe + QStringLiteral(" in ") + e, bez, faktoren.join(u'*')));
    }
    return out;
}

} // namespace

// Looks at the labels alone: a node with a formula but no label still counts as a folder.
bool TTreeData::IstOrdner() const
{
    return BezA.isEmpty() && BezB.isEmpty() && BezC.isEmpty() && BezD.isEmpty() && BezE.isEmpty();
}

// Builds one root folder with four subjects, each with a folder for the price unit and the
// templates below it. That makes ten templates: three units each for area, length and volume, and
// one for duration.
TVorlagenBaum StandardVorlagenBaum()
{
    const QString laenge = QStringLiteral("Länge"), breite = QStringLiteral("Breite"), hoehe = QStringLiteral("Höhe");
    auto flaeche = inMmCmM(QStringLiteral("Eingabe Länge u. Breite"), { laenge, breite });
    auto strecke = inMmCmM(QStringLiteral("Eingabe Länge"), { laenge });
    auto volumen = inMmCmM(QStringLiteral("Eingabe Länge, Breite u. Höhe"), { laenge, breite, hoehe });
    return { ordner(QStringLiteral("Formel-Vorlagen"),
        {
            ordner(QStringLiteral("Fläche"), { ordner(QStringLiteral("Preis je m²"), std::move(flaeche)) }),
            ordner(QStringLiteral("Länge"), { ordner(QStringLiteral("Preis je lfd. Meter"), std::move(strecke)) }),
            ordner(QStringLiteral("Volumen"), { ordner(QStringLiteral("Preis je m³"), std::move(volumen)) }),
            ordner(QStringLiteral("Dauer"),
                { ordner(QStringLiteral("Preis je Tag u. Stück"),
                    { vorlage(QStringLiteral("Eingabe Menge u. Dauer in Tagen"),
                        { QStringLiteral("Menge"), QStringLiteral("Dauer in Tagen") }, QStringLiteral("(A)*(B)")) }) }),
        }) };
}

// The signature parts and the version make up 6 + 2 + 4 = 12 bytes, followed by the number of
// top-level nodes.
QByteArray VorlagenBaumKodieren(const TVorlagenBaum& baum)
{
    Schreiber s;
    s.out.append(reinterpret_cast<const char*>(SignaturAnfang.data()), SignaturAnfang.size());
    s.u16(StreamVersion);
    s.out.append(reinterpret_cast<const char*>(SignaturEnde.data()), SignaturEnde.size());
    s.u32(std::uint32_t(baum.size()));
    for (const TVorlagenKnoten& k : baum)
        s.out.append(knotenKodieren(k));
    return s.out;
}

std::optional<TVorlagenBaum> VorlagenBaumDekodieren(const QByteArray& bytes)
{
    try {
        Leser l(bytes.constData(), bytes.size());
        const auto* anfang = reinterpret_cast<const unsigned char*>(l.bytes(SignaturAnfang.size()));
        if (!std::equal(SignaturAnfang.begin(), SignaturAnfang.end(), anfang))
            return std::nullopt;
        // Older versions are read with the same layout; a newer one is refused because its layout
        // is unknown.
        if (l.u16() > StreamVersion)
            return std::nullopt;
        const auto* ende = reinterpret_cast<const unsigned char*>(l.bytes(SignaturEnde.size()));
        if (!std::equal(SignaturEnde.begin(), SignaturEnde.end(), ende))
            return std::nullopt;
        const std::uint32_t anzahl = l.u32();
        // The same bound as for child counts, applied before memory is reserved.
        if (anzahl > std::uint64_t(l.rest() / MinKnotenBytes))
            return std::nullopt;
        TVorlagenBaum baum;
        baum.reserve(anzahl);
        // One counter for all top-level nodes, so MaxKnoten limits the whole tree and not each
        // branch.
        int knoten = 0;
        for (std::uint32_t i = 0; i < anzahl; ++i)
            baum.push_back(knotenLesen(l, 0, knoten));
        return baum;
    } catch (const Beschaedigt&) {
        return std::nullopt;
    }
}

QString ArtikelMengenVorlagenDatei()
{
    return rtl::programFile(QString::fromLatin1(ArtikelMengenVorlagenDateiname));
}

int ArtikelMengenVorlagenLaden(const QString& pfad, TVorlagenBaum& baum, QString& fehler)
{
    if (!QFileInfo::exists(pfad)) {
        // The default tree is handed out only after it has been written, so on failure baum keeps
        // its previous content.
        TVorlagenBaum standard = StandardVorlagenBaum();
        if (!ArtikelMengenVorlagenSpeichern(pfad, standard, fehler))
            return 255;
        baum = std::move(standard);
        return 1;
    }
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly)) {
        fehler = QStringLiteral("Die Vorlagendatei \"%1\" kann nicht gelesen werden.").arg(pfad);
        return 255;
    }
    // Decoded into a separate object first; a damaged file therefore leaves the caller's tree
    // untouched.
    std::optional<TVorlagenBaum> gelesen = VorlagenBaumDekodieren(datei.readAll());
    if (!gelesen) {
        fehler = QStringLiteral("Die Vorlagendatei \"%1\" ist beschädigt oder stammt von einer neueren Version.")
                     .arg(pfad);
        return 255;
    }
    baum = std::move(*gelesen);
    return 1;
}

// The tree is encoded completely in memory before the file is replaced.
bool ArtikelMengenVorlagenSpeichern(const QString& pfad, const TVorlagenBaum& baum, QString& fehler)
{
    if (rtl::replaceFileContent(pfad, VorlagenBaumKodieren(baum)))
        return true;
    fehler = QStringLiteral("Die Vorlagendatei \"%1\" kann nicht geschrieben werden.").arg(pfad);
    return false;
}
