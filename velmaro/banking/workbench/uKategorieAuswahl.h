#pragma once
// The category field of the statement-line dialogs: a text field with a drop-down panel of two
// category trees ("Standard": accounts of priority 1, "Erweitert": priority 1 and 2, grouped
// into "Einnahmen", "Ausgaben", "Geld" and "Vermögen") and the list of valid category texts
// with their codes (0 "Keine", -2 "Zahlung vom Kunden", -3 "Splittbuchung", above 0 an account).
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fb {
class Transaction;
}

namespace banking {

class TKategorieAuswahl : public QWidget
{
    Q_OBJECT
public:
    // editName names the text field; sonderKategorien adds "Splittbuchung" and "Zahlung vom
    // Kunden" to "Keine"
    TKategorieAuswahl(const QString& editName, bool sonderKategorien, QWidget* parent = nullptr);

    // reads the accounts of the current booking year, leaving out the bank account's own
    void Aufbauen(fb::Transaction& transaktion, int ausgelassen);

    QString text() const;
    // sets the text (valid or not) and reports the change
    void setText(const QString& text);
    // the code of a valid text; false when the text is not valid
    bool Code(const QString& text, int& code) const;
    // the text of a code (empty when none has it)
    QString TextZuCode(int code) const;
    // checks a typed text: empty becomes "Keine", an unknown one is refused with a message
    // and becomes "Keine"
    void Pruefen();

    // the panel: opens with the node of the current text selected
    void PanelOeffnen();
    void PanelSchliessen(bool uebernehmen);
    // the tree the panel shows
    QTreeWidget* SichtbarerBaum() const;
    // selects the leaf with this text in the shown tree; false when none
    bool KnotenWaehlen(const QString& text);

    QLineEdit* Edit = nullptr;
    QToolButton* ButtonPanel = nullptr;
    QFrame* Panel = nullptr;
    QRadioButton *RadioStandard = nullptr, *RadioErweitert = nullptr;
    QTreeWidget *TreeStandard = nullptr, *TreeErweitert = nullptr;
    QPushButton *ButtonKategorieOK = nullptr, *ButtonKategorieAbbrechen = nullptr;
    QList<QPair<QString, int>> Namensliste; // text and code, in the order of the list

signals:
    // the text changed (typed and checked, chosen in the panel or set)
    void kategorieGeaendert(const QString& text);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void baumFuellen(QTreeWidget* baum, fb::Transaction& t, int prioritaet, int ausgelassen, bool namen);
    void okAnpassen();
    bool sonder_;
    QString letzter_;
};

} // namespace banking
