/*
 * Works out what one unit of an article costs by walking its bill of materials recursively, and on
 * request records the steps as a tree of texts. Artikelkosten starts the walk with an empty path
 * and turns an exception into a message and -1. An article without components counts with its
 * purchase price, any other with the costs of its components times their quantities; its own
 * production steps are added in both cases. HerstellkostenRechnen puts percentage surcharges on
 * two such amounts and needs no database.
 */
#include "velmaro/articles/uDataModuleKalkulation.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

QString waehrung()
{
    return Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Waehrung : QString();
}

QString betrag(double wert)
{
    return rtl::FormatFloat(QStringLiteral("#,##0.00 "), wert) + waehrung();
}

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

const QString Unbekannt = QStringLiteral("unbekannt");

} // namespace

// The parent owns the new node. The returned pointer stays valid when more children are added,
// because the list moves only the owning pointers and not the nodes; berechnen relies on this.
TKalkulationsKnoten* TKalkulationsKnoten::Hinzufuegen(const QString& text, int bild)
{
    Kinder.push_back(std::make_unique<TKalkulationsKnoten>());
    Kinder.back()->Text = text;
    Kinder.back()->Bild = bild;
    return Kinder.back().get();
}

TDataModuleKalkulation* DataModuleKalkulation()
{
    // Created on the first call and then kept. When the constructor throws, modul stays empty, so
    // the next call tries again, and the caller gets a null pointer it has to expect.
    static std::unique_ptr<TDataModuleKalkulation> modul;
    if (!modul) {
        try {
            modul = std::make_unique<TDataModuleKalkulation>();
        } catch (const std::exception& e) {
            ArtikelMeldung(ui::Icon::Error, QString(),
                QStringLiteral("Fehler beim Erzeugen von DataModuleKalkulation!\r\nMeldung: ")
                    + QString::fromUtf8(e.what()));
            return nullptr;
        }
    }
    return modul.get();
}

double TDataModuleKalkulation::HoleStundenSatz(fb::Transaction* transaktion, const QString& maschine)
{
    // the machine is kept as text; anything but a number names no machine
    bool ok = false;
    // " 12 " gives machine 12. Text that is no number ends with rate 0 and without a query, and so
    // does an unknown id after it, so the step then costs nothing instead of stopping the
    // calculation.
    const int id = maschine.trimmed().toInt(&ok);
    if (!ok)
        return 0;
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ID, COSTSPERHOUR FROM SUP_MACHINES WHERE ID=:MLABEL"));
    q.paramByName(QStringLiteral("MLABEL")).setInteger(id);
    q.execute();
    return q.hasRow() ? q.fields(1).asDouble() : 0;
}

void TDataModuleKalkulation::HoleProduktionsvorgang(fb::Transaction* transaktion, int schritt, QString& name)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT LABEL FROM SUP_PRODSTEPS WHERE ID=:PRODSTEP"));
    q.paramByName(QStringLiteral("PRODSTEP")).setInteger(schritt);
    q.execute();
    name = q.hasRow() ? q.fields(0).asString() : Unbekannt;
}

void TDataModuleKalkulation::HoleArtikelNummer(fb::Transaction* transaktion, int artId, QString& nummer)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ARTNO, PURCHASEPRICE FROM BAS_ARTICLES WHERE ID=:ARTID"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.execute();
    nummer = q.hasRow() ? q.fields(0).asString() : Unbekannt;
}

double TDataModuleKalkulation::HoleArtikelEinkaufspreis(fb::Transaction* transaktion, int artId)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ARTNO, PURCHASEPRICE FROM BAS_ARTICLES WHERE ID=:ARTID"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.execute();
    return q.hasRow() ? q.fields(1).asDouble() : 0;
}

