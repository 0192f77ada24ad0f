/*
 * Holds a freely designed letterhead as a list of objects and turns it into a JSON definition or
 * an SVG picture. Writing leaves out many properties that equal those of a freshly built object,
 * and reading starts from such an object again, so both sides depend on the same default values.
 * The list order decides what covers what, because later objects are painted over earlier ones.
 * The SVG is produced by the same drawing routine that paints onto any other painter.
 */
#include "velmaro/output/uBriefkopfEntwurf.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <stdexcept>

namespace output {

namespace {

const QString kFormat = QStringLiteral("LayoutEMF");
// Reading refuses a higher number than this, so raise it when older programs could no longer
// understand the definition.
constexpr int kVersion = 1;
// a picture object starts at the size of the platform's image control
constexpr int kBildGroesse = 105;
// the screen resolution the page is designed at
constexpr int kBildschirmDpi = 96;

// These words are stored in the definition and compared again in ausDefinition(), so both places
// must change together, and a changed word makes existing files unreadable.
QString artName(BriefkopfObjekt::Art a)
{
    switch (a) {
    case BriefkopfObjekt::Art::Text:
        return QStringLiteral("text");
    case BriefkopfObjekt::Art::Linie:
        return QStringLiteral("linie");
    case BriefkopfObjekt::Art::Grafik:
        return QStringLiteral("grafik");
    }
    return {};
}

// Right is tested before centred, and everything else counts as left. Vertical flags are not
// stored.
QString ausrichtungName(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("rechts");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("zentriert");
    return QStringLiteral("links");
}

QJsonArray groesse(QSize s)
{
    return QJsonArray { s.width(), s.height() };
}

// Takes the fallback unless the value is an array of exactly two entries. A missing key gives an
// empty array and therefore the fallback, while [20, 100] gives width 20 and height 100.
QSize groesse(const QJsonValue& v, QSize standard)
{
    const QJsonArray a = v.toArray();
    return a.size() == 2 ? QSize(a[0].toInt(), a[1].toInt()) : standard;
}

// Does not return, so the callers need no return of their own after it.
void beschaedigt()
{
    throw std::runtime_error("Die Datei ist keine Definition eines Briefpapiers.");
}

} // namespace

// The name stays empty here. The caller has to give one that is free on the page, for instance
// from freierName().
BriefkopfObjekt BriefkopfObjekt::neu(Art art, const QPoint& punkt, const QFont& font)
{
    BriefkopfObjekt o;
    o.art = art;
    switch (art) {
    case Art::Text: {
        o.font = font;
        // the label sizes itself to its text
        const QFontMetrics fm(font);
        // The text is still the struct's default text at this point, so its width in the given
        // font decides the size.
        o.rect = QRect(punkt, QSize(fm.horizontalAdvance(o.text) + 2, fm.height()));
        break;
    }
    case Art::Linie:
        // Fits the default limits of a line and counts as horizontal, since only the width is
        // above 20.
        o.rect = QRect(punkt, QSize(100, 20));
        break;
    case Art::Grafik:
        o.rect = QRect(punkt, QSize(kBildGroesse, kBildGroesse));
        break;
    }
    return o;
}

// Fixes the height at 20 and lets the width grow from 100 upwards. A line of 20 × 150 becomes 100
// × 20, and one of 300 × 20 keeps its size.
void BriefkopfObjekt::horizontalMachen()
{
    minGroesse = QSize(100, 20);
    maxGroesse = QSize(0, 20);
    rect.setSize(begrenzt(rect.size()));
}

// The mirrored case: the width is fixed at 20, so a line of 100 × 20 becomes 20 × 100.
void BriefkopfObjekt::vertikalMachen()
{
    minGroesse = QSize(20, 100);
    maxGroesse = QSize(20, 0);
    rect.setSize(begrenzt(rect.size()));
}

QSize BriefkopfObjekt::begrenzt(QSize s) const
{
    if (art != Art::Linie)
        return s;
    // The lower limit is applied first, so the upper limit wins if the two contradict each other.
    s = s.expandedTo(minGroesse);
    if (maxGroesse.width() > 0)
        s.setWidth(std::min(s.width(), maxGroesse.width()));
    if (maxGroesse.height() > 0)
        s.setHeight(std::min(s.height(), maxGroesse.height()));
    return s;
}

// Counts up from 1 and takes the first free number, so gaps are filled: with Image1 and Image3 on
// the page the answer is Image2. Upper and lower case do not make names different.
QString BriefkopfEntwurf::freierName(BriefkopfObjekt::Art art) const
{
    const QString stamm = art == BriefkopfObjekt::Art::Text ? QStringLiteral("EMFLabel")
        : art == BriefkopfObjekt::Art::Linie                ? QStringLiteral("EMFRzLine")
                                                            : QStringLiteral("Image");
    for (int n = 1;; ++n) {
        const QString name = stamm + QString::number(n);
        bool frei = true;
        for (const auto& o : objekte)
            frei = frei && o.name.compare(name, Qt::CaseInsensitive) != 0;
        if (frei)
            return name;
    }
}

QByteArray BriefkopfEntwurf::definition() const
{
    const BriefkopfObjekt standard;
    QJsonArray liste;
    for (const BriefkopfObjekt& o : objekte) {
        QJsonObject j;
        j[QStringLiteral("art")] = artName(o.art);
        j[QStringLiteral("name")] = o.name;
        j[QStringLiteral("left")] = o.rect.left();
        j[QStringLiteral("top")] = o.rect.top();
        j[QStringLiteral("width")] = o.rect.width();
        j[QStringLiteral("height")] = o.rect.height();
        switch (o.art) {
        case BriefkopfObjekt::Art::Text:
            if (o.text != standard.text)
                j[QStringLiteral("text")] = o.text;
            // Written even when unchanged, because a default QFont follows the application's font
            // and could look different where the file is read.
            j[QStringLiteral("font")] = o.font.toString();
            if (o.schriftFarbe != standard.schriftFarbe)
                j[QStringLiteral("farbe")] = o.schriftFarbe.name();
            // Compares the stored words and not the flags, so a difference in vertical alignment
            // alone writes nothing.
            if (ausrichtungName(o.ausrichtung) != ausrichtungName(standard.ausrichtung))
                j[QStringLiteral("ausrichtung")] = ausrichtungName(o.ausrichtung);
            break;
        case BriefkopfObjekt::Art::Linie:
            if (o.linienFarbe != standard.linienFarbe)
                j[QStringLiteral("farbe")] = o.linienFarbe.name();
            if (o.linienBreite != standard.linienBreite)
                j[QStringLiteral("breite")] = o.linienBreite;
            if (o.minGroesse != standard.minGroesse)
                j[QStringLiteral("min")] = groesse(o.minGroesse);
            if (o.maxGroesse != standard.maxGroesse)
                j[QStringLiteral("max")] = groesse(o.maxGroesse);
            break;
        case BriefkopfObjekt::Art::Grafik:
            // JSON cannot carry raw bytes, hence Base64. The picture is not re-encoded.
            if (!o.bild.isEmpty())
                j[QStringLiteral("bild")] = QString::fromLatin1(o.bild.toBase64());
            if (o.dehnen)
                j[QStringLiteral("dehnen")] = true;
            if (o.seitenverhaeltnis)
                j[QStringLiteral("seitenverhaeltnis")] = true;
            if (o.autoGroesse)
                j[QStringLiteral("autoGroesse")] = true;
            if (o.zentriert)
                j[QStringLiteral("zentriert")] = true;
            break;
        }
        liste.append(j);
    }
    QJsonObject wurzel;
    wurzel[QStringLiteral("format")] = kFormat;
    wurzel[QStringLiteral("version")] = kVersion;
    // Reading does not use these two measures; the page size comes from the constants.
    wurzel[QStringLiteral("breite")] = kBriefkopfBreite;
    wurzel[QStringLiteral("hoehe")] = kBriefkopfHoehe;
    wurzel[QStringLiteral("objekte")] = liste;
    return QJsonDocument(wurzel).toJson(QJsonDocument::Indented);
}

// Strict about the frame and lenient about the properties: broken JSON, a wrong format, a newer
// version or an unknown kind throws, while a missing property takes its default. The design is
// built in a local object, so a throw hands out nothing half-read.
BriefkopfEntwurf BriefkopfEntwurf::ausDefinition(const QByteArray& daten)
{
    QJsonParseError fehler {};
    const QJsonDocument doc = QJsonDocument::fromJson(daten, &fehler);
    if (fehler.error != QJsonParseError::NoError || !doc.isObject())
        beschaedigt();
    const QJsonObject wurzel = doc.object();
    if (wurzel.value(QStringLiteral("format")).toString() != kFormat
        || wurzel.value(QStringLiteral("version")).toInt() > kVersion)
        beschaedigt();
    BriefkopfEntwurf e;
    for (const QJsonValue& v : wurzel.value(QStringLiteral("objekte")).toArray()) {
        const QJsonObject j = v.toObject();
        BriefkopfObjekt o;
        const QString art = j.value(QStringLiteral("art")).toString();
        if (art == QLatin1String("text"))
            o.art = BriefkopfObjekt::Art::Text;
        else if (art == QLatin1String("linie"))
            o.art = BriefkopfObjekt::Art::Linie;
        else if (art == QLatin1String("grafik"))
            o.art = BriefkopfObjekt::Art::Grafik;
        else
            beschaedigt();
        o.name = j.value(QStringLiteral("name")).toString();
        o.rect = QRect(j.value(QStringLiteral("left")).toInt(), j.value(QStringLiteral("top")).toInt(),
            j.value(QStringLiteral("width")).toInt(), j.value(QStringLiteral("height")).toInt());
        // An absent text brings back the default that definition() left out, whereas a stored
        // empty text stays empty.
        o.text = j.value(QStringLiteral("text")).toString(o.text);
        if (j.contains(QStringLiteral("font")))
            o.font.fromString(j.value(QStringLiteral("font")).toString());
        const QColor standardFarbe = Qt::black;
        // Text and line share the key "farbe", so the colour is read once and assigned by kind
        // below.
        const QColor farbe(j.value(QStringLiteral("farbe")).toString(standardFarbe.name()));
        const QString ausrichtung = j.value(QStringLiteral("ausrichtung")).toString();
        o.ausrichtung = ausrichtung == QLatin1String("rechts") ? Qt::AlignRight
            : ausrichtung == QLatin1String("zentriert")        ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
        if (o.art == BriefkopfObjekt::Art::Text)
            o.schriftFarbe = farbe;
        else
            o.linienFarbe = farbe;
        o.linienBreite = j.value(QStringLiteral("breite")).toInt(o.linienBreite);
        o.minGroesse = groesse(j.value(QStringLiteral("min")), o.minGroesse);
        o.maxGroesse = groesse(j.value(QStringLiteral("max")), o.maxGroesse);
        o.bild = QByteArray::fromBase64(j.value(QStringLiteral("bild")).toString().toLatin1());
        o.dehnen = j.value(QStringLiteral("dehnen")).toBool();
        o.seitenverhaeltnis = j.value(QStringLiteral("seitenverhaeltnis")).toBool();
        o.autoGroesse = j.value(QStringLiteral("autoGroesse")).toBool();
        o.zentriert = j.value(QStringLiteral("zentriert")).toBool();
        e.objekte.push_back(std::move(o));
    }
    return e;
}

// Text and line set the pen they need themselves, so nothing they depend on carries over from the
// object before. The painter must already be active.
void BriefkopfEntwurf::zeichnen(QPainter& p) const
{
    for (const BriefkopfObjekt& o : objekte) {
        switch (o.art) {
        case BriefkopfObjekt::Art::Text:
            // written from the object's top-left corner whatever its alignment and width
            p.setBrush(Qt::NoBrush);
            p.setFont(o.font);
            p.setPen(o.schriftFarbe);
            // The rectangle spans 3024 × 4324 pixels, so a text longer than its object is not
            // clipped at the object's edge.
            p.drawText(QRect(o.rect.topLeft(), QSize(kBriefkopfBreite * 4, kBriefkopfHoehe * 4)),
                Qt::AlignLeft | Qt::AlignTop, o.text);
            break;
        case BriefkopfObjekt::Art::Grafik: {
            QImage bild;
            // A picture that is empty or cannot be decoded is passed over, and the rest of the
            // page is still drawn.
            if (o.bild.isEmpty() || !bild.loadFromData(o.bild))
                break;
            // an unstretched picture is cut to its own size where it is smaller than the object
            QRect ziel = o.rect;
            // In an object of 105 × 105 a picture of 60 × 50 is drawn at 60 × 50, while one of 300
            // × 300 is scaled down to 105 × 105, because drawImage() fits the picture to the
            // target.
            if (!o.dehnen) {
                if (bild.width() < ziel.width())
                    ziel.setWidth(bild.width());
                if (bild.height() < ziel.height())
                    ziel.setHeight(bild.height());
            }
            p.drawImage(ziel, bild);
            break;
        }
        case BriefkopfObjekt::Art::Linie:
            p.setPen(QPen(o.linienFarbe, o.linienBreite, Qt::SolidLine));
            // The insets of 5 and 15 make up the 20 pixels of a line's narrow side, so the line
            // comes out level: 100 × 20 at the origin runs from (5,5) to (85,5), and 20 × 100 from
            // (5,5) to (5,85).
            p.drawLine(QPoint(o.rect.left() + 5, o.rect.top() + 5),
                QPoint(o.rect.left() + o.rect.width() - 15, o.rect.top() + o.rect.height() - 15));
            break;
        }
    }
}

QByteArray BriefkopfEntwurf::svg() const
{
    QBuffer puffer;
    puffer.open(QIODevice::WriteOnly);
    QSvgGenerator g;
    g.setOutputDevice(&puffer);
    g.setSize(QSize(kBriefkopfBreite, kBriefkopfHoehe));
    g.setViewBox(QRect(0, 0, kBriefkopfBreite, kBriefkopfHoehe));
    g.setResolution(kBildschirmDpi);
    g.setTitle(QStringLiteral("Briefpapier"));
    QPainter p;
    if (!p.begin(&g))
        throw std::runtime_error("Das Bild des Briefpapiers kann nicht gezeichnet werden.");
    zeichnen(p);
    // The generator completes the document in end(), so the buffer may only be read after it.
    p.end();
    // the generator gives the size in millimetres, which readers round up to one pixel
    // more; the page is measured in pixels
    QString text = QString::fromUtf8(puffer.data());
    static const QRegularExpression groesse(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\""));
    // The viewBox keeps its 756 × 1081 units, so one drawing unit is exactly one pixel after the
    // replacement.
    text.replace(groesse, QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(kBriefkopfBreite).arg(kBriefkopfHoehe));
    return text.toUtf8();
}

} // namespace output
