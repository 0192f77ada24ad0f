/*
 * Checks that the tree of quantity templates survives being written to its binary file and read
 * back, and that damaged files are refused. The expected bytes are put together here from
 * little-endian numbers and from text converted by iconv, so the encoder is not measured only
 * against its own decoder. The damage tests take an intact encoding and change bytes at fixed
 * offsets; if the file layout moves, those offsets have to move with it.
 */
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"

#include "platform/rtl/Endian.h"
#include "testing/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives empty bytes, the same result as an empty file.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void schreiben(const QString& pfad, const QByteArray& bytes)
{
    QFile f(pfad);
    // ASSERT leaves only this helper, which has to return void for it; the calling test goes on.
    // Truncate drops the old content, so a short case keeps no tail of a longer one before it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Four bytes, lowest first: 11 becomes 0B 00 00 00. Text lengths, chunk types, chunk sizes and
// counts in the file all have this form.
QByteArray u32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    rtl::PutLe32(reinterpret_cast<std::uint8_t*>(b.data()), v);
    return b;
}

// the Windows-1252 bytes of a text as the system's converter gives them
QByteArray alsCp1252(const QString& text)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
        { QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("CP1252") });
    if (!iconv.waitForStarted())
        return {};
    iconv.write(text.toUtf8());
    // iconv reads until its input ends; with the channel left open it would not finish and the
    // wait below would run into its timeout.
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return iconv.readAllStandardOutput();
}

// Searches depth first, a node before its children, and the first hit wins. The pointer leads into
// the given tree, so it holds only while that tree lives unchanged; null means that no node has
// the name.
const TVorlagenKnoten* finden(const TVorlagenBaum& baum, const QString& name)
{
    for (const TVorlagenKnoten& k : baum) {
        if (k.Daten.Name == name)
            return &k;
        if (const TVorlagenKnoten* t = finden(k.Kinder, name))
            return t;
    }
    return nullptr;
}

TVorlagenBaum eigenerBaum()
{
    TVorlagenBaum baum = StandardVorlagenBaum();
    TVorlagenKnoten neu;
    // The quotation marks, the dash and the euro sign have Windows-1252 codes between 80 and 9F,
    // where Latin-1 has no such signs. A conversion by Latin-1 would lose them and the round trip
    // would fail.
    neu.Daten.Name = QStringLiteral("Rohr „Ø 40“ – Maße");
    neu.Daten.BezA = QStringLiteral("Länge in m");
    neu.Daten.EingabeA = true;
    neu.Daten.WertA = 2.75;
    neu.Daten.BezD = QStringLiteral("Verschnitt €");
    // Like 2.75 above, -0.125 is exact in binary, so the tests may compare with equality instead
    // of a tolerance.
    neu.Daten.WertD = -0.125;
    neu.Daten.Formel = QStringLiteral("a * (1 + d)");
    TVorlagenKnoten ordner;
    ordner.Daten.Name = QStringLiteral("Neuer Ordner");
    // A formula alone does not turn a folder into a template: the round-trip test expects this
    // node to count as a folder still.
    ordner.Daten.Formel = QStringLiteral("A");
    ordner.Kinder.push_back(neu);
    baum.push_back(ordner);
    return baum;
}

} // namespace

