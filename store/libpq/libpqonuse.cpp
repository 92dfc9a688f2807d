/*
 * Stands in for libpq under libpq's own function names and loads the real library at the first
 * call. Each exported function asks functions() for the table of resolved pointers and forwards
 * its arguments unchanged, or returns a fixed fallback when the table is null. The fallbacks fit
 * together: no connection is given out, its status is bad, its error message tells why, and
 * results look failed and empty. The outcome of the one load attempt is shared by all threads and
 * stays the same for the life of the process.
 */
#include "libpqonuse.h"

#include <QLibrary>

#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <mutex>

namespace {

// The library's functions, found once; all of them or none.
struct Functions {
    // The types come from libpq-fe.h, so a forwarding call that does not match the header fails to
    // compile. The leading :: names the global function rather than the member being declared.
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQconnectStartParams) PQconnectStartParams = nullptr;
    decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQbackendPID) PQbackendPID = nullptr;
    decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword = nullptr;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
    decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
    decltype(&::PQfreemem) PQfreemem = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQnotifies) PQnotifies = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQftable) PQftable = nullptr;
    decltype(&::PQftablecol) PQftablecol = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
};

// The outcome of the load attempt, good or bad. It is written only inside call_once in libpq() and
// just read afterwards, which is why readers take no lock.
struct Loaded {
    // The 5 is the major version, which makes QLibrary look for libpq.so.5 on Linux.
    QLibrary library{QStringLiteral("pq"), 5};
    Functions functions;
    // Becomes true only when every function was found.
    bool ok = false;
    // The bare reason, as LibpqOnUse::failure() returns it; `message` wraps it in a full sentence.
    QString failure;
    QByteArray message; // PQerrorMessage()'s text when it did not load
};

// Function is deduced from the member passed as `into`, so the untyped address gets that member's
// type. A name that is not found leaves `into` null and is added to `missing`, so that one failure
// can list all the absent names.
template<typename Function>
void find(QLibrary &library, const char *name, Function &into, QStringList &missing)
{
    into = reinterpret_cast<Function>(library.resolve(name));
    if (!into)
        missing << QString::fromLatin1(name);
}

// Threads that arrive during the first call wait in call_once until the table is complete. A
// failed load is remembered too: later calls do not try again, even if the library has been
// installed meanwhile.
Loaded &libpq()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        Functions &f = loaded.functions;
        QStringList missing;
        if (loaded.library.load()) {
            find(loaded.library, "PQconnectdbParams", f.PQconnectdbParams, missing);
            find(loaded.library, "PQconnectStartParams", f.PQconnectStartParams, missing);
            find(loaded.library, "PQconnectPoll", f.PQconnectPoll, missing);
            find(loaded.library, "PQfinish", f.PQfinish, missing);
            find(loaded.library, "PQstatus", f.PQstatus, missing);
            find(loaded.library, "PQerrorMessage", f.PQerrorMessage, missing);
            find(loaded.library, "PQsocket", f.PQsocket, missing);
            find(loaded.library, "PQbackendPID", f.PQbackendPID, missing);
            find(loaded.library, "PQconnectionUsedPassword", f.PQconnectionUsedPassword, missing);
            find(loaded.library, "PQconnectionNeedsPassword", f.PQconnectionNeedsPassword, missing);
            find(loaded.library, "PQsetNoticeProcessor", f.PQsetNoticeProcessor, missing);
            find(loaded.library, "PQconninfoParse", f.PQconninfoParse, missing);
            find(loaded.library, "PQconninfoFree", f.PQconninfoFree, missing);
            find(loaded.library, "PQfreemem", f.PQfreemem, missing);
            find(loaded.library, "PQexecParams", f.PQexecParams, missing);
            find(loaded.library, "PQconsumeInput", f.PQconsumeInput, missing);
            find(loaded.library, "PQnotifies", f.PQnotifies, missing);
            find(loaded.library, "PQclear", f.PQclear, missing);
            find(loaded.library, "PQresultStatus", f.PQresultStatus, missing);
            find(loaded.library, "PQresultErrorMessage", f.PQresultErrorMessage, missing);
            find(loaded.library, "PQresultErrorField", f.PQresultErrorField, missing);
            find(loaded.library, "PQntuples", f.PQntuples, missing);
            find(loaded.library, "PQnfields", f.PQnfields, missing);
            find(loaded.library, "PQfname", f.PQfname, missing);
            find(loaded.library, "PQftable", f.PQftable, missing);
            find(loaded.library, "PQftablecol", f.PQftablecol, missing);
            find(loaded.library, "PQftype", f.PQftype, missing);
            find(loaded.library, "PQcmdTuples", f.PQcmdTuples, missing);
            find(loaded.library, "PQgetvalue", f.PQgetvalue, missing);
            find(loaded.library, "PQgetlength", f.PQgetlength, missing);
            find(loaded.library, "PQgetisnull", f.PQgetisnull, missing);
            // One absent function counts as a failed load, although the other pointers are set by
            // then. This lets the forwarding functions call through any member without checking
            // it.
            loaded.ok = missing.isEmpty();
            if (!loaded.ok)
                loaded.failure = QStringLiteral("%1 中没有 %2").arg(loaded.library.fileName(), missing.join(u'、'));
        } else {
            loaded.failure = loaded.library.errorString();
        }
        // Serves both ways of failing, a library that did not load and one lacking functions. The
        // text ends in a newline, as libpq's own connection errors do.
        if (!loaded.ok)
            loaded.message =
                QStringLiteral("无法载入 PostgreSQL 的客户端库 libpq.so.5（%1）。\n").arg(loaded.failure).toUtf8();
    });
    return loaded;
}

