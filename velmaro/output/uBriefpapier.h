#pragma once
// The letter paper: the letter-paper columns of the company row and their pre-filling,
// the tags by which a layout template marks the letterhead's elements, the fill of those
// elements from the in-memory letter paper, the sizing of the logo, and the layout laid
// behind a document report.
#include "platform/report/layout/Report.h"

#include <QString>

#include <optional>

namespace fb {
class Query;
}
class TBriefpapier;

namespace output {

// tags of the letterhead's elements inside a layout template
enum TBriefpapierTag : int {
    kTagBriefkopf = 99, // the page-style band
    kTagFirmenbereich = 1000, // region around the company name
    kTagFirmenname = 1001,
    kTagSlogan = 1002,
    kTagAnschriftBereich = 1003, // region around the address
    kTagAnschrift = 1004,
    kTagLogo = 1006,
    kTagAbsenderBereich = 1007,
    kTagAbsenderzeile = 1008,
    kTagFusszeilen = 1009,
    kTagFusszeileLinks = 1010,
    kTagFusszeileRechts = 1011,
    kTagFalzmarke = 1012,
    kTagFreierBriefkopf = 1999,
};

// the layouts 0 to 7 and their captions in the letter-paper dialog
inline constexpr int kLayoutAnzahl = 8;
QString LayoutBeschriftung(int art);

// the longer side of a logo is scaled down to this before it is stored
inline constexpr int kMaxLogoSeite = 2400;

// Pre-fills the letter-paper columns of the company row the query stands on from the
// company data while LAYOUT_EDITED is 0 and posts the row: 1. 0 when the row was already
// edited, 255 after an error (the row stays as far as it got). Does not commit.
int LayoutFelderVorbelegen(fb::Query& firma);

// Copies the letter-paper columns of the query's current row into `ziel`.
void BriefpapierAusZeile(fb::Query& firma, TBriefpapier& ziel);

// Fills the tagged elements of a layout from `papier`: with `inhalt` the texts, the logo
// and the free letterhead's picture, with `optionen` the visibility of the sender line,
// the footers and the fold mark, with `logoGroesse` the logo sized after it is filled.
// `freierBriefkopf` is the picture file of the free letterhead (tag 1999), left alone
// when it does not exist. False after an error; the elements visited so far stay filled.
bool BriefpapierInhaltHolenUndZusatzoptionenAuswerten(report::Template& layout, const TBriefpapier& papier, bool inhalt,
    bool optionen, bool logoGroesse, const QString& freierBriefkopf = QString());
// the same from the global letter paper and the client's free letterhead
bool BriefpapierInhaltHolenUndZusatzoptionenAuswerten(
    report::Template& layout, bool inhalt, bool optionen, bool logoGroesse);

// Sizes the logo image to the picture's proportions at its height and moves the regions
// 1000 and 1003 beside it (millimetres, the layout's coordinates). True.
bool ImageobjektPositionieren(report::Template& layout, report::Component& bild);

// A bitmap ("BM...") of a picture file's bytes, its longer side scaled down to
// kMaxLogoSeite; empty when the bytes are no picture. `jpeg` decodes the bytes as JPEG.
QByteArray LogoAlsBitmap(const QByteArray& datei, bool jpeg);

// The second template that carries the letterhead: loaded once per layout from the
// client's Layout folder, filled from the letter paper and laid behind a document.
class TBriefpapierUnterlage
{
public:
    // the layout of kind `art`, loaded when another or none is held; nullptr after the
    // message "Die Layoutdatei (...) wurde nicht gefunden!" (or a file that cannot be read)
    report::Template* Layout(int art);
    report::Template* Layout() { return layout_ ? &*layout_ : nullptr; }
    int Art() const { return art_; }
    // forgets the held layout (the next Layout() reads the file again)
    void Vergessen()
    {
        layout_.reset();
        art_ = -1;
    }
    // Lays the letterhead of layout `art` behind `dokument`: a previous letterhead is taken
    // away; a document with a page style of its own gets none; the letterhead's band gets
    // the height of the page, is filled with contents, options and logo sizing and drawn
    // on `seiten`. False when the document is shown without letter paper.
    bool Unterlegen(report::Report& dokument, report::OverlayPages seiten, int art);

private:
    std::optional<report::Template> layout_;
    int art_ = -1;
};

} // namespace output