TEST(ArtikelMengenVorlagen, MissingFileGetsTheDefaultTree)
{
    testing_support::ProgramFolder programm;
    const QString pfad = ArtikelMengenVorlagenDatei();
    EXPECT_EQ(QFileInfo(pfad).fileName(), QStringLiteral("ArtikelMengenVorlagen.tvw"));
    ASSERT_FALSE(QFileInfo::exists(pfad));

    TVorlagenBaum baum;
    QString fehler;
    // The result is 1 for a file that was just created as well as for one that was read; a refusal
    // gives 255.
    ASSERT_EQ(ArtikelMengenVorlagenLaden(pfad, baum, fehler), 1) << fehler.toStdString();
    ASSERT_TRUE(QFileInfo::exists(pfad));
    EXPECT_EQ(baum, StandardVorlagenBaum());

    const QByteArray datei = lesen(pfad);
    EXPECT_EQ(datei.left(12), QByteArray::fromHex("452056005400020020004620"));
    // a copy for a person to look at
    const QString ausgabe
        = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/articles");
    QDir().mkpath(ausgabe);
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(ausgabe + QStringLiteral("/ArtikelMengenVorlagen.tvw"));
    QFile::copy(pfad, ausgabe + QStringLiteral("/ArtikelMengenVorlagen.tvw"));

    // every name and label stands as counted Windows-1252 bytes, ² as the byte B2
    EXPECT_TRUE(datei.contains(u32(11) + QByteArray("Preis je m\xB2")));
    EXPECT_TRUE(datei.contains(u32(11) + QByteArray("Preis je m\xB3")));
    for (const char* text : { "Formel-Vorlagen", "Fläche", "Länge", "Volumen", "Dauer", "Preis je m²",
             "Preis je lfd. Meter", "Preis je m³", "Preis je Tag u. Stück", "Eingabe Länge u. Breite in mm",
             "Eingabe Länge, Breite u. Höhe in cm", "Eingabe Menge u. Dauer in Tagen", "Höhe in mm", "Breite in m",
             "Dauer in Tagen", "(A/1000)*(B/1000)*(C/1000)", "(A)*(B)" }) {
        SCOPED_TRACE(text);
        // The length in front counts converted bytes, not UTF-8 bytes: "Fläche" is 6 bytes in
        // Windows-1252 and 7 in UTF-8.
        const QByteArray bytes = alsCp1252(QString::fromUtf8(text));
        if (bytes.isEmpty())
            GTEST_SKIP() << "iconv is not available";
        EXPECT_TRUE(datei.contains(u32(std::uint32_t(bytes.size())) + bytes));
    }

    // the templates of the table
    const struct
    {
        const char* name;
        QStringList bez;
        const char* formel;
    } vorlagen[] = {
        { "Eingabe Länge u. Breite in mm", { "Länge in mm", "Breite in mm" }, "(A/1000)*(B/1000)" },
        { "Eingabe Länge u. Breite in cm", { "Länge in cm", "Breite in cm" }, "(A/100)*(B/100)" },
        { "Eingabe Länge u. Breite in m", { "Länge in m", "Breite in m" }, "(A)*(B)" },
        { "Eingabe Länge in mm", { "Länge in mm" }, "(A/1000)" },
        { "Eingabe Länge in cm", { "Länge in cm" }, "(A/100)" },
        { "Eingabe Länge in m", { "Länge in m" }, "(A)" },
        { "Eingabe Länge, Breite u. Höhe in mm", { "Länge in mm", "Breite in mm", "Höhe in mm" },
            "(A/1000)*(B/1000)*(C/1000)" },
        { "Eingabe Länge, Breite u. Höhe in cm", { "Länge in cm", "Breite in cm", "Höhe in cm" },
            "(A/100)*(B/100)*(C/100)" },
        { "Eingabe Länge, Breite u. Höhe in m", { "Länge in m", "Breite in m", "Höhe in m" }, "(A)*(B)*(C)" },
        { "Eingabe Menge u. Dauer in Tagen", { "Menge", "Dauer in Tagen" }, "(A)*(B)" },
    };
    for (const auto& v : vorlagen) {
        SCOPED_TRACE(v.name);
        const TVorlagenKnoten* k = finden(baum, QString::fromUtf8(v.name));
        ASSERT_NE(k, nullptr);
        const TTreeData& d = k->Daten;
        EXPECT_FALSE(d.IstOrdner());
        EXPECT_TRUE(k->Kinder.empty());
        const QString bez[] = { d.BezA, d.BezB, d.BezC, d.BezD, d.BezE };
        const bool eingabe[] = { d.EingabeA, d.EingabeB, d.EingabeC, d.EingabeD, d.EingabeE };
        const double wert[] = { d.WertA, d.WertB, d.WertC, d.WertD, d.WertE };
        // Inputs are used from A on without gaps. With two labels, A and B carry a label and the
        // flag, while C to E have neither; the values are 0 for all five.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(bez[i], i < v.bez.size() ? v.bez[i] : QString());
            EXPECT_EQ(eingabe[i], i < v.bez.size());
            EXPECT_EQ(wert[i], 0);
        }
        EXPECT_EQ(d.Formel, QString::fromUtf8(v.formel));
    }
    // One root, four folders in it and one further folder in each of these, so the templates lie
    // on the fourth level or deeper.
    ASSERT_EQ(baum.size(), 1u);
    EXPECT_TRUE(baum[0].Daten.IstOrdner());
    ASSERT_EQ(baum[0].Kinder.size(), 4u);
    for (const TVorlagenKnoten& ordner : baum[0].Kinder) {
        EXPECT_TRUE(ordner.Daten.IstOrdner());
        ASSERT_EQ(ordner.Kinder.size(), 1u);
        EXPECT_TRUE(ordner.Kinder[0].Daten.IstOrdner());
    }
}

TEST(ArtikelMengenVorlagen, SavedTreeReadsBackTheSame)
{
    testing_support::TempDir tmp;
    const QString pfad = QString::fromStdString((tmp / "vorlagen.tvw").string());
    const TVorlagenBaum baum = eigenerBaum();
    QString fehler;
    ASSERT_TRUE(ArtikelMengenVorlagenSpeichern(pfad, baum, fehler));
    TVorlagenBaum gelesen;
    ASSERT_EQ(ArtikelMengenVorlagenLaden(pfad, gelesen, fehler), 1);
    EXPECT_EQ(gelesen, baum);
    const TVorlagenKnoten* neu = finden(gelesen, QStringLiteral("Rohr „Ø 40“ – Maße"));
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(neu->Daten.WertD, -0.125);
    EXPECT_TRUE(finden(gelesen, QStringLiteral("Neuer Ordner"))->Daten.IstOrdner());
    // An empty tree is valid content and comes back as an empty tree, which differs from the
    // nullopt of a refusal.
    EXPECT_EQ(VorlagenBaumDekodieren(VorlagenBaumKodieren({})), TVorlagenBaum());
}

