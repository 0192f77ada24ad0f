/*
 * Reads workgroups and their computers from one section of the settings file: each key is a group,
 * its value the list of computers. The constructor loads them at once, and Refresh replaces them.
 */
#include "velmaro/core/uNetworks.h"

#include "platform/rtl/IniFile.h"
#include "velmaro/core/uGlobalTeile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString Abschnitt = QStringLiteral("Network Neighborhood");

} // namespace

TNetworkNeighborhood::TNetworkNeighborhood()
{
    Refresh();
}

void TNetworkNeighborhood::Refresh()
{
    Clear();
    const QString datei = TPfade::EinstellungsDatei();
    rtl::IniFile ini(datei);
    // A missing file just means no groups. One that exists but cannot be read raises the error,
    // and the old groups are already gone by then.
    if (QFileInfo::exists(datei) && !ini.reload())
        throw ECannotFindNetwork();
    // Commas and white space both separate, in any mix: "PC1, PC2 PC3" gives three names.
    static const QRegularExpression trenner(QStringLiteral("[,\\s]+"));
    for (const QString& gruppe : ini.keys(Abschnitt)) {
        const int i = Add(gruppe);
        Gruppen[size_t(i)].Computers = ini.readString(Abschnitt, gruppe).split(trenner, Qt::SkipEmptyParts);
    }
}

int TNetworkNeighborhood::Add(const QString& workgroup)
{
    Gruppen.push_back({ workgroup, {} });
    return Count() - 1;
}

void TNetworkNeighborhood::ListComputers(QStringList& target) const
{
    target.clear();
    for (const TNetworkWorkgroup& g : Gruppen)
        target += g.Computers;
}
