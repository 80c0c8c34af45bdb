/*
 * The changes' teller: spaces the notices that tell the terminals to look.
 *
 * A notice wakes every session of its database that listens, on any channel, and each costs
 * the server about as much as a look at the counters; with a thousand terminals, a notice for
 * every order of a busy market costs the server more than the looks it brings. So a database's
 * notices go out at most once per exchange.notice_spacing: the rebuild that comes first after
 * a quiet spell tells at once, as before; one that comes sooner leaves it to the teller, which
 * tells once the spacing has passed since the last notice, covering every rebuild in between.
 *
 * The launcher, a background worker of the cluster, keeps no database open (a session in a
 * database that serves as a template would stop copies being made from it). When a database's
 * notice falls due it starts a worker in that database that calls derivatives.tell_changes()
 * and ends. What is due sits in the server's shared memory, one slot per database that asked.
 *
 * A rebuild has committed before it asks (derivatives.refilldzrg), and the launcher takes the
 * request before the worker it starts looks at the counters, so the notice covers the rebuild.
 * A rebuild that asks while a worker is on its way sets a new request: at worst one notice too
 * many, never a change left untold. Without the launcher (the library was named by a path too
 * long for a background worker, or the launcher is restarting) every rebuild tells at once.
 */
#include "postgres.h"

#include "access/xact.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/pg_list.h"
#include "pgstat.h"
#include "postmaster/bgworker.h"
#include "postmaster/interrupt.h"
#include "storage/ipc.h"
#include "storage/latch.h"
#include "storage/lwlock.h"
#include "storage/shmem.h"
#include "storage/spin.h"
#include "tcop/tcopprot.h"
#include "utils/guc.h"
#include "utils/snapmgr.h"
#include "utils/timestamp.h"
#include "utils/varlena.h"

#include "exchange_module.h"

PG_FUNCTION_INFO_V1(changes_tell_now);

PGDLLEXPORT void changes_teller_launcher(Datum arg);
PGDLLEXPORT void changes_teller_tell(Datum arg);

/* Databases with a notice on record at once; one more is told at every rebuild. */
#define TELLER_SLOTS 64

typedef struct TellerSlot
{
    Oid database;
    TimestampTz last_told;
    bool pending;
    TimestampTz due;
} TellerSlot;

typedef struct TellerState
{
    slock_t mutex;
    Latch *launcher; /* NULL while no launcher runs */
    TellerSlot slots[TELLER_SLOTS];
} TellerState;

static TellerState *teller = NULL;
static int notice_spacing = 250;
static char library_path[BGW_MAXLEN];
static shmem_request_hook_type next_shmem_request = NULL;
static shmem_startup_hook_type next_shmem_startup = NULL;

static void
teller_shmem_request(void)
{
    if (next_shmem_request)
        next_shmem_request();
    RequestAddinShmemSpace(sizeof(TellerState));
}

static void
teller_shmem_startup(void)
{
    bool found;

    if (next_shmem_startup)
        next_shmem_startup();
    LWLockAcquire(AddinShmemInitLock, LW_EXCLUSIVE);
    teller = ShmemInitStruct("exchange changes teller", sizeof(TellerState), &found);
    if (!found) {
        memset(teller, 0, sizeof(TellerState));
        SpinLockInit(&teller->mutex);
    }
    LWLockRelease(AddinShmemInitLock);
}

/*
 * The path the server loaded this library by, for its background workers to name; false when
 * it does not fit there.
 */
static bool
find_library_path(void)
{
    char *raw = pstrdup(shared_preload_libraries_string);
    List *names;
    ListCell *cell;
    bool found = false;

    if (!SplitDirectoriesString(raw, ',', &names))
        return false;
    foreach (cell, names) {
        const char *name = (const char *) lfirst(cell);
        if (strstr(name, "exchange_role_guard") != NULL && strlen(name) < BGW_MAXLEN) {
            strlcpy(library_path, name, sizeof(library_path));
            found = true;
        }
    }
    return found;
}

