/*
 * The exchange's server module, loaded through shared_preload_libraries: the role guard
 * (role_guard.c), the readers' memo (reader_memo.c) and the changes' teller
 * (changes_teller.c).
 */
#include "postgres.h"

#include "fmgr.h"
#include "miscadmin.h"

#include "exchange_module.h"

PG_MODULE_MAGIC;

void _PG_init(void);

void
_PG_init(void)
{
    if (!process_shared_preload_libraries_in_progress)
        ereport(ERROR, (errmsg("the exchange's server module works only from shared_preload_libraries")));
    role_guard_init();
    changes_teller_init();
}
