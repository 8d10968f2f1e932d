#!/usr/bin/env bash
# Stores the model provider's key for the relay in a root-only file. The key is read from
# standard input (not from the command line, which other users and the shell history see).
# Run as root on the relay machine, then reload nginx.
#
#   bash set-provider-key.sh [/etc/nginx/owlvana-relay/secrets/provider-key.conf]
set -euo pipefail
file=${1:-/etc/nginx/owlvana-relay/secrets/provider-key.conf}

if [ -t 0 ]; then
  read -r -s -p "Provider API key: " key
  echo >&2
else
  read -r key
fi
# Keys are letters, digits, '-', '_' and '.'; anything else would break the nginx line.
if ! [[ "$key" =~ ^[A-Za-z0-9._-]{20,}$ ]]; then
  echo "set-provider-key: that does not look like an API key; nothing written" >&2
  exit 1
fi

umask 077
install -d -m 0700 "$(dirname "$file")"
tmp=$(mktemp "$(dirname "$file")/.provider-key.XXXXXX")
printf 'proxy_set_header Authorization "Bearer %s";\n' "$key" >"$tmp"
chmod 0600 "$tmp"
mv -f "$tmp" "$file"
echo "Written to $file (root only). Apply with: nginx -t && systemctl reload nginx" >&2
