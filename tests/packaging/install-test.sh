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

# The thumbnailer stays light: nothing it links pulls in Qt.
if ldd "$prefix/bin/OrvalisThumbnailExtension" | grep -i 'libQt'; then
  echo "the installed thumbnailer links Qt" >&2
  exit 1
fi

# The preview program and the desktop entry that offers it for .gltf files.
test -x "$prefix/bin/OrvalisExtension"
test -f "$prefix/share/orvalis/OrvalisExtension.appex/Info.plist"
desktop="$prefix/share/applications/orvalis-preview.desktop"
test -f "$desktop"
grep -qx 'Type=Application' "$desktop"
grep -q '^MimeType=\(.*;\)\?model/gltf+json;' "$desktop"
preview_exec=$(sed -n 's/^Exec=//p' "$desktop")
[ "$preview_exec" = "$prefix/bin/OrvalisExtension %F" ] || { echo "Exec does not name the installed preview: $preview_exec" >&2; exit 1; }
[ "$(sed -n 's/^TryExec=//p' "$desktop")" = "$prefix/bin/OrvalisExtension" ]
echo "installed preview entry: $preview_exec"

# The viewer, its desktop entry for .gltf files (file URIs) and its icon in the hicolor theme.
test -x "$prefix/bin/Orvalis"
viewer="$prefix/share/applications/orvalis.desktop"
grep -qx 'Type=Application' "$viewer"
grep -q '^MimeType=\(.*;\)\?model/gltf+json;' "$viewer"
viewer_exec=$(sed -n 's/^Exec=//p' "$viewer")
[ "$viewer_exec" = "$prefix/bin/Orvalis %U" ] || { echo "Exec does not name the installed viewer: $viewer_exec" >&2; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$viewer")
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
# Every program carries the sandbox functions that folder tokens are issued and consumed with.
for program in Orvalis OrvalisExtension OrvalisThumbnailExtension; do
  ldd "$prefix/bin/$program" | grep 'liborvalis-sandbox' >/dev/null || { echo "$program does not link the sandbox library" >&2; exit 1; }
done
echo "installed viewer entry: $viewer_exec"

# No program or library looks for libraries in the current folder (an empty entry in its
# library path), in the build tree or installed: they are run in folders of untrusted files.
for file in "$build"/bin/* "$build"/lib/*.so* "$prefix"/bin/* "$prefix"/lib/*.so*; do
  [ -f "$file" ] || continue
  path=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]$/\2/p')
  [ -z "$path" ] && continue
  case ":$path:" in *::*) echo "$file searches the current folder for libraries: [$path]" >&2; exit 1 ;; esac
done
echo "no library path names the current folder"
