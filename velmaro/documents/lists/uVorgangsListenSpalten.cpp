/*
 * Builds the column sets and sums of the document lists and paints their state cells. The order
 * columns are put together from a fixed table, the amount columns and the address columns; the
 * client view then takes such a set and changes only the visibilities. Formats are copied into the
 * columns as they are built, so the firm's settings have to be read before that.
 */
#include "velmaro/documents/lists/uVorgangsListenSpalten.h"

#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

QPixmap LegendenPunkt(const QColor& farbe)
{
    QPixmap p(12, 12);
    // A new pixmap has undefined content; without this the corners around the dot would show it.
    p.fill(Qt::transparent);
    QPainter m(&p);
    m.setRenderHint(QPainter::Antialiasing);
    m.setBrush(farbe);
    m.setPen(farbe.darker(140));
    // The circle spans 1 to 11, which leaves room for its antialiased outline within the 12
    // pixels.
    m.drawEllipse(1, 1, 10, 10);
    return p;
}

namespace {

// the state column: the legend's dot of the state before its text
// the room of a state's dot before its text, with the margin before the dot
constexpr int kPunktBreite = 22;

// Paints a state cell as dot and text. The dot is found by comparing the text with the legend's
// names, so both must be worded alike; a state missing from the legend gets no dot, but its text
// keeps the same indent.
class Symbolzelle : public QStyledItemDelegate
{
public:
    Symbolzelle(QList<QPair<QColor, QString>> legende, QObject* parent)
        : QStyledItemDelegate(parent)
        , legende_(std::move(legende))
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QString text = index.data(Qt::DisplayRole).toString();
        // "3. Zahlung überfällig": the number only orders the states
        static const QRegularExpression nummer(QStringLiteral("^\\d+\\. "));
        text.remove(nummer);
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The style draws the cell without text, giving background and selection; dot and text are
        // then painted over it.
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        QRect r = option.rect.adjusted(4, 0, 0, 0);
        for (const auto& [farbe, name] : legende_)
            if (name == text) {
                // 6 is half the dot's height and centres it in the row.
                p->drawPixmap(r.left(), r.center().y() - 6, LegendenPunkt(farbe));
                break;
            }
        // With the cell's left edge at 0, the dot covers 4 to 16 and the text starts at 22.
        // kPunktBreite already includes the margin of 4, so it is taken off again here.
        r.setLeft(r.left() + kPunktBreite - 4);
        // The text is painted by hand, so the colour for a selected row has to be chosen by hand
        // too.
        p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                        : option.palette.text().color());
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    // the dot before the text takes its room
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(kPunktBreite, 0);
    }

private:
    QList<QPair<QColor, QString>> legende_;
};

} // namespace

// Read at each call: a column built earlier keeps the format it was given.
QString Betragsformat()
{
    return Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
}

ui::GridColumn BetragSpalte(const char* feld, const QString& caption, ui::ColumnVisibility sichtbar)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, 100, sichtbar);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = Betragsformat();
    return c;
}

// Without anmerkungen only NOTES is missing, and the other 15 columns keep their order.
std::vector<ui::GridColumn> AdressSpalten(bool anmerkungen)
{
    std::vector<ui::GridColumn> s;
    const std::pair<const char*, const char*> felder[] = { { "ADDRESS", "Anrede" }, { "NAME2", "Vorname" },
        { "NAME3", "Namenszusatz" }, { "STREET", "Straße" }, { "COUNTRY", "Land" }, { "ZIPCODE", "PLZ" },
        { "CITY", "Ort" }, { "CONTACTADDR", "Ansp. Anrede" }, { "CONTACTNAME1", "Ansp. Nachname" },
        { "CONTACTNAME2", "Ansp. Vorname" }, { "NOTES", "Anmerkungen" }, { "INDIVIDUAL1", "Individuell 1" },
        { "INDIVIDUAL2", "Individuell 2" }, { "INDIVIDUAL3", "Individuell 3" }, { "INDIVIDUAL4", "Individuell 4" },
        { "INDIVIDUAL5", "Individuell 5" } };
    for (const auto& [feld, caption] : felder)
        if (anmerkungen || qstrcmp(feld, "NOTES") != 0)
            s.push_back(ui::gridColumn(feld, QString::fromUtf8(caption), 100, ui::ColumnVisibility::Offered));
    return s;
}

