#pragma once
// What the customer and the supplier dialog share: the transaction they work in, the
// contacts page, the page of the user-definable fields, the documents page, the function
// menu of the footer with OK and Abbrechen, and the result of the dialog.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Modal.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class DbNumberEdit;
class GridView;
class LookupCombo;
class MenuButton;
class PageControl;
}

class TPartnerFormBasis : public ui::DialogBase
{
    Q_OBJECT
public:
    // which partners the dialog edits
    enum Art { kKunde = 0, kLieferant = 1 };

    ui::DataSource* DataSourceKontakte = nullptr;
    // Adresse: communication, main contact and notes
    QLineEdit* DBEditTelefon1 = nullptr;
    QLineEdit* DBEditTelefon2 = nullptr;
    QLineEdit* DBEditMobil = nullptr;
    QLineEdit* DBEditFax = nullptr;
    QLineEdit* DBEditEmail = nullptr;
    QLabel* LabelEmailSenden = nullptr;
    QLineEdit* DBEditHomepage = nullptr;
    QLabel* LabelHauptansprechpartner = nullptr;
    ui::LookupCombo* DBLookupHauptansprechpartner = nullptr;
    QPlainTextEdit* DBMemoNotizen = nullptr;
    // Konditionen
    ui::DbNumberEdit* DBEditRabatt = nullptr;
    // Ansprechpartner
    ui::DataGrid* GridKontakte = nullptr;
    ui::GridView* GridViewKontakte = nullptr;
    QAction* ActionKontaktNeu = nullptr;
    QAction* ActionKontaktBearbeiten = nullptr;
    QAction* ActionKontaktLoeschen = nullptr;
    // Individuelle Felder
    QLabel* LabelIndividuell[5] = {};
    QLineEdit* DBEditIndividuell[5] = {};
    // Dokumente
    QLabel* LabelDokumentenOrdner = nullptr;
    // footer; MenuBrief only for customers
    QMenu* PopupMenuFunktionen = nullptr;
    QMenu* MenuAnrufen = nullptr;
    QMenu* MenuBrief = nullptr;
    QMenu* MenuEmail = nullptr;
    QAction* MenuItemTrenner = nullptr;
    QAction* ActionStammblatt = nullptr;
    QAction* ActionOutlook = nullptr;
    ui::MenuButton* ButtonFunktionen = nullptr;
    QAction* ActionOK = nullptr;
    QAction* ActionAbbrechen = nullptr;

    // the partner's ID after a save, -1000 after a cancel
    int Ergebnis = -1000;
    // 1 for an existing partner, 0 for a new one
    int Bearbeitungsmodus = 0;

    QString DokumentenOrdner() const { return ordner_; }

    // an e-mail to the address in feld, where one is given
    void EmailSenden(QLineEdit* feld);
    // the page seite being shown: its boxes enabled and its figures read
    virtual void SeiteVorbereiten(int seite) = 0;
    virtual void KontaktNeu() = 0;
    virtual void KontaktBearbeiten() = 0;
    virtual void KontaktLoeschen() = 0;
    virtual void FunktionenMenueOeffnen() = 0;

protected:
    // the pages of both dialogs that come first, in this order
    enum ErsteSeiten { kSeiteAdresse = 0, kSeiteAnsprechpartner = 1 };

    TPartnerFormBasis(Art art, QWidget* parent);
    ~TPartnerFormBasis() override;

    // the actions that need a contact follow the rows of the contacts grid
    virtual void enablingAnpassen() = 0;
    // the partner row's own columns set before it is posted
    virtual void vorSpeichern(fb::Query& q) = 0;
    // The editable query of the partner rows in the dialog's transaction: its IDs from the
    // generator of generatorLink ("ID=<generator>"), vorSpeichern before every post.
    std::unique_ptr<fb::Query> partnerAbfrage(const QString& generatorLink);
    // the data sources let go of their data sets while the queries still exist
    void datenquellenLeeren();
    // the partner row q is being edited or inserted
    static bool inBearbeitung(const fb::Query& q);
    // Reads row id of tabelle into q and takes its row lock with an unchanged write in the
    // dialog's transaction; a missing row throws fehlt.
    void zeileOeffnenUndSperren(fb::Query& q, const QString& tabelle, int id, const char* fehlt);
    // q opened on tabelle without a row, ready for the new partner's append
    static void leereZeileOeffnen(fb::Query& q, const QString& tabelle);
    // the edit and delete actions while kontakte shows a contact
    void kontaktAktionenFreigeben(fb::Query& kontakte);
    // The focused contact of kontakte after loeschen(id) said yes: its ID, else -1000.
    static int kontaktGeloescht(fb::Query& kontakte, const std::function<bool(int id)>& loeschen);
    // The save test's result: true without a field; else the field is shown with its balloon.
    bool feldPruefungMelden(const QString& feld);
    // the documents folder of the partner of q after a change of its number or name
    void dokumentenOrdnerAktualisierenMit(
        fb::Query& q, const QString& nummerSpalte, QString (*ordner)(const QString& nummer, const QString& name));
    // kontakteDa_ from the count of tabelle's contacts with spalte = id
    void kontakteZaehlenIn(const QString& tabelle, const QString& spalte, int id);
    // The pages both dialogs have: the address and the contacts page enable what needs a
    // contact while there is one, the page individuell reads the captions of the partner's
    // user-definable fields, the page dokumente shows the folder. False for another page.
    bool gemeinsameSeiteVorbereiten(int seite, int individuell, int dokumente);