// Returns the cost of one unit of artId; the caller multiplies by the quantity. eltern is the tree
// node of this article, and with null the same figures result without texts. pfad holds the
// articles from the top down to the one that contains artId, and is left unchanged on a normal
// return.
TDataModuleKalkulation::Kosten TDataModuleKalkulation::berechnen(
    fb::Transaction* transaktion, int artId, TKalkulationsKnoten* eltern, std::vector<int>& pfad)
{
    // an article that contains itself, directly or further down, has no finite cost
    if (std::find(pfad.begin(), pfad.end(), artId) != pfad.end() || int(pfad.size()) >= MaxStuecklistenTiefe) {
        QStringList nummern;
        const bool zirkel = std::find(pfad.begin(), pfad.end(), artId) != pfad.end();
        // A cycle is reported from its first member on: with path 10, 20, 30 and article 20 the
        // chain covers 20, 30, 20 and omits 10. For a nesting that is too deep the whole path is
        // listed. The text shows article numbers, not ids.
        for (auto it = zirkel ? std::find(pfad.begin(), pfad.end(), artId) : pfad.begin(); it != pfad.end(); ++it) {
            QString n;
            HoleArtikelNummer(transaktion, *it, n);
            nummern << n;
        }
        QString n;
        HoleArtikelNummer(transaktion, artId, n);
        nummern << n;
        const QString kette = nummern.join(QStringLiteral(" -> "));
        throw std::runtime_error((zirkel ? QStringLiteral("Die Stückliste enthält sich selbst: ")
                                         : QStringLiteral("Die Stückliste ist zu tief verschachtelt: "))
                                     .append(kette)
                                     .toStdString());
    }
    // Only the current path counts, not all articles seen: a part used in two different assemblies
    // is allowed and is calculated each time.
    pfad.push_back(artId);
    Kosten k;

    // bill of materials: all (component, quantity) pairs first, then each component
    std::vector<std::pair<int, double>> material;
    {
        fb::Cursor q(verbindung(), transaktion);
        q.setSql(QStringLiteral("SELECT ID, ARTIDCONT, QUANTITY FROM BAS_ARTICLES_MATERIAL WHERE ARTID=:ARTID "
                                "ORDER BY POSID"));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        for (q.open(); !q.eof(); q.next())
            material.emplace_back(q.fields(1).asInteger(), q.fields(2).asDouble());
        // Closed before the components are followed, so the recursion does not hold one open
        // cursor per level.
        q.close();
    }
    if (material.empty()) {
        // The purchase price counts only here. Once an article has components, its own purchase
        // price plays no part in the result.
        k.mek = HoleArtikelEinkaufspreis(transaktion, artId);
        if (eltern)
            eltern->Hinzufuegen(QStringLiteral("Einkaufpreis: ") + betrag(k.mek), KnotenBildEinkaufspreis);
    } else {
        for (const auto& [teil, menge] : material) {
            QString nummer;
            HoleArtikelNummer(transaktion, teil, nummer);
            // The node is added with the number alone, because its children must hang below it
            // before the cost is known. The text with the figures replaces it after the recursion.
            TKalkulationsKnoten* knoten = eltern ? eltern->Hinzufuegen(nummer) : nullptr;
            const Kosten t = berechnen(transaktion, teil, knoten, pfad);
            // Material and production shares stay separate through all levels. With quantity 2 and
            // a component of mek 5 and fek 3, 10 and 6 are added, and the node shows 2 X 8 = 16.
            k.mek += menge * t.mek;
            k.fek += menge * t.fek;
            if (knoten) {
                knoten->Text = nummer + QStringLiteral(": (") + rtl::FormatFloat(QStringLiteral("#,##0.00"), menge)
                    + QStringLiteral(" X ") + betrag(t.summe) + QStringLiteral(" = ") + betrag(menge * t.summe)
                    + QLatin1Char(')');
                knoten->Bild = KnotenBildMaterial;
            }
        }
    }

    // production steps of the article itself
    struct Schritt
    {
        double minuten;
        QString maschine;
        int vorgang;
    };
    std::vector<Schritt> schritte;
    {
        fb::Cursor q(verbindung(), transaktion);
        q.setSql(QStringLiteral("SELECT DURATIONMINUTES, MACHINE, PRODSTEP FROM BAS_ARTICLES_PRODUCTION "
                                "WHERE ARTID=:ARTID ORDER BY POSID "));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        for (q.open(); !q.eof(); q.next())
            schritte.push_back({ q.fields(0).asDouble(), q.fields(1).asString(), q.fields(2).asInteger() });
        q.close();
    }
    for (const Schritt& s : schritte) {
        const double satz = HoleStundenSatz(transaktion, s.maschine);
        // The rate is per hour and the duration in minutes: 45 minutes at 40 per hour give 40 * 45
        // / 60 = 30. The result goes into fek only.
        const double kosten = satz * s.minuten / 60;
        k.fek += kosten;
        if (eltern) {
            QString name;
            // The name of the step is needed for the tree alone, so the query is saved when there
            // is none.
            HoleProduktionsvorgang(transaktion, s.vorgang, name);
            eltern->Hinzufuegen(name + QStringLiteral(": (") + rtl::FormatFloat(QStringLiteral("#,##0.00 "), s.minuten)
                    + QStringLiteral("Min. a ") + betrag(satz) + QStringLiteral("/Std. = ") + betrag(kosten)
                    + QLatin1Char(')'),
                KnotenBildProduktion);
        }
    }
    k.summe = k.mek + k.fek;
    // Takes artId off again, so the next component of the parent starts with the parent's path. An
    // exception skips this, which does no harm because the path is discarded with it in
    // Artikelkosten.
    pfad.pop_back();
    return k;
}

short TDataModuleKalkulation::Artikelkosten(
    fb::Transaction* transaktion, int artId, double& mek, double& fek, double& summe, TKalkulationsKnoten* eltern)
{
    // mek, fek and summe are assigned only after the whole walk has succeeded; with -1 they keep
    // their former values. Nodes already added below eltern remain, so the tree can then be
    // incomplete.
    try {
        std::vector<int> pfad;
        const Kosten k = berechnen(transaktion, artId, eltern, pfad);
        mek = k.mek;
        fek = k.fek;
        summe = k.summe;
        return 1;
    } catch (const std::exception& e) {
        ArtikelMeldung(ui::Icon::Error, QString(),
            QStringLiteral("In der Funktion uDataModuleKalkulation.Artikelkosten ist ein Fehler aufgetreten!"
                           "\r\nMeldung: ")
                + QString::fromUtf8(e.what()));
        return -1;
    }
}

// mgkz and fgkz are percentages, so 10 means 10 %. Example: mek 200 with 10 gives MGK 20 and MK
// 220; fek 100 with 50 gives FGK 50 and FK 150; HK is 370.
THerstellkosten HerstellkostenRechnen(double mek, double fek, double mgkz, double fgkz)
{
    THerstellkosten h;
    h.MEK = mek;
    h.MGK = mek / 100 * mgkz;
    h.MK = h.MEK + h.MGK;
    h.FEK = fek;
    h.FGK = fek / 100 * fgkz;
    h.FK = h.FEK + h.FGK;
    h.HK = h.MK + h.FK;
    return h;
}
