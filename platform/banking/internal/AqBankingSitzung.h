#pragma once
// One opened AqBanking for one engine call, with the engine's Gwenhywfar GUI installed:
// PIN and TAN prompts go to the engine's PIN source, message and input boxes through the
// ui seam, progress and log lines to the engine. Belongs to the AqBanking engine alone.
#include <QString>
#include <QStringList>
#include <aqbanking/banking.h>
#include <gwenhywfar/gui.h>

namespace banking {

class AqBankingEngine;

namespace intern {

inline QString fromC(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

class Sitzung
{
public:
    // installs the GUI for `engine` (the previous one comes back on destruction)
    explicit Sitzung(AqBankingEngine& engine);
    ~Sitzung();
    Sitzung(const Sitzung&) = delete;
    Sitzung& operator=(const Sitzung&) = delete;

    // opens AqBanking on the settings folder; throws EngineError
    void oeffnen(const QString& folder);
    AB_BANKING* ab() const { return ab_; }

private:
    GWEN_GUI* gui_ = nullptr;
    GWEN_GUI* previousGui_ = nullptr;
    AB_BANKING* ab_ = nullptr;
    bool initialised_ = false;
    AqBankingEngine* previous_ = nullptr;
};

// runs one command of the FinTS backend's control, as its command-line tool would
int providerControl(AB_BANKING* ab, const QStringList& args);

} // namespace intern
} // namespace banking
