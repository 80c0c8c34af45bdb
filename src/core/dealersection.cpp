/*
 * Reads and writes one dealer's layout preferences in the settings file through a table that gives
 * each key its name, kind and bounds. Every read goes to the file afresh and turns a value that is
 * out of form or out of bounds into an empty optional. The set* methods only queue values, which
 * reach the file together when save() runs, so a read before save() still sees the old value.
 */
#include "core/dealersection.h"

#include "core/inifile.h"
#include "core/settingsfile.h"

#include <QStringList>

namespace {

enum class Kind { Text, Number, Flag, Rect };

// One row of the key table. For a Number or Flag, min and max bound the value; for a Rect they
// bound the left and top coordinates and cap the width and height. For Text they are unused.
struct Entry {
    TDealerSection::Key key;
    const char16_t *name;
    Kind kind;
    int min;
    int max;
};

// Bounds keep a hand-edited value from producing a window no screen shows or a column nobody
// can grab; a grid's line is checked against the grid itself when it is applied.
constexpr int MaxCoordinate = 32000;
constexpr Entry Entries[] = {
    {TDealerSection::Key::GridInstruments, u"GRID_INSTRUMENTS", Kind::Text, 0, 0},
    {TDealerSection::Key::GridDeals, u"GRID_DEALS", Kind::Text, 0, 0},
    {TDealerSection::Key::GridSellBook, u"GRID_SELL_BOOK", Kind::Text, 0, 0},
    {TDealerSection::Key::GridBuyBook, u"GRID_BUY_BOOK", Kind::Text, 0, 0},
    {TDealerSection::Key::GridNonSystemBook, u"GRID_NONSYSTEM_BOOK", Kind::Text, 0, 0},
    {TDealerSection::Key::GridAccounts, u"GRID_ACCOUNTS", Kind::Text, 0, 0},
    {TDealerSection::Key::GridArchive, u"GRID_ARCHIVE", Kind::Text, 0, 0},
    {TDealerSection::Key::ArchiveHidden, u"ARCHIVE_HIDDEN", Kind::Text, 0, 0},
    {TDealerSection::Key::ArchiveOneDay, u"ARCHIVE_ONE_DAY", Kind::Flag, 0, 1},
    {TDealerSection::Key::AccountsHeight, u"ACCOUNTS_HEIGHT", Kind::Number, 1, 4000},
    {TDealerSection::Key::LastInstrument, u"INSTRUMENT", Kind::Number, 1, 2147483647},
    {TDealerSection::Key::WindowPlace, u"WINDOW", Kind::Rect, -MaxCoordinate, MaxCoordinate},
    {TDealerSection::Key::WindowMaximized, u"WINDOW_MAXIMIZED", Kind::Flag, 0, 1},
};

// Linear search over the table; every Key needs a row, or the lookup falls through to
// Q_UNREACHABLE.
const Entry &entryOf(TDealerSection::Key key) {
    for (const Entry &entry : Entries) {
        if (entry.key == key)
            return entry;
    }
    Q_UNREACHABLE();
}

std::optional<int> boundedNumber(const QString &text, int min, int max) {
    bool ok = false;
    // Parsed as 64 bits so that text beyond int's range fails the bounds check instead of
    // wrapping.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return int(value);
}

// Letters and digits of any script pass unchanged, along with _ - . and @. The percent sign is not
// in the set, so a % in a login is itself encoded and the encoded name stays unambiguous.
bool isPlainLoginCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u'@';
}

} // namespace

// A blank or whitespace-only login leaves the section name empty, which makes the object invalid,
// like the default one.
TDealerSection::TDealerSection(const QString &settingsPath, const QString &logon)
    : m_path(settingsPath)
    , m_section(logon.trimmed().isEmpty() ? QString() : sectionFor(logon)) {}

TDealerSection TDealerSection::ofLastLogin(const QString &settingsPath) {
    return TDealerSection(settingsPath,
                          TSettingsFile(settingsPath).value(TSettingsFile::Key::AuthorizationLogin));
}

QString TDealerSection::sectionFor(const QString &logon) {
    QString encoded;
    // Each UTF-16 unit outside the plain set becomes % followed by four upper-case hex digits. A
    // space gives %0020, so the login "a b" maps to LAYOUT a%0020b.
    for (const QChar c : logon.trimmed()) {
        if (isPlainLoginCharacter(c))
            encoded += c;
        else
            encoded += u'%' + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("LAYOUT ") + encoded;
}

QString TDealerSection::name(Key key) {
    return QString::fromUtf16(entryOf(key).name);
}

QString TDealerSection::text(Key key) const {
    if (!isValid())
        return QString();
    return TIniFile(m_path).readString(m_section, name(key)).trimmed();
}

std::optional<int> TDealerSection::number(Key key) const {
    const Entry &entry = entryOf(key);
    Q_ASSERT(entry.kind == Kind::Number);
    return boundedNumber(text(key), entry.min, entry.max);
}

std::optional<bool> TDealerSection::flag(Key key) const {
    Q_ASSERT(entryOf(key).kind == Kind::Flag);
    // Only the exact text 1 or 0, after trimming, counts; true, yes or 2 read as missing.
    const QString value = text(key);
    if (value == u"1")
        return true;
    if (value == u"0")
        return false;
    return std::nullopt;
}

std::optional<QRect> TDealerSection::rect(Key key) const {
    const Entry &entry = entryOf(key);
    Q_ASSERT(entry.kind == Kind::Rect);
    const QStringList parts = text(key).split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    // Left and top may go down to -MaxCoordinate, but width and height must be at least 1. So
    // 10,20,800,600 gives a rect, while 10,20,0,600 or a text with three parts gives none.
    const auto left = boundedNumber(parts.at(0), entry.min, entry.max);
    const auto top = boundedNumber(parts.at(1), entry.min, entry.max);
    const auto width = boundedNumber(parts.at(2), 1, entry.max);
    const auto height = boundedNumber(parts.at(3), 1, entry.max);
    if (!left || !top || !width || !height)
        return std::nullopt;
    return QRect(*left, *top, *width, *height);
}

void TDealerSection::setText(Key key, const QString &value) {
    // Queues the pair without touching the file; setting a key twice queues both pairs.
    m_pending.append({name(key), value});
}

void TDealerSection::setNumber(Key key, int value) {
    setText(key, QString::number(value));
}

void TDealerSection::setFlag(Key key, bool value) {
    setText(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TDealerSection::setRect(Key key, const QRect &value) {
    setText(
        key,
        QStringLiteral("%1,%2,%3,%4").arg(value.x()).arg(value.y()).arg(value.width()).arg(value.height()));
}

bool TDealerSection::save() {
    // Pending values are taken out first, so they are dropped whether the section is invalid, the
    // write fails or it succeeds.
    const QList<std::pair<QString, QString>> pending = std::exchange(m_pending, {});
    // With nothing queued, a valid section reports success without opening the file; an invalid
    // one always reports false.
    if (!isValid() || pending.isEmpty())
        return isValid();
    return TIniFile(m_path).writeStrings(m_section, pending);
}
