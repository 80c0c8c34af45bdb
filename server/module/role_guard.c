/*
 * Role guard of the exchange's cluster.
 *
 * PostgreSQL lets every login role change its own password and its own session defaults
 * (ALTER ROLE self PASSWORD ..., ALTER ROLE self [IN DATABASE ...] SET ...), and in version
 * 15 a role may also grant its own membership to others; no privilege takes that away.
 * A terminal role's password sits in the settings file of every workstation of its bank,
 * so any terminal could lock the bank's other terminals out or have their next sessions
 * start with settings that break them. Roles are the administrators' business only: every
 * such statement from a session that is not a superuser's is refused before it runs,
 * wherever it comes from (a client, a DO block, a routine).
 */
#include "postgres.h"

#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/parsenodes.h"
#include "tcop/utility.h"

#include "exchange_module.h"

static ProcessUtility_hook_type next_process_utility = NULL;

static bool
changes_a_role(Node *statement)
{
    switch (nodeTag(statement)) {
    case T_CreateRoleStmt:
    case T_AlterRoleStmt:
    case T_AlterRoleSetStmt:
    case T_DropRoleStmt:
    case T_GrantRoleStmt:
        return true;
    case T_RenameStmt:
        return ((RenameStmt *) statement)->renameType == OBJECT_ROLE;
    default:
        return false;
    }
}

static void
guard_process_utility(PlannedStmt *pstmt, const char *queryString, bool readOnlyTree,
                      ProcessUtilityContext context, ParamListInfo params, QueryEnvironment *queryEnv,
                      DestReceiver *dest, QueryCompletion *qc)
{
    if (changes_a_role(pstmt->utilityStmt) && !superuser())
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                        errmsg("Изменять роли может только администратор биржи")));

    if (next_process_utility)
        next_process_utility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    else
        standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
}

void
role_guard_init(void)
{
    next_process_utility = ProcessUtility_hook;
    ProcessUtility_hook = guard_process_utility;
}