// The library's functions, or null when it could not be loaded.
const Functions *functions()
{
    const Loaded &l = libpq();
    return l.ok ? &l.functions : nullptr;
}

// libpq's signature wants a plain char *, hence the cast, but the bytes belong to Loaded: callers
// may neither write to nor free them. The pointer stays good because the message does not change
// after the load attempt.
char *failureMessage() { return const_cast<char *>(libpq().message.constData()); }

// For fallbacks where callers may read the text without a null check. All of them share this one
// array, so it must not be written to.
char *emptyText()
{
    static char empty[1] = {0};
    return empty;
}

} // namespace

namespace LibpqOnUse {

// Goes through libpq(), so asking for the reason makes the load attempt itself if no call has made
// it yet.
QString failure() { return libpq().failure; }

} // namespace LibpqOnUse

extern "C" {

// A null connection is what the other fallbacks expect: PQstatus() then reports CONNECTION_BAD and
// PQerrorMessage() the reason.
PGconn *PQconnectdbParams(const char *const *keywords, const char *const *values, int expand_dbname)
{
    const Functions *f = functions();
    return f ? f->PQconnectdbParams(keywords, values, expand_dbname) : nullptr;
}

PGconn *PQconnectStartParams(const char *const *keywords, const char *const *values, int expand_dbname)
{
    const Functions *f = functions();
    return f ? f->PQconnectStartParams(keywords, values, expand_dbname) : nullptr;
}

// The failed state ends a caller's polling loop; a reading or writing state would have it wait on
// a socket that does not exist.
PostgresPollingStatusType PQconnectPoll(PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQconnectPoll(conn) : PGRES_POLLING_FAILED;
}

// Without the library no connection was ever handed out, so there is nothing to close.
void PQfinish(PGconn *conn)
{
    const Functions *f = functions();
    if (f)
        f->PQfinish(conn);
}

ConnStatusType PQstatus(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQstatus(conn) : CONNECTION_BAD;
}

// The load failure is given whatever `conn` is, since no call can have had another cause.
char *PQerrorMessage(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQerrorMessage(conn) : failureMessage();
}

// -1 means no socket; 0 would be a valid descriptor.
int PQsocket(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQsocket(conn) : -1;
}

int PQbackendPID(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQbackendPID(conn) : 0;
}

int PQconnectionUsedPassword(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQconnectionUsedPassword(conn) : 0;
}

// 0 keeps a caller from asking the user for a password that could not help.
int PQconnectionNeedsPassword(const PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQconnectionNeedsPassword(conn) : 0;
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn *conn, PQnoticeProcessor proc, void *arg)
{
    const Functions *f = functions();
    return f ? f->PQsetNoticeProcessor(conn, proc, arg) : nullptr;
}

PQconninfoOption *PQconninfoParse(const char *conninfo, char **errmsg)
{
    const Functions *f = functions();
    if (f)
        return f->PQconninfoParse(conninfo, errmsg);
    // The caller releases this text with PQfreemem(), so it gets a copy of its own from strdup()
    // and not the shared message. `errmsg` may be null when the caller wants no text.
    if (errmsg)
        *errmsg = strdup(failureMessage());
    return nullptr;
}

void PQconninfoFree(PQconninfoOption *connOptions)
{
    const Functions *f = functions();
    if (f)
        f->PQconninfoFree(connOptions);
}

// free() matches the strdup() in PQconninfoParse(). As the load outcome never changes, a text is
// released on the same side that allocated it.
void PQfreemem(void *ptr)
{
    const Functions *f = functions();
    if (f)
        f->PQfreemem(ptr);
    else
        std::free(ptr); // a message of PQconninfoParse() above
}

// The null result reads as PGRES_FATAL_ERROR in PQresultStatus(), so the usual check after a
// statement catches it.
PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                       int resultFormat)
{
    const Functions *f = functions();
    return f ? f->PQexecParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                               resultFormat)
             : nullptr;
}