// With lieferstand the lines gain two columns, the computed state in front and the delivered
// quantity after the ordered one.
std::vector<ui::GridColumn> AuftragsPositionenSpalten(bool lieferstand)
{
    std::vector<ui::GridColumn> pos;
    if (lieferstand) {
        // 2 complete, 1 partly delivered, 0 nothing delivered yet
        ui::GridColumn stand = ui::gridColumn("xDELSTATE", QString(), 130);
        // The complete mark wins over the quantity: DELCOMPLETE 1 gives 2 even with DELAMOUNT 0.
        // Otherwise a quantity of 2.5 gives 1 and none gives 0. A field the source lacks counts as
        // not set, and valueList turns the number into text.
        stand.calc = [](const ui::RowSource& q, int zeile) {
            const int komplett = q.fieldIndex(QStringLiteral("DELCOMPLETE"));
            const int menge = q.fieldIndex(QStringLiteral("DELAMOUNT"));
            if (komplett >= 0 && q.value(zeile, komplett).toInt() == 1)
                return QVariant(2);
            return QVariant(menge >= 0 && q.value(zeile, menge).toDouble() > 0 ? 1 : 0);
        };
        stand.valueList = { { 0, QStringLiteral("nicht geliefert") }, { 1, QStringLiteral("teilweise geliefert") },
            { 2, QStringLiteral("komplett geliefert") } };
        pos.push_back(stand);
    }
    ui::GridColumn posid = ui::gridColumn("POSID", QStringLiteral("Pos."), 40);
    posid.displayFormat = QStringLiteral("00");
    pos.push_back(posid);
    for (const auto& [feld, caption] :
        { std::pair("INPUTAMOUNT", "Menge"), std::pair("DELINPUTAMOUNT", "geliefert") }) {
        if (!lieferstand && qstrcmp(feld, "DELINPUTAMOUNT") == 0)
            continue;
        ui::GridColumn menge = ui::gridColumn(feld, QString::fromUtf8(caption), 70);
        menge.displayFormat = QStringLiteral("#,##0.00");
        menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
        pos.push_back(menge);
    }
    pos.push_back(ui::gridColumn("ARTNO", QStringLiteral("Artikel-Nr."), 90));
    pos.push_back(ui::gridColumn("ARTDESCR", QStringLiteral("Art. Bez."), 300));
    // Preisart picks the field of the unit price: gross if it is not zero, net otherwise.
    ui::GridColumn preis = BetragSpalte(Preisart ? "PRICEGROSS" : "PRICENET", QStringLiteral("Einzelpreis"));
    preis.roundCents = true;
    pos.push_back(preis);
    pos.push_back(BetragSpalte("TOTALNET_AD", QStringLiteral("Gesamtpreis")));
    pos.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    return pos;
}

// A listed field is shown whatever it was before. Of the others, only the shown ones change, to
// offered; columns set to Never stay out of reach.
std::vector<ui::GridColumn> NurDieseSpaltenZeigen(std::vector<ui::GridColumn> s, const QStringList& felder)
{
    for (ui::GridColumn& c : s) {
        if (felder.contains(c.field))
            c.visibility = ui::ColumnVisibility::Shown;
        else if (c.visibility == ui::ColumnVisibility::Shown)
            c.visibility = ui::ColumnVisibility::Offered;
    }
    return s;
}