    // The own transaction: read committed (rows that the lookup editors commit in their own
    // transactions show in the boxes at once; the row lock of the opened partner holds all the
    // same), no auto-commit, no wait. The dialog works in aufrufer where given, else in eigene.
    static std::unique_ptr<fb::Transaction> eigeneTransaktionAnlegen();
    void transaktionFestlegen(fb::Transaction* eigene, fb::Transaction* aufrufer);
    fb::Transaction& transaktion() const { return *transaktion_; }
    bool eigeneTransaktion() const { return transaktion_ == eigene_; }
    // commit or roll back the own transaction; the caller's stays as it is
    void commitEigene();
    void rollbackEigene();
    // commitEigene with "Fehler beim Speichern..." shown when it fails: false then; an error of
    // a lost connection passes to the save around it (BeiVerbindungsverlustWiederholen)
    bool commitEigeneGemeldet();

    // The close decision of the dialog for its partner row q: OK and "Ja" to the question
    // for unsaved changes run sichern(perOk) (canClose its result; a lost connection to the
    // server asks whether to connect again and runs it once more where it is back, see
    // BeiVerbindungsverlustWiederholen); Abbrechen and "Nein" cancel
    // the row's edit, roll back the own transaction and set the result -1000; anything else
    // keeps the dialog open.
    void schliessenEntscheiden(fb::Query& q, bool& canClose, const std::function<bool(bool perOk)>& sichern);

    // the documents folder renamed to neu (where it exists) and shown
    void dokumentenOrdnerSetzen(const QString& neu);
    // the documents page being shown: no more cancelling, the folder and its browser
    void dokumenteSeiteVorbereiten();
    // Edits the focused contact of kontakte with bearbeiten(id) (-1000: cancelled); after a
    // save the grid is read again on the same contact and nachher() refreshes the boxes.
    void kontaktBearbeitenMit(
        fb::Query& kontakte, const std::function<int(int id)>& bearbeiten, const std::function<void()>& nachher);

    // A new page of seiten, with the object name name and the caption titel.
    static QWidget* seiteAnlegen(ui::PageControl* seiten, const char* name, const char* titel);
    // Before another page shows: the help balloon closes, the documents browser of the page
    // dokumente is released, the documents page needs speichern() to succeed, and the new page
    // is prepared.
    void seitenwechselVerbinden(ui::PageControl* seiten, int dokumente, std::function<bool()> speichern);
    // The captions and fields of the six communication rows in komm from y on (captions at 8,
    // beschriftung wide; fields at feldX, feldBreite wide; the e-mail row emailHoehe high for the
    // link "send an e-mail" below its field).
    // The group then gets the main contact's caption and box (bound to hauptSpalte).
    struct KommunikationsRaster
    {
        QRect gruppe;
        int y;
        int beschriftung;
        int feldX;
        int feldBreite;
        int emailHoehe;
        QRect hauptBeschriftung;
        QRect hauptAuswahl;
        const char* hauptSpalte;
    };
    void kommunikationAufbauen(QWidget* seite, ui::DataSource* ds, const KommunikationsRaster& r);
    // the group "Anmerkungen" at gruppe with the notes at memo inside it
    void notizenAufbauen(QWidget* seite, ui::DataSource* ds, QRect gruppe, QRect memo);
    // the discount group titel at gruppe with its field and hilfe as its tooltip
    QGroupBox* rabattAufbauen(
        QWidget* seite, ui::DataSource* ds, const QString& titel, QRect gruppe, const QString& hilfe);
    // a box of the partner's contacts (name, first name, position) bound to spalte of ds
    ui::LookupCombo* kontaktAuswahl(
        QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g);
    // The contacts grid (name, first name, position, phone, mobile) at raster with the buttons
    // "Neu...", "Bearbeiten...", "Löschen" at knopfX; a double click or Return edits the
    // focused contact while editing is enabled; the buttons follow the rows of kontakte.
    void kontaktSeiteAufbauen(QWidget* seite, ui::DataSource* kontakte, QRect raster, int knopfX);
    // the five user-definable fields with "Individuelle Felder definieren..."; neuZeigen runs
    // after the definitions were saved
    void individuelleSeiteAufbauen(QWidget* seite, ui::DataSource* ds, std::function<void()> neuZeigen);
    // the caption and the path of the documents folder, breite wide, with the browser below
    void dokumenteSeiteAufbauen(QWidget* seite, int breite);
    // the browser on the documents page for the partner's folder, and its release
    void dokumenteZeigen();
    void dokumenteFreigeben();
    // The function menu (call, letter for customers, e-mail, master sheet F4, desktop contact F7)
    // on the footer's left with OK and Abbrechen. The master sheet is shown for the partner of q
    // after speichern succeeded; the desktop contact is made from q.
    void funktionenAufbauen(fb::Query& q, ui::DataSource& ds, std::function<bool()> speichern);
    // the master sheet and the desktop contact are offered while a name is given and their
    // services are linked in
    void namensAktionenAnpassen(bool name);
    // Before the function menu opens: its partner menus show after a successful save only and
    // are filled for the partner of q.
    void funktionenAnpassen(bool gespeichert, fb::Query& q);

    Art art_;
    int nummerBeimZeigen_ = 0;
    QString ordner_;
    bool kontakteDa_ = false;
    bool kontaktHinzugefuegt_ = false;
    bool ok_ = false;
    bool abbrechen_ = false;

private:
    fb::Transaction* transaktion_ = nullptr;
    fb::Transaction* eigene_ = nullptr;
    QWidget* dokumenteBereich_ = nullptr;
    bool dokumenteGezeigt_ = false;
};

// Shows the dialog Form on the caller's transaction (or its own) after oeffnen prepared it:
// the partner's ID after a save, -1000 after a cancel.
template<class Form, class Oeffnen> int PartnerDialogAusfuehren(fb::Transaction* transaktion, Oeffnen oeffnen)
{
    Form form(transaktion);
    oeffnen(form);
    ui::execModal(form);
    return form.Ergebnis;
}
