/*
 * Keeps the firm's letter paper in the layout columns of the company row and lays it under printed
 * documents. The columns are filled once from the company data, read into a TBriefpapier, and
 * written from there into a layout template, whose components are recognised by their tags.
 * TBriefpapierUnterlage holds one loaded layout at a time, adapts it to the document's sheet,
 * fills it and sets it as the overlay. The held layout is changed in place, so it is filled again
 * on each pass that gets that far.
 */
#include "velmaro/output/uBriefpapier.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cmath>
#include <exception>

namespace output {

namespace {

const QString kZeilenumbruch = QStringLiteral("\r\n");

// the right edge and the left edges of a logo placed by ImageobjektPositionieren
constexpr double kRechterRand = 192;
constexpr double kLinkerRand = 16.404;
// Half of kLinkerRand. Added to (192 - width) / 2 it centres the logo between the left edge at
// 16.404 and the right edge at 192, not between 0 and 192.
constexpr double kMitteVersatz = 8.202;
// Half of the 192 mm: the most a logo at the side may take, while a centred or unanchored one may
// take twice as much.
constexpr double kHalbeBreite = 96;
constexpr double kAbstandZumLogo = 5;

QString text(fb::Query& q, const char* spalte)
{
    return q.fieldByName(QLatin1String(spalte)).asString();
}

// NULL counts as no, and so does any number other than 1.
bool istEins(fb::Query& q, const char* spalte)
{
    const fb::Field f = q.fieldByName(QLatin1String(spalte));
    return !f.isNull() && f.asInteger() == 1;
}

void setze(fb::Query& q, const char* spalte, const QVariant& wert)
{
    q.fieldByName(QLatin1String(spalte)).setValue(wert);
}

// `zeile` + `trenner` + `wert`, or `wert` alone when the line is empty; nothing for an empty value
void anhaengen(QString& zeile, const QString& trenner, const QString& wert)
{
    if (wert.isEmpty())
        return;
    zeile = zeile.isEmpty() ? wert : zeile + trenner + wert;
}

bool istRechts(const report::Component& c)
{
    return c.anchor.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0;
}

bool istLinks(const report::Component& c)
{
    return c.anchor.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0;
}

// the firm's own active bank accounts for the footer, read where the company row is edited (an
// account the set-up wizard has just added is seen before it is committed): per account the bank
// and a line of account number and bank code; an account without number gives nothing
QStringList bankZeilen(fb::Query& firma)
{
    QStringList zeilen;
    fb::Cursor c(firma.connection(), &firma.transaction());
    c.setSql(QStringLiteral("select BANKNAME, CUSTACCNO, BANKCODE from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2 "
                            "and STATE = 1 order by ID"));
    const fb::CloseAtEnd schliessen(c);
    for (c.open(); !c.eof(); c.next()) {
        const QString bank = c.fieldByName(QStringLiteral("BANKNAME")).asString().trimmed();
        const QString konto = c.fieldByName(QStringLiteral("CUSTACCNO")).asString().trimmed();
        const QString blz = c.fieldByName(QStringLiteral("BANKCODE")).asString().trimmed();
        if (konto.isEmpty())
            continue;
        if (!bank.isEmpty())
            zeilen << QStringLiteral("Bankverbindung: ") + bank;
        QString nummern = QStringLiteral("Konto: ") + konto;
        // With account 123 and code 456 the line reads "Konto: 123, BLZ: 456"; without a code it
        // ends after the number.
        anhaengen(nummern, QStringLiteral(", BLZ: "), blz);
        zeilen << nummern;
    }
    return zeilen;
}

void sichtbarkeit(report::Component& c, bool sichtbar)
{
    // Skips the call when nothing changes, so a component that already fits is left alone.
    if (c.visible != sichtbar)
        c.setVisible(sichtbar);
}

} // namespace

// The position in the table is the layout's number, so the order must not change. A number outside
// the table gives a null string.
QString LayoutBeschriftung(int art)
{
    static const char* const beschriftungen[kLayoutAnzahl] = {
        "Layout für erweiterte Bearbeitung",
        "Layout 1: ohne Briefkopf",
        "Layout 2: ohne Firmenlogo, Firmenname zentriert; Anschrift rechts",
        "Layout 3: ohne Firmenlogo, Firmenname und Anschrift rechts oben",
        "Layout 4: kleines Firmenlogo, Firmenname zentriert, Anschrift rechts",
        "Layout 5: großes Firmenlogo, Firmenname und Anschrift rechts oben",
        "Layout 6: großes Firmenlogo rechts, Firmenname links, Anschrift rechts",
        "Layout 7: Firmenlogo über gesamte Briefkopfbreite",
    };
    return art >= 0 && art < kLayoutAnzahl ? QString::fromUtf8(beschriftungen[art]) : QString();
}

// Returns 0 when the row is already marked as edited, 1 after filling and posting it, and 255 when
// anything threw. An exception does not leave the function, and the edit is not cancelled here, so
// after 255 the caller has to deal with the row.
int LayoutFelderVorbelegen(fb::Query& q)
{
    try {
        // Keeps a letter paper that has been set up before from being overwritten by the company
        // data.
        if (istEins(q, "LAYOUT_EDITED"))
            return 0;
        // An edit or insert already under way is continued, and post() below then stores its other
        // changes too.
        if (q.state() != fb::DataSetState::Edit && q.state() != fb::DataSetState::Insert)
            q.edit();
        // kind, font and print options
        setze(q, "LAYOUT_KIND", 2);
        setze(q, "LAYOUT_COMPANYNAME_FONT", QStringLiteral("Arial"));
        setze(q, "LAYOUT_COMPANYNAME_FONTSIZE", 20);
        setze(q, "LAYOUT_USE_ADDRESSROW", 1);
        setze(q, "LAYOUT_USE_FOOTER", 1);
        setze(q, "LAYOUT_USE_FOLDINGMARK", 1);

        // name and address block from the company data; empty sources keep the column
        const QString strasse = text(q, "STREET"), plz = text(q, "ZIPCODE"), ort = text(q, "CITY");
        const std::pair<const char*, const char*> quellen[] = {
            { "LAYOUT_COMPANYNAME", "NAME1" },
            { "LAYOUT_COMPANYADDRESS_ROW1", "STREET" },
            { "LAYOUT_COMPANYADDRESS_ROW2", "ZIPCODE" },
            { "LAYOUT_COMPANYADDRESS_ROW3", "PHONE1" },
            { "LAYOUT_COMPANYADDRESS_ROW4", "MOBILE" },
            { "LAYOUT_COMPANYADDRESS_ROW5", "FAX" },
        };
        for (const auto& [ziel, quelle] : quellen)
            if (const QString wert = text(q, quelle); !wert.isEmpty())
                setze(q, ziel, wert);
        // The column is read back, so it holds the postcode just set, or its earlier content if
        // the postcode is empty. "12345" and "Ort" give "12345 Ort".
        if (!ort.isEmpty()) {
            QString zeile2 = text(q, "LAYOUT_COMPANYADDRESS_ROW2");
            anhaengen(zeile2, QStringLiteral(" "), ort);
            setze(q, "LAYOUT_COMPANYADDRESS_ROW2", zeile2);
        }

        // the sender line, added to what it holds
        QString absender = text(q, "LAYOUT_ADDRESSROW");
        // Reads the company name from the layout column filled above, so this step must follow it.
        // Starting from an empty line, "Firma", "Weg 1", "12345" and "Ort" give "Firma - Weg 1 -
        // 12345 Ort"; an empty part drops out together with its separator.
        anhaengen(absender, QString(), text(q, "LAYOUT_COMPANYNAME"));
        anhaengen(absender, QStringLiteral(" - "), strasse);
        anhaengen(absender, QStringLiteral(" - "), plz);
        anhaengen(absender, QStringLiteral(" "), ort);
        setze(q, "LAYOUT_ADDRESSROW", absender);

        // the footers
        QString links, rechts;
        // The value is tested before its label is added, because anhaengen() would see the label
        // as content and write it with nothing behind it.
        if (const QString s = text(q, "TAXNUMBER"); !s.isEmpty())
            anhaengen(links, kZeilenumbruch, QStringLiteral("Steuernummer: ") + s);
        if (const QString s = text(q, "VATID"); !s.isEmpty())
            anhaengen(links, kZeilenumbruch, QStringLiteral("Ust.-ID: ") + s);
        // the bank accounts the firm has set up, so that a customer knows where to pay
        for (const QString& zeile : bankZeilen(q))
            anhaengen(links, kZeilenumbruch, zeile);
        if (const QString s = text(q, "EMAIL"); !s.isEmpty())
            anhaengen(rechts, kZeilenumbruch, QStringLiteral("E-Mail: ") + s);
        if (const QString s = text(q, "WEBSITE"); !s.isEmpty())
            anhaengen(rechts, kZeilenumbruch, QStringLiteral("Homepage: ") + s);
        // Both footers are collected from empty strings and replace what the columns held, even
        // when no source gave a line.
        setze(q, "LAYOUT_FOOTER_LEFT", links);
        setze(q, "LAYOUT_FOOTER_RIGHT", rechts);

        // Posted together with the content, so the mark is not stored without the columns it
        // vouches for.
        setze(q, "LAYOUT_EDITED", 1);
        q.post();
        return 1;
    } catch (const std::exception&) {
        return 255;
    }
}

// Only reads from q, which has to stand on the company row. Every member assigned here is
// overwritten, whatever p held before.
void BriefpapierAusZeile(fb::Query& q, TBriefpapier& p)
{
    p.Art = q.fieldByName(QStringLiteral("LAYOUT_KIND")).asInteger();
    p.BereitsEditiert = istEins(q, "LAYOUT_EDITED");
    p.Firmenname = text(q, "LAYOUT_COMPANYNAME");
    p.Firmenname_Schriftart = text(q, "LAYOUT_COMPANYNAME_FONT");
    // The size is kept in one byte, so it has to lie between 0 and 255. With 0 the fill keeps the
    // template's own size.
    p.Firmenname_Schriftgroesse
        = static_cast<unsigned char>(q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).asInteger());
    p.Slogan = text(q, "LAYOUT_COMPANYSLOGAN");
    p.Anschrift_Zeile1 = text(q, "LAYOUT_COMPANYADDRESS_ROW1");
    p.Anschrift_Zeile2 = text(q, "LAYOUT_COMPANYADDRESS_ROW2");
    p.Anschrift_Zeile3 = text(q, "LAYOUT_COMPANYADDRESS_ROW3");
    p.Anschrift_Zeile4 = text(q, "LAYOUT_COMPANYADDRESS_ROW4");
    p.Anschrift_Zeile5 = text(q, "LAYOUT_COMPANYADDRESS_ROW5");
    const fb::Field logo = q.fieldByName(QStringLiteral("LAYOUT_LOGO"));
    // A NULL column becomes an empty array, so users of p need no separate null test.
    p.Logo = logo.isNull() ? QByteArray() : logo.asBytes();
    p.Absenderzeile = text(q, "LAYOUT_ADDRESSROW");
    p.Absenderzeile_Drucken = istEins(q, "LAYOUT_USE_ADDRESSROW");
    p.Fusszeile_Links = text(q, "LAYOUT_FOOTER_LEFT");
    p.Fusszeile_Rechts = text(q, "LAYOUT_FOOTER_RIGHT");
    p.Fusszeile_Drucken = istEins(q, "LAYOUT_USE_FOOTER");
    p.Falzmarke_Drucken = istEins(q, "LAYOUT_USE_FOLDINGMARK");
}

