#pragma once
// The computers of the network neighbourhood, by workgroup. The workgroups are the keys of
// the section "Network Neighborhood" of the program's settings file, each with its computers
// separated by commas or blanks:
//
//   [Network Neighborhood]
//   Buero=server01, kasse, lager
//   Filiale=192.168.10.5 fil-server
//
// After them comes the workgroup "Avahi": the workstations the Avahi daemon of this computer
// finds in the local network (mDNS), when a daemon answers.
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class ECannotFindNetwork : public std::runtime_error
{
public:
    ECannotFindNetwork()
        : std::runtime_error("Cannot find network neiborhood")
    {
    }
};

// The computer names of one workgroup, in their order.
struct TNetworkWorkgroup
{
    QString Name;
    QStringList Computers;
};

class TNetworkNeighborhood
{
public:
    // Enumerates at once; raises ECannotFindNetwork when the settings cannot be read.
    TNetworkNeighborhood();

    // Builds the list of workgroups anew.
    void Refresh();
    // Adds an empty workgroup; returns its index.
    int Add(const QString& workgroup);
    void Clear() { Gruppen.clear(); }
    int Count() const { return int(Gruppen.size()); }
    TNetworkWorkgroup& Workgroup(int index) { return Gruppen.at(size_t(index)); }

    // Every computer of every workgroup, workgroups in their order, not sorted or de-duplicated.
    void ListComputers(QStringList& target) const;

    // Why the Avahi search added no workgroup (no daemon, ...); empty when it answered.
    QString AvahiMeldung;

private:
    std::vector<TNetworkWorkgroup> Gruppen;
};
