/*
 * Owns the one TokenDriverCheck in use, a SystemTokenDriverCheck made on the first call.
 */
#include "tokendrivercheck.h"

#include "systemtokendrivercheck.h"

namespace {

std::unique_ptr<TokenDriverCheck> &current() {
    static std::unique_ptr<TokenDriverCheck> check = std::make_unique<SystemTokenDriverCheck>();
    return check;
}

} // namespace

const TokenDriverCheck &TokenDriverCheck::instance() {
    return *current();
}

std::unique_ptr<TokenDriverCheck> TokenDriverCheck::setInstance(std::unique_ptr<TokenDriverCheck> check) {
    // The old check goes back to the caller, and references taken from instance() stay valid only
    // while the caller keeps it.
    std::swap(current(), check);
    return check;
}
