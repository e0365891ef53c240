/*
 * Prints one figure against its goal, aligned so that every goal column starts at the same place.
 */
#include "Goals.h"

#include <cstdio>

namespace ZandorvikBench {

namespace {

std::string Shown(double Value, int Decimals, const char* Unit)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.*f%s", Decimals, Value, Unit);
    return Text;
}

} // namespace

void PrintGoal(const std::string& What, const TGoal& Goal, const TFigure& Figure, int WhatWidth)
{
    // The figure's column ends where it does for every width of What.
    constexpr int FigureEnd = 50;
    // Passes at the limit itself: a value equal to Limit is met, and a figure that does not count
    // misses whatever it is.
    const bool Met = Figure.Counts && Figure.Value <= Goal.Limit;
    // With the default WhatWidth of 22, the figure's column is 28 wide, so both widths together
    // always reach 50.
    std::printf("  %-*s %-*s goal %-12s %s\n", WhatWidth, What.c_str(), FigureEnd - WhatWidth,
                (Shown(Figure.Value, Figure.Decimals, Goal.Unit) + Figure.Note).c_str(),
                ("<= " + Shown(Goal.Limit, Goal.Decimals, Goal.Unit)).c_str(), Met ? "PASS" : "MISS");
}

} // namespace ZandorvikBench
