#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed thumbnailer the way a
# file manager would: through the Exec line of its .thumbnailer file.
set -euo pipefail
build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/thumbnailers/orvalis.thumbnailer"
test -f "$entry"
test -f "$prefix/share/mime/packages/orvalis-gltf.xml"
test -f "$prefix/share/orvalis/OrvalisThumbnailExtension.appex/Info.plist"
test -f "$prefix/share/orvalis/OrvalisThumbnailExtension.appex/Resources/fgltficon.png"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
uri="file://$(cd "$(dirname "$sample")" && pwd)/$(basename "$sample")"
command=${exec_line//%s/128}
command=${command//%u/$uri}
command=${command//%o/$prefix/out.png}
case "$command" in "$prefix"/bin/OrvalisThumbnailExtension*) ;; *) echo "Exec does not name the installed program: $exec_line" >&2; exit 1 ;; esac
$command
head -c 8 "$prefix/out.png" | od -An -c | grep -q 'P   N   G'
echo "installed thumbnailer drew $sample"
