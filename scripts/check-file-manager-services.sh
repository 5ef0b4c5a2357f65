#!/usr/bin/env bash
# Installs the thumbnailer system-wide and asks the two thumbnail services that Linux file
# managers use for thumbnails of one model stored two ways: self-contained (data: URIs) and
# with its resources in separate files.
#   - GNOME's thumbnail factory (gnome-desktop through python3-gi, as GNOME's file manager
#     uses it), which runs thumbnailers inside a bubblewrap sandbox that holds /usr and a
#     copy of the file alone;
#   - tumbler, XFCE's thumbnail daemon, started on a private session bus and asked over
#     D-Bus, which creates the output file itself and reads it through its own descriptor.
# Reports what each produced: the model's picture, the fallback icon, or nothing.
#
# Not run by `make test`: it installs packages and files under PREFIX (default /usr/local),
# as root or through sudo. Usage: scripts/check-file-manager-services.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
prefix=${PREFIX:-/usr/local}
sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

echo "== installing the services (python3-gi, gnome-desktop 43, bubblewrap, tumbler, D-Bus)"
$sudo apt-get install -y --no-install-recommends \
    python3-gi gir1.2-gnomedesktop-3.0 gir1.2-gdkpixbuf-2.0 bubblewrap tumbler dbus-daemon dbus-bin \
    shared-mime-info >/dev/null

echo "== installing the thumbnailer under $prefix"
cmake --build "$build" --target OrvalisThumbnailExtension >/dev/null
$sudo cmake --install "$build" --prefix "$prefix" >/dev/null
$sudo update-mime-database "$prefix/share/mime"
grep -H '^Exec=' "$prefix/share/thumbnailers/orvalis.thumbnailer"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # tumbler and the sandbox read the models as the same user; keep it plain

# The project's sample model as it ships (resources in separate files) and the same model
# with every resource embedded as a data: URI. Neither mentions the other's files.
mkdir -p "$work/external" "$work/embedded" "$work/broken"
cp "$root"/samples/SpinningCrate/* "$work/external/"
/usr/bin/python3 - "$work/external/SpinningCrate.gltf" "$work/embedded/SpinningCrateEmbedded.gltf" <<'EOF'
import base64, json, os, sys
source, target = sys.argv[1], sys.argv[2]
folder = os.path.dirname(source)
document = json.load(open(source))
for kind, mime in (("buffers", "application/octet-stream"), ("images", "image/png")):
    for entry in document.get(kind, []):
        if "uri" in entry and not entry["uri"].startswith("data:"):
            data = open(os.path.join(folder, entry["uri"]), "rb").read()
            entry["uri"] = "data:%s;base64,%s" % (mime, base64.b64encode(data).decode())
json.dump(document, open(target, "w"))
EOF
# A document that cannot load: what the fallback icon looks like at each size.
echo '{"asset":{"version":"2.0"},"buffers":[{"uri":"missing.bin","byteLength":4}]}' > "$work/broken/Broken.gltf"

export ORVALIS_CHECK_WORK=$work
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

cat > "$work/services.py" <<'EOF'
"""Asks GNOME's factory and tumbler for thumbnails; prints one line per model and service."""
import hashlib, os, sys, time
import gi
gi.require_version("GnomeDesktop", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop

work = os.environ["ORVALIS_CHECK_WORK"]
models = {
    "embedded": os.path.join(work, "embedded", "SpinningCrateEmbedded.gltf"),
    "external": os.path.join(work, "external", "SpinningCrate.gltf"),
    "broken": os.path.join(work, "broken", "Broken.gltf"),
}
MIME = "model/gltf+json"


def pixels(pixbuf):
    return (pixbuf.get_width(), pixbuf.get_height(), bytes(pixbuf.get_pixels()))


def describe(pixbuf, icon):
    if pixbuf is None:
        return "nothing"
    size = "%dx%d" % (pixbuf.get_width(), pixbuf.get_height())
    if icon is not None and pixels(pixbuf) == pixels(icon):
        return "the fallback icon (%s)" % size
    return "a picture of the model (%s)" % size


def gnome():
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    results = {}
    for name, path in models.items():
        uri = Gio.File.new_for_path(path).get_uri()
        if not factory.can_thumbnail(uri, MIME, int(os.stat(path).st_mtime)):
            results[name] = (None, "no thumbnailer registered for " + MIME)
            continue
        start = time.monotonic()
        try:
            pixbuf = factory.generate_thumbnail(uri, MIME, None)
            results[name] = (pixbuf, "%.2f s" % (time.monotonic() - start))
            pixbuf.savev(os.path.join(work, "gnome-%s.png" % name), "png", [], [])
        except GLib.Error as error:
            results[name] = (None, "failed: " + error.message)
    return results


def tumbler():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    name = "org.freedesktop.thumbnails.Thumbnailer1"
    for _ in range(100):  # the daemon was started beside this script: wait for its name
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                              Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        if owned:
            break
        time.sleep(0.1)
    proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None,
                                   "org.freedesktop.thumbnails.Thumbnailer1",
                                   "/org/freedesktop/thumbnails/Thumbnailer1",
                                   "org.freedesktop.thumbnails.Thumbnailer1", None)
    loop = GLib.MainLoop()
    errors = {}
    finished = []

    def on_signal(_proxy, _sender, signal, parameters):
        if signal == "Error":
            _handle, uris, _code, message = parameters.unpack()
            for uri in uris:
                errors[uri] = message
        elif signal == "Finished":
            finished.append(parameters.unpack()[0])
            loop.quit()

    proxy.connect("g-signal", on_signal)
    uris = [Gio.File.new_for_path(path).get_uri() for path in models.values()]
    proxy.call_sync("Queue", GLib.Variant("(asasssu)", (uris, [MIME] * len(uris), "normal", "default", 0)),
                    Gio.DBusCallFlags.NONE, -1, None)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    results = {}
    cache = os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", "normal")
    for name, path in models.items():
        uri = Gio.File.new_for_path(path).get_uri()
        thumbnail = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
        if os.path.exists(thumbnail):
            results[name] = (GdkPixbuf.Pixbuf.new_from_file(thumbnail), thumbnail)
        else:
            results[name] = (None, "error: " + errors.get(uri, "none reported" if finished else "no answer in 60 s"))
    return results


service = sys.argv[1]
results = gnome() if service == "gnome" else tumbler()
icon = results["broken"][0]
for name in ("embedded", "external", "broken"):
    pixbuf, note = results[name]
    what = describe(pixbuf, icon if name != "broken" else None)
    if name == "broken" and pixbuf is not None:
        what = "the fallback icon, for comparison"
    print("%-8s %-9s %-36s %s" % (service, name, what, note))
EOF

# /usr/bin/python3: the system's Python, the one python3-gi serves (another may come first
# in PATH).
status=0
echo "== GNOME's thumbnail factory (gnome-desktop 43, bubblewrap sandbox)"
/usr/bin/python3 "$work/services.py" gnome || { echo "gnome: the factory could not be used"; status=1; }

echo "== tumbler on a private session bus"
tumblerd=$(dpkg -L tumbler | grep '/tumblerd$' | head -n1)
dbus-run-session -- bash -c '"$1" >"$2/tumblerd.log" 2>&1 & /usr/bin/python3 "$2/services.py" tumbler' _ "$tumblerd" "$work" ||
    { echo "tumbler: the daemon could not be used"; cat "$work/tumblerd.log"; status=1; }
exit $status
