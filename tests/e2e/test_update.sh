#!/usr/bin/env bash
# Self-update against a local HTTPS service on 127.0.0.1 with a test certificate authority and
# a test signing key made here: a check finds a newer release, the download shows progress,
# tampered archives (one byte changed, an extra file, a path with "..", a symlink out) are
# refused with the installed tree untouched, a cancelled download leaves nothing behind, a
# required update past its deadline blocks captures, and a good archive is installed into a
# temporary prefix and the relaunched program reports the new version.
source "$(dirname "$0")/lib.sh"

BUILD_ROOT="$(cd "$(dirname "$TARNIX_BIN")/../.." && pwd)"
DRIVER="$BUILD_ROOT/tests/update/tarnix_update_e2e_driver"
HELPER="$BUILD_ROOT/tests/update/tarnix_update_test_helper"
[ -x "$DRIVER" ] && [ -x "$HELPER" ] || e2e_fail "build tarnix_update_e2e_driver and tarnix_update_test_helper first"
for tool in openssl python3 sha256sum; do command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"; done
# The system's interpreter: a version manager's shim in front of it costs a second a start.
PYTHON="$(command -v /usr/bin/python3 || command -v python3)"

W="$E2E_DIR/update"
mkdir -p "$W/site/api/v1/downloads" "$W/pki"
cd "$W" || e2e_fail "no work folder"

# --- certificates and the signing key, made for this run only ---------------------------------
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=tarnix test CA" \
    -keyout pki/ca.key -out pki/ca.pem >/dev/null 2>&1 || e2e_fail "cannot make the test CA"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" -keyout pki/server.key -out pki/server.csr \
    >/dev/null 2>&1 || e2e_fail "cannot make the server key"
printf 'subjectAltName=IP:127.0.0.1\n' >pki/san.ext
openssl x509 -req -in pki/server.csr -CA pki/ca.pem -CAkey pki/ca.key -CAcreateserial -days 1 \
    -extfile pki/san.ext -out pki/server.pem >/dev/null 2>&1 || e2e_fail "cannot sign the server certificate"
openssl genpkey -algorithm ed25519 -out pki/signing.pem >/dev/null 2>&1 || e2e_fail "cannot make the signing key"
PUBLIC_KEY="$(openssl pkey -in pki/signing.pem -pubout -outform DER | tail -c 32 | base64 -w0)"
sign() { openssl pkeyutl -sign -inkey pki/signing.pem -rawin -in "$1" | base64 -w0; }

