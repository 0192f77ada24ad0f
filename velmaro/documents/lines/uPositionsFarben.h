#pragma once
// Colours of the order lines in the line-item editor: the delivery state of each line.
#include <QColor>
#include <optional>

namespace positionsfarben {

// Delivery state of an order line from its quantity in price units and the delivered part.
enum class LieferZustand { OhneMenge, NichtGeliefert, TeilGeliefert, KomplettGeliefert };

// The state of a line with `amount` price units of which `delivered` are delivered.
LieferZustand PositionLieferZustand(double amount, double delivered);

// The background of an order line's cells in its state; none for a line without quantity.
std::optional<QColor> PositionHintergrund(LieferZustand zustand);

} // namespace positionsfarben
