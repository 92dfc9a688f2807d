#pragma once

#include <QString>

// The functions of libpq that the program calls (PQconnectdbParams(),
// PQexecParams(), ...) are defined here with libpq's own names and types:
// each loads libpq.so.5 at the first call of any of them and hands the call
// on to it. Code that links ledgora_store_libpq in place of libpq calls them
// as libpq documents them; a process that never reaches a server never maps
// libpq nor what it needs.
//
// Should the library not load, the calls behave as libpq does for a
// connection it could not make: PQconnectdbParams() and
// PQconnectStartParams() give no connection, PQstatus() CONNECTION_BAD,
// PQerrorMessage() and PQconninfoParse()'s message say why, and a call on
// no connection or no result gives 0 or nothing.
//
// Only the functions defined in libpqonuse.cpp exist: code that calls
// another one of libpq's does not link until it is added there.
namespace LibpqOnUse {

// Why libpq could not be loaded, once a call tried; empty otherwise.
QString failure();

} // namespace LibpqOnUse