TEST(ArtikelMengenVorlagen, DamagedFilesAreRefusedAndLeftAsTheyAre)
{
    testing_support::TempDir tmp;
    const QString pfad = QString::fromStdString((tmp / "ArtikelMengenVorlagen.tvw").string());
    const QByteArray ganz = VorlagenBaumKodieren(eigenerBaum());

    // A refusal has three parts: the result 255, an error text, and a file whose bytes are the
    // same afterwards. The last one matters because a missing file is filled with the default
    // tree, which must not happen to a damaged one.
    auto verweigert = [&](const QByteArray& inhalt) {
        schreiben(pfad, inhalt);
        TVorlagenBaum baum;
        QString fehler;
        const bool abgelehnt = ArtikelMengenVorlagenLaden(pfad, baum, fehler) == 255 && !fehler.isEmpty();
        return abgelehnt && lesen(pfad) == inhalt;
    };

    // cut off anywhere, down to an empty file: the reader refuses every length, the file
    // stays as it is
    for (qsizetype laenge = 0; laenge < ganz.size(); ++laenge)
        ASSERT_EQ(VorlagenBaumDekodieren(ganz.left(laenge)), std::nullopt) << "cut at " << laenge;
    // The loop above asks the decoder alone; these few lengths also go through the file. 11 ends
    // inside the 12 leading bytes, 16 right after the count of top-level nodes.
    for (qsizetype laenge : { qsizetype(0), qsizetype(11), qsizetype(16), ganz.size() / 2, ganz.size() - 1 })
        EXPECT_TRUE(verweigert(ganz.left(laenge))) << "cut at " << laenge << " of " << ganz.size();

    QByteArray version3 = ganz;
    version3[6] = 3;
    QByteArray fremd = ganz;
    fremd[2] = 'W';
    QByteArray vieleKnoten = ganz;
    vieleKnoten.replace(12, 4, u32(0xffffffffu));
    // the first top-level node starts at 16, its base chunk at 24, the child count at 32
    const qsizetype kinder = 32;
    QByteArray vieleKinder = ganz;
    vieleKinder.replace(kinder, 4, u32(0x7fffffffu));
    QByteArray keinKnoten = ganz;
    // A node is a type at 16, a size at 20 and its content from 24 on. Here only the type changes.
    keinKnoten.replace(16, 4, u32(3));
    QByteArray langeZahl = ganz;
    // Added to the content's start in 32 bits this size would wrap: 0xfffffff0 + 24 gives 8, which
    // looks like a place inside the file.
    langeZahl.replace(20, 4, u32(0xfffffff0u)); // the node's size beyond the file
    const struct
    {
        const char* was;
        QByteArray inhalt;
    } faelle[] = {
        { "version 3", version3 },
        { "another signature", fremd },
        { "more top-level nodes than bytes", vieleKnoten },
        { "more children than bytes", vieleKinder },
        { "no node chunk", keinKnoten },
        { "node size beyond the file", langeZahl },
    };
    for (const auto& f : faelle)
        EXPECT_TRUE(verweigert(f.inhalt)) << f.was;
    // The counter-check: the unchanged bytes load, so the refusals above come from the changes and
    // not from the helper.
    EXPECT_FALSE(verweigert(ganz));
}

TEST(ArtikelMengenVorlagen, UnknownChunksAreSkippedAndDeepTreesRefused)
{
    TVorlagenKnoten blatt;
    blatt.Daten.Name = QStringLiteral("X");
    blatt.Daten.BezA = QStringLiteral("Wert 1");
    const QByteArray einer = VorlagenBaumKodieren({ blatt });
    // a chunk of another type at the end of the node, its size added to the node's
    const QByteArray fremd = u32(7) + u32(3) + QByteArray("abc");
    QByteArray mitFremdem = einer + fremd;
    // The content of the only node starts at 24, so its old size is the file's size less 24; the
    // extra chunk adds 4 + 4 + 3 = 11. The second check keeps the larger size but leaves the chunk
    // out, so the node claims 11 bytes that are not there.
    const std::uint32_t knotenGroesse = std::uint32_t(einer.size() - 24 + fremd.size());
    mitFremdem.replace(20, 4, u32(knotenGroesse));
    EXPECT_EQ(VorlagenBaumDekodieren(mitFremdem), TVorlagenBaum({ blatt }));
    // the same chunk without the node's size saying so ends the node elsewhere
    EXPECT_EQ(VorlagenBaumDekodieren(einer.left(20) + u32(knotenGroesse) + einer.mid(24)), std::nullopt);

    TVorlagenKnoten tief = blatt;
    // Each pass moves the chain into a new parent, which gives 301 levels in the end. The encoder
    // writes them, the decoder has to refuse them.
    for (int i = 0; i < 300; ++i) {
        TVorlagenKnoten huelle;
        huelle.Kinder.push_back(std::move(tief));
        tief = std::move(huelle);
    }
    EXPECT_EQ(VorlagenBaumDekodieren(VorlagenBaumKodieren({ tief })), std::nullopt);
}
