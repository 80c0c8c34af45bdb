/*
 * The reader a statement reads the market as, kept for the rest of that statement.
 *
 * The masked views name their reader several times each (every mention is one call at the
 * start of the statement), and a board's refresh reads six of them: working out the reader
 * anew each time (the session's working row, its key's hash, the owner's membership) cost
 * more of the server than the rows themselves. The reader is worked out once per statement
 * and kept here, in the backend's own memory, where no client can write it: the functions
 * are granted to the exchange's owner only, whose reader routine alone calls them.
 *
 * A memo is for one statement of one transaction: a routine that commits starts another
 * transaction, and every statement of a client starts afresh. A statement therefore reads as
 * the session's binding stood when it first asked, even if it changes the binding on the way.
 */
#include "postgres.h"

#include "fmgr.h"
#include "access/xact.h"
#include "storage/proc.h"
#include "utils/timestamp.h"

PG_FUNCTION_INFO_V1(reader_memo_known);
PG_FUNCTION_INFO_V1(reader_memo);
PG_FUNCTION_INFO_V1(reader_memo_keep);

static LocalTransactionId memo_transaction = InvalidLocalTransactionId;
static TimestampTz memo_statement = 0;
static bool memo_null = false;
static int32 memo_value = 0;

static bool
memo_current(void)
{
    return memo_transaction != InvalidLocalTransactionId && memo_transaction == MyProc->lxid &&
           memo_statement == GetCurrentStatementStartTimestamp();
}

Datum
reader_memo_known(PG_FUNCTION_ARGS)
{
    PG_RETURN_BOOL(memo_current());
}

Datum
reader_memo(PG_FUNCTION_ARGS)
{
    if (!memo_current() || memo_null)
        PG_RETURN_NULL();
    PG_RETURN_INT32(memo_value);
}

Datum
reader_memo_keep(PG_FUNCTION_ARGS)
{
    memo_transaction = MyProc->lxid;
    memo_statement = GetCurrentStatementStartTimestamp();
    memo_null = PG_ARGISNULL(0);
    memo_value = memo_null ? 0 : PG_GETARG_INT32(0);
    if (memo_null)
        PG_RETURN_NULL();
    PG_RETURN_INT32(memo_value);
}
