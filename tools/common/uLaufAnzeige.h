#pragma once
// What a run of the backup or restore tool shows and asks while it works. The windows fill
// it; the runs without a window leave every member empty.
#include <QString>
#include <functional>

namespace tools {

struct TLaufAnzeige
{
    std::function<void(const QString&)> teilText; // label over the upper bar (the current step)
    std::function<void(qint64 maximum)> teilBereich; // upper bar from 0 to maximum, at 0
    std::function<void(qint64 position)> teilPosition; // -1: one step
    std::function<void(qint64 maximum)> gesamtBereich; // total bar from 0 to maximum, at 0
    std::function<void(qint64 position)> gesamtPosition; // -1: one step
    std::function<void(const QString&)> gesamtText; // label over the total bar
    std::function<bool()> abgebrochen; // whether the user asked to stop (handles waiting events)

    void TeilText(const QString& t) const
    {
        if (teilText)
            teilText(t);
    }
    void TeilBereich(qint64 m) const
    {
        if (teilBereich)
            teilBereich(m);
    }
    void TeilPosition(qint64 p) const
    {
        if (teilPosition)
            teilPosition(p);
    }
    void GesamtBereich(qint64 m) const
    {
        if (gesamtBereich)
            gesamtBereich(m);
    }
    void GesamtPosition(qint64 p) const
    {
        if (gesamtPosition)
            gesamtPosition(p);
    }
    void GesamtText(const QString& t) const
    {
        if (gesamtText)
            gesamtText(t);
    }
    bool Abgebrochen() const { return abgebrochen && abgebrochen(); }
};

} // namespace tools
