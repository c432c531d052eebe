#!/bin/sh
# The grid, the search line and the About window ask for Arial and are laid out for its widths.
# fontconfig must draw it with Arial or a font of the same metrics: Liberation Sans (package
# fonts-liberation2, which the package depends on) or Arimo.
if ! command -v fc-match >/dev/null 2>&1; then
    echo "FAILED: fc-match (package fontconfig) is not installed"
    exit 1
fi
family=$(fc-match -f '%{family[0]}' Arial)
case $family in
Arial | "Liberation Sans" | Arimo)
    echo "Arial is drawn with $family"
    ;;
*)
    echo "FAILED: Arial is drawn with \"$family\", not with Arial or a font of its widths;" \
        "install fonts-liberation2"
    exit 1
    ;;
esac
