#pragma once
// The reminder window: the due reminders of the logged-in user (his calendar and the
// calendar of every user), dismissed one by one or all at once, postponed by a chosen
// interval or opened in the entry editor, refreshed every second while it is open.
#include "platform/ui/core/DialogBase.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;
class QTreeWidget;

namespace calendar {

// "Fällig in": the time from now to the start in whole weeks, days, hours or minutes
// ("3 Stunden"); a start now or past as the time since ("seit 4 Wochen")
QString FaelligIn(const QDateTime& jetzt, const QDateTime& beginn);
// "Beginn: Montag, 14. Dezember 2026 09:00"
QString BeginnText(const QDateTime& beginn);

// the clock of the reminders (tests set their own); empty: the local time
std::function<QDateTime()>& ErinnerungsUhr();
// the reminder sound, played when the window shows and when it is raised again; empty:
// the system's beep (no sound file is played: that would need a multimedia library)
std::function<void()>& ErinnerungsKlang();

class TFormErinnerung : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormErinnerung(QWidget* parent = nullptr);

    struct Zeile
    {
        int id = 0;
        QString betreff;
        QDateTime erinnerung, beginn;
    };

    // reads the due reminders of the user; the refresh timer runs while they are open
    void Oeffnen(int benutzer);
    void Schliessen();
    bool offen() const { return offen_; }
    // reads the keys again, keeping the current reminder where it is still due
    void Aktualisieren();
    const std::vector<Zeile>& Zeilen() const { return zeilen_; }
    int aktuelleZeile() const;
    // switches the refresh timer
    void ThreadTimerDeAktivieren(bool an);
    bool timerAktiv() const;

    void ButtonSchliessenClick();
    void ButtonAlleSchliessenClick();
    void ButtonErneutErinnernClick();
    void ButtonElementOeffnenClick();

    QLabel *LabelBetreff = nullptr, *LabelBeginn = nullptr, *LabelHinweis = nullptr;
    QTreeWidget* cxGridErinnerungen = nullptr;
    QComboBox* cbAdvanceTime = nullptr;
    QAction *ActionAlleSchliessen = nullptr, *ActionSchliessen = nullptr, *ActionElementOeffnen = nullptr,
            *ActionErneutErinnern = nullptr;

protected:
    void FormShow() override;
    void FormClose(int result) override;

private:
    void anzeigen();
    void kopfZeigen();
    // runs one committed statement on the row; false (with the error shown) when it failed
    bool schreiben(const QString& sql, int id, const QDateTime& zeit = {});
    // after a change: restart the timer while rows remain, otherwise close
    void weiter();

    std::vector<Zeile> zeilen_;
    int benutzer_ = 0;
    bool offen_ = false;
    QTimer* timer_ = nullptr;
};

// Shows the due reminders of the logged-in user: a new window modally, a visible one
// refreshed and raised, a hidden one shown again. 1, or -1 after an error (shown).
int ErinnerungenZeigen();
// the window while it exists, or nullptr
TFormErinnerung* FormErinnerung();

} // namespace calendar
