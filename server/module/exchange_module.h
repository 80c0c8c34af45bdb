/*
 * The exchange's server module: one library, preloaded by every exchange cluster, whose parts
 * each set themselves up from the library's _PG_init (exchange_module.c).
 */
#ifndef EXCHANGE_MODULE_H
#define EXCHANGE_MODULE_H

void role_guard_init(void);
void changes_teller_init(void);

#endif
