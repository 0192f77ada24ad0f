#pragma once
// The context-menu branches every list of customers, suppliers, documents and account
// movements shares (new letter, new document, call, SMS, e-mail, bookkeeping category) with
// their clicks, and three small services: the payment sources of a combo box, a request of a
// web address whose answer is not needed, the parent folder of a path, and the e-mail send.
#include <QAction>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QMenu;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class ImageList;
}

// the selected lines of an account statement
using TBankingRecordIDs = std::vector<std::int32_t>;

// Services of later subsystems the menus call. Each is filled by its subsystem when that is
// linked into the program; the comment says what an empty slot means.
struct TAnwendungsFunktionenDienste
{
    // a new letter to a customer (kind 0) or supplier (1) from a text module: the letter's id.
    // Empty: 0.
    std::function<int(int art, int id, int textbausteinId)> BriefNeu;
    // a new quote, order or invoice for a customer, a purchase order for a supplier: the new
    // document's id (above 0 when saved). Empty: 0.
    std::function<int(int kundenId)> AngebotNeu, AuftragNeu, RechnungNeu;
    std::function<int(int lieferantId)> BestellungNeu;
    // assigns the statement lines to a booking account: 1 when done. Empty: 0.
    std::function<int(
        fb::Transaction* transaktion, const TBankingRecordIDs& zeilen, const QString& kontoText, int kontoId)>
        DirekteZuordnungDurchfuehren;
    // the bank-details editor (mode 2: the firm's own accounts, customer id -100) on the
    // caller's transaction: the chosen account's id, 0 or below when nothing changed. Empty: 0.
    std::function<int(fb::Transaction* transaktion, int kundenId, const QString& inhaber, int modus, int kontoId,
        bool banking, bool inland)>
        BankverbindungenBearbeiten;
    // dials a number. Empty: nothing.
    std::function<bool(const QString& nummer)> TelefonNummmerWaehlen;
    // opens the SMS form for a mobile number. Empty: nothing.
    std::function<void(const QString& nummer)> SMSSenden;
    // one e-mail through the default mail client: 1 sent, 0 cancelled, -1 failed. Empty: -1.
    std::function<int(const QString& betreff, const QString& text, const QString& absenderName, bool meldungenZeigen,
        const QStringList& anhaenge, const QString& empfaengerAdresse, const QString& empfaengerName)>
        SendMailMAPI;
    // one e-mail through the mail interface with the default profile. Empty: nothing.
    std::function<void(const QString& absenderName, const QString& zweiterName, const QString& betreff,
        const std::vector<int>& flags, const QStringList& anhaenge, const QStringList& anhaenge2,
        const QStringList& empfaenger, const QString& text)>
        SendEMailByMAPI;
};
TAnwendungsFunktionenDienste& AnwendungsFunktionenDienste();

// ---- menu entries with what their click needs

class TBriefNeuMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    fb::Query* IDDaten = nullptr; // the data set whose field holds the addressee's id
    QString IDFeld;
    int Art = 0; // 0 customer, 1 supplier
    int TextbausteinID = 0;
    fb::Query* Aktualisieren = nullptr; // refreshed after a new letter, may be absent
};

class TFibuKategorieMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    TBankingRecordIDs Buchungen;
    int KontoID = 0;
    QString KontoText;
    fb::Query* Aktualisieren = nullptr;
};

class TVorgangMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    short Vorgangsart = 0; // 1 quote, 2 order, 4 invoice, 7 purchase order
    fb::Query* IDDaten = nullptr;
    QString IDFeld;
    fb::Query* Aktualisieren = nullptr;
};

class TAnrufMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    QString Nummer;
};

class TEmailMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    QString Adresse;
};

// the pictures of the branches in the calling menu's image list
enum TMenuBild : int {
    kBildAnruf = 24,
    kBildAnrufGrau = 25,
    kBildEmail = 26,
    kBildEmailGrau = 27,
    kBildBrief = 28,
    kBildBriefGrau = 29
};

class TAnwendungsFunktionen
{
public:
    // the pictures of the calling menus (nullptr: only the index is noted, as "ImageIndex")
    ui::ImageList* Bilder = nullptr;

    // ---- builders: each empties `eintrag`, asks the database afresh and sets caption,
    // picture and enabled state; the id comes from field `idFeld` of `idDaten`, whose
    // transaction the queries use. Database errors reach the caller.
    void FibuKategorieMenusAnpassen(int prioritaet, const QString& kategorie, QMenu* eintrag,
        const TBankingRecordIDs& buchungen, fb::Query* aktualisieren, int ausgeschlossenesKonto);
    void BriefeMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld);
    void VorgangMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld,
        fb::Query* angebote, fb::Query* auftraege, fb::Query* rechnungen, fb::Query* bestellungen);
    void AnrufMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld);
    void SMSMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld);
    void EmailMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld);

    // ---- clicks
    void BriefNeuClick(TBriefNeuMenuItem* eintrag);
    void FibuKategorieClick(TFibuKategorieMenuItem* eintrag);
    void VorgangNeuClick(TVorgangMenuItem* eintrag);
    void AnrufClick(TAnrufMenuItem* eintrag);
    void SMSClick(TAnrufMenuItem* eintrag);
    void EmailClick(TEmailMenuItem* eintrag);

    // ---- services
    // the own bank accounts as payment sources (value: the account id), "Kasse" (0) last
    // when asked; without a combo box only the query runs
    void ZahlungseingangHerkunftFuellen(
        fb::Transaction* transaktion, QComboBox* auswahl, bool kasseHinzufuegen, bool vorherLeeren);
    // requests the address by HTTP GET and ignores the answer and every error
    void CallUrl(const QString& url, const QString& kampagne, const QString& gruppe);
    // the parent folder of a path, with its closing separator
    static QString GetPreviousDirectory(const QString& pfad);
    // one e-mail with the configured method
    void EmailSenden(const QString& empfaenger, const QString& betreff, const QString& text, QStringList anhaenge);

private:
    void bildSetzen(QMenu* eintrag, int bild);
    void emailVersenden(
        const QString& adresse, const QString& betreff, const QString& text, const QStringList& anhaenge);
};

// the one instance the lists share (the settings object's member of the same name)
TAnwendungsFunktionen& AnwendungsFunktionen();
