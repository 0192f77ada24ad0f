#pragma once
// Rounding of amounts: half away from zero at the given digit (-2: cents), after first
// rounding to four further decimals, which removes the binary representation error of
// the input (1.005 gives 1.01, 2.34499996 gives 2.35). Amounts to cents are rounded by
// rtl::Money (platform/rtl/Money.h), the one rule for money.
double mySimpleRoundTo(double value, int digit = -2);
