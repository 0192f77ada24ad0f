#pragma once
// The VAT-id confirmation query: asks the confirmation service configured in the settings
// whether a foreign VAT id is valid, quoting the firm's own id, and hands back the service's
// answer text. The window "Prüfung Umsatzsteuer-Identnr." lets the user start the query.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

// What the query takes from the program; the program fills it at start, tests replace it.
struct TUstIdUmgebung
{
    // the service's address ("https://host[:port]"). Empty: key "Dienst" of section
    // "UstIdPruefung" in the program's settings file
    std::function<QString()> DienstAdresse;
    // the folder of the window-state file. Empty: the per-form settings folder
    QString EinstellungsOrdner;
    QString Programmversion = QStringLiteral("6.00.000");
    int ZeitlimitMs = 15000;
};
TUstIdUmgebung& UstIdUmgebung();

inline constexpr const char* kUstIdNichtGeprueft = "Umsatzsteuer-Identnummer konnte nicht geprüft werden!";

class TFO_UstIDCheck01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_UstIDCheck01(QWidget* parent = nullptr);
    ~TFO_UstIDCheck01() override;

    QLineEdit *EditEigeneUstId = nullptr, *EditPruefUstId = nullptr;
    QAction *ActionPruefen = nullptr, *ActionAbbrechen = nullptr;
    QString ErgebnisText;

    // one query: the service's answer or kUstIdNichtGeprueft
    static void UstCheckText(const QString& eigeneId, const QString& pruefId, QString& ergebnis);
    // the request's path and query for the two ids (blanks removed, both percent-encoded)
    static QString AnfragePfad(const QString& eigeneId, const QString& pruefId);
    // the text of the "fehler_text" variable of a reply (entities decoded, at most 1000
    // characters); false when the reply has none
    static bool FehlerTextAusAntwort(const QByteArray& antwort, QString& text);
    // text up to, not including, the first `zeichen`, or all of it
    static QString MyLeftUntilS(const QString& text, QChar zeichen);

    // the window-state file ("FormUSTIDCheck.ini")
    static QString ZustandsDatei();

private:
    void pruefenExecute();
    void knopfPruefen();
};

// The query with its window: `immerFragen` shows the window even when both ids are known;
// `ergebnisZeigen` shows the result in a box. The own id may be empty (the stored one).
void UstIDPruefen(
    const QString& pruefId, const QString& eigeneId, bool immerFragen, QString& ergebnis, bool ergebnisZeigen);