static void
register_launcher(void)
{
    BackgroundWorker worker;

    memset(&worker, 0, sizeof(worker));
    worker.bgw_flags = BGWORKER_SHMEM_ACCESS;
    worker.bgw_start_time = BgWorkerStart_RecoveryFinished;
    worker.bgw_restart_time = 5;
    strlcpy(worker.bgw_library_name, library_path, BGW_MAXLEN);
    strlcpy(worker.bgw_function_name, "changes_teller_launcher", BGW_MAXLEN);
    strlcpy(worker.bgw_name, "exchange changes teller", BGW_MAXLEN);
    strlcpy(worker.bgw_type, "exchange changes teller", BGW_MAXLEN);
    RegisterBackgroundWorker(&worker);
}

void
changes_teller_init(void)
{
    DefineCustomIntVariable("exchange.notice_spacing",
                            "Least time between two notices that tell a database's terminals to look.",
                            "0 tells at every rebuild.", &notice_spacing, 250, 0, 60000, PGC_SUSET,
                            GUC_UNIT_MS, NULL, NULL, NULL);

    next_shmem_request = shmem_request_hook;
    shmem_request_hook = teller_shmem_request;
    next_shmem_startup = shmem_startup_hook;
    shmem_startup_hook = teller_shmem_startup;

    if (find_library_path())
        register_launcher();
    else
        ereport(LOG, (errmsg("exchange changes teller: the library's path is too long for a background worker; "
                             "every rebuild tells the terminals at once")));
}

/* The slot of this database, or a free one taken for it; NULL when every slot is in use. */
static TellerSlot *
slot_of(Oid database, TimestampTz now, int spacing)
{
    TellerSlot *free = NULL;

    for (int i = 0; i < TELLER_SLOTS; ++i) {
        TellerSlot *slot = &teller->slots[i];
        if (slot->database == database)
            return slot;
        /* A slot whose last notice is a spacing old holds nothing back: a dropped database's. */
        if (free == NULL && !slot->pending &&
            (slot->database == InvalidOid ||
             TimestampDifferenceExceeds(slot->last_told, now, spacing)))
            free = slot;
    }
    if (free != NULL) {
        free->database = database;
        free->last_told = 0;
        free->pending = false;
    }
    return free;
}

/*
 * True when the caller is to tell its terminals now; false when the teller tells them within
 * the spacing.
 */
Datum
changes_tell_now(PG_FUNCTION_ARGS)
{
    const int spacing = notice_spacing;
    const TimestampTz now = GetCurrentTimestamp();
    TellerSlot *slot;
    Latch *wake = NULL;
    bool tell = true;

    if (teller == NULL || spacing <= 0)
        PG_RETURN_BOOL(true);

    SpinLockAcquire(&teller->mutex);
    slot = teller->launcher != NULL ? slot_of(MyDatabaseId, now, spacing) : NULL;
    if (slot != NULL) {
        if (slot->pending) {
            tell = false;
        } else if (TimestampDifferenceExceeds(slot->last_told, now, spacing)) {
            slot->last_told = now;
        } else {
            slot->pending = true;
            slot->due = TimestampTzPlusMilliseconds(slot->last_told, spacing);
            wake = teller->launcher;
            tell = false;
        }
    }
    SpinLockRelease(&teller->mutex);

    if (wake != NULL)
        SetLatch(wake);
    PG_RETURN_BOOL(tell);
}

