# Sourced by scripts/run and scripts/test. The window titles and texts are Russian, and the
# tools started around the terminal (xdotool, Xvfb, ping) read them through the locale: without
# a UTF-8 one, xdotool finds no window by its title. A UTF-8 locale the caller chose is kept.
use_utf8_locale() {
    local ctype=${LC_ALL:-${LC_CTYPE:-${LANG:-}}}
    case "$ctype" in
    *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
    *) export LC_ALL=C.UTF-8 ;;
    esac
}
