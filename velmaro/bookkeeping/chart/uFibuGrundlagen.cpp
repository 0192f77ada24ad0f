/*
 * Gives the chart's data modules their transaction and its windows a common header, footer and
 * close question. A data module works through Transaktion() without asking whose transaction it
 * is. Bestaetigen() and Verwerfen() act only on an own one, so a caller's transaction is never
 * ended here.
 */
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QLabel>
#include <QVBoxLayout>

TFibuTransaktion::TFibuTransaktion(fb::Transaction* aufrufer)
    : t_(aufrufer)
{
    // Without a caller's transaction DataModuleMain must already exist, since its main connection
    // carries the new one. With one, eigene_ stays empty, which is how the other methods tell the
    // two cases apart.
    if (!t_) {
        eigene_ = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        eigene_->setIsolation(fb::Isolation::Concurrency);
        t_ = eigene_.get();
    }
}

TFibuTransaktion::~TFibuTransaktion() = default;

void TFibuTransaktion::Bestaetigen()
{
    // A transaction that was never started has nothing to commit.
    if (eigene_ && eigene_->started())
        eigene_->commit();
}

void TFibuTransaktion::Verwerfen()
{
    if (eigene_ && eigene_->started())
        eigene_->rollback();
}

int FibuBenutzer()
{
    // 0 stands in when Global or its user is not there, so callers need no check of their own.
    return Global && Global->User ? Global->User->ID : 0;
}

int FibuStandort()
{
    return Global && Global->Location ? Global->Location->ID : 1000;
}

bool FibuSchliessenOhneSpeichern(QWidget* fenster, const std::function<void()>& speichern)
{
    switch (MeldungDatensatzGeaendert(fenster)) {
    case ui::Yes:
        speichern();
        return false;
    case ui::No:
        return true;
    default:
        return false; // stays open
    }
}

QVBoxLayout* FibuKopfSpalte(QWidget* client, const QString& text, bool umbrechen, QLabel** kopf)
{
    auto* spalte = new QVBoxLayout(client);
    auto* label = new QLabel(text, client);
    label->setObjectName(QStringLiteral("LabelHeader"));
    label->setWordWrap(umbrechen);
    spalte->addWidget(label);
    if (kopf)
        *kopf = label;
    return spalte;
}

std::pair<QAction*, QAction*> FibuFussOkAbbrechen(ui::DialogBase& form, const QString& okName, const QString& okText,
    std::function<void()> ok, std::function<void()> abbrechen)
{
    QAction* aktionOk = form.actions().add(okName, okText, Qt::Key_F11, std::move(ok));
    QAction* aktionAbbrechen = form.actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12, std::move(abbrechen));
    // okName must begin with "Action": its 6 characters are cut off, so "ActionSpeichern" gives
    // "ButtonSpeichern".
    form.addFooterButton(aktionOk, QStringLiteral("Button") + okName.mid(int(qstrlen("Action"))), true);
    form.addFooterButton(aktionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    return { aktionOk, aktionAbbrechen };
}
