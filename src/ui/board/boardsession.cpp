/*
 * Builds the terminal's session; the participant is re-read at each call.
 */
#include "boardsession.h"

#include "core/globalvars.h"
#include "db/tdm.h"

BoardSession BoardSession::terminal() {
    return {DM, [] { return AppUser.us_ccl; }};
}
