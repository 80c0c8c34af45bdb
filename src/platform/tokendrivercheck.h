#pragma once

#include <QString>
#include <memory>

// Tells whether the token vendor's driver is registered on this workstation. The login asks
// instance(); tests install a check that looks into a folder of their own.
class TokenDriverCheck {
public:
    virtual ~TokenDriverCheck() = default;
    virtual bool isInstalled() const = 0;

    static const TokenDriverCheck &instance();
    // Installs another check and returns the one it replaces.
    static std::unique_ptr<TokenDriverCheck> setInstance(std::unique_ptr<TokenDriverCheck> check);
};

// COM class of the driver that the token vendor registers.
inline constexpr char16_t TokenDriverClassId[] = u"{3D5A26E5-FAC1-11D3-8D1E-00A0C99FF62A}";