// Walks once through all components. The tag says what belongs there, and for content the
// component must also be of a fitting kind: a text tag on a picture is passed over. inhalt and
// optionen work independently, while logoGroesse counts only together with inhalt. After false,
// the components handled before the failure keep their new content.
bool BriefpapierInhaltHolenUndZusatzoptionenAuswerten(report::Template& layout, const TBriefpapier& p, bool inhalt,
    bool optionen, bool logoGroesse, const QString& freierBriefkopf)
{
    try {
        for (report::Component* c : layout.components()) {
            const report::ComponentKind art = c->kind();
            const bool textFeld = art == report::ComponentKind::Label || art == report::ComponentKind::Memo
                || art == report::ComponentKind::Text;
            const bool bildFeld = art == report::ComponentKind::Image;
            if (inhalt) {
                switch (c->tagValue) {
                case kTagFirmenname:
                    if (textFeld) {
                        c->setText(p.Firmenname);
                        // Starts from the template's font, so attributes other than family and
                        // size stay as designed.
                        report::FontSpec f = c->font;
                        if (!p.Firmenname_Schriftart.isEmpty())
                            f.family = p.Firmenname_Schriftart;
                        if (p.Firmenname_Schriftgroesse > 0)
                            f.size = p.Firmenname_Schriftgroesse;
                        c->setFont(f);
                    }
                    break;
                case kTagSlogan:
                    if (textFeld)
                        c->setText(p.Slogan);
                    break;
                case kTagAnschrift:
                    if (textFeld) {
                        QStringList zeilen;
                        for (const QString* z : { &p.Anschrift_Zeile1, &p.Anschrift_Zeile2, &p.Anschrift_Zeile3,
                                 &p.Anschrift_Zeile4, &p.Anschrift_Zeile5 })
                            if (!z->isEmpty())
                                zeilen << *z;
                        c->setText(zeilen.join(kZeilenumbruch));
                    }
                    break;
                case kTagLogo:
                    if (bildFeld) {
                        c->setPicture(p.Logo);
                        // Has to follow setPicture(), because the positioning reads the picture's
                        // proportions from the component.
                        if (logoGroesse)
                            ImageobjektPositionieren(layout, *c);
                    }
                    break;
                case kTagAbsenderzeile:
                    if (textFeld)
                        c->setText(p.Absenderzeile);
                    break;
                case kTagFusszeileLinks:
                    if (textFeld)
                        c->setText(p.Fusszeile_Links);
                    break;
                case kTagFusszeileRechts:
                    if (textFeld)
                        c->setText(p.Fusszeile_Rechts);
                    break;
                case kTagFreierBriefkopf:
                    if (bildFeld && !freierBriefkopf.isEmpty()) {
                        QFile f(freierBriefkopf);
                        // A missing file leaves the component's picture as it is and counts as
                        // success. Only a file that exists but cannot be opened makes the fill
                        // fail.
                        if (f.exists()) {
                            if (!f.open(QIODevice::ReadOnly))
                                return false;
                            c->setPicture(f.readAll());
                        }
                    }
                    break;
                default:
                    break;
                }
            }
            // Visibility goes by the tag alone, whatever kind of component carries it.
            if (optionen) {
                if (c->tagValue == kTagAbsenderBereich)
                    sichtbarkeit(*c, p.Absenderzeile_Drucken);
                else if (c->tagValue == kTagFusszeilen)
                    sichtbarkeit(*c, p.Fusszeile_Drucken);
                else if (c->tagValue == kTagFalzmarke)
                    sichtbarkeit(*c, p.Falzmarke_Drucken);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BriefpapierInhaltHolenUndZusatzoptionenAuswerten(
    report::Template& layout, bool inhalt, bool optionen, bool logoGroesse)
{
    // Needs the globally loaded letter paper. Without it nothing is filled, and the caller sees
    // the same false as after a failed fill.
    if (!Global || !Global->Briefpapier)
        return false;
    return BriefpapierInhaltHolenUndZusatzoptionenAuswerten(
        layout, *Global->Briefpapier, inhalt, optionen, logoGroesse, BriefkopfBildDatei());
}

// Fits the logo's width to its picture at the given height and then moves the regions beside it. A
// picture that cannot be decoded leaves the whole layout unchanged. The result is true on either
// path.
bool ImageobjektPositionieren(report::Template& layout, report::Component& bild)
{
    const QImage bildDaten = QImage::fromData(bild.embeddedData());
    if (bildDaten.isNull() || bildDaten.width() <= 0 || bildDaten.height() <= 0)
        return true;
    // Centring takes precedence over the anchor: a logo that is both centred and anchored right
    // may use the full width.
    const bool seitlich = (istRechts(bild) || istLinks(bild)) && !bild.centred;
    const double erlaubt = seitlich ? kHalbeBreite : 2 * kHalbeBreite;
    // The height stays and the width follows the picture: 400 × 200 pixels at 30 mm height give 60
    // mm. At 400 × 100 pixels it would be 120 mm, too wide for a logo at the side, which then
    // keeps its designed size and place.
    const double w = bild.h * bildDaten.width() / bildDaten.height();
    if (w <= erlaubt) {
        // Rounded down to whole millimetres, so the result stays within the limit. A width of 60
        // puts a right-anchored logo at 132, a centred one at 74.202 and a left-anchored one at
        // 16.404.
        const double t = std::floor(w);
        double links = bild.x;
        if (bild.centred)
            links = (kRechterRand - t) / 2 + kMitteVersatz;
        else if (istRechts(bild))
            links = kRechterRand - t;
        else if (istLinks(bild))
            links = kLinkerRand;
        bild.setGeometryMm(QRectF(links, bild.y, t, bild.h));
    }
    // the company-name and address regions beside the logo
    for (int tag : { int(kTagFirmenbereich), int(kTagAnschriftBereich) })
        for (report::Component* r : layout.findByTag(tag)) {
            if (r->kind() != report::ComponentKind::Region)
                continue;
            // Works from the logo's final position and width, so it must come after the placement
            // above. A right-anchored region ends 5 mm before the logo, and a left-anchored one
            // begins 5 mm behind it: at 81.404 for a logo at 16.404 that is 60 wide. Only the
            // horizontal position changes.
            if (istRechts(*r))
                r->setGeometryMm(QRectF(bild.x - r->w - kAbstandZumLogo, r->y, r->w, r->h));
            else if (istLinks(*r))
                r->setGeometryMm(QRectF(bild.x + bild.w + kAbstandZumLogo, r->y, r->w, r->h));
        }
    return true;
}

// Brings an uploaded logo into one stored form, BMP, whatever it was read from. An empty result
// means that it could not be decoded or written.
QByteArray LogoAlsBitmap(const QByteArray& datei, bool jpeg)
{
    QBuffer puffer;
    puffer.setData(datei);
    QImageReader leser(&puffer, jpeg ? QByteArray("jpeg") : QByteArray("bmp"));
    // The buffer need not be opened before, since QImageReader opens a closed device itself.
    QImage bild = leser.read();
    if (bild.isNull())
        return {};
    // The longer side is brought down to kMaxLogoSeite and the other follows in proportion, so a
    // 2:1 logo ends up half as high as that. Smaller logos are not enlarged.
    if (std::max(bild.width(), bild.height()) > kMaxLogoSeite)
        bild = bild.scaled(kMaxLogoSeite, kMaxLogoSeite, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bmp;
    QBuffer aus(&bmp);
    aus.open(QIODevice::WriteOnly);
    if (!bild.save(&aus, "BMP"))
        return {};
    return bmp;
}

// Loads the file only when another kind is asked for than the one held. The pointer leads into
// layout_, so callers must not keep it across a call for another kind. If the file is missing or
// cannot be loaded, the user gets a message and the caller a null pointer.
report::Template* TBriefpapierUnterlage::Layout(int art)
{
    if (layout_ && art_ == art)
        return &*layout_;
    Vergessen();
    const QString datei = LayoutDatei(art);
    if (!QFile::exists(datei)) {
        HinweisAnzeigen(QStringLiteral("Die Layoutdatei (") + datei + QStringLiteral(") wurde nicht gefunden!"));
        return nullptr;
    }
    try {
        layout_ = report::Template::load(datei);
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        return nullptr;
    }
    // Noted only after loading has succeeded, so that the number and the held layout belong
    // together in the test at the top.
    art_ = art;
    return &*layout_;
}

// Lays the letterhead under a document and returns whether it did. The previous overlay is removed
// before anything else, so after false the document does not carry an outdated letterhead, and the
// new one is set only once it has been filled completely.
bool TBriefpapierUnterlage::Unterlegen(report::Report& dokument, report::OverlayPages seiten, int art)
{
    // the letterhead of a previous pass
    if (dokument.overlay())
        dokument.clearOverlay();
    // A document template with a page style of its own gets no letterhead.
    if (dokument.templ().hasPageStyle())
        return false;
    report::Template* layout = Layout(art);
    if (!layout)
        return false;
    report::Band* band = layout->band(report::BandKind::PageStyle);
    if (!band)
        return false;
    // the letterhead covers the document's whole sheet from its own margins on
    const report::PageSetup& blatt = dokument.templ().pageSetup();
    const QMarginsF rand = layout->pageSetup().margins;
    // Takes the sheet from the document but the margins from the layout: a sheet 297 high with
    // margins of 10 at top and bottom gives "277.000". It is computed on each pass, because the
    // held layout may last have served another sheet size.
    band->setAttr(
        QStringLiteral("height"), QString::number(blatt.pageSize().height() - rand.top() - rand.bottom(), 'f', 3));
    // Content, print options and logo size are all applied anew, since the letter paper may have
    // changed after the layout was loaded.
    if (!BriefpapierInhaltHolenUndZusatzoptionenAuswerten(*layout, true, true, true))
        return false;
    dokument.setOverlay(*layout, seiten);
    return true;
}

} // namespace output