static bool
start_teller(Oid database)
{
    BackgroundWorker worker;
    BackgroundWorkerHandle *handle;

    memset(&worker, 0, sizeof(worker));
    worker.bgw_flags = BGWORKER_SHMEM_ACCESS | BGWORKER_BACKEND_DATABASE_CONNECTION;
    worker.bgw_start_time = BgWorkerStart_RecoveryFinished;
    worker.bgw_restart_time = BGW_NEVER_RESTART;
    strlcpy(worker.bgw_library_name, library_path, BGW_MAXLEN);
    strlcpy(worker.bgw_function_name, "changes_teller_tell", BGW_MAXLEN);
    strlcpy(worker.bgw_name, "exchange changes notice", BGW_MAXLEN);
    strlcpy(worker.bgw_type, "exchange changes notice", BGW_MAXLEN);
    worker.bgw_main_arg = ObjectIdGetDatum(database);
    return RegisterDynamicBackgroundWorker(&worker, &handle);
}

/*
 * Starts a notice for every database whose notice is due; the milliseconds until the next one
 * falls due, or -1 when none is asked for.
 */
static long
start_due_notices(void)
{
    long wait = -1;

    for (int i = 0; i < TELLER_SLOTS; ++i) {
        TellerSlot *slot = &teller->slots[i];
        const TimestampTz now = GetCurrentTimestamp();
        Oid database = InvalidOid;
        long left = -1;

        SpinLockAcquire(&teller->mutex);
        if (slot->pending && slot->due <= now) {
            database = slot->database;
            slot->pending = false;
            slot->last_told = now;
        } else if (slot->pending) {
            left = TimestampDifferenceMilliseconds(now, slot->due);
        }
        SpinLockRelease(&teller->mutex);

        if (database != InvalidOid && !start_teller(database)) {
            /* Every worker slot of the server is taken: try again a little later. */
            left = Max(notice_spacing, 100);
            SpinLockAcquire(&teller->mutex);
            if (slot->database == database && !slot->pending) {
                slot->pending = true;
                slot->due = TimestampTzPlusMilliseconds(now, left);
            }
            SpinLockRelease(&teller->mutex);
        }
        if (left >= 0)
            wait = wait < 0 ? left : Min(wait, left);
    }
    return wait;
}

static void
forget_launcher(int code, Datum arg)
{
    SpinLockAcquire(&teller->mutex);
    teller->launcher = NULL;
    SpinLockRelease(&teller->mutex);
}

void
changes_teller_launcher(Datum arg)
{
    pqsignal(SIGTERM, die);
    pqsignal(SIGHUP, SignalHandlerForConfigReload);
    BackgroundWorkerUnblockSignals();

    before_shmem_exit(forget_launcher, 0);
    SpinLockAcquire(&teller->mutex);
    teller->launcher = MyLatch;
    SpinLockRelease(&teller->mutex);

    for (;;) {
        long wait;

        ResetLatch(MyLatch);
        CHECK_FOR_INTERRUPTS();
        if (ConfigReloadPending) {
            ConfigReloadPending = false;
            ProcessConfigFile(PGC_SIGHUP);
        }
        wait = start_due_notices();
        (void) WaitLatch(MyLatch, WL_LATCH_SET | WL_EXIT_ON_PM_DEATH | (wait >= 0 ? WL_TIMEOUT : 0), wait,
                         PG_WAIT_EXTENSION);
    }
}

void
changes_teller_tell(Datum arg)
{
    pqsignal(SIGTERM, die);
    BackgroundWorkerUnblockSignals();
    BackgroundWorkerInitializeConnectionByOid(DatumGetObjectId(arg), InvalidOid, 0);

    SetCurrentStatementStartTimestamp();
    StartTransactionCommand();
    SPI_connect();
    PushActiveSnapshot(GetTransactionSnapshot());
    pgstat_report_activity(STATE_RUNNING, "SELECT derivatives.tell_changes()");
    if (SPI_execute("SELECT derivatives.tell_changes()", false, 0) != SPI_OK_SELECT)
        ereport(ERROR, (errmsg("exchange changes notice: derivatives.tell_changes() failed")));
    SPI_finish();
    PopActiveSnapshot();
    CommitTransactionCommand();
    pgstat_report_activity(STATE_IDLE, NULL);
    proc_exit(0);
}
