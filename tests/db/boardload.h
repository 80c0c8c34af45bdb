#pragma once

#include "testexchange.h"

// A trading day at full load for the board: open orders and deals of the open day spread
// evenly over the first four tradable instruments, written directly as superuser.
namespace BoardLoad {

constexpr int Orders = 10000;
constexpr int Deals = 100000;

void fill(TestExchange &exchange, int orders = Orders, int deals = Deals);

// The instrument the load starts with; every loaded instrument holds the same share.
int firstInstrument(TestExchange &exchange);

} // namespace BoardLoad