// 0 is libpq's sign of trouble, so a caller waiting for notifications sees an error and not mere
// silence.
int PQconsumeInput(PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQconsumeInput(conn) : 0;
}

// Null also means that nothing is pending, which ends a loop that drains notifications.
PGnotify *PQnotifies(PGconn *conn)
{
    const Functions *f = functions();
    return f ? f->PQnotifies(conn) : nullptr;
}

void PQclear(PGresult *res)
{
    const Functions *f = functions();
    if (f)
        f->PQclear(res);
}

ExecStatusType PQresultStatus(const PGresult *res)
{
    const Functions *f = functions();
    return f ? f->PQresultStatus(res) : PGRES_FATAL_ERROR;
}

// Empty, since the reason belongs to the connection: PQerrorMessage() has it.
char *PQresultErrorMessage(const PGresult *res)
{
    const Functions *f = functions();
    return f ? f->PQresultErrorMessage(res) : emptyText();
}

char *PQresultErrorField(const PGresult *res, int fieldcode)
{
    const Functions *f = functions();
    return f ? f->PQresultErrorField(res, fieldcode) : nullptr;
}

// With no rows, loops over a result do not run at all.
int PQntuples(const PGresult *res)
{
    const Functions *f = functions();
    return f ? f->PQntuples(res) : 0;
}

int PQnfields(const PGresult *res)
{
    const Functions *f = functions();
    return f ? f->PQnfields(res) : 0;
}

char *PQfname(const PGresult *res, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQfname(res, field_num) : nullptr;
}

Oid PQftable(const PGresult *res, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQftable(res, field_num) : InvalidOid;
}

// libpq counts table columns from 1, so 0 means no column and agrees with InvalidOid from
// PQftable().
int PQftablecol(const PGresult *res, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQftablecol(res, field_num) : 0;
}

Oid PQftype(const PGresult *res, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQftype(res, field_num) : InvalidOid;
}

char *PQcmdTuples(PGresult *res)
{
    const Functions *f = functions();
    return f ? f->PQcmdTuples(res) : emptyText();
}

// Gives an empty text, not null; PQgetlength() agrees with 0, and PQgetisnull() marks the value as
// NULL.
char *PQgetvalue(const PGresult *res, int tup_num, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQgetvalue(res, tup_num, field_num) : emptyText();
}

int PQgetlength(const PGresult *res, int tup_num, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQgetlength(res, tup_num, field_num) : 0;
}

int PQgetisnull(const PGresult *res, int tup_num, int field_num)
{
    const Functions *f = functions();
    return f ? f->PQgetisnull(res, tup_num, field_num) : 1;
}

} // extern "C"
