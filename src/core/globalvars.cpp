/*
 * Defines the one process-wide TAppUser instance that the header declares extern.
 */
#include "core/globalvars.h"

TAppUser AppUser;
