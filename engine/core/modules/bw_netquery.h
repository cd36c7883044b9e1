// The network queries of BW_SetValue (EV_NET_QUERY, EV_SERVER_LIST,
// EV_MODEM_LIST), answered from the transport layer.
#pragma once

#include <cstdint>

#include "kv/values.h"

// The answer of a query number (NQ_*); false for a number that is no query.
bool BW_NetQuery(int query, intptr_t* answer);
// Fills the caller's request record; a null record is ignored.
void BW_FillServerList(ServerListRequest* request);
void BW_FillModemList(ModemListRequest* request);
