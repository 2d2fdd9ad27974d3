#!/bin/sh
# Checks the package's relations to other packages as apt reads them.
#   check_relations.sh PACKAGE.deb
set -eu
deb=$1
recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
echo "$recommends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx qt6-wayland ||
    { echo "FAIL: qt6-wayland is not recommended" >&2; exit 1; }
