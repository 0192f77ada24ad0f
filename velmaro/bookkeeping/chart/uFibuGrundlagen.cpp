#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Standardmeldungen.h"

#include <QLabel>
#include <QVBoxLayout>

TFibuTransaktion::TFibuTransaktion(fb::Transaction* aufrufer)
    : t_(aufrufer)
{
    if (!t_) {
        eigene_ = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        eigene_->setIsolation(fb::Isolation::Concurrency);
        t_ = eigene_.get();
    }
}

TFibuTransaktion::~TFibuTransaktion() = default;

void TFibuTransaktion::Bestaetigen()
{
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
