/*
 * Compares the delivered amount of an order line with its ordered amount and maps the resulting
 * state to a pastel cell background.
 */
#include "velmaro/documents/lines/uPositionsFarben.h"

namespace positionsfarben {

LieferZustand PositionLieferZustand(double amount, double delivered)
{
    if (amount == 0)
        return LieferZustand::OhneMenge;
    if (delivered == 0)
        return LieferZustand::NichtGeliefert;
    // Over-delivery also lands here: 2 ordered and 3 delivered gives TeilGeliefert, since only
    // exact equality counts as complete.
    if (delivered != amount)
        return LieferZustand::TeilGeliefert;
    return LieferZustand::KomplettGeliefert;
}

std::optional<QColor> PositionHintergrund(LieferZustand zustand)
{
    switch (zustand) {
    case LieferZustand::NichtGeliefert:
        return QColor(251, 200, 200);
    case LieferZustand::TeilGeliefert:
        return QColor(255, 255, 225);
    case LieferZustand::KomplettGeliefert:
        return QColor(223, 255, 223);
    case LieferZustand::OhneMenge:
        break;
    }
    return std::nullopt;
}

} // namespace positionsfarben
