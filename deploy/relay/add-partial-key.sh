#!/usr/bin/env bash
# Makes a new partial key for the app, adds it to the relay's list of valid keys and prints
# it once. Run as root on the relay machine, then reload nginx.
#
#   bash add-partial-key.sh [/etc/nginx/owlvana-relay/secrets/partial-keys.map]
set -euo pipefail
map=${1:-/etc/nginx/owlvana-relay/secrets/partial-keys.map}

# 27 random letters and digits in four fields: 7|7|7|6, 30 characters with the separators.
random=
while [ ${#random} -lt 27 ]; do
  random+=$(head -c 512 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
done
random=${random:0:27}
key="${random:0:7}|${random:7:7}|${random:14:7}|${random:21:6}"

umask 077
install -d -m 0700 "$(dirname "$map")"
[ -e "$map" ] || install -m 0600 /dev/null "$map"
printf '"%s" "%s";  # added %s\n' "$key" "$key" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >>"$map"
echo "$key"
echo "Added to $map. Apply with: nginx -t && systemctl reload nginx" >&2