// The table's order is the order of the columns, between state and number in front and address
// columns and ID behind.
std::vector<ui::GridColumn> AuftragsListenSpalten(const QStringList& statusTexte, const QString& nummer, bool auftrag)
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn status = ui::gridColumn("ORDERDELSTATE", QStringLiteral(" "), 150);
    // An order without a state reads like state 0. value() gives an empty text for a missing
    // entry, so a shorter list of texts does no harm.
    status.valueList = { { QVariant(), statusTexte.value(0) }, { 0, statusTexte.value(0) }, { 1, statusTexte.value(1) },
        { 2, statusTexte.value(2) } };
    s.push_back(status);
    s.push_back(ui::gridColumn("ORDERNO", nummer, 90));
    // amounts are right-aligned in the amount format; the order's own columns only in its list
    enum Art { Text, Betrag, NurAuftrag };
    struct Spalte
    {
        const char* feld;
        const char* caption;
        int breite;
        V sichtbar;
        Art art;
    };
    // The width of a Betrag row has no effect, since BetragSpalte sets 100 itself.
    static constexpr Spalte kSpalten[] = {
        { "ORDERDATE", "Datum", 90, V::Shown, Text },
        { "xORDERCATEGORY", "Auftragsart", 100, V::Offered, Text },
        { "xPAYLABEL", "Zahlungsart", 100, V::Offered, NurAuftrag },
        { "NAME1", "Nachname/Firma", 180, V::Shown, Text },
        { "CUSTORDERNO", "Ref.-Nr. Kunde", 100, V::Offered, Text },
        { "EMPLNAME1", "Sachbearbeiter/-in", 120, V::Shown, Text },
        { "TOTALNET", "Summe netto", 100, V::Shown, Betrag },
        { "TOTALGROSS", "Summe brutto", 100, V::Shown, Betrag },
        { "GROSSPROFIT", "Rohertrag", 100, V::Shown, Betrag },
        { "DELDATE", "Liefertermin", 90, V::Offered, NurAuftrag },
    };
    for (const Spalte& c : kSpalten) {
        if (c.art == NurAuftrag && !auftrag)
            continue;
        const QString caption = QString::fromUtf8(c.caption);
        s.push_back(c.art == Betrag ? BetragSpalte(c.feld, caption, c.sichtbar)
                                    : ui::gridColumn(c.feld, caption, c.breite, c.sichtbar));
    }
    // The temporary vector lives until the loop ends, so its columns can be moved out.
    for (ui::GridColumn& c : AdressSpalten())
        s.push_back(std::move(c));
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, V::Never));
    return s;
}

std::vector<ui::GridColumn> AuftragsClientSpalten(std::vector<ui::GridColumn> s)
{
    s = NurDieseSpaltenZeigen(std::move(s),
        { QStringLiteral("ORDERDELSTATE"), QStringLiteral("ORDERNO"), QStringLiteral("ORDERDATE"),
            QStringLiteral("CUSTORDERNO"), QStringLiteral("EMPLNAME1"), QStringLiteral("TOTALNET"),
            QStringLiteral("TOTALGROSS") });
    // The step before leaves the gross profit offered, and the user could still switch it on;
    // Never rules that out.
    for (ui::GridColumn& c : s)
        if (c.field == QLatin1String("GROSSPROFIT"))
            c.visibility = ui::ColumnVisibility::Never;
    return s;
}

// One sum for each field, in the order given and in the same format as the column it adds up.
std::vector<ui::SummaryItem> BetragsSummen(std::initializer_list<const char*> felder)
{
    std::vector<ui::SummaryItem> s;
    for (const char* f : felder)
        s.push_back({ QLatin1String(f), ui::SummaryKind::Sum, Betragsformat() });
    return s;
}

void TFrameVorgangsListe::SymbolzelleSetzen(ui::GridView* v, int spalte, const QList<QPair<QColor, QString>>& legende)
{
    // A view does not own its delegate; as the child of v it is deleted with the view. It keeps
    // its own copy of the legend, so later changes to the caller's list do not reach it.
    v->setItemDelegateForColumn(spalte, new Symbolzelle(legende, v));
}
