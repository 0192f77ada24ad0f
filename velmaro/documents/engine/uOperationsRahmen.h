#pragma once
// What the document operations share: the state cleared around each operation, the in-use and
// no-lines messages, the editor's and the print window's results, the customer conditions,
// the purchase proposals after a save and the unit of work of a delete.
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

namespace vorgangsrahmen {

inline constexpr int InBenutzung = -1;
// the editor's value for a cancel (also what an empty editor slot gives)
inline constexpr int EditorAbgebrochen = 2;
// an edit that shows the no-lines box instead of the editor
inline constexpr int KeinePositionen = 3;

// the document is saved for OK and for every follow-up action (20 and above)
inline bool Gespeichert(int editorErgebnis)
{
    return editorErgebnis == 1 || editorErgebnis >= 20;
}

// Clears the state of the open document now and again when the operation ends, on every path.
class Zustand
{
public:
    explicit Zustand(TDataModuleVorgaenge& e)
        : e_(e)
    {
        leeren();
    }
    ~Zustand() { leeren(); }
    Zustand(const Zustand&) = delete;
    Zustand& operator=(const Zustand&) = delete;
    // also the flags of the editor and of the direct invoice
    void leeren();

private:
    TDataModuleVorgaenge& e_;
};

// "Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"
void InBearbeitungMelden();
// The document transaction's probe found the document in use (inBenutzung): the locks it took
// meanwhile go and the user is told. Gives inBenutzung back.
bool InBenutzungGemeldet(TDataModuleVorgaenge& e, bool inBenutzung);
// the box that replaces the editor (oeffnen) or the print window of a document without lines
void KeinePositionenMelden(bool oeffnen, const QString& funktion);
// An operation that leaves by an error: the open header's change and the document transaction
// are dropped before the error passes on.
void FehlerRuecknahme(TDataModuleVorgaenge& e, std::initializer_list<fb::Query*> koepfe) noexcept;
template<class Arbeit>
int MitRuecknahme(TDataModuleVorgaenge& e, std::initializer_list<fb::Query*> koepfe, Arbeit&& arbeit)
{
    try {
        return arbeit();
    } catch (...) {
        FehlerRuecknahme(e, koepfe);
        throw;
    }
}
// the first column of every row of a select with one integer parameter (null read as 0)
QList<int> WerteLesen(fb::Connection& v, fb::Transaction& t, const QString& sql, const QString& parameter, int wert);
// the editor of the slot; an empty slot counts as cancelled
int Editor(const std::function<int()>& zeigen);
// cancels a pending change of a header query
void AenderungVerwerfen(fb::Query& kopf);
// rolls the transaction back when it runs
void Zuruecknehmen(fb::Transaction& t);
// KundeID and the customer's discount, VAT-free flag and price list
void KundenkonditionenLaden(TDataModuleVorgaenge& e, int kundeID);
// After the save of an order: its purchase proposals (the user is asked), committed, or rolled
// back when they failed.
void BestellvorschlaegeSichern(TDataModuleVorgaenge& e, int auftragID);

// The print window of the open document (whose record is filled): commits after a print when
// festschreiben, rolls back otherwise and after a failure. 1 printed, -1 failed.
int Drucken(TDataModuleVorgaenge& e, const std::function<int(bool, bool, bool)>& fenster, bool vorschau, bool dialog,
    bool speichern, bool festschreiben);

// Deletes of invoices and delivery notes are kept to group 20 and above; false after telling
// the user.
bool LoeschenErlaubt();
// A question with the answers Ja and Nein (a delete confirmation, ...): true for Ja.
bool JaGewaehlt(const QString& titel, const QString& frage);

// The unit of work of a delete: the document transaction owned by the operation (committed or
// rolled back here), or the caller's, in which a refusal or failure undoes only the rows
// written since sichern.
class Loescheinheit
{
public:
    Loescheinheit(TDataModuleVorgaenge& e, fb::Transaction* aufrufer, QString punkt);
    Loescheinheit(const Loescheinheit&) = delete;
    Loescheinheit& operator=(const Loescheinheit&) = delete;
    fb::Transaction& transaktion() const { return t_; }
    bool eigene() const { return eigene_; }
    void sichern();
    void zuruecknehmen();
    void abschliessen();

private:
    fb::Transaction& t_;
    bool eigene_;
    QString punkt_;
    bool gesichert_ = false;
};

// The frame of a delete in its unit of work: the document's in-use probe (inBenutzung; the
// user is told and nothing happens), the savepoint, then loeschen, which does the document's
// own part and says whether it deleted (false: the user was told why not; nothing of it
// stays). A database error undoes the unit and calls fehler. True when the document was
// deleted and the unit finished.
bool LoeschenImRahmen(Loescheinheit& einheit, const std::function<bool()>& inBenutzung,
    const std::function<bool()>& loeschen, const std::function<void()>& fehler);

// The web-shop order behind the order: deleted when the user agrees (interaktiv), else kept;
// it loses its link when the order goes.
void WebshopBestellungBehandeln(TDataModuleVorgaenge& e, fb::Transaction& t, int auftragID, bool interaktiv);

// The deletes with the refresh of their in-use probe as a switch: the order delete runs them
// in its own unit of work without committing in between.
// kette: what becomes of the order and delivery note of a 1:1 invoice (Fragen: the user is
// asked when interaktiv, else they stay)
enum class Kette { Fragen, Behalten, Loeschen };
int RechnungLoeschen(int id, fb::Transaction* transaktion, bool interaktiv, bool refresh, Kette kette = Kette::Fragen);
int LieferscheinLoeschen(int id, fb::Transaction* transaktion, bool interaktiv, bool refresh);

} // namespace vorgangsrahmen