# --- the update service -----------------------------------------------------------------------
cat >server.py <<'PY'
import http.server, os, socketserver, ssl, sys, time
root = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        path = self.path.split("?")[0]
        open(os.path.join(root, "requests.log"), "a").write(self.path + "\n")
        redirect = os.path.join(root, "redirect")
        if path == "/api/v1/releases/update-policy" and os.path.exists(redirect):
            self.send_response(302)
            self.send_header("Location", open(redirect).read().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/api/v1/releases/update-policy":
            body = open(os.path.join(root, "envelope.json"), "rb").read()
            kind = "application/json"
        elif path.startswith("/api/v1/downloads/"):
            name = os.path.join(root, "site/api/v1/downloads", os.path.basename(path))
            if not os.path.isfile(name): return self.send_error(404)
            body = open(name, "rb").read()
            kind = "application/octet-stream"
        else:
            return self.send_error(404)
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        slow = "slow" in path
        for i in range(0, len(body), 65536):
            self.wfile.write(body[i:i + 65536])
            if slow: time.sleep(0.05)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(root, "pki/server.pem"), os.path.join(root, "pki/server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.path.join(root, "port"), "w").write(str(server.server_address[1]))
server.serve_forever()
PY
"$PYTHON" server.py "$W" >"$W/server.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 10 test -s "$W/port" || e2e_fail "the HTTPS server did not start: $(cat "$W/server.log")"
ORIGIN="https://127.0.0.1:$(cat "$W/port")"

# --- install trees and update archives ---------------------------------------------------------
# make_tree DIR VERSION BUILD: an install tree whose program is the test driver.
make_tree() {
    mkdir -p "$1/bin" "$1/libexec/tarnix" "$1/share/tarnix"
    cp "$DRIVER" "$1/bin/tarnix"
    cp "$HELPER" "$1/libexec/tarnix/tarnix-update-helper"
    printf 'tarnix install tree\n' >"$1/share/tarnix/install-root"
    printf '%s %s\n' "$2" "$3" >"$1/share/tarnix/test-version"
}

# make_archive NAME VERSION BUILD [extra|dotdot|symlink]: a signed update archive in the site.
make_archive() {
    local name="$1" version="$2" build="$3" twist="${4:-}" stage="$W/stage-$1"
    rm -rf "$stage" && make_tree "$stage/tree" "$version" "$build"
    "$PYTHON" - "$stage" "$version" "$build" <<'PY'
import hashlib, json, os, sys
stage, version, build = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = []
for folder, _, names in os.walk(os.path.join(stage, "tree")):
    for n in sorted(names):
        full = os.path.join(folder, n)
        rel = os.path.relpath(full, os.path.join(stage, "tree"))
        files.append({"path": rel, "sha256": hashlib.sha256(open(full, "rb").read()).hexdigest(),
                      "executable": os.access(full, os.X_OK)})
json.dump({"identifier": "com.tarnix.app", "version": version, "buildNumber": build, "files": files},
          open(os.path.join(stage, "manifest.json"), "w"))
PY
    printf '{"keyId":"k1","signature":"%s"}' "$(sign "$stage/manifest.json")" >"$stage/manifest.sig"
    "$PYTHON" - "$stage" "$W/site/api/v1/downloads/$name" "$twist" <<'PY'
import io, sys, tarfile
stage, out, twist = sys.argv[1], sys.argv[2], sys.argv[3]
with tarfile.open(out, "w:gz") as tar:
    tar.add(stage + "/manifest.json", "manifest.json")
    tar.add(stage + "/manifest.sig", "manifest.sig")
    tar.add(stage + "/tree", "tree")
    def add(name, data=b"", kind=tarfile.REGTYPE, link=""):
        info = tarfile.TarInfo(name); info.type = kind; info.size = len(data); info.linkname = link
        tar.addfile(info, io.BytesIO(data))
    if twist == "extra": add("tree/bin/extra", b"not in the manifest")
    if twist == "dotdot": add("tree/../../../escaped", b"x")
    if twist == "symlink": add("tree/share/outside", kind=tarfile.SYMTYPE, link="/tmp")
PY
}

# publish ARCHIVE_NAME VERSION BUILD [REQUIRED]: the signed policy offering that archive.
publish() {
    local digest now expires enforce requirements
    digest="$(sha256sum "$W/site/api/v1/downloads/$1" | cut -d' ' -f1)"
    [ -n "${5:-}" ] && digest="$5"
    now="$(date -u -d '-60 seconds' +%Y-%m-%dT%H:%M:%SZ)"
    expires="$(date -u -d '+600 seconds' +%Y-%m-%dT%H:%M:%SZ)"
    enforce="$(date -u -d '-3600 seconds' +%Y-%m-%dT%H:%M:%SZ)"
    requirements="[]"
    [ "${4:-}" = required ] && requirements="[{\"minimumVersion\":\"$2\",\"minimumBuildNumber\":$3,\"enforceAfter\":\"$enforce\"}]"
    printf '{"schemaVersion":1,"generatedAt":"%s","expiresAt":"%s","latest":{"version":"%s","buildNumber":%s,"downloadUrl":"%s/api/v1/downloads/%s","sha256":"%s","releaseNotes":"- Faster"},"requirements":%s}' \
        "$now" "$expires" "$2" "$3" "$ORIGIN" "$1" "$digest" "$requirements" >"$W/policy.json"
    printf '{"keyId":"k1","payload":"%s","signature":"%s"}' "$(base64 -w0 "$W/policy.json")" \
        "$(sign "$W/policy.json")" >"$W/envelope.json"
}

PREFIX="$W/home-opt/tarnix"
make_tree "$PREFIX" 1.2.0 40
tree_digest() { (cd "$PREFIX" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }
ORIGINAL_TREE="$(tree_digest)"

export TARNIX_E2E_ORIGIN="$ORIGIN" TARNIX_E2E_KEYS="k1=$PUBLIC_KEY" TARNIX_E2E_CA="$W/pki/ca.pem"
export TARNIX_E2E_REPORT="$W/report"
# run_driver MODE: one run of the installed program until it has finished its check.
run_driver() {
    local started=$SECONDS
    : >"$TARNIX_E2E_REPORT"
    TARNIX_E2E_MODE="$1" e2e_run "$PREFIX/bin/tarnix" >>"$W/driver.log" 2>&1 || true
    e2e_log "$1 run: $((SECONDS - started)) s"
}
report_has() { grep -q -- "$1" "$TARNIX_E2E_REPORT"; }
downloads_left() { find "$XDG_CACHE_HOME/tarnix/tmp/com.tarnix.update-download" -mindepth 1 2>/dev/null | head -1; }
workspaces_left() { find "$XDG_CACHE_HOME/tarnix/tmp/com.tarnix.update" -mindepth 1 2>/dev/null | head -1; }

e2e_log "set-up done at ${SECONDS} s"
# --- the policy client: one request, redirects and sizes ------------------------------------
make_archive good.tar.gz 1.3.0 50
publish good.tar.gz 1.3.0 50
run_driver check
report_has "check available" || e2e_fail "the check found no update: $(cat "$TARNIX_E2E_REPORT")"
[ "$(cat "$W/requests.log")" = "/api/v1/releases/update-policy?locale=en" ] ||
    e2e_fail "a check is not exactly one policy request: $(cat "$W/requests.log")"
# A redirect to another host (the same server under another name) is not followed.
printf 'https://localhost:%s/api/v1/releases/update-policy' "$(cat "$W/port")" >"$W/redirect"
run_driver check
report_has "check unavailable" || e2e_fail "a redirect to another host was followed: $(cat "$TARNIX_E2E_REPORT")"
rm "$W/redirect"
cp "$W/envelope.json" "$W/envelope.good"
head -c 600000 /dev/zero | tr '\0' 'A' >"$W/envelope.json"
run_driver check
report_has "check unavailable" || e2e_fail "an oversized document was accepted: $(cat "$TARNIX_E2E_REPORT")"
mv "$W/envelope.good" "$W/envelope.json"

# --- tampered archives are refused, the install untouched ------------------------------------
cp "$W/site/api/v1/downloads/good.tar.gz" "$W/site/api/v1/downloads/onebyte.tar.gz"
GOOD_DIGEST="$(sha256sum "$W/site/api/v1/downloads/good.tar.gz" | cut -d' ' -f1)"
printf '\x00' | dd of="$W/site/api/v1/downloads/onebyte.tar.gz" bs=1 seek=200 conv=notrunc 2>/dev/null
make_archive extra.tar.gz 1.3.0 50 extra
make_archive dotdot.tar.gz 1.3.0 50 dotdot
make_archive symlink.tar.gz 1.3.0 50 symlink
for case in "onebyte.tar.gz:integrity check" "extra.tar.gz:invalid signature" \
            "dotdot.tar.gz:could not be opened" "symlink.tar.gz:could not be opened"; do
    name="${case%%:*}" reason="${case#*:}"
    if [ "$name" = onebyte.tar.gz ]; then publish "$name" 1.3.0 50 "" "$GOOD_DIGEST"; else publish "$name" 1.3.0 50; fi
    run_driver update
    report_has "check available" || e2e_fail "$name: the check found no update: $(cat "$TARNIX_E2E_REPORT")"
    report_has "alert Unable to Install Update .*$reason" ||
        e2e_fail "$name: not refused for '$reason': $(cat "$TARNIX_E2E_REPORT")"
    [ "$(tree_digest)" = "$ORIGINAL_TREE" ] || e2e_fail "$name: the installed tree changed"
    [ -z "$(downloads_left)$(workspaces_left)" ] || e2e_fail "$name: files left behind: $(downloads_left) $(workspaces_left)"
    [ ! -e "$W/escaped" ] && [ ! -e "$W/home-opt/escaped" ] || e2e_fail "$name: wrote outside its workspace"
done

# --- a cancelled download leaves nothing behind --------------------------------------------
head -c 8000000 /dev/urandom >"$W/stage-pad"
make_archive slow.tar.gz 1.3.0 50
# Bytes after the end of the gzip stream make the download long; it is cancelled before.
cat "$W/stage-pad" >>"$W/site/api/v1/downloads/slow.tar.gz"
publish slow.tar.gz 1.3.0 50
run_driver cancel
report_has "phase downloading [0-9]" || e2e_fail "no download progress: $(cat "$TARNIX_E2E_REPORT")"
report_has "alert Update Cancelled" || e2e_fail "cancel not reported: $(cat "$TARNIX_E2E_REPORT")"
[ -z "$(downloads_left)$(workspaces_left)" ] || e2e_fail "a cancelled download left files: $(downloads_left)"
[ "$(tree_digest)" = "$ORIGINAL_TREE" ] || e2e_fail "the cancelled update changed the install"

# --- a required update past its deadline blocks captures -----------------------------------
publish good.tar.gz 1.3.0 50 required
run_driver required
report_has "check required" || e2e_fail "the required update was not found: $(cat "$TARNIX_E2E_REPORT")"
report_has "capture blocked yes" || e2e_fail "captures are not blocked: $(cat "$TARNIX_E2E_REPORT")"
report_has "alert Update Required" || e2e_fail "no required-update alert: $(cat "$TARNIX_E2E_REPORT")"

# --- a good archive is installed and the relaunched program is the new version ---------------
publish good.tar.gz 1.3.0 50
run_driver update
report_has "phase downloading [0-9]" || e2e_fail "no download progress: $(cat "$TARNIX_E2E_REPORT")"
report_has "phase installing" || e2e_fail "not installed: $(cat "$TARNIX_E2E_REPORT")"
report_has "relaunch $PREFIX/bin/tarnix" || e2e_fail "no relaunch: $(cat "$TARNIX_E2E_REPORT")"
e2e_wait_for 20 grep -q "started 1.3.0 50" "$TARNIX_E2E_REPORT" ||
    e2e_fail "the relaunched program is not the new version: $(cat "$TARNIX_E2E_REPORT")"
e2e_wait_for 20 grep -q "check upToDate" "$TARNIX_E2E_REPORT" || e2e_fail "the new version did not check"
e2e_wait_for 10 grep -q " done" "$TARNIX_E2E_REPORT" || e2e_fail "the relaunched program did not finish"
[ "$(cat "$PREFIX/share/tarnix/test-version")" = "1.3.0 50" ] || e2e_fail "the install tree is not the new one"
[ -z "$(ls -A "$W/home-opt" | grep -v '^tarnix$')" ] || e2e_fail "hidden trees left beside the install: $(ls -A "$W/home-opt")"
[ -z "$(downloads_left)$(workspaces_left)" ] || e2e_fail "files left after the update: $(downloads_left) $(workspaces_left)"
e2e_pass
