#pragma once

#include "benchtables.h"

#include <vector>

// Registers every figure with Google Benchmark for the tables given; the grid's tools on the
// classifier only, the end of the table and searches while rows arrive on the larger tables.
void registerFigures(const std::vector<BenchTable> &tables);
